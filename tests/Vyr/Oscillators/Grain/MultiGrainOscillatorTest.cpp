// "IRCAM Multi Granular": the oscillator kit, the spread of its streams in position, pitch and time, their
// gains, the playing region, generic ids, and setters that reach only voices.

#include "GrainTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>

namespace vyr
{
namespace
{
using namespace test::grains;
using MultiOscIds = MultiGrainOscillator::ParameterIds;
using MultiOscState = MultiGrainOscillatorState;
using MultiOscRig = GrainRig<MultiGrainOscillator>;

// Checks how one oscillator's settings are spread over the streams of its multi-grain engine. Most
// tests load a file, set parameters on the oscillator and start a voice, then read the streams'
// ratio, gain, time offset and position without rendering a block. Others ask the oscillator
// itself for spread factors, playing regions or mapped ids. Settings go in before a voice is
// cloned; the one later change is made on the voice state directly. As with the other oscillator,
// the types are registered before the ids are returned.
const MultiOscIds& MultiIdsOf()
{
    RegisterOscillatorElementTypes();
    return MultiGrainOscillator::GetParameterIds();
}

TEST(MultiGrainOscillator, PassesTheOscillatorKit)
{
    SamplerFiles files;
    const std::string tone = WriteGrainWav(files, "kit.wav", 24000, 220.0);
    test::oscillators::OscillatorKitOptions options;
    // Three streams with nonzero spreads and variations make the kit exercise streams that differ
    // from one another. The seed is set along with them because the jitter and the duration
    // variation are random.
    options.prepare = [&](Oscillator& oscillator)
    {
        auto& multi = static_cast<MultiGrainOscillator&>(oscillator);
        multi.SetRandomSeed(9);
        multi.SetParameter(MultiIdsOf().numVoices, 3);
        multi.SetParameter(MultiIdsOf().detune, 20.0f);
        multi.SetParameter(MultiIdsOf().positionSpread, 30.0f);
        multi.SetParameter(MultiIdsOf().timeSpread, 0.5f);
        multi.SetParameter(MultiIdsOf().durationVariation, 0.2f);
        multi.SetParameter(MultiIdsOf().jitter, 0.2f);
        multi.LoadSample(GrainPath(tone));
    };
    test::oscillators::RunOscillatorKit("MultiGrainOscillator", options);
}

// Streams come in pairs of opposite sign, and an odd count puts stream 0 in the centre. The pairs
// are evenly spaced up to 1: with 8 streams, stream 4 opens the third of four pairs and gets 0.75;
// with 5, stream 1 opens the first of two and gets 0.5.
TEST(MultiGrainOscillator, SpreadFactorsForEachCount)
{
    const std::vector<std::vector<double>> expected{{0.0},
                                                    {1.0, -1.0},
                                                    {0.0, 1.0, -1.0},
                                                    {0.5, -0.5, 1.0, -1.0},
                                                    {0.0, 0.5, -0.5, 1.0, -1.0},
                                                    {0.25, -0.25, 0.5, -0.5, 0.75, -0.75, 1.0, -1.0}};
    for (const auto& factors : expected)
    {
        const int n = static_cast<int>(factors.size());
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(MultiGrainOscillator::SpreadFactor(i, n), factors[static_cast<std::size_t>(i)])
                << i << " of " << n;
    }
}

TEST(MultiGrainOscillator, StreamsSpreadInPitchPositionTimeAndGain)
{
    struct Case
    {
        int voices;
        float density;
        float detune;
        float timeSpread;
        double gain;
    };
    // Gain is 1 / sqrt(streams * density), so more overlapping grains do not add up to a louder
    // sound: 8 streams at density 2 give 1 / sqrt(16) = 0.25.
    for (const Case c : {Case{1, 1.0f, 50.0f, 1.0f, 1.0}, Case{2, 1.0f, 50.0f, 0.0f, 1.0 / std::sqrt(2.0)},
                         Case{3, 1.0f, 0.0f, 1.0f, 1.0 / std::sqrt(3.0)}, Case{4, 1.0f, 0.0f, 0.0f, 0.5},
                         Case{5, 1.0f, 40.0f, 0.0f, 1.0 / std::sqrt(5.0)}, Case{8, 2.0f, 0.0f, 0.0f, 0.25}})
    {
        SCOPED_TRACE(testing::Message() << c.voices << " streams");
        MultiOscRig s;
        s.Load(WriteGrainWav(s, "tone.wav", 96000, 440.0));
        s.oscillator->SetParameter(MultiIdsOf().numVoices, c.voices);
        s.oscillator->SetParameter(MultiIdsOf().density, c.density);
        s.oscillator->SetParameter(MultiIdsOf().detune, c.detune);
        s.oscillator->SetParameter(MultiIdsOf().timeSpread, c.timeSpread);
        s.oscillator->SetParameter(MultiIdsOf().positionSpread, 100.0f);
        s.oscillator->SetParameter(MultiIdsOf().position, 0.5f);
        // At the base note the pitch adds nothing, so a stream's ratio comes from the detune
        // alone.
        MultiOscState& voice = s.StartedVoice(s.oscillator->GetBaseNote());
        const double period = 2400.0 / c.density;
        for (int i = 0; i < c.voices; ++i)
        {
            const MultiGrainEngine::Stream& stream = *voice.engine.GetStream(i);
            const double factor = MultiGrainOscillator::SpreadFactor(i, c.voices);
            // Detune is in cents: 50 at factor 1 gives 2^(50 / 1200), about 1.0293, and factor -1
            // gives the inverse.
            EXPECT_NEAR(stream.ratio, std::exp2(factor * c.detune / 1200.0), 1e-6) << i;
            EXPECT_NEAR(stream.gain, c.gain, 1e-6) << i;
            // Time spread staggers the streams inside one period: three streams at spread 1 and
            // period 2400 start at 0, 800 and 1600.
            EXPECT_NEAR(stream.timeOffset, c.timeSpread * i * period / c.voices, 1e-2) << i;
            // Position 0.5 of 96000 frames is 48000. The spread is in milliseconds, so 100 is 4800
            // frames at 48 kHz, and the outermost streams lie at 52800 and 43200.
            EXPECT_NEAR(voice.engine.GetPosition(i), 48000.0 + factor * 4800.0, 1e-3) << i;
            EXPECT_TRUE(stream.playing) << i;
        }
    }
}

// When the spread changes on a running voice, the streams have to move around the common centre
// and not from where they already are.
TEST(MultiGrainOscillator, ASpreadChangeKeepsTheCentre)
{
    MultiOscRig s;
    s.Load(WriteGrainWav(s, "tone.wav", 96000, 440.0));
    s.oscillator->SetParameter(MultiIdsOf().numVoices, 2);
    s.oscillator->SetParameter(MultiIdsOf().positionSpread, 100.0f);
    s.oscillator->SetParameter(MultiIdsOf().position, 0.5f);
    MultiOscState& voice = s.StartedVoice(60);
    ASSERT_NEAR(voice.engine.GetPosition(0), 52800.0, 1e-3);
    // The voice's own value, as a modulation or the live state would write it.
    s.oscillator->FindParameterInfoAs<float>(MultiIdsOf().positionSpread)->InvokeSetter(&voice, 200.0f);
    // The offset doubles to 9600 on both sides of 48000. Adding the new offset to the old position
    // would give 62400 for stream 0 instead of 57600.
    EXPECT_NEAR(voice.engine.GetPosition(0), 48000.0 + 9600.0, 1e-3);
    EXPECT_NEAR(voice.engine.GetPosition(1), 48000.0 - 9600.0, 1e-3);
}

TEST(MultiGrainOscillator, AOneShotLoopIsIgnoredWhileLoopModeIsOn)
{
    MultiOscRig s;
    s.Load(WriteGrainWav(s, "shot.wav", 10000, 440.0, 48000, 1, test::sampler::WavLoop{0, 2000, 6000}));
    s.oscillator->SetParameter(MultiIdsOf().loopMode, 1);
    // The first half shows that the loop in the file does set the region, so the later change can
    // only come from the loop's type.
    EXPECT_EQ(s.oscillator->VoiceRegion(1).start, 2000.0) << "a forward loop plays";
    // The same loop made one-shot by a document's options.
    tinyxml2::XMLDocument document;
    // The document repeats the file's own frames, 0 to 10000 with the loop at 2000 to 6000, and
    // differs in the loop's type.
    document.Parse("<MultiGrainOscillator><PlaybackOptions Start=\"0\" Stop=\"10000\" PlayDirection=\"0\" "
                   "PlayRelease=\"1\"><Loop Start=\"2000\" End=\"6000\" Type=\"2\"/></PlaybackOptions>"
                   "</MultiGrainOscillator>");
    s.oscillator->ReadPlaybackOptions(document.FirstChildElement());
    // Confirms that Type 2 was read as one-shot. Without this check, a document that failed to
    // parse as meant could mislead the region test below.
    ASSERT_EQ(s.oscillator->GetPlaybackOptions().loop.type, SampleLoop::OneShot);
    const GrainRegion region = s.oscillator->VoiceRegion(1);
    // With the loop ignored, the region falls back to Start and Stop, although loop mode is still
    // 1.
    EXPECT_EQ(region.start, 0.0);
    EXPECT_EQ(region.end, 10000.0);
}

// The list has 19 entries, numVoices first and pitchCompMode last, so id 19 finds no counterpart
// and is returned as it came.
TEST(MultiGrainOscillator, GenericIdsMapInTheirOrder)
{
    MultiGrainOscillator multi;
    const GenericParameterIds& generic = Element::GetGenericIds();
    EXPECT_EQ(multi.ResolveParameterId(generic.GetId(0)), MultiIdsOf().numVoices);
    EXPECT_EQ(multi.ResolveParameterId(generic.GetId(18)), MultiIdsOf().pitchCompMode);
    EXPECT_EQ(multi.ResolveParameterId(generic.GetId(19)), generic.GetId(19));
}

// No voice is cloned here, so the parameter changes meet a prototype whose engine has no memory.
// The setters for position, speed, detune, window and grain size must cope with that.
TEST(MultiGrainOscillator, ThePrototypeHasNoEngineToChange)
{
    MultiOscRig s;
    s.Load(WriteGrainWav(s, "tone.wav", 9600, 440.0));
    for (const ParameterId id : {MultiIdsOf().position, MultiIdsOf().speed, MultiIdsOf().detune, MultiIdsOf().window, MultiIdsOf().grainSize})
        s.oscillator->SetParameter(id, 0.5f);
    const auto* prototype = static_cast<const MultiOscState*>(s.oscillator->GetPrototypeState());
    // The prototype must still be marked not ready, with no streams and no ring, after a sample
    // was loaded and the parameters were set. Engine memory belongs to the clones, which get
    // theirs from the pool.
    EXPECT_TRUE(prototype->notReady);
    EXPECT_EQ(prototype->engine.GetCapacity(), 0);
    EXPECT_FALSE(prototype->engine.HasRing());
}
} // namespace
} // namespace vyr
