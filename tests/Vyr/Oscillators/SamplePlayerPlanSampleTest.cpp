// A voice's kept block plan reads the sample it was made from on the voice's own line, not on the player's:
// a change of the player's sample that leaves the voice playing (a keygroup that does not stop its voices
// first) must drop the plan, so that the next block is the general way's. Each case plays a voice twice,
// once as it plays (planned blocks) and once with every plan dropped before each block, and compares them
// sample for sample across the change.
#include "OscillatorTestSupport.h"
#include "SamplePlayerTestSupport.h"

#include "Vyr/Oscillators/SamplePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plan_sample
{
using vyr::SamplePlayer;
using vyr::test::OscillatorHarness;
using vyr::test::sampler::SamplerFiles;

constexpr std::uint32_t kPlanSampleBlock = 32;
constexpr int kPlanSampleBlocks = 40;
constexpr int kPlanSampleChangeBlock = 20;

/** Moves a keygroup's tuning count on, as a keygroup that counts its tuning's changes does: only then does
    an oscillator keep block plans. */
struct PlanSampleTuningCount : vyr::OscillatorKeygroupInterface
{
    static void Move(vyr::OscillatorKeygroupInterface& keygroup)
    {
        (keygroup.*(&PlanSampleTuningCount::MoveTuningSerial))();
    }
};

struct PlanSampleCase
{
    const char* what;
    std::uint32_t channels;
    std::function<void(SamplePlayer&, const SamplerFiles&)> change;
};

struct PlanSamplePlayed
{
    std::vector<float> out;
    std::uint64_t plannedBeforeChange = 0;
    std::uint64_t plannedAfterChange = 0;
};

PlanSamplePlayed PlayPlanSample(const PlanSampleCase& c, bool everyBlockGeneral)
{
    SamplerFiles files;
    namespace sampler = vyr::test::sampler;
    sampler::WriteSamplerWav(files.File("first.wav"), c.channels, 48000,
                             sampler::SamplerSine(48000, 441.0, 48000.0, c.channels));
    sampler::WriteSamplerWav(files.File("second.wav"), c.channels, 48000,
                             sampler::SamplerSine(48000, 613.0, 48000.0, c.channels));
    auto* player = new SamplePlayer();
    // The bus as wide as the sample: a plan is kept only where the block covers every channel of the bus.
    OscillatorHarness harness(player, c.channels == 1 ? vyr::ChannelLayout::Mono : vyr::ChannelLayout::Stereo);
    PlanSampleTuningCount::Move(harness.keygroup);
    player->LoadSample(vyr::Path(vyr::String(files.File("first.wav").c_str())));
    player->SetInterpolationMode(1); // Linear: the steady reads.
    vyr::VoiceContext& voice = harness.StartVoice(62);
    PlanSamplePlayed played;
    for (int b = 0; b < kPlanSampleBlocks; ++b)
    {
        if (b == kPlanSampleChangeBlock)
        {
            played.plannedBeforeChange = player->GetPlannedBlockCount();
            c.change(*player, files);
        }
        if (everyBlockGeneral)
            player->SetInterpolationMode(player->GetInterpolationMode());
        harness.RenderBlock(voice, kPlanSampleBlock);
        for (std::uint32_t n = 0; n < kPlanSampleBlock; ++n)
            played.out.push_back(harness.bus.IsSilent() ? 0.0f : harness.Channel(0)[n]);
    }
    played.plannedAfterChange = player->GetPlannedBlockCount() - played.plannedBeforeChange;
    return played;
}

TEST(SamplePlayerPlanSample, AChangeOfThePlayersSampleUnderAPlayingVoiceDropsItsPlan)
{
    const std::vector<PlanSampleCase> cases = {
        {"purged, one channel", 1, [](SamplePlayer& p, const SamplerFiles&) { p.PurgeSample(false); }},
        {"purged, two channels", 2, [](SamplePlayer& p, const SamplerFiles&) { p.PurgeSample(false); }},
        {"another file loaded", 2,
         [](SamplePlayer& p, const SamplerFiles& f)
         { p.LoadSample(vyr::Path(vyr::String(f.File("second.wav").c_str()))); }},
    };
    for (const PlanSampleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PlanSamplePlayed planned = PlayPlanSample(c, false);
        const PlanSamplePlayed general = PlayPlanSample(c, true);
        EXPECT_GT(planned.plannedBeforeChange, static_cast<std::uint64_t>(kPlanSampleChangeBlock / 2))
            << "the steady blocks before the change are planned";
        EXPECT_EQ(general.plannedBeforeChange + general.plannedAfterChange, 0u)
            << "the reference takes the general way throughout";
        ASSERT_EQ(planned.out.size(), general.out.size());
        const auto firstDifference = static_cast<std::size_t>(
            std::mismatch(planned.out.begin(), planned.out.end(), general.out.begin()).first - planned.out.begin());
        EXPECT_EQ(firstDifference, planned.out.size())
            << "first different frame " << firstDifference << ", block " << firstDifference / kPlanSampleBlock;
    }
}
} // namespace plan_sample
