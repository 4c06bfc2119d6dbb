// The multi LFO's mix and normalisation, its rate clamp and its memory per voice; the parametric LFO's wave
// shapes and its Song-mode phase.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::MultiLFO;
using vyr::ParametricLFO;
using vyr::test::SourceRig;

// Tests that build a source go through here, so the element types are registered before the first
// constructor runs, whichever test comes first.
template <class Source> std::unique_ptr<Source> MakeShapedLfo()
{
    vyr::RegisterModulationElementTypes();
    return std::make_unique<Source>(vyr::String("LFO 1"));
}
} // namespace

// Normalisation divides the mix by its estimated peak. A lone sine peaks at 1 and keeps its level;
// sine plus square can reach 2 and is halved. The test checks the estimate first, then the same
// mix as rendered.
TEST(MultiLFOTest, NormalisationScalesOnlyMixesThatCanLeaveTheRange)
{
    struct Case
    {
        MultiLFO::Mix mix;
        double peak;
    };
    MultiLFO::Mix sine;
    sine.sine = 1.0;
    MultiLFO::Mix sineSquare = sine;
    sineSquare.square = 1.0;
    for (const Case& c : {Case{sine, 1.0}, Case{sineSquare, 2.0}})
        EXPECT_NEAR(MultiLFO::EstimatePeak(c.mix), c.peak, 1e-9);

    // Rendered: sine and square together at half their sum.
    SourceRig rig(MakeShapedLfo<MultiLFO>(), 32768.0f);
    // At 32,768 frames a second a 1 Hz cycle is 32,768 frames, or 1,024 control values of 32
    // frames each. Index 256 is therefore exactly a quarter of the cycle and index 768 three
    // quarters, where the sine is at its extremes.
    const auto& ids = MultiLFO::GetParameterIds();
    rig.source->SetParameter(ids.sineDepth, 1.0f);
    rig.source->SetParameter(ids.squareDepth, 1.0f);
    rig.source->SetParameter(ids.freq, 1.0f);
    const std::vector<float> values = rig.RenderSteps(rig.Start(), 32768);
    EXPECT_NEAR(values[256], 1.0f, 1e-4) << "a quarter cycle: (1 + 1) / 2";
    EXPECT_NEAR(values[768], -1.0f, 1e-4);

    // With normalisation off the plain sum 1 + 1 comes through, so the output may leave -1 to 1.
    // The new voice below starts its own cycle, which keeps index 256 at the quarter.
    rig.source->SetParameter(ids.normalize, false);
    const std::vector<float> loose = rig.RenderSteps(rig.Start(), 32768);
    EXPECT_NEAR(loose[256], 2.0f, 1e-4);
}

TEST(MultiLFOTest, AllDepthsZeroRestAtTheMiddleOfTheirPolarity)
{
    SourceRig rig(MakeShapedLfo<MultiLFO>(), 48000.0f);
    const auto& ids = MultiLFO::GetParameterIds();
    for (const float v : rig.Render(rig.Start(), 128))
        EXPECT_EQ(v, 0.0f);
    // A unipolar output spans 0 to the depth, so its middle is 0.8 / 2 = 0.4, while a bipolar one
    // rests at 0 whatever the depth.
    rig.source->SetParameter(ids.bipolar, false);
    rig.source->SetParameter(ids.depth, 0.8f);
    for (const float v : rig.Render(rig.Start(), 128))
        EXPECT_FLOAT_EQ(v, 0.4f);
}

TEST(MultiLFOTest, ASyncedRateIsClampedToTwentyHertz)
{
    // 1/64 at tempo 120 would be 32 Hz: it runs at 20 Hz, a cycle in 2400 frames at 48 kHz.
    SourceRig rig(MakeShapedLfo<MultiLFO>(), 48000.0f);
    const auto& ids = MultiLFO::GetParameterIds();
    rig.source->SetParameter(ids.sawDepth, 1.0f);
    // Sync goes on before Freq is set, so that 0.0625 is taken as a length in beats and not as
    // hertz.
    rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    rig.source->SetParameter(ids.freq, 0.0625f);
    auto* voice = rig.Start();
    rig.Render(voice, 32);
    // The increment is in cycles per frame: 20 / 48,000 is about 0.000417, where an unclamped 32
    // Hz would give 0.000667.
    EXPECT_NEAR(rig.StateOf<MultiLFO::State>(voice).increment, 20.0 / 48000.0, 1e-12);
}

TEST(MultiLFOTest, VoicesOfSeveralMultiLfosFitTheVoiceArena)
{
    // The 32-bit twister halves std::mt19937's 5 KB: a voice's clone must leave room for a few of them.
    EXPECT_LT(sizeof(MultiLFO::State), 3000u);
    // Four clones may fill at most half the arena, which leaves the other half for the rest of a
    // voice's states.
    EXPECT_LT(4 * sizeof(MultiLFO::State), vyr::VoiceContext::kArenaSize / 2);
}

TEST(ParametricLFOTest, ShapesBendTheTriangleAsTabulated)
{
    struct Case
    {
        const char* name;
        float phase;
        float shape;
        float symmetry;
        float pulseWidth;
        float swing;
        float values[8];
    };
    // Each row holds eight samples an eighth of a cycle apart. A phase of 0.25 delays the wave:
    // its first value is the default row's seventh. Symmetry s puts the peak at 0.25 * (1 + s) of
    // the cycle, so 0.5 moves it to 0.375 (index 3), and -1 and 1 give a falling and a rising
    // ramp.
    const Case cases[] = {
        {"defaults", 0, 0, 0, 0.5f, 0, {0, 0.495f, 0.99f, 0.495f, 0, -0.495f, -0.99f, -0.495f}},
        {"phase 0.25", 0.25f, 0, 0, 0.5f, 0, {-0.99f, -0.495f, 0, 0.495f, 0.99f, 0.495f, 0, -0.495f}},
        {"shape 1", 0, 1, 0, 0.5f, 0, {0, 1, 1, 1, 0, -1, -1, -1}},
        {"shape 0.5", 0, 0.5f, 0, 0.5f, 0, {0, 0.9599f, 1, 0.9599f, 0, -0.9599f, -1, -0.9599f}},
        {"shape -1", 0, -1, 0, 0.5f, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"symmetry -1", 0, 0, -1, 0.5f, 0, {0.99f, 0.7425f, 0.495f, 0.2475f, 0, -0.2475f, -0.495f, -0.7425f}},
        {"symmetry 1", 0, 0, 1, 0.5f, 0, {0, 0.2475f, 0.495f, 0.7425f, -0.99f, -0.7425f, -0.495f, -0.2475f}},
        {"symmetry 0.5", 0, 0, 0.5f, 0.5f, 0, {0, 0.33f, 0.66f, 0.99f, 0, -0.99f, -0.66f, -0.33f}},
        {"pulse width 0", 0, 0, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"pulse width 1", 0, 0, 0, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"pulse width 0.25",
         0,
         0,
         0,
         0.25f,
         0,
         {-0.0071f, 0.9602f, 0.0079f, -0.5329f, -0.8315f, -0.9963f, -0.836f, -0.5412f}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(ParametricLFO::ComputeWave(0.125f * static_cast<float>(i), c.phase, c.shape,
                                                   c.symmetry, c.pulseWidth, c.swing),
                        c.values[i], 2e-4)
                << c.name << " at " << 0.125 * i;

    // Swing works on pairs of cycles, so the samples span phases 0 to 1.75. At swing 1 the first
    // cycle lasts 4/3 and the second 2/3: phase 1.0 is only 0.75 through the first (-0.99), and
    // phase 1.5 is a quarter into the second (0.99).
    const float swing[] = {0, 0.7425f, 0.495f, -0.2475f, -0.99f, -0.2475f, 0.99f, -0.495f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(ParametricLFO::ComputeWave(0.25f * static_cast<float>(i), 0, 0, 0, 0.5f, 1), swing[i],
                    2e-4)
            << "swing 1 at " << 0.25 * i;
}

TEST(ParametricLFOTest, SongModeTakesItsPhaseFromTheSongPosition)
{
    // Tempo 120, 0.5 Hz (4 beats a cycle), position 6 beats: phase 1.5, the second cycle of the pair.
    SourceRig rig(MakeShapedLfo<ParametricLFO>(), 48000.0f);
    const auto& ids = ParametricLFO::GetParameterIds();
    // Retrigger 3 is Song mode. The null voice below renders the shared live state.
    rig.source->SetParameter(ids.retrigger, 3);
    rig.context.songPosition = 6.0;
    const std::vector<float> values = rig.Render(nullptr, 32);
    auto& live = static_cast<ParametricLFO::State&>(*rig.source->GetLiveState());
    EXPECT_NEAR(values[0], ParametricLFO::ComputeWave(1.5f, 0, 0, 0, 0.5f, 0), 1e-6);
    // The stored phase ends one block on: 32 frames at 0.5 Hz add about 0.00033 of a cycle.
    EXPECT_NEAR(live.phase, 1.5f + 0.5f * 32.0f / 48000.0f, 1e-5);

    // A synced length of 0 (only a stored value can hold it) leaves the phase a number.
    rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Written straight into both the live and the prototype state to bypass the parameter's
    // setter, and after the sync switch, which converts Freq itself.
    live.freq = 0.0f;
    static_cast<ParametricLFO::State&>(*rig.source->GetPrototypeState()).freq = 0.0f;
    for (const float v : rig.Render(nullptr, 128))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(live.phase));
}

TEST(ParametricLFOTest, SyncToHostSnapsToADivision)
{
    struct Case
    {
        float hertz;
        float beats;
    };
    // The rate is set in hertz first and the switch then converts it at tempo 120: 0.5 Hz lasts 2
    // seconds, exactly 4 beats; 0.3 Hz lasts 6.67 beats, which is no division and snaps to 6.
    for (const Case& c : {Case{0.5f, 4.0f}, Case{0.3f, 6.0f}})
    {
        auto lfo = MakeShapedLfo<ParametricLFO>();
        lfo->SetParameter(ParametricLFO::GetParameterIds().freq, c.hertz);
        lfo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        EXPECT_FLOAT_EQ(lfo->GetParameter<float>(ParametricLFO::GetParameterIds().freq), c.beats);
    }
}
