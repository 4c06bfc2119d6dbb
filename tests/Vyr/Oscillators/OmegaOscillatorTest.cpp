// The Stretch oscillator through a real instrument (engine, synth, part, program, layer, keygroup): its
// parameters in the fixed registration order, the stretch from the host's tempo, voices that end at the
// sample's stop or loop on, Grain Size cutting notes, legato, the stored analysis block reused, the analysis
// rebuilt after an edit, offline renders to WAV files, bad files, and no allocation per block once warm.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/FmOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/Stretch/OmegaEngine.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
using vyr::OmegaOscillator;
using vyr::Path;
using vyr::String;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerFiles;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WavLoop;
using vyr::test::sampler::WriteSamplerWav;

// Registers the element types before reading the ids, so any test can run first or alone. It is
// called many times, so registration has to tolerate being repeated.
const OmegaOscillator::ParameterIds& OmegaIds()
{
    vyr::RegisterOscillatorElementTypes();
    return OmegaOscillator::GetParameterIds();
}

/** An instrument whose keygroup plays one Stretch oscillator. */
class OmegaRig : public SamplerFiles
{
  public:
    // Creates the oscillator, keeps a plain pointer to it for the tests and hands it to the
    // instrument's keygroup. It has no sample yet; each test loads its own.
    OmegaRig()
    {
        vyr::test::instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<OmegaOscillator>(String("Stretch"));
        oscillator = made.get();
        rig.keygroup->AddOscillator(made);
    }

    // Writes the file and returns its path without loading it. With more than one channel, values
    // must be interleaved frame by frame.
    Path Wav(const char* name, std::uint32_t rate, const std::vector<std::int16_t>& values,
             std::optional<WavLoop> loop = std::nullopt, std::uint32_t channels = 1)
    {
        WriteSamplerWav(File(name), channels, rate, values, loop);
        return Path(String(File(name).c_str()));
    }

    /** A 440 Hz tone of `seconds` at 44.1 kHz, loaded. */
    void LoadTone(double seconds, std::optional<WavLoop> loop = std::nullopt)
    {
        oscillator->LoadSample(Wav("tone.wav", 44100,
                                   SamplerSine(static_cast<std::uint32_t>(seconds * 44100), 440.0, 44100.0),
                                   loop));
    }

    /** The frame after the last one louder than a thousandth. */
    std::size_t SoundEnd() const
    {
        // Stays 0 if nothing is louder than the threshold, so a silent render reads as a sound of
        // no length.
        std::size_t end = 0;
        for (std::size_t n = 0; n < rig.out.size(); ++n)
            if (std::abs(rig.out[n]) > 0.001f)
                end = n + 1;
        return end;
    }

    vyr::test::instrument::Instrument rig;
    // Does not own the oscillator. It is valid as long as the keygroup in rig holds it.
    OmegaOscillator* oscillator = nullptr;
};

TEST(OmegaOscillator, RegistrationPinsTheParameterOrderAndFillsTheFactory)
{
    const auto& ids = OmegaIds();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("OmegaOscillator"));
    auto* oscillator = dynamic_cast<OmegaOscillator*>(made.get());
    ASSERT_NE(oscillator, nullptr);
    EXPECT_EQ(String(oscillator->GetDisplayType()), "Stretch");
    // Made by the factory without a sample, so there is nothing to play yet.
    EXPECT_FALSE(oscillator->IsReady());

    // Right after the FM oscillator's; ids follow registration order and must never move.
    const vyr::ParameterId order[] = {
        ids.syncToHost, ids.tempo,  ids.tempoMultiplicator,   ids.fineTempoMultiplicator, ids.sampleStart,
        ids.soloMode,   ids.legato, ids.adaptiveWindowMillis, ids.transientSensitivity};
    const char* names[] = {
        "SyncToHost", "Tempo",  "TempoMultiplicator",   "FineTempoMultiplicator", "SampleStart",
        "SoloMode",   "Legato", "AdaptiveWindowMillis", "TransientSensitivity"};
    // Ties the first id to the last FM parameter, so a parameter registered between the two
    // oscillators fails here.
    EXPECT_EQ(order[0], vyr::FmOscillator::GetParameterIds().topology + 1);
    auto& registry = vyr::ParameterRegistry::Instance();
    for (std::size_t k = 0; k < std::size(order); ++k)
    {
        EXPECT_EQ(order[k], order[0] + k) << names[k];
        EXPECT_EQ(registry.FindEntry(order[k])->name, names[k]);
    }
    EXPECT_EQ(registry.Find<float>(ids.adaptiveWindowMillis)->displayName, "Grain Size");
    EXPECT_EQ(registry.Find<float>(ids.transientSensitivity)->displayName, "Transient Sens.");
    EXPECT_EQ(registry.Find<bool>(ids.syncToHost)->ValueToText(oscillator, true), "tempo");
    EXPECT_EQ(registry.Find<bool>(ids.syncToHost)->ValueToText(oscillator, false), "off");
    EXPECT_TRUE(registry.Find<float>(ids.tempoMultiplicator)->IsModulatable());
    EXPECT_FALSE(registry.Find<float>(ids.tempo)->IsModulatable());
    // A Tempo of 0 means unknown; it is the value that a stored block's tempo may replace.
    EXPECT_EQ(oscillator->GetTempo(), 0.0f);
    const auto& generic = vyr::Element::GetGenericIds();
    // The generic order is not the registration order: Grain Size is generic 6 but eighth in the
    // list above, and Legato is generic 8 but seventh there. Generic 9 lies past the last one and
    // stays as it is.
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(0)), ids.syncToHost);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(6)), ids.adaptiveWindowMillis);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(8)), ids.legato);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(9)), generic.GetId(9));
}

TEST(OmegaOscillator, StretchFollowsTheHostTempo)
{
    OmegaRig s;
    struct Case
    {
        bool sync;
        float tempo;
        float host;
        float multiplier;
        float fine;
        float stretch;
    };
    // The stretch is tempo / host, or 1 if sync is off or the tempo is 0, divided by the sum of
    // multiplier and fine. Row one gives 120 / 60 = 2, row three 1 / (1 + 1) = 0.5, and row four
    // ignores the tempos and gives 1 / (1 - 0.5) = 2.
    const Case cases[] = {{true, 120.0f, 60.0f, 1.0f, 0.0f, 2.0f},
                          {true, 0.0f, 60.0f, 2.0f, 0.0f, 0.5f},
                          {true, 0.0f, 60.0f, 1.0f, 1.0f, 0.5f},
                          {false, 120.0f, 60.0f, 1.0f, -0.5f, 2.0f},
                          {true, 90.0f, 180.0f, 1.0f, 0.0f, 0.5f}};
    for (const Case& c : cases)
    {
        s.oscillator->SetParameter(OmegaIds().syncToHost, c.sync);
        s.oscillator->SetParameter(OmegaIds().tempo, c.tempo);
        EXPECT_FLOAT_EQ(s.oscillator->ComputeStretch(c.host, c.multiplier, c.fine), c.stretch) << c.tempo;
    }
}

TEST(OmegaOscillator, AToneLastsTwiceAsLongAtHalfTheTempoAndKeepsItsPitch)
{
    OmegaRig s;
    s.LoadTone(1.0);
    ASSERT_TRUE(s.oscillator->IsReady());
    s.oscillator->SetParameter(OmegaIds().tempo, 120.0f);
    // A sample at 120 played by a host at 60 is stretched by 2, so its one second lasts two, or
    // 96,000 output frames. The run of three seconds leaves one second in which the voice must be
    // silent.
    s.rig.engine->SetTempo(60.0f);
    s.rig.Block({KeyDown(60)});
    s.rig.Run(3.0);
    // A sample without a loop ends its voice at its stop: two seconds at the output rate (the last grain,
    // which would start at the end, is not made).
    EXPECT_NEAR(static_cast<double>(s.SoundEnd()), 2.0 * 48000.0, 3000.0);
    EXPECT_LE(s.SoundEnd(), static_cast<std::size_t>(2.0 * 48000.0 + 256));
    const auto hertz = vyr::test::instrument::MeasureFrequency(s.rig.out, 20000, 40000);
    ASSERT_TRUE(hertz.has_value());
    // Playing the sample at half speed would also last two seconds but would drop the tone to 220
    // Hz.
    EXPECT_NEAR(*hertz, 440.0, 2.0);
    EXPECT_EQ(s.oscillator->GetActiveVoices(), 0) << "the voice ended with its sound";
}

TEST(OmegaOscillator, NotesFollowTheKeyAndLoopsPlayOn)
{
    OmegaRig s;
    // The loop runs over the second half of the tone. Its 22,050 frames hold exactly 220 cycles of
    // 440 Hz, so the jump back causes no step in the wave.
    s.LoadTone(1.0, WavLoop{0, 22050, 44099});
    s.oscillator->SetParameter(OmegaIds().syncToHost, false);
    s.rig.Block({KeyDown(72)});
    s.rig.Run(3.0);
    // With sync off the sample lasts one second, so sound in the last tenth of the three seconds
    // can come only from the loop.
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 4800), 0.1f) << "the loop plays on";
    // Frame 100,000 is past two seconds, so the pitch is measured while the loop repeats. Key 72
    // is an octave above the key that plays the tone at 440 Hz.
    const auto hertz = vyr::test::instrument::MeasureFrequency(s.rig.out, 100000, 20000);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 880.0, 4.0);
    s.rig.Block({KeyUp(72)});
    s.rig.Run(0.1);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 2400), 0.0f) << "released";
}

TEST(OmegaOscillator, GrainSizeCutsSoundingNotesAndTheNextNoteUsesTheNewAnalysis)
{
    OmegaRig s;
    s.LoadTone(2.0);
    s.rig.Block({KeyDown(60)});
    s.rig.Run(0.3);
    ASSERT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 2400), 0.1f);
    const auto before = s.oscillator->GetAnalysis();
    s.oscillator->SetParameter(OmegaIds().adaptiveWindowMillis, 50.0f);
    const auto after = s.oscillator->GetAnalysis();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->parameters.window, 50.0f);
    // Marks the frame where the change took place. Measured from here, the peak must be exactly 0,
    // so the notes are cut at once without a release tail.
    const std::size_t cut = s.rig.Rendered();
    s.rig.Run(0.1);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, cut), 0.0f);
    s.rig.Block({KeyDown(62)});
    s.rig.Run(0.2);
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, cut), 0.1f);
    // The same value again analyses nothing.
    s.oscillator->SetParameter(OmegaIds().adaptiveWindowMillis, 50.0f);
    // Getting the same analysis object back shows that setting an unchanged value does not rebuild
    // it.
    EXPECT_EQ(s.oscillator->GetAnalysis(), after);
}

TEST(OmegaOscillator, LegatoContinuesFromTheSoundingVoice)
{
    for (const bool legato : {true, false})
    {
        OmegaRig s;
        // A slow rise: the level tells the position read.
        std::vector<std::int16_t> rise(88200);
        for (std::size_t f = 0; f < rise.size(); ++f)
            rise[f] = static_cast<std::int16_t>(f / 3);
        s.oscillator->LoadSample(s.Wav("rise.wav", 44100, rise));
        s.oscillator->SetParameter(OmegaIds().syncToHost, false);
        s.oscillator->SetParameter(OmegaIds().legato, legato);
        s.rig.Block({KeyDown(60)});
        s.rig.Run(0.5);
        // The last sample of the first voice, about half a second into the ramp. The limits below
        // are relative to it, so the check before the second note makes sure it is not close to
        // zero.
        const float alone = s.rig.out.back();
        ASSERT_GT(alone, 0.05f);
        s.rig.Block({KeyDown(60 + 12)});
        s.rig.Block();
        // Both voices sound here. Starting at the first one's position, the second about doubles
        // the level; starting at the beginning of the ramp, it adds next to nothing. The limits of
        // 1.6 and 1.3 separate the two cases.
        const float both = s.rig.out.back();
        if (legato)
            EXPECT_GT(both, 1.6f * alone) << "the second voice starts where the first one is";
        else
            EXPECT_LT(both, 1.3f * alone) << "the second voice starts at the start";
    }
}

TEST(OmegaOscillator, AStoredMatchingBlockIsUsedWithoutAnalysis)
{
    OmegaRig s;
    s.LoadTone(1.0);
    ASSERT_TRUE(s.oscillator->IsReady());
    // The onset flux exists only after a real analysis and is not stored in the block, so the rest
    // of the test uses it to tell whether a sample was analysed or read back.
    EXPECT_FALSE(s.oscillator->GetAnalysis()->onsetFlux.empty()) << "analysed";
    // Set before the analysis is stored, so that the block carries a tempo for the next oscillator
    // to pick up.
    s.oscillator->SetParameter(OmegaIds().tempo, 97.0f);
    s.oscillator->StoreAnalysisInSample();
    vyr::SampleRef* reference = s.oscillator->GetSample();
    ASSERT_FALSE(reference->GetInfo().zaviChunk.empty());
    const juce::File saved(juce::String(s.File("stored.wav")));
    ASSERT_TRUE(vyr::SaveSampleFile(saved, *reference->GetMemorySample(), vyr::SampleFileFormat::Wav));

    OmegaRig again;
    again.oscillator->LoadSample(Path(String(s.File("stored.wav").c_str())));
    ASSERT_TRUE(again.oscillator->IsReady());
    const auto reused = again.oscillator->GetAnalysis();
    EXPECT_TRUE(reused->onsetFlux.empty()) << "read from the block, not analysed";
    EXPECT_EQ(reused->periods, s.oscillator->GetAnalysis()->periods);
    EXPECT_EQ(again.oscillator->GetTempo(), 97.0f) << "the block's tempo fills an unknown Tempo";

    // Other settings: analysed afresh.
    OmegaRig other;
    // Set before loading, so the settings in the block no longer match those asked for when the
    // sample arrives.
    other.oscillator->SetParameter(OmegaIds().soloMode, true);
    other.oscillator->LoadSample(Path(String(s.File("stored.wav").c_str())));
    ASSERT_TRUE(other.oscillator->IsReady());
    EXPECT_FALSE(other.oscillator->GetAnalysis()->onsetFlux.empty());
    EXPECT_TRUE(other.oscillator->GetAnalysis()->parameters.solo);

    // A forged block (its onset count times four wraps in 32 bits): analysed afresh, no crash.
    std::vector<std::uint8_t>& chunk = reference->GetInfo().zaviChunk;
    // Reads the four bytes from 52 to 55 with the lowest first. The top byte is widened to
    // unsigned before its shift by 24, which would otherwise run into the sign bit of an int.
    const std::uint32_t onsets =
        chunk[52] | (chunk[53] << 8) | (chunk[54] << 16) | (static_cast<std::uint32_t>(chunk[55]) << 24);
    // Adds 2^30 to the count. Times four this is 2^32, which vanishes in 32 bits, so a size check
    // done in 32 bits would see the original size.
    const std::uint32_t forged = onsets + 0x40000000u;
    for (int i = 0; i < 4; ++i)
        chunk[52 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(forged >> (8 * i));
    const juce::File forgedFile(juce::String(s.File("forged.wav")));
    ASSERT_TRUE(vyr::SaveSampleFile(forgedFile, *reference->GetMemorySample(), vyr::SampleFileFormat::Wav));
    OmegaRig third;
    third.oscillator->LoadSample(Path(String(s.File("forged.wav").c_str())));
    ASSERT_TRUE(third.oscillator->IsReady());
    EXPECT_FALSE(third.oscillator->GetAnalysis()->onsetFlux.empty());
    third.rig.Block({KeyDown(60)});
    third.rig.Run(0.1);
    EXPECT_GT(vyr::test::instrument::Peak(third.rig.out, 0), 0.1f);
}

TEST(OmegaOscillator, AnEditRebuildsTheAnalysisFromTheNewFrames)
{
    OmegaRig s;
    s.LoadTone(1.0);
    s.rig.Block({KeyDown(60)});
    s.rig.Run(0.1);
    vyr::MemorySample* memory = s.oscillator->GetSample()->GetMemorySample();
    ASSERT_NE(memory, nullptr);
    // Inserts 44,100 silent frames at frame 100, directly in the sample and not through the
    // oscillator, which has to notice the edit by itself. The length grows to 88,200 frames.
    memory->InsertSilence(100, 44100);
    const auto rebuilt = s.oscillator->GetAnalysis();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->description.frames, 88200u);
    // The analysis reads the sample's own memory, starting one 16-bit value after the raw data
    // begins, and not a copy. After an edit it has to point at the current memory.
    EXPECT_EQ(static_cast<const void*>(rebuilt->description.interleaved16),
              static_cast<const std::int16_t*>(memory->GetRawData()) + 1);
    const std::size_t cut = s.rig.Rendered();
    s.rig.Run(0.05);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, cut), 0.0f) << "voices stopped";
    s.rig.Block({KeyDown(60)});
    s.rig.Run(0.1);
    // The new note sounds from the 100 frames ahead of the inserted silence, which are almost one
    // full cycle of the tone.
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, cut), 0.1f);
}

TEST(OmegaOscillator, RendersTheStretchedSampleToAWavFile)
{
    OmegaRig s;
    s.LoadTone(1.0);
    s.oscillator->SetParameter(OmegaIds().syncToHost, false);
    s.oscillator->SetParameter(OmegaIds().tempoMultiplicator, 0.5f);
    const Path target(String(s.File("stretched.wav").c_str()));
    ASSERT_TRUE(s.oscillator->RenderToSample(target));
    std::shared_ptr<vyr::SampleReader> reader = target.CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    const vyr::SampleInfo info = reader->ReadInfo();
    // A multiplier of 0.5 stretches by 2, and the file keeps the sample's rate rather than the
    // engine's 48 kHz: 2 x 44,100 = 88,200 frames.
    EXPECT_EQ(info.frames, 88200u);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_FALSE(info.playbackOptions.loopEnabled);

    // A regular file where a folder should be: nothing can be written there.
    ASSERT_TRUE(juce::File(juce::String(s.File("blocker"))).replaceWithText("x"));
    const Path nowhere(String((s.File("blocker") + "/out.wav").c_str()));
    EXPECT_FALSE(s.oscillator->RenderToSample(nowhere));
    // The failed render must leave the file that was in its way in place.
    EXPECT_TRUE(juce::File(juce::String(s.File("blocker"))).existsAsFile());
}

TEST(OmegaOscillator, SamplesWithoutAUsableRateGetNoEngine)
{
    OmegaRig s;
    s.oscillator->LoadSample(s.Wav("zero.wav", 0, SamplerSine(4410, 440.0, 44100.0)));
    EXPECT_FALSE(s.oscillator->IsReady());
    // A rate of 0 in the file gives no engine at all. A note must then render as silence, and an
    // offline render has to fail without leaving a file behind.
    EXPECT_EQ(s.oscillator->GetEngine(), nullptr);
    s.rig.Block({KeyDown(60)});
    s.rig.Run(0.05);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, 0), 0.0f);
    EXPECT_FALSE(s.oscillator->RenderToSample(Path(String(s.File("never.wav").c_str()))));
    EXPECT_FALSE(juce::File(juce::String(s.File("never.wav"))).exists());
}

TEST(OmegaOscillator, BlocksAllocateNothingOnceWarm)
{
    OmegaRig s;
    std::vector<std::int16_t> stereo;
    for (const std::int16_t value : SamplerSine(88200, 330.0, 44100.0))
    {
        stereo.push_back(value);
        stereo.push_back(value);
    }
    // The loop spans the whole sample, so the chord is still sounding when the measured run ends.
    s.oscillator->LoadSample(s.Wav("stereo.wav", 44100, stereo, WavLoop{0, 0, 88199}, 2));
    ASSERT_TRUE(s.oscillator->IsReady());
    s.oscillator->SetParameter(OmegaIds().syncToHost, false);
    s.oscillator->SetParameter(OmegaIds().tempoMultiplicator, 0.66f);
    // Warm-up: as many voices as the measured run starts.
    s.rig.Block({KeyDown(60), KeyDown(64), KeyDown(67), KeyDown(71)});
    s.rig.Run(0.3);
    // Releases the chord, so that the notes of the measured run can use voices that have already
    // played.
    s.rig.Block({KeyUp(60), KeyUp(64), KeyUp(67), KeyUp(71)});
    s.rig.Run(0.1);
    // The rig appends each block to its output, and growing that vector would count as an
    // allocation. Room for 400 blocks covers the 301 that are measured.
    s.rig.out.reserve(s.rig.out.size() + 400 * vyr::test::instrument::kBlockSize);
    // Built before counting starts, as filling a vector allocates.
    const std::vector<vyr::Event> chord = {KeyDown(62), KeyDown(65), KeyDown(69), KeyDown(72)};
    vyr::test::AllocationCounter::Arm();
    s.rig.Block(chord);
    for (int block = 0; block < 300; ++block)
    {
        // The host tempo changes with each block, cycling from 90 to 119. With sync off it does
        // not alter the stretch, but setting it must not allocate either.
        s.rig.engine->SetTempo(90.0f + static_cast<float>(block % 30));
        s.rig.Block();
    }
    // Counting stops before the assertions, which may allocate on their own.
    vyr::test::AllocationCounter::Disarm();
    EXPECT_EQ(vyr::test::AllocationCounter::Count(), 0u);
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 4800), 0.1f);
}
} // namespace
