// A streamed voice's kept block plan through the whole instrument (engine, part, program, layer, keygroup): its
// steady blocks read the frames of its cursor's front block straight through the plan's read, or mix them as
// they read them into the layer's bus, while the read lies inside that block; a block that reaches the block's
// edge (the next block, which the streaming thread may not have delivered yet), a loop's end or the sample's
// end takes the general way. Each case plays a streamed note twice, once as it plays and once with every plan
// dropped before each block (a setter that stores the same interpolation mode moves the player's plan count),
// so that every block takes the general way: both must give the same samples, bit for bit.
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace streamed_plan
{
using vyr::Keygroup;
using vyr::SamplePlayer;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::WavLoop;
using vyr::test::sampler::WriteSamplerWav;

/** The streaming engine running for the case. */
struct StreamedPlanEngine
{
    StreamedPlanEngine() { vyr::StreamingEngine::Acquire(); }
    ~StreamedPlanEngine() { vyr::StreamingEngine::Release(); }
};

struct StreamedPlanCase
{
    const char* what;
    std::uint32_t channels = 2;
    /** Two semitones up: a step between 1 and 2 at the file's rate of 48000; 60 reads whole frames. One voice
        writes over the layer's silent bus; a second one adds to it. */
    std::vector<int> keys = {62, 65};
    std::uint32_t blockFrames = 64;
    std::int32_t interpolation = 1;
    float pan = 0.0f;
    /** Under "Amp. Env" (its ramps drawn as gain lines, its sustain held) or the keygroup's gain alone. */
    bool envelope = true;
    std::uint32_t fileFrames = 48000;
    std::optional<WavLoop> loop;
    /** Whether the voices' steady blocks mix as they read (the fused kernel), not only read through the plan;
        none: either (only the samples are compared). */
    std::optional<bool> mixes = true;
};

struct StreamedPlanPlayed
{
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t plannedBlocks = 0;
    std::uint32_t mixedBlocks = 0;
    /** The streamed sample's frames a block. */
    std::uint64_t streamBlockFrames = 0;
    std::uint32_t voicesLeft = 0;
};

/** Two channels that differ, so that a side taken for the other is heard. */
std::vector<std::int16_t> StreamedPlanWave(std::uint32_t frames, std::uint32_t channels)
{
    std::vector<std::int16_t> values;
    values.reserve(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(static_cast<std::int16_t>(
                std::lround((c == 0 ? 16000.0 : 9000.0) * std::sin((c == 0 ? 0.0577 : 0.0291) * f) +
                            5000.0 * std::sin(0.00093 * f))));
    return values;
}

StreamedPlanPlayed PlayStreamed(const StreamedPlanCase& c, bool everyBlockGeneral)
{
    StreamedPlanEngine engine;
    SamplerRig s;
    s.rig.program->SetStreaming(true);
    // An offline render waits for a block the streaming thread has not delivered: both runs read the same.
    s.rig.context.offline = true;
    WriteSamplerWav(s.File("streamed.wav"), c.channels, 48000, StreamedPlanWave(c.fileFrames, c.channels), c.loop);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("streamed.wav").c_str())));
    EXPECT_TRUE(s.player->IsRenderingFromDisk());
    s.player->WaitForPreload();
    s.player->SetInterpolationMode(c.interpolation);
    Keygroup& keygroup = *s.rig.keygroup;
    if (c.envelope)
        vyr::test::AddAmpEnvelope(keygroup, {.attack = 0.005f, .decay = 0.02f, .sustain = 0.3f, .release = 0.05f});
    keygroup.SetParameter(Keygroup::GetPanId(), c.pan);
    std::vector<vyr::Event> starts;
    for (const int key : c.keys)
        starts.push_back(KeyDown(key));
    const int blocks = static_cast<int>(1.2 * 48000.0) / static_cast<int>(c.blockFrames);
    StreamedPlanPlayed played;
    for (int b = 0; b < blocks; ++b)
    {
        if (everyBlockGeneral)
            s.player->SetInterpolationMode(s.player->GetInterpolationMode());
        std::vector<vyr::Event> events = b == 0 ? starts : std::vector<vyr::Event>{};
        if (b == blocks - 8)
            for (const int key : c.keys)
                events.push_back(KeyUp(key, 5));
        s.rig.Block(events, c.blockFrames);
        for (std::uint32_t n = 0; n < c.blockFrames; ++n)
        {
            played.left.push_back(s.rig.LastBlock(0, n));
            played.right.push_back(s.rig.LastBlock(1, n));
        }
        for (const auto& entry : s.rig.layer->GetVoices().InOrder())
            played.mixedBlocks += keygroup.GetOscillatorMixedBlocks(*entry.voice) > 0 ? 1 : 0;
    }
    played.plannedBlocks = s.player->GetPlannedBlockCount();
    played.streamBlockFrames = s.player->GetPreload()->GetSample()->GetBlockFrames();
    played.voicesLeft = s.rig.layer->GetVoiceCount();
    return played;
}

std::size_t StreamedPlanFirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        if (std::memcmp(&a[n], &b[n], sizeof(float)) != 0)
            return n;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST(SamplePlayerStreamedPlan, AStreamedVoiceReadFromItsPlanSoundsAsTheGeneralWayAcrossItsBlocks)
{
    if (vyr::GetInt16ConversionPath() != vyr::Int16ConversionPath::Avx2)
        GTEST_SKIP() << "the plans' steady reads and fused mixes read eight lanes at a time with AVX2";
    const StreamedPlanCase cases[] = {
        {.what = "stereo, centred, under its envelope (mixed with its gain lines)"},
        {.what = "stereo, centred, its gain held", .envelope = false},
        {.what = "mono, off the centre, under its envelope", .channels = 1, .pan = -0.4f},
        {.what = "mono, its gain held", .channels = 1, .pan = 0.3f, .envelope = false, .mixes = std::nullopt},
        // Blocks of 128: a gain's lines mix the usual way over long blocks (the read still planned), its
        // sustain by the kernel.
        {.what = "stereo, blocks of 128, under its envelope", .blockFrames = 128},
        {.what = "stereo, blocks of 128, its gain held", .blockFrames = 128, .envelope = false},
        // Blocks off whole eights read through the plan and mix the usual way.
        {.what = "stereo, blocks of 44", .blockFrames = 44, .mixes = false},
        {.what = "stereo, one voice", .keys = {62}, .mixes = std::nullopt},
        {.what = "stereo, an octave down", .keys = {48, 50}},
        {.what = "stereo, past an octave up", .keys = {75, 77}},
        // A step of exactly 1 copies whole frames: the plan keeps the very call.
        {.what = "stereo, at its own pitch", .keys = {60}, .mixes = false},
        {.what = "stereo, cubic", .interpolation = 2, .mixes = false},
        {.what = "mono, nearest", .channels = 1, .interpolation = 0, .mixes = false},
        // The loop's end (its bridge) and its wraps, many times over; the sample's end inside the render.
        {.what = "stereo, a forward loop", .fileFrames = 30000, .loop = WavLoop{0, 2000, 21000}},
        {.what = "mono, a forward loop", .channels = 1, .fileFrames = 30000, .loop = WavLoop{0, 1500, 17001}},
        {.what = "stereo, to the sample's end", .fileFrames = 36000, .mixes = true},
    };
    for (const StreamedPlanCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const StreamedPlanPlayed planned = PlayStreamed(c, false);
        const StreamedPlanPlayed general = PlayStreamed(c, true);
        EXPECT_EQ(general.plannedBlocks, 0u) << "the reference takes the general way throughout";
        EXPECT_GT(planned.plannedBlocks, 0u) << "the streamed voice's steady blocks take its plan";
        if (c.mixes == true)
            EXPECT_GT(planned.mixedBlocks, 0u) << "and mix as they read";
        else if (c.mixes == false)
            EXPECT_EQ(planned.mixedBlocks, 0u);
        // The voice crossed many of the stream's blocks (each a block of the general way).
        ASSERT_GT(planned.streamBlockFrames, 0u);
        EXPECT_GT(1.2 * 48000.0 / static_cast<double>(planned.streamBlockFrames), 6.0);
        EXPECT_EQ(planned.voicesLeft, general.voicesLeft);
        const std::size_t left = StreamedPlanFirstDifference(planned.left, general.left);
        const std::size_t right = StreamedPlanFirstDifference(planned.right, general.right);
        EXPECT_EQ(left, planned.left.size()) << "left differs from frame " << left;
        EXPECT_EQ(right, planned.right.size()) << "right differs from frame " << right;
        float peak = 0.0f;
        for (const float v : planned.left)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.05f) << "heard";
    }
}
} // namespace streamed_plan
