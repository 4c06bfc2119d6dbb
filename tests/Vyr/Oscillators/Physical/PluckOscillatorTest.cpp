// The Pluck oscillator as an element and a voice: its parameters and documents, voices that ring on and end by
// themselves, the excitation sample (streamed, mono or stereo, looping), velocity, and notes far outside the
// keyboard.
#include "PluckTestSupport.h"

#include "Vyr/Oscillators/SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <complex>

namespace
{
using vyr::Element;
using vyr::ParameterId;
using vyr::Path;
using vyr::PluckOscillator;
using vyr::String;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::pluck::AllFinite;
using vyr::test::pluck::PluckRig;
using State = vyr::PluckOscillatorState;

// Reads the value through the public parameter id, so the mapping from field to id is checked
// along with the stored value.
float FloatOf(const PluckOscillator& pluck, State::FloatField field)
{
    return pluck.GetParameter<float>(PluckOscillator::GetFloatId(field));
}

TEST(PluckOscillator, ANewElementAndADocumentThatLacksTheValuesDiffer)
{
    vyr::test::instrument::RegisterInstrumentTypes();
    PluckOscillator fresh;
    EXPECT_FLOAT_EQ(FloatOf(fresh, State::kRelease), 1.0f);
    EXPECT_FLOAT_EQ(FloatOf(fresh, State::kDetune), 1.0f);
    EXPECT_FLOAT_EQ(FloatOf(fresh, State::kPickPosition), 0.13f);
    EXPECT_FLOAT_EQ(FloatOf(fresh, State::kPickDepth), 0.5f);
    EXPECT_EQ(fresh.GetParameter<std::int32_t>(PluckOscillator::GetIntId(State::kCouplingMode)), 5);

    // The element carries nothing but a name, so the values checked below come from the fallbacks
    // in LoadState.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<PluckOscillator Name=\"string\"/>"), tinyxml2::XML_SUCCESS);
    PluckOscillator loaded;
    const vyr::ElementLoadContext context;
    ASSERT_TRUE(loaded.LoadState(document.FirstChildElement(), context, vyr::DocumentFormat::current));
    EXPECT_FLOAT_EQ(FloatOf(loaded, State::kRelease), 0.1f);
    EXPECT_FLOAT_EQ(FloatOf(loaded, State::kDetune), 4.0f);
    EXPECT_FLOAT_EQ(FloatOf(loaded, State::kPickPosition), 0.15f);
    EXPECT_FLOAT_EQ(FloatOf(loaded, State::kPickDepth), 0.0f);
    EXPECT_EQ(loaded.GetParameter<std::int32_t>(PluckOscillator::GetIntId(State::kCouplingMode)), 6);
    // Without a sample path the default one names nothing loadable: the synthetic excitation plays.
    EXPECT_TRUE(loaded.GetSample() == nullptr || !loaded.GetSample()->IsLoaded());
}

// Generic ids are positions in a fixed table that mixes integer, float and other parameters.
// Reordering the table moves what a generic id controls. An id past the last entry, such as 32,
// comes back unchanged instead of failing.
TEST(PluckOscillator, GenericIdsZeroToThirtyOneNameTheParametersAndThirtyTwoPasses)
{
    PluckOscillator pluck;
    const auto generic = [](int index) { return Element::GetGenericIds().GetId(index); };
    EXPECT_EQ(pluck.ResolveParameterId(generic(0)), PluckOscillator::GetIntId(State::kDecayType));
    EXPECT_EQ(pluck.ResolveParameterId(generic(1)), PluckOscillator::GetFloatId(State::kDecay));
    EXPECT_EQ(pluck.ResolveParameterId(generic(16)), PluckOscillator::GetInterpolationModeId());
    EXPECT_EQ(pluck.ResolveParameterId(generic(31)), PluckOscillator::GetStereoId());
    EXPECT_EQ(pluck.ResolveParameterId(generic(32)), generic(32));
}

TEST(PluckOscillator, ASampleLessVoiceRingsOnAfterItsNoteOffAndEndsByItself)
{
    PluckRig s;
    EXPECT_TRUE(s.pluck->IsReady());
    s.Set(State::kRelease, 0.1f);
    // A release time of 0.0 still sends the note-off, because Play leaves it out for negative
    // values only. The count below is therefore taken just after the key went up.
    s.Play(60, 0.1, 0.0);
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 1u) << "the note-off does not end the voice";
    s.rig.Run(0.02);
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 256), 1e-3f) << "the string rings on";
    // Two seconds is far longer than the 0.1 s release, so the string has faded and the voice must
    // have removed itself.
    s.rig.Run(2.0);
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u);
}

TEST(PluckOscillator, EndlessSourcesKeepTheVoice)
{
    // Stretching every frame skips the loss; a sustained noise keeps exciting the string.
    for (const bool sustainedNoise : {false, true})
    {
        // A new rig for each case keeps settings and ringing voices of one case out of the other.
        PluckRig s;
        s.Set(State::kDecay, 0.1f);
        s.Set(State::kRelease, 0.1f);
        if (sustainedNoise)
        {
            s.Set(State::kNoiseVolume, 0.5f);
            s.Set(State::kSustained, true);
        }
        else
        {
            s.Set(State::kStretch, true);
            s.Set(State::kStretchProb, 1.0f);
        }
        // The 1.5 s after the note-off is fifteen times the decay and release of 0.1 s. An
        // ordinary voice is gone by then, as the last case shows.
        s.Play(60, 0.1, 1.5);
        EXPECT_EQ(s.rig.layer->GetVoiceCount(), 1u) << sustainedNoise;
        // Checks the last 4800 samples as well as the voice count, because a voice that is kept
        // alive but silent would satisfy the count alone.
        EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 4800), 1e-3f) << sustainedNoise;
    }
    // "Sustained" without noise changes nothing: the voice ends.
    PluckRig quiet;
    quiet.Set(State::kDecay, 0.1f);
    quiet.Set(State::kRelease, 0.1f);
    quiet.Set(State::kSustained, true);
    quiet.Play(60, 0.1, 1.5);
    EXPECT_EQ(quiet.rig.layer->GetVoiceCount(), 0u);
}

TEST(PluckOscillator, TheDecayGlidesToANewValueOnceThoughTheValueIsStoredAgain)
{
    PluckOscillator pluck;
    pluck.Prepare(256, 48000.0f);
    // The live state is what rendering reads. The test drives its smoother by hand, so no audio
    // has to be rendered to move the glide.
    auto* live = static_cast<State*>(pluck.GetLiveState());
    ASSERT_NE(live, nullptr);
    // A glide of zero frames jumps straight to 60, which gives the glide below a known start.
    live->decayTime.SetTarget(0, 60.0f);
    const ParameterId decay = PluckOscillator::GetFloatId(State::kDecay);
    pluck.SetParameter(decay, 2.0f);
    // 2400 frames at 48 kHz are 50 ms, half of the glide. If storing 2.0 a second time restarted
    // it, the next 2400 frames would end partway and the final check would fail.
    live->decayTime.Advance(2400);
    // Modulation stores the value again every block: the 100 ms glide runs on.
    pluck.SetParameter(decay, 2.0f);
    live->decayTime.Advance(2400);
    EXPECT_FLOAT_EQ(live->decayTime.GetValue(), 2.0f);
}

TEST(PluckOscillator, StretchWithProbabilityZeroSoundsAsWithoutIt)
{
    PluckRig plain;
    const std::vector<float> reference = plain.Play(57, 0.3);
    PluckRig stretched;
    stretched.Set(State::kStretch, true);
    stretched.Set(State::kStretchProb, 0.0f);
    // Compares sample for sample with no tolerance: switching stretch on at probability 0 may not
    // disturb the loss, the excitation or the rounding.
    EXPECT_EQ(stretched.Play(57, 0.3), reference);
}

TEST(PluckOscillator, SoftVelocitiesWithRangeThirtyDarkenTheExcitation)
{
    // The range is the drop in dB from velocity 127 to velocity 0. A range of 30 gives
    // 10^(-30/20), about 0.0316, at velocity 0.
    EXPECT_DOUBLE_EQ(PluckOscillator::VelocityGain(127.0f, 30.0f), 1.0);
    const double soft = PluckOscillator::VelocityGain(0.0f, 30.0f);
    EXPECT_NEAR(20.0 * std::log10(soft), -30.0, 1e-4);
    // The shelf the voice designs from it: 0 dB at DC, -15 dB at the fundamental, -30 dB toward Nyquist.
    const double f1 = 1.0 / 200.0;
    // Frequencies are in cycles per sample, so 1/200 is 240 Hz at 48 kHz. The two gains apply at
    // DC and at Nyquist, and the corner sits where the level is halfway between them in dB.
    const vyr::FirstOrderSection shelf = vyr::FirstOrderSection::DesignShelf(f1, 1.0, soft);
    const auto gainAt = [&](double f)
    {
        // With the negative angle, z stands for a delay of one sample, so the next line is the
        // section's transfer function with a1 added in the denominator.
        const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f);
        return 20.0 * std::log10(std::abs((double(shelf.b0) + double(shelf.b1) * z) / (1.0 + double(shelf.a1) * z)));
    };
    EXPECT_NEAR(gainAt(0.0), 0.0, 1e-3);
    EXPECT_NEAR(gainAt(f1), -15.0, 0.05);
    EXPECT_NEAR(gainAt(0.5), -30.0, 0.01);
    // Played: the soft note is darker and quieter than the loud one.
    PluckRig loud;
    loud.Set(State::kDynamicRange, 30.0f);
    // The release of -1.0 sends no note-off, so the peak is that of a held note from its first
    // sample.
    const float loudPeak = vyr::test::instrument::Peak(loud.Play(60, 0.1, -1.0, 127), 0);
    PluckRig quiet;
    quiet.Set(State::kDynamicRange, 30.0f);
    const float quietPeak = vyr::test::instrument::Peak(quiet.Play(60, 0.1, -1.0, 1), 0);
    EXPECT_LT(quietPeak, 0.5f * loudPeak);
    // Without this check a silent note would pass as a quieter one.
    EXPECT_GT(quietPeak, 0.0f);
}

TEST(PluckOscillator, NotesFarOutsideTheKeyboardRenderFiniteSamples)
{
    struct Case
    {
        const char* what;
        std::function<void(PluckRig&)> set;
        int key;
    };
    // The first case shows the scale: key 127 raised by 48 semitones is about 200.7 kHz, a period
    // of 0.24 frames at 48 kHz, less than a delay line can hold. The others combine high notes
    // with a second string or strong dispersion.
    const Case cases[] = {
        {"note 127, Pitch +48", [](PluckRig& s) { s.pluck->SetParameter(PluckOscillator::GetPitchId(), 48.0f); }, 127},
        {"two strings 24 semitones apart",
         [](PluckRig& s)
         {
             s.Set(State::kNumStrings, 2);
             s.Set(State::kStringCoarseTune, 24);
         },
         127},
        {"MA at 0.9999 inharmonicity",
         [](PluckRig& s)
         {
             s.Set(State::kDecayType, 1);
             s.Set(State::kInharmonicity, 0.9999f);
         },
         100},
        {"MA2, two strings, Pitch +48",
         [](PluckRig& s)
         {
             s.Set(State::kDecayType, 2);
             s.Set(State::kNumStrings, 2);
             s.Set(State::kStringCoarseTune, 24);
             s.pluck->SetParameter(PluckOscillator::GetPitchId(), 48.0f);
         },
         120},
    };
    for (const Case& c : cases)
    {
        PluckRig s;
        // A decay of 1000 s leaves almost no loss in the loop, so any surplus gain from a badly
        // clamped delay builds up instead of dying away. It is set before the case's own values.
        s.Set(State::kDecay, 1000.0f);
        c.set(s);
        const std::vector<float> out = s.Play(c.key, 1.0);
        EXPECT_TRUE(AllFinite(out)) << c.what;
        // A growing loop can still be finite after one second, so the second half is also held
        // under a generous limit.
        EXPECT_LT(vyr::test::instrument::Peak(out, out.size() / 2), 16.0f) << c.what << ": the loop grows";
    }
}

TEST(PluckOscillator, RendersRepeatAndSeedsChangeTheNoise)
{
    // Each call builds a new oscillator. Without a seed the default must be the same each time,
    // not taken from a clock or an address, or the first comparison below fails.
    const auto render = [](std::optional<std::uint64_t> seed)
    {
        PluckRig s;
        // The seed shows in the output through the noise, so the noise must be audible.
        s.Set(State::kNoiseVolume, 0.7f);
        if (seed)
            s.pluck->SetRandomSeed(*seed);
        return s.Play(60, 0.1);
    };
    EXPECT_EQ(render(std::nullopt), render(std::nullopt));
    EXPECT_NE(render(7), render(std::nullopt));
}

// ---- The excitation sample --------------------------------------------------------------------------------

/** Records what the sample-changed signal tells. */
struct PluckChangeRecorder
{
    // Null references are recorded too, so an empty list means that the signal did not fire at
    // all.
    void Changed(vyr::SampleBasedOscillator*, vyr::SampleRef* reference) { seen.push_back(reference); }
    std::vector<vyr::SampleRef*> seen;
};

/** The streaming engine for the test's lifetime. */
struct PluckStreaming
{
    // Acquire and Release are paired by scope, so the engine is given back even when a test
    // returns early.
    PluckStreaming() { vyr::StreamingEngine::Acquire(); }
    ~PluckStreaming() { vyr::StreamingEngine::Release(); }
};

TEST(PluckOscillator, APurgedLoadOnlyRecordsThePathAndAPurgeWithoutSampleIsSilent)
{
    vyr::test::sampler::SamplerFiles files;
    PluckRig s;
    PluckChangeRecorder recorder;
    s.pluck->sampleChanged.Connect(&recorder, &PluckChangeRecorder::Changed);
    s.pluck->PurgeSample(true);
    EXPECT_TRUE(recorder.seen.empty()) << "nothing attached, nothing announced";
    // The file exists and is a valid WAV, so the null sample below comes from the purged flag and
    // not from a failed load.
    vyr::test::sampler::WriteSamplerWav(files.File("pick.wav"), 1, 48000, vyr::test::sampler::SamplerSine(4800, 440, 48000));
    // Must come before LoadSample: the flag decides whether the load attaches a sample or just
    // keeps the path.
    s.pluck->SetPurged(true);
    s.pluck->LoadSample(Path(String(files.File("pick.wav").c_str())));
    EXPECT_EQ(s.pluck->GetSample(), nullptr);
    EXPECT_EQ(s.pluck->GetSamplePath().ToStdString(), files.File("pick.wav"));
    EXPECT_TRUE(recorder.seen.empty());
    // The recorder is declared after the rig and is destroyed first. Disconnecting keeps the
    // signal from holding a pointer to a dead object.
    s.pluck->sampleChanged.Disconnect(&recorder, &PluckChangeRecorder::Changed);
}

/** A voice excited by a WAV: the output of channel 0 and channel 1 over `seconds`. */
struct ExcitedVoice
{
    std::vector<float> left;
    std::vector<float> right;
    std::size_t voicesAtEnd = 0;
};

ExcitedVoice PlayExcited(std::uint32_t channels, bool stereo, std::int32_t strings,
                         std::optional<vyr::test::sampler::WavLoop> loop, double seconds,
                         const std::function<std::int16_t(std::uint32_t frame, std::uint32_t channel)>& value)
{
    // Declared first so that it is destroyed last, after the rig whose voices stream from the
    // engine.
    PluckStreaming streaming;
    vyr::test::sampler::SamplerFiles files;
    PluckRig s;
    s.rig.context.offline = true;
    // Centred: both channels of a stereo voice reach the output as they are.
    s.rig.keygroup->SetParameter(vyr::Keygroup::GetPanId(), 0.0f);
    // Silences the built-in pulse, leaving the WAV as the excitation.
    s.Set(State::kSynthVolume, 0.0f);
    s.Set(State::kDecay, 0.1f);
    s.Set(State::kRelease, 0.1f);
    s.Set(State::kNumStrings, strings);
    // Mode 5 puts one string on each side, and coupling 0 keeps energy from crossing, so left
    // shows string 0 and right shows string 1.
    s.Set(State::kCouplingMode, 5);
    s.Set(State::kCoupling, 0.0f);
    s.pluck->SetStereo(stereo);
    const std::uint32_t frames = 9600;
    std::vector<std::int16_t> values;
    // Samples are interleaved, frame by frame and then channel by channel. The 9600 frames last
    // 0.2 s.
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(value(f, c));
    vyr::test::sampler::WriteSamplerWav(files.File("excite.wav"), channels, 48000, values, loop);
    s.pluck->LoadSample(Path(String(files.File("excite.wav").c_str())));
    EXPECT_TRUE(s.pluck->IsReady());
    ExcitedVoice result;
    // The note-on block is rendered but not recorded, so index 0 of the result is frame 256 of the
    // note. A burst of 200 frames is already over by then, and what is recorded is the string's
    // ringing.
    s.rig.Block({KeyDown(60)});
    // The count is cut to whole blocks: 0.1 s gives 18 blocks, or 4608 frames, not 4800.
    for (int b = 0; b < static_cast<int>(seconds * 48000.0 / 256.0); ++b)
    {
        s.rig.Block();
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            result.left.push_back(s.rig.LastBlock(0, n));
            result.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    s.rig.Block({KeyUp(60)});
    s.rig.Run(1.0);
    // Counted one second after the note-off, ten times the release, so a voice still present has a
    // source that does not end.
    result.voicesAtEnd = s.rig.layer->GetVoiceCount();
    return result;
}

double Energy(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    // The end is clamped to the vector, so asking for 4800 frames of a 4608-frame recording is
    // allowed.
    for (std::size_t n = from; n < std::min(to, out.size()); ++n)
        sum += static_cast<double>(out[n]) * out[n];
    return sum;
}

TEST(PluckOscillator, AStereoExcitationExcitesTheSecondStringOnlyWithTwo)
{
    // Channel 0 silent, channel 1 a burst: only a second string in stereo hears channel 1.
    const auto burst = [](std::uint32_t frame, std::uint32_t channel) -> std::int16_t
    { return channel == 1 && frame < 200 ? static_cast<std::int16_t>(frame % 2 == 0 ? 12000 : -12000) : 0; };
    // Stereo is on here, so the string count alone keeps channel 1 out.
    const ExcitedVoice oneString = PlayExcited(2, true, 1, std::nullopt, 0.1, burst);
    EXPECT_LT(Energy(oneString.left, 0, 4800) + Energy(oneString.right, 0, 4800), 1e-12)
        << "one string hears only the first channel";
    const ExcitedVoice twoStrings = PlayExcited(2, true, 2, std::nullopt, 0.1, burst);
    EXPECT_GT(Energy(twoStrings.right, 0, 4800), 1e-3) << "the second string, on the right";
    const ExcitedVoice mono = PlayExcited(2, false, 2, std::nullopt, 0.1, burst);
    EXPECT_LT(Energy(mono.left, 0, 4800), 1e-12) << "without Stereo only the first channel excites";
}

TEST(PluckOscillator, ALoopingExcitationNeverEndsTheVoice)
{
    // Noise computed from the frame number, so each run writes the same file. The unsigned product
    // wraps by definition, and the result stays between -8000 and 7999.
    const auto noise = [](std::uint32_t frame, std::uint32_t) -> std::int16_t
    { return static_cast<std::int16_t>(((frame * 2654435761u) >> 16) % 16000) - 8000; };
    // The loop ends at 9599, the last of the 9600 frames, so the whole file repeats.
    const ExcitedVoice looping = PlayExcited(1, false, 1, vyr::test::sampler::WavLoop{0, 0, 9599}, 0.1, noise);
    EXPECT_EQ(looping.voicesAtEnd, 1u);
    // The same note without the loop: its source runs out after 0.2 s, which shows that the loop
    // is what holds the voice.
    const ExcitedVoice once = PlayExcited(1, false, 1, std::nullopt, 0.1, noise);
    EXPECT_EQ(once.voicesAtEnd, 0u);
}
} // namespace
