#pragma once

// Stretch-engine fixtures: an engine at a rate, hand-made analyses of a periodic sample (so that grain
// scheduling is tested apart from the analysis), periodic sample data, and a player driven sub-block by
// sub-block with the grains it hands to its mixer collected.

#include "Vyr/Oscillators/Stretch/OmegaEngineImpl.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Oscillators/Stretch/StretchPlayer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test::stretch
{
using dIZadez::GrainMixer;
using dIZadez::OmegaEngineImpl;
using dIZadez::Player;
using dIZadez::SampleDescription;
using dIZadez::SampleInfo;

/** Mono float frames of a sine whose period is exactly `period` frames, amplitude 0.5. */
inline std::vector<float> StretchPeriodicFrames(std::uint32_t frames, std::uint32_t period)
{
    std::vector<float> values(frames);
    for (std::uint32_t f = 0; f < frames; ++f)
        values[f] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * static_cast<double>(f % period) / period));
    return values;
}

inline SampleDescription StretchMonoDescription(const std::vector<float>& values, float rate)
{
    SampleDescription description;
    description.channels = 1;
    description.frames = static_cast<std::uint32_t>(values.size());
    description.sampleRate = rate;
    description.interleavedFloat = values.data();
    return description;
}

/** An analysis made by hand: every frame has this period, class 0 and level 0.5; onsets only the end
    marker; W, H and h as the analysis makes them at 44.1 kHz. */
inline std::unique_ptr<SampleInfo> StretchFlatAnalysis(const SampleDescription& description,
                                                       std::uint32_t period, std::uint32_t blockSize = 256)
{
    auto info = std::make_unique<SampleInfo>(blockSize, description, dIZadez::EngineParameters{});
    info->windowLength = 2426;
    info->hop = 404;
    info->onsetHop = 128;
    const std::uint32_t frames = std::max<std::uint32_t>(2, (description.frames - 2426) / 404);
    info->Allocate(frames, std::max<std::uint32_t>(4, description.frames / 128));
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        info->periods[i] = period;
        info->levels[i] = 0.5f;
    }
    info->onsetStrengths.back() = 100.0f;
    info->transientsOn = true;
    return info;
}

/** A grain as the mixer received it. */
struct StretchGrainSeen
{
    std::uint64_t source = 0;
    std::uint64_t output = 0;
    std::uint64_t fadeInLength = 0;
    float gain = 1.0f;
};

/** Drives a heap player in sub-blocks, collecting the grains each Schedule hands to the mixer. */
class StretchDriver
{
  public:
    StretchDriver(OmegaEngineImpl& owner, const SampleInfo& analysis, float outputRate) : engine(owner)
    {
        engine.CreatePlayer(&player, &analysis, outputRate);
        seenSlot = player->GetMixer().GetLastSlot();
    }
    ~StretchDriver() { engine.FreePlayer(player); }
    StretchDriver(const StretchDriver&) = delete;
    StretchDriver& operator=(const StretchDriver&) = delete;

    /** One sub-block of m frames, appended to out (first channel). */
    void Step(std::uint32_t m)
    {
        const std::uint64_t target = player->Schedule(m);
        Collect();
        player->GetMixer().AdvanceTo(target);
        std::vector<float> block(m, 0.0f);
        float* channels[1] = {block.data()};
        player->Render(m, channels, 1, 0);
        out.insert(out.end(), block.begin(), block.end());
    }

    void Collect()
    {
        const GrainMixer& mixer = player->GetMixer();
        while (seenSlot != mixer.GetLastSlot())
        {
            seenSlot = seenSlot + 1 < mixer.GetSlotCount() ? seenSlot + 1 : 0;
            const GrainMixer::Grain& grain = mixer.GetSlot(seenSlot);
            grains.push_back({grain.sourceStart, grain.outputStart, grain.fadeInLength, grain.gain});
        }
    }

    OmegaEngineImpl& engine;
    Player* player = nullptr;
    std::vector<StretchGrainSeen> grains;
    std::vector<float> out;

  private:
    std::uint32_t seenSlot = 0;
};
} // namespace vyr::test::stretch
