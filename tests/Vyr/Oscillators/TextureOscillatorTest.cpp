// The Texture oscillator: its parameters and frequency texts, its two samples, voice starts, the crossfade,
// pan, width and filters, through a keygroup.

#include "OscillatorTestSupport.h"
#include "SamplePlayerTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SignalMeasures.h"

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/Signal.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using namespace test::sampler;
using Ids = TextureOscillator::ParameterIds;

// Registration comes first on each call, so a test may ask for the ids before it has built an
// oscillator. Tests and rigs of one process repeat it, so registering the types has to bear being
// done again.
const Ids& TextureIds()
{
    RegisterOscillatorElementTypes();
    return TextureOscillator::GetParameterIds();
}

Path TexturePath(const std::string& text)
{
    return Path(String(text.c_str()));
}

/** A mono sine (or a constant, hertz 0) of the test's own. */
std::string WriteTextureSample(const SamplerFiles& files, const char* name, std::uint32_t frames, double hertz,
                               std::uint32_t channels = 1)
{
    // Values are interleaved, frame by frame, with the same value in every channel of a frame. The
    // peak of 16000 in 32768 is 0.488 of full scale, which the expectations below are built on.
    std::vector<std::int16_t> values;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(static_cast<std::int16_t>(hertz > 0.0 ? 16000.0 * std::sin(2.0 * M_PI * hertz * f / 48000.0)
                                                                   : 16000.0));
    WriteSamplerWav(files.File(name), channels, 48000, values);
    return files.File(name);
}

/** The amplitude of the component at hertz over the frames from `from`. */
double Partial(const std::vector<float>& out, std::size_t from, std::size_t count, double hertz)
{
    // The rate is held at 48 kHz, as the sample files are. Spans are best chosen to hold whole
    // periods: 9600 frames are 88 periods of 440 Hz and 132 of 660 Hz, so neither tone disturbs
    // the other's measure.
    return test::PartialAmplitude(out, from, count, hertz, 48000.0);
}

// An instrument with one Texture oscillator in its keygroup. The sample folder is the base class,
// so it is destroyed after the instrument and outlasts the oscillator that plays from it.
struct TextureRig : SamplerFiles
{
    TextureRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<TextureOscillator>();
        // A plain pointer for the tests' use: the keygroup holds the oscillator once the
        // constructor's shared pointer is gone, so this is valid as long as the rig is.
        texture = made.get();
        // A set seed makes the random starts the same from run to run.
        texture->SetRandomState(1);
        rig.keygroup->AddOscillator(made);
    }
    void Load(int index, const std::string& file) { texture->LoadSample(TexturePath(file), index); }
    // For float parameters. Switches and modes are set on the oscillator directly with a bool or a
    // std::int32_t, since passing them here would turn them into floats.
    void Set(ParameterId id, float value) { texture->SetParameter(id, value); }
    /** The note held for `seconds`, then released and rendered on until it has gone. */
    std::vector<float> Play(int key, double seconds)
    {
        // Clearing first makes index 0 of the result the first frame of this note, whatever was
        // played before on the same rig.
        rig.out.clear();
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        // The copy is taken before the key is released, so the release rendered below stays out of
        // the result.
        const std::vector<float> played = rig.out;
        rig.Block({test::instrument::KeyUp(key)});
        rig.Run(0.05);
        return played;
    }

    test::instrument::Instrument rig;
    TextureOscillator* texture = nullptr;
};

// ---- Parameters and texts ----------------------------------------------------------------------------------------

TEST(TextureParameters, FrequencyTextsAndTheirParser)
{
    // Notes count from A3 = 440 Hz. 1000 Hz lies 14.2 semitones above it, which rounds to B4; 20
    // Hz lies 53.5 below, at note 15.49, which rounds down to D#-1. 20 kHz would be note 135, past
    // MIDI's 127, and its text has no note.
    EXPECT_EQ(std::string(TextureOscillator::FormatFrequency(1000.0f).CStr()), "1.00 kHz (B4)");
    EXPECT_EQ(std::string(TextureOscillator::FormatFrequency(440.0f).CStr()), "440.0 Hz (A3)");
    EXPECT_EQ(std::string(TextureOscillator::FormatFrequency(20.0f).CStr()), "20.0 Hz (D#-1)");
    EXPECT_EQ(std::string(TextureOscillator::FormatFrequency(20000.0f).CStr()), "20.00 kHz");
    // The k may be of either case, with or without a space before it and Hz after it; a bare
    // number is in hertz.
    for (const char* text : {"2k", "2 kHz", "2000", "2KHZ", "2 K"})
    {
        float value = 0.0f;
        EXPECT_TRUE(TextureOscillator::ParseFrequency(String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, 2000.0f) << text;
    }
    float value = 0.0f;
    EXPECT_TRUE(TextureOscillator::ParseFrequency(String("A3"), value));
    EXPECT_FLOAT_EQ(value, 440.0f);
    EXPECT_TRUE(TextureOscillator::ParseFrequency(String("250 Hz"), value));
    EXPECT_FLOAT_EQ(value, 250.0f);
    // Text that is neither a number nor a note is refused through the return value.
    EXPECT_FALSE(TextureOscillator::ParseFrequency(String("loud"), value));
}

TEST(TextureParameters, GenericIdsAndDefaults)
{
    const Ids& id = TextureIds();
    auto texture = std::make_shared<TextureOscillator>();
    const GenericParameterIds generic = Element::GetGenericIds();
    // Generic ids stand for places in the oscillator's own order of parameters. Place 21 is the
    // last checked to resolve to one of them; place 22 comes back as it was given.
    EXPECT_EQ(texture->ResolveParameterId(generic.GetId(0)), id.sampleStart);
    EXPECT_EQ(texture->ResolveParameterId(generic.GetId(3)), id.highpass);
    EXPECT_EQ(texture->ResolveParameterId(generic.GetId(4)), id.lowpass);
    EXPECT_EQ(texture->ResolveParameterId(generic.GetId(21)), id.pitch2);
    EXPECT_EQ(texture->ResolveParameterId(generic.GetId(22)), generic.GetId(22));
    // Ids run on in the order of registration, so this distance pins the number of parameters
    // between the two. One added or taken out between them shifts it.
    EXPECT_EQ(id.peakQ - id.samplePath, 23u);
    EXPECT_EQ(texture->GetParameterValue<std::int32_t>(id.playbackMode1), 1);
    EXPECT_FLOAT_EQ(texture->GetParameterValue<float>(id.lowpass), 22000.0f);
    EXPECT_FLOAT_EQ(texture->GetParameterValue<float>(id.mix), 0.5f);
    EXPECT_EQ(std::string(ParameterRegistry::Instance().Find<std::int32_t>(id.playbackMode1)->ValueToText(nullptr, 1).CStr()),
              "Forward Looped");
    // With no sample loaded the oscillator isn't ready, yet it already reports two channels.
    EXPECT_FALSE(texture->IsReady());
    EXPECT_EQ(texture->GetNumChannels(), 2);
}

// ---- Samples ------------------------------------------------------------------------------------------------------

TEST(TextureSamples, AMissingSampleIsReportedWithItsIndex)
{
    SamplerFiles files;
    RegisterOscillatorElementTypes();
    // Outside a program, so that the error stays with the oscillator.
    auto texture = std::make_shared<TextureOscillator>();
    // Offers the rig's Load without its keygroup, so the calls below read as in the other tests.
    struct
    {
        TextureOscillator* texture;
        void Load(int index, const std::string& file) { texture->LoadSample(TexturePath(file), index); }
    } s{texture.get()};
    // The second sample is loaded first, so that the failure of the first one happens to an
    // oscillator that can already play.
    s.Load(1, WriteTextureSample(files, "second.wav", 4800, 440.0));
    EXPECT_TRUE(s.texture->IsReady());
    const std::string missing = files.File("nowhere.wav");
    s.Load(0, missing);
    const ElementExtras* extras = s.texture->GetExtrasIfAny();
    ASSERT_NE(extras, nullptr);
    ASSERT_EQ(extras->keptErrors.size(), 1u);
    const Error& error = *extras->keptErrors.back();
    EXPECT_EQ(std::string(error.GetContext().CStr()), "Sample Not Found");
    EXPECT_EQ(std::string(error.GetDetail().CStr()), "Couldn't load the file '" + missing + "'");
    ASSERT_NE(error.GetAttachment(), nullptr);
    // The attachment is one raw byte, the sample's index from zero, and not a digit. The string is
    // built by count because the literal "\0" would convert to an empty string.
    EXPECT_EQ(*error.GetAttachment(), std::string(1, '\0'));
    // Sample 2 plays alone; the missing path is kept for the document.
    EXPECT_TRUE(s.texture->IsReady());
    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    s.texture->SaveState(&document, saving);
    EXPECT_EQ(std::string(document.FirstChildElement()->Attribute("SamplePath")), missing);

    // An empty path unloads without an error.
    s.Load(1, "");
    // With the first sample missing and the second unloaded, nothing is left to play. The count of
    // errors stays at the one from before.
    EXPECT_FALSE(s.texture->IsReady());
    EXPECT_EQ(extras->keptErrors.size(), 1u);
}

TEST(TextureSamples, ADocumentWithoutSamplePath2ReportsItMissing)
{
    // The rig serves for its folder and the registration; the oscillator under test is a separate
    // one, outside the keygroup, so that its errors stay with it.
    TextureRig s;
    const std::string first = WriteTextureSample(s, "first.wav", 4800, 440.0);
    tinyxml2::XMLDocument document;
    // The node is written by hand with the first path alone, which SaveState might not produce.
    tinyxml2::XMLElement* node = document.NewElement("TextureOscillator");
    node->SetAttribute("SamplePath", first.c_str());
    document.InsertEndChild(node);
    auto texture = std::make_shared<TextureOscillator>();
    ElementLoadContext loading;
    loading.baseFolder = TexturePath(s.folder.GetPathText());
    // A sample that can't be found doesn't fail the load: LoadState returns true, the first sample
    // plays and the error is kept beside it.
    ASSERT_TRUE(texture->LoadState(node, loading, DocumentFormat::current));
    EXPECT_TRUE(texture->GetSlot(0).IsPlayable());
    EXPECT_FALSE(texture->GetSlot(1).IsPlayable());
    const ElementExtras* extras = texture->GetExtrasIfAny();
    ASSERT_NE(extras, nullptr);
    ASSERT_EQ(extras->keptErrors.size(), 1u);
    // Byte 1 names the second sample, counted from zero.
    EXPECT_EQ(*extras->keptErrors.back()->GetAttachment(), std::string(1, '\1'));
    EXPECT_NE(std::string(extras->keptErrors.back()->GetDetail().CStr()).find("?????"), std::string::npos);
}

TEST(TextureSamples, ChannelCountsAndWideSamples)
{
    TextureRig s;
    s.Load(0, WriteTextureSample(s, "a.wav", 2000, 440.0));
    s.Load(1, WriteTextureSample(s, "b.wav", 2000, 660.0));
    EXPECT_EQ(s.texture->GetNumChannels(), 2);
    // The oscillator is as wide as its widest sample, and two channels at least: two mono samples
    // gave 2, mono beside quad gives 4.
    s.Load(1, WriteTextureSample(s, "quad.wav", 2000, 660.0, 4));
    EXPECT_EQ(s.texture->GetNumChannels(), 4);
    // Thirteen channels are refused. The failed load doesn't leave the quad sample in place
    // either: the slot is empty afterwards and the width falls back to 2.
    s.Load(1, WriteTextureSample(s, "wide.wav", 500, 660.0, 13));
    EXPECT_FALSE(s.texture->GetSlot(1).IsPlayable());
    EXPECT_EQ(s.texture->GetNumChannels(), 2);
}

TEST(TextureSamples, LoadingUnloadingAndDeathCutTheOscillatorsConnections)
{
    using SeedSignal = SignalN<dummy_mutex, std::uint64_t>;
    // Declared before the rig, so the signal outlives the oscillators connected to it and their
    // destructors still find it.
    SeedSignal seeds;
    TextureRig s;
    const std::string file = WriteTextureSample(s, "a.wav", 2000, 440.0);
    // Loading a sample cuts the connection, so the test has to connect again before it can watch
    // the next cut.
    const auto connect = [&] { seeds.Connect(s.texture, &TextureOscillator::SetRandomState); };
    connect();
    seeds.Emit(5);
    EXPECT_EQ(s.texture->GetRandomState(), 5u);
    // Seed 6 is emitted after this load and doesn't arrive: the random state stays at 5.
    s.Load(0, file);
    seeds.Emit(6);
    EXPECT_EQ(s.texture->GetRandomState(), 5u);
    connect();
    // Slot 1 holds no sample here, and unloading it cuts the connections all the same.
    s.texture->UnloadSample(1);
    seeds.Emit(7);
    EXPECT_EQ(s.texture->GetRandomState(), 5u);
    EXPECT_EQ(s.texture->GetConnectionCount(), 0u);

    // A dead oscillator is never called (AddressSanitizer sees a call into freed memory).
    auto dying = std::make_unique<TextureOscillator>();
    seeds.Connect(dying.get(), &TextureOscillator::SetRandomState);
    // The connection is seen to exist before the oscillator dies; otherwise the last Emit would
    // prove nothing.
    EXPECT_EQ(dying->GetConnectionCount(), 1u);
    dying.reset();
    seeds.Emit(8);
}

TEST(TextureSamples, ExportCopiesBothSamplesUnderFreeNamesAndVerifiesThem)
{
    TextureRig s;
    // Two folders let both samples have the same file name, so the copies clash with each other as
    // well as with the file already in the export folder.
    std::filesystem::create_directories(s.folder.GetPathText() + "/one");
    std::filesystem::create_directories(s.folder.GetPathText() + "/two");
    std::filesystem::create_directories(s.folder.GetPathText() + "/export");
    s.Load(0, WriteTextureSample(s, "one/tone.wav", 2000, 440.0));
    s.Load(1, WriteTextureSample(s, "two/tone.wav", 2000, 660.0));
    std::ofstream(s.File("export/tone.wav")) << "someone else's tone";
    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    saving.copyReferencedFiles = true;
    saving.destinationFolder = TexturePath(s.File("export"));
    s.texture->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    // tone.wav is taken by the other file, so the first copy becomes tone(2). The second sample
    // finds that name taken too, by the copy just made, and becomes tone(3).
    EXPECT_EQ(std::string(node->Attribute("SamplePath")), s.File("export/tone(2).wav"));
    EXPECT_EQ(std::string(node->Attribute("SamplePath2")), s.File("export/tone(3).wav"));
    EXPECT_TRUE(s.texture->GetSlot(0).IsPlayable());
    // Saving with copies also moves the oscillator itself onto them: its path values name the
    // exported files, not the ones it was loaded from.
    EXPECT_EQ(std::string(s.texture->GetSamplePathValue(1).ToString().CStr()), s.File("export/tone(3).wav"));
    // The file that was there first must keep its content, not just its name.
    std::ifstream other(s.File("export/tone.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "someone else's tone");
}

TEST(TextureSamples, ACopyThatCannotBeWrittenKeepsTheSample)
{
    TextureRig s;
    std::filesystem::create_directories(s.folder.GetPathText() + "/export");
    // 48000 frames of 16 bits are 96000 bytes, far beyond the limit of 1024 below, so the copy
    // breaks off partway.
    const std::string tone = WriteTextureSample(s, "long.wav", 48000, 440.0);
    s.Load(0, tone);
    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    saving.copyReferencedFiles = true;
    saving.destinationFolder = TexturePath(s.File("export"));
    {
        // The limit lasts for this scope alone, so the checks after it run without it.
        test::ScopedFileSizeLimit full(1024);
        s.texture->SaveState(&document, saving);
    }
    // After a failed copy the document and the oscillator both go on naming the source, which
    // still plays, and no partial file is left under the export name.
    EXPECT_EQ(std::string(document.FirstChildElement()->Attribute("SamplePath")), tone);
    EXPECT_EQ(std::string(s.texture->GetSamplePathValue(0).ToString().CStr()), tone);
    EXPECT_TRUE(s.texture->GetSlot(0).IsPlayable());
    EXPECT_FALSE(std::filesystem::exists(s.File("export/long.wav")));
}

// ---- Voices --------------------------------------------------------------------------------------------------------

TEST(TextureVoices, PassesTheOscillatorKit)
{
    SamplerFiles files;
    const std::string first = WriteTextureSample(files, "kit1.wav", 24000, 220.0);
    const std::string second = WriteTextureSample(files, "kit2.wav", 24000, 330.0);
    test::oscillators::OscillatorKitOptions options;
    // The kit is given a type name and makes the oscillator from it, so samples and seed go in
    // through this hook. The cast holds because the name passed below is the Texture oscillator's.
    options.prepare = [&](Oscillator& oscillator)
    {
        auto& texture = static_cast<TextureOscillator&>(oscillator);
        texture.SetRandomState(7);
        texture.LoadSample(TexturePath(first), 0);
        texture.LoadSample(TexturePath(second), 1);
    };
    test::oscillators::RunOscillatorKit("TextureOscillator", options);
}

TEST(TextureVoices, StartFractionsWithAndWithoutWrap)
{
    TextureRig s;
    s.Load(0, WriteTextureSample(s, "start.wav", 4000, 0.0));
    // Voices are clones of the prototype state. The test makes one itself and sets its fields
    // directly, without a keygroup or a note.
    auto& prototype = *static_cast<TextureOscillatorState*>(s.texture->GetPrototypeState());
    RenderContext context;
    // In 4000 frames, start 0.25 forward is position 1000. Mode 3 plays backward and measures from
    // the end, so the same start is position 3000. Start 0.75 with depth 0.5 covers 0.75 to 1.25,
    // and what passes 1 wraps to between 0 and 0.25.
    struct Case
    {
        float start;
        float depth;
        std::int32_t mode;
    } cases[] = {{0.25f, 0.0f, 1}, {0.25f, 0.0f, 3}, {0.75f, 0.5f, 1}};
    for (const Case& c : cases)
    {
        MemoryPool pool(1 << 16);
        auto* state = static_cast<TextureOscillatorState*>(prototype.Clone(pool));
        state->sampleStart = c.start;
        state->randomStartDepth = c.depth;
        state->modes[0] = c.mode;
        bool wrapped = false, unwrapped = false;
        for (int voice = 0; voice < 200; ++voice)
        {
            // Each call starts the same state anew and draws its random part again, so 200 calls
            // sample the range of starts.
            s.texture->StartSample(*state, context, 0);
            // Modes 2 and 3 run backward, so their fraction is taken from the end: position 3000
            // gives (4000 - 3000) / 4000 = 0.25.
            const double fraction = c.mode >= 2 ? (4000.0 - state->positions[0]) / 4000.0 : state->positions[0] / 4000.0;
            if (c.depth == 0.0f)
            {
                EXPECT_NEAR(fraction, 0.25, 1e-6);
            }
            else
            {
                EXPECT_TRUE((fraction >= 0.75 && fraction < 1.0) || (fraction >= 0.0 && fraction < 0.25 + 1e-6))
                    << fraction;
                // Both sides of the wrap have to turn up among the 200 draws; a start that was
                // clamped or left unwrapped would show on one side at most.
                wrapped = wrapped || fraction < 0.25;
                unwrapped = unwrapped || fraction >= 0.75;
            }
            // The step's sign carries the direction, and its size is one sample frame for each
            // output frame.
            EXPECT_EQ(state->steps[0], c.mode >= 2 ? -1.0 : 1.0);
        }
        if (c.depth > 0.0f)
            EXPECT_TRUE(wrapped && unwrapped);
        // The state leaves the oscillator's count of voices and is then destroyed while the pool
        // that holds its memory still exists.
        s.texture->UncountVoice(*state);
        MemoryPool::Destroy(state);
    }
}

TEST(TextureVoices, TwoVoicesDifferByTheirRandomStarts)
{
    TextureRig s;
    // Three slow periods over one second: two starts at different places read visibly different
    // values.
    s.Load(0, WriteTextureSample(s, "ramp.wav", 48000, 3.0));
    s.Set(TextureIds().randomStartDepth, 1.0f);
    const std::vector<float> first = s.Play(60, 0.05);
    // The key, length and settings are those of the first note; what differs is the next draw of
    // the oscillator's random state.
    const std::vector<float> second = s.Play(60, 0.05);
    EXPECT_NE(first, second);
}

TEST(TextureVoices, MixBlendsTheTwoSamplesLinearly)
{
    struct Case
    {
        float mix;
        double at440;
        double at660;
    } cases[] = {{0.0f, 0.5, 0.0}, {0.5f, 0.25, 0.25}, {1.0f, 0.0, 0.5}};
    for (const Case& c : cases)
    {
        // A new rig for each mix, so no voice, filter state or setting carries over from the case
        // before.
        TextureRig s;
        s.Load(0, WriteTextureSample(s, "a440.wav", 48000, 440.0));
        s.Load(1, WriteTextureSample(s, "a660.wav", 48000, 660.0));
        s.Set(TextureIds().mix, c.mix);
        const std::vector<float> out = s.Play(60, 0.3);
        // A mono sample at pan 0 gives half on each side (linear law); 16000 / 32768 full scale.
        const double scale = 16000.0 / 32768.0;
        // The first 4800 frames are left out as settling time, and the 9600 measured use up the
        // 0.3 s played. At mix 0.5 each tone is expected at 0.25 * 0.488 = 0.122.
        EXPECT_NEAR(Partial(out, 4800, 9600, 440.0), c.at440 * scale, 0.01) << c.mix;
        EXPECT_NEAR(Partial(out, 4800, 9600, 660.0), c.at660 * scale, 0.01) << c.mix;
    }
}

TEST(TextureVoices, MixGainAndPanMovesReachASoundingVoice)
{
    // A voice keeps its samples' weights between blocks: each move of Mix, a gain or a pan on the voice is
    // heard in the blocks after it. Mono samples at pan 0 give half on each side (linear law).
    const Ids& id = TextureIds();
    SamplerFiles files;
    const std::string a440 = WriteTextureSample(files, "a440.wav", 48000, 440.0);
    const std::string a660 = WriteTextureSample(files, "a660.wav", 48000, 660.0);
    auto* texture = new TextureOscillator();
    texture->SetRandomState(1);
    // Mix is set before the voice starts, so the voice begins with the first sample alone and has
    // to take up the second while it sounds.
    texture->SetParameter(id.mix, 0.0f);
    texture->LoadSample(TexturePath(a440), 0);
    texture->LoadSample(TexturePath(a660), 1);
    test::OscillatorHarness harness(texture);
    VoiceContext& voice = harness.StartVoice(60);
    auto* state = harness.VoiceState<TextureOscillatorState>(voice);
    ASSERT_NE(state, nullptr);
    // Half of a mono sample at pan 0: 0.5 * 0.488 = 0.244 on each side.
    const double level = 0.5 * 16000.0 / 32768.0;
    const double sixDecibelsDown = std::pow(10.0, -6.0 / 20.0);
    struct Step
    {
        ParameterId parameter;
        float value;
        double left440, left660, right660;
    };
    // Moves add up, as nothing is reset between the steps. The first sets the value the voice
    // already has and gives the reference. By the last, mix is 1 and the gain is still -6 dB, so
    // the hard-left pan doubles 0.244 * 0.501 to 0.245 on the left and leaves nothing on the
    // right.
    const Step steps[] = {{id.mix, 0.0f, level, 0.0, 0.0},
                          {id.mix, 1.0f, 0.0, level, level},
                          {id.gain2, -6.0f, 0.0, level * sixDecibelsDown, level * sixDecibelsDown},
                          {id.pan2, -1.0f, 0.0, 2.0 * level * sixDecibelsDown, 0.0}};
    for (const Step& step : steps)
    {
        // The setter is given the voice's own state, not the oscillator, so it is the sounding
        // voice that changes and not the notes to come.
        texture->FindParameterInfoAs<float>(step.parameter)->InvokeSetter(state, step.value);
        // Blocks of 32, as a host may ask; the last 4800 frames are measured.
        const auto out = harness.Collect(voice, 9600, 32);
        EXPECT_NEAR(Partial(out[0], 4800, 4800, 440.0), step.left440, 0.01) << step.value;
        EXPECT_NEAR(Partial(out[0], 4800, 4800, 660.0), step.left660, 0.01) << step.value;
        EXPECT_NEAR(Partial(out[1], 4800, 4800, 660.0), step.right660, 0.01) << step.value;
    }
}

TEST(TextureVoices, PanLawAndWidth)
{
    const Ids& id = TextureIds();
    {
        TextureRig s;
        s.Load(0, WriteTextureSample(s, "dc.wav", 48000, 0.0));
        s.Set(id.mix, 0.0f);
        // Frame 1: the 10 Hz high-pass has barely begun to take the constant away.
        const std::vector<float> centre = s.Play(60, 0.02);
        EXPECT_NEAR(centre[1], 0.5f * 16000.0f / 32768.0f, 4e-3f);
        s.Set(id.pan1, -1.0f);
        // The expected level doubles from 0.244 to 0.488 when the pan goes from the middle to hard
        // left.
        const std::vector<float> left = s.Play(60, 0.02);
        EXPECT_NEAR(left[1], 16000.0f / 32768.0f, 4e-3f);
        // Width 0 folds the hard-left sample to the middle.
        s.Set(id.width, 0.0f);
        // The pan is still hard left from above. Width 0 gives both sides the mean of left and
        // right: (0.488 + 0) / 2 = 0.244.
        const std::vector<float> folded = s.Play(60, 0.02);
        EXPECT_NEAR(folded[1], 0.5f * 16000.0f / 32768.0f, 4e-3f);
    }
}

TEST(TextureVoices, FilterLimitsAndAPeakOfNoGain)
{
    // The band-pass centre follows the pitch and is held inside 20 Hz to just below half the rate.
    EXPECT_NEAR(TextureOscillator::FilterCentre(15000.0f, 12.0f, 48000.0f), 0.45, 1e-12);
    // Centres are fractions of the sample rate. 15 kHz up an octave would be 30000 / 48000 = 0.625
    // and is held at 0.45; 20 Hz down two octaves would be 5 Hz and is held at 20; 1 kHz up an
    // octave is within range and passes as 2 kHz.
    EXPECT_NEAR(TextureOscillator::FilterCentre(20.0f, -24.0f, 48000.0f), 20.0 / 48000.0, 1e-12);
    EXPECT_NEAR(TextureOscillator::FilterCentre(1000.0f, 12.0f, 48000.0f), 2000.0 / 48000.0, 1e-12);

    const Ids& id = TextureIds();
    TextureRig plain, peaked, narrow;
    for (TextureRig* s : {&plain, &peaked, &narrow})
    {
        s->Load(0, WriteTextureSample(*s, "tone.wav", 48000, 440.0));
        s->Set(id.mix, 0.0f);
    }
    // The peak is switched on with its gain left at the default, which has to leave the sound
    // unchanged.
    peaked.texture->SetParameter(id.peakOnOff, true);
    narrow.texture->SetParameter(id.bpOnOff, true);
    narrow.Set(id.bandwidth, 1.0f);
    narrow.Set(id.bandpass, 4000.0f);
    const std::vector<float> reference = plain.Play(60, 0.1);
    const std::vector<float> withPeak = peaked.Play(60, 0.1);
    // The three rigs share seed, sample and key, so the notes can be compared frame by frame.
    for (std::size_t n = 0; n < reference.size(); ++n)
        ASSERT_NEAR(withPeak[n], reference[n], 1e-5f) << n;
    // Q 10 at 4 kHz leaves little of 440 Hz.
    const std::vector<float> banded = narrow.Play(60, 0.1);
    // A band-pass of unit gain and Q 10 would pass about 1 / (10 * (4000 / 440 - 440 / 4000)) =
    // 0.011 at 440 Hz, so the bound of a tenth leaves ample room. The first 2400 frames are left
    // out for the filter to settle.
    EXPECT_LT(Partial(banded, 2400, 2400, 440.0), 0.1 * Partial(reference, 2400, 2400, 440.0));
}

TEST(TextureVoices, TheFilterChainOfAPairFollowsItsStagesOwnPasses)
{
    // Eight frames a step and a shorter rest, the states carried between calls of any length, the input as
    // it is or weighed from two samples' channels: the results of each stage's own pass over the whole
    // signal, to rounding (a low centre amplifies the stages' own).
    struct Case
    {
        bool bandPass, peak;
        double centre, q, peakGain;
    };
    // The four cases are the four combinations of band-pass and peak, since the one-pole filters
    // run in each of them.
    const Case cases[] = {{true, true, 2000.0 / 48000.0, 1.2, 2.0},
                          {true, false, 0.45, 10.0, 1.0},
                          {false, true, 60.0 / 48000.0, 4.0, 0.25},
                          {false, false, 0.0, 1.0, 1.0}};
    // 464 frames in all, with calls shorter than the eight-frame step, calls that are whole steps,
    // and calls that leave a rest.
    const std::uint32_t calls[] = {32, 7, 100, 3, 256, 1, 4, 61};
    // The cases run twice: first filtering the pair in place, then weighing it from two sources.
    for (std::size_t run = 0; run < 2 * std::size(cases); ++run)
    {
        const bool mixed = run >= std::size(cases);
        const Case& c = cases[run % std::size(cases)];
        TextureOscillatorState chain(nullptr);
        chain.bandPassOn = c.bandPass;
        chain.peakOn = c.peak;
        BiquadCoefficients band = c.bandPass ? MakeBandPassCoefficients(c.centre, c.q) : BiquadCoefficients{};
        BiquadCoefficients peak;
        if (c.peak)
            DesignPeakingSection(peak, 0, c.peakGain, c.centre, c.q);
        for (std::size_t k = 0; k < 2; ++k)
        {
            chain.bandPass[k].SetCoefficients(band);
            chain.peak[k].SetCoefficients(peak);
            chain.highPass[k].c = OnePoleFilter::CoefficientFromFrequency(30.0f / 48000.0f);
            chain.lowPass[k].c = OnePoleFilter::CoefficientFromFrequency(9000.0f / 48000.0f);
        }
        // The kernels are designed from the sections' coefficients, so this has to follow the last
        // coefficient set above. A later change to a section would need another Design.
        chain.kernels.Design(chain);
        // Copies are taken before a frame has passed, so the separate stages start from the same
        // coefficients and the same states as the chain.
        std::array<BiquadState, 2> bandAlone = {chain.bandPass[0], chain.bandPass[1]};
        std::array<BiquadState, 2> peakAlone = {chain.peak[0], chain.peak[1]};
        std::array<OnePoleFilter, 2> highAlone = {chain.highPass[0], chain.highPass[1]};
        std::array<OnePoleFilter, 2> lowAlone = {chain.lowPass[0], chain.lowPass[1]};

        std::uint32_t total = 0;
        for (std::uint32_t n : calls)
            total += n;
        std::vector<float> signal[2], other[2], expected[2];
        std::uint32_t noise = 12345;
        const auto draw = [&noise]
        {
            // The product wraps at 32 bits, which is defined for unsigned values. The top 24 bits,
            // which a float holds exactly, are scaled by 2^-23 and shifted to run from -1 to just
            // below 1.
            noise = noise * 1664525u + 1013904223u;
            return static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f;
        };
        for (std::size_t k = 0; k < 2; ++k)
            for (std::uint32_t f = 0; f < total; ++f)
            {
                signal[k].push_back(draw());
                other[k].push_back(draw());
            }
        const float primaryFactors[2] = {0.7f, 0.4f};
        const float secondaryFactors[2] = {0.2f, 0.9f};
        for (std::size_t k = 0; k < 2; ++k)
        {
            // The expected signal is worked out in full before the chain runs, because the chain
            // writes its results over the input.
            expected[k] = signal[k];
            if (mixed)
                for (std::uint32_t f = 0; f < total; ++f)
                    expected[k][f] = signal[k][f] * primaryFactors[k] + other[k][f] * secondaryFactors[k];
            float* x = expected[k].data();
            // The stages follow the chain's order: band-pass, high-pass, low-pass, peak. Each
            // passes over the whole signal in one call, so no call boundary enters the expected
            // values.
            if (c.bandPass)
                bandAlone[k].Process(x, total);
            highAlone[k].ProcessHighPass(x, x, total);
            lowAlone[k].ProcessLowPass(x, x, total);
            if (c.peak)
                peakAlone[k].Process(x, total);
        }
        std::uint32_t at = 0;
        for (std::uint32_t n : calls)
        {
            TexturePairMix mix{};
            for (std::size_t k = 0; k < 2; ++k)
            {
                // In a mixed run the primary source is the very buffer the results go to, so the
                // chain has to read a frame's input before it writes there.
                mix.primary[k] = signal[k].data() + at;
                mix.secondary[k] = other[k].data() + at;
                mix.primaryFactor[k] = primaryFactors[k];
                mix.secondaryFactor[k] = secondaryFactors[k];
            }
            FilterTexturePair(chain, 0, signal[0].data() + at, signal[1].data() + at, n, mixed ? &mix : nullptr);
            at += n;
        }
        for (std::size_t k = 0; k < 2; ++k)
            for (std::uint32_t f = 0; f < total; ++f)
                ASSERT_NEAR(signal[k][f], expected[k][f], 1e-4f)
                    << c.centre << (mixed ? " mixed" : "") << " channel " << k << " frame " << f;
        // The chain also has to leave its state in the sections themselves: after the last call
        // the low-pass holds what the separate filter does.
        EXPECT_NEAR(chain.lowPass[1].s, lowAlone[1].s, 1e-4f);
    }
}

TEST(TextureVoices, TheOnePassReadGivesTheSamplesOfTheSeparateReads)
{
    // Two stereo samples read, weighed and filtered in one pass where the reads stay inside their blocks, and
    // through the cursors' reads, the mix and the chain elsewhere (block and loop edges, the end of a sample,
    // whole-frame copies): the same samples on both channels as when every block goes the separate way (the
    // baseline reads give the eight-lane loops' values). Blocks of odd sizes leave rests after the steps.
    if (!TexturePairReadsInOnePass())
        GTEST_SKIP() << "this processor takes the separate reads only";
    struct Case
    {
        int key;
        float pitch2, mix, pan1, pan2, width;
        bool bandPass, peak;
        std::int32_t mode2;
    };
    // Between them the cases cover the four playback modes of the second sample, pitches up and
    // down, and each combination of the two optional filters.
    const Case cases[] = {
        {61, 7.0f, 0.5f, 0.0f, 0.0f, 1.0f, true, true, 1},
        {55, -5.0f, 0.3f, -0.6f, 0.4f, 1.4f, true, false, 1},
        {72, 0.3f, 0.8f, 0.2f, -1.0f, 0.5f, false, true, 0},
        {60, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, false, false, 3},
        {64, 12.0f, 0.6f, 0.0f, 0.0f, 1.0f, true, true, 2},
    };
    const std::uint32_t blocks[] = {512, 7, 300, 64, 1, 129, 33, 8, 500, 16};
    const Ids& id = TextureIds();
    const auto render = [&](const Case& c, Int16ConversionPath path)
    {
        // The conversion path is one setting for the whole process, so the one found here is put
        // back before the render returns.
        const Int16ConversionPath given = GetInt16ConversionPath();
        // An ASSERT can't stand here, as it returns without a value and this lambda has to return
        // the samples.
        EXPECT_TRUE(SetInt16ConversionPath(path));
        SamplerFiles files;
        // 1.5 s crosses the first streamed block's end; the second sample, 0.4 s, loops or ends early.
        std::vector<std::int16_t> first, second;
        for (std::uint32_t f = 0; f < 72000; ++f)
        {
            first.push_back(static_cast<std::int16_t>(14000.0 * std::sin(2.0 * M_PI * 220.0 * f / 48000.0)));
            first.push_back(static_cast<std::int16_t>(9000.0 * std::sin(2.0 * M_PI * 347.0 * f / 48000.0)));
        }
        for (std::uint32_t f = 0; f < 19200; ++f)
        {
            // The left channel is a tone and the right is noise: the product's top 14 bits, 0 to
            // 16383, less 8192, give -8192 to 8191. Swapped channels or a frame read from the
            // wrong place would show at once.
            second.push_back(static_cast<std::int16_t>(12000.0 * std::sin(2.0 * M_PI * 523.0 * f / 48000.0)));
            second.push_back(static_cast<std::int16_t>((f * 2654435761u >> 18) - 8192));
        }
        WriteSamplerWav(files.File("first.wav"), 2, 48000, first);
        WriteSamplerWav(files.File("second.wav"), 2, 48000, second);
        test::instrument::Instrument rig(512);
        // Offline, the render waits for each streamed block: the looped sample wraps into its first block at
        // frame 36000 of key 72, which a real-time render may not have back yet.
        rig.context.offline = true;
        rig.keygroup->SetParameter(Keygroup::GetPanId(), 0.0f);
        auto made = std::make_shared<TextureOscillator>();
        // Both renders need the same seed, since the random start depth below would otherwise put
        // them at different places in the samples.
        made->SetRandomState(7);
        rig.keygroup->AddOscillator(made);
        made->LoadSample(TexturePath(files.File("first.wav")), 0);
        made->LoadSample(TexturePath(files.File("second.wav")), 1);
        made->SetParameter(id.pitch2, c.pitch2);
        made->SetParameter(id.mix, c.mix);
        made->SetParameter(id.pan1, c.pan1);
        made->SetParameter(id.pan2, c.pan2);
        made->SetParameter(id.width, c.width);
        made->SetParameter(id.randomStartDepth, 0.3f);
        made->SetParameter(id.bpOnOff, c.bandPass);
        made->SetParameter(id.peakOnOff, c.peak);
        made->SetParameter(id.peakGain, 9.0f);
        made->SetParameter(id.playbackMode2, c.mode2);
        std::vector<float> out[2];
        // One round of the ten sizes is 1570 frames, so 300 blocks are 47100 frames, just under a
        // second. At key 72 the first sample is read at twice its speed, about 94200 frames, which
        // takes it past its end at 72000.
        for (std::size_t b = 0; b < 300; ++b)
        {
            const std::uint32_t frames = blocks[b % std::size(blocks)];
            // The key goes down in the first block; the later ones carry no events and the note is
            // held to the end.
            rig.Block(b == 0 ? std::vector<Event>{test::instrument::KeyDown(c.key)} : std::vector<Event>{}, frames);
            for (int ch = 0; ch < 2; ++ch)
                for (std::uint32_t f = 0; f < frames; ++f)
                    out[ch].push_back(rig.LastBlock(ch, f));
        }
        SetInt16ConversionPath(given);
        return std::array<std::vector<float>, 2>{out[0], out[1]};
    };
    for (const Case& c : cases)
    {
        // The two paths are set in turn on the same case: the first allows the one-pass read, the
        // second sends every block through the separate reads.
        const auto onePass = render(c, Int16ConversionPath::Avx2);
        const auto separate = render(c, Int16ConversionPath::Baseline);
        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ(onePass[ch].size(), separate[ch].size());
            for (std::size_t f = 0; f < onePass[ch].size(); ++f)
            {
                // The samples must be equal and not just near, so a difference in the order of
                // roundings between the two ways would fail here.
                ASSERT_EQ(onePass[ch][f], separate[ch][f]) << "key " << c.key << " channel " << ch << " frame " << f;
                energy += static_cast<double>(onePass[ch][f]) * onePass[ch][f];
            }
        }
        // Two silent renders would be equal as well, so the case must also have sounded.
        EXPECT_GT(energy, 1.0) << "key " << c.key;
    }
}

TEST(TextureVoices, AVoiceEndsWithItsLastUnloopedSample)
{
    const Ids& id = TextureIds();
    for (const bool secondLooped : {false, true})
    {
        TextureRig s;
        // At key 60 the samples last 0.1 s and 0.2 s, so within the 0.4 s rendered both have ended
        // unless the second loops.
        s.Load(0, WriteTextureSample(s, "short.wav", 4800, 440.0));
        s.Load(1, WriteTextureSample(s, "other.wav", 9600, 660.0));
        s.texture->SetParameter(id.playbackMode1, std::int32_t{0});
        s.texture->SetParameter(id.playbackMode2, std::int32_t{secondLooped ? 1 : 0});
        s.rig.Block({test::instrument::KeyDown(60)});
        s.rig.Run(0.4);
        // 0.2 s of the longer sample, then nothing unless it loops.
        EXPECT_EQ(s.rig.layer->GetVoiceCount() > 0, secondLooped);
        // The measure starts one block of 512 frames after the longer sample's end at frame 9600,
        // so its last frames can't count as sound.
        EXPECT_EQ(test::PeakBetween(s.rig.out, 9600 + 512, s.rig.out.size()) > 0.0f, secondLooped);
    }
}

TEST(TextureVoices, Pitch1ReachesASoundingVoiceAtOnce)
{
    TextureRig s;
    // A constant will do, as the test looks at the voice's step and not at its output.
    s.Load(0, WriteTextureSample(s, "tone.wav", 48000, 0.0));
    auto& prototype = *static_cast<TextureOscillatorState*>(s.texture->GetPrototypeState());
    MemoryPool pool(1 << 16);
    auto* state = static_cast<TextureOscillatorState*>(prototype.Clone(pool));
    RenderContext context;
    s.texture->UpdatePitch(*state, context, 60.0f, 0.0f);
    s.texture->StartSample(*state, context, 0);
    s.texture->UpdatePitch(*state, context, 60.0f, 0.0f);
    EXPECT_NEAR(state->steps[0], 1.0, 1e-6);
    // Twelve semitones double the step, 2^(12 / 12) = 2. No UpdatePitch follows, so the setter
    // itself has to bring the new pitch into the step.
    s.texture->FindParameterInfoAs<float>(TextureIds().pitch1)->InvokeSetter(state, 12.0f);
    EXPECT_NEAR(state->steps[0], 2.0, 1e-5);
    s.texture->UncountVoice(*state);
    MemoryPool::Destroy(state);
}

TEST(TextureVoices, LegatoContinuesFromTheSoundingVoice)
{
    TextureRig s;
    s.Load(0, WriteTextureSample(s, "legato.wav", 48000, 0.0));
    // Set before the clones are made, so that the three voices are copies of a prototype that
    // already has it.
    s.texture->SetParameter(TextureIds().legato, true);
    auto& prototype = *static_cast<TextureOscillatorState*>(s.texture->GetPrototypeState());
    MemoryPool pool(1 << 16);
    auto* first = static_cast<TextureOscillatorState*>(prototype.Clone(pool));
    auto* second = static_cast<TextureOscillatorState*>(prototype.Clone(pool));
    auto* third = static_cast<TextureOscillatorState*>(prototype.Clone(pool));
    // With a full random depth a fresh start lands anywhere in the sample, so finding the second
    // voice at exactly 1234 means that it took over the position.
    first->randomStartDepth = second->randomStartDepth = third->randomStartDepth = 1.0f;
    RenderContext context;
    first->OnFirstRender(context);
    first->positions[0] = 1234.0;
    // What a render hands over.
    float* none[1] = {nullptr};
    s.texture->Render(context, *first, 0, none);
    second->OnFirstRender(context);
    EXPECT_EQ(second->positions[0], 1234.0);
    EXPECT_EQ(s.texture->GetActiveVoices(), 2);
    first->OnStop(context, Event());
    second->OnStop(context, Event());
    EXPECT_EQ(s.texture->GetActiveVoices(), 0);
    // With both voices stopped there is nothing to continue from, so the third starts at a random
    // place of its own.
    third->OnFirstRender(context);
    EXPECT_NE(third->positions[0], 1234.0);
    // The third voice is destroyed without having been stopped, and the count still ends at 0:
    // destruction takes a sounding voice out of it, and doesn't take out a second time the two
    // that had stopped.
    for (TextureOscillatorState* state : {first, second, third})
        MemoryPool::Destroy(state);
    EXPECT_EQ(s.texture->GetActiveVoices(), 0);
}
} // namespace
} // namespace vyr
