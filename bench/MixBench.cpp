// The stereo pan-gain mix that every element's output stage runs: a stereo bus balanced and scaled into
// its parent's stereo bus, at a 32-sample sub-block and a 512-sample host block, with a constant gain
// and with a gain ramp rendered for the block (a gain change in progress).

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
class StereoMix
{
  public:
    explicit StereoMix(std::size_t n)
        : storage(5 * (n + 80)), stride(n + 80),
          source(vyr::ChannelLayout::Stereo, static_cast<int>(n), nullptr),
          destination(vyr::ChannelLayout::Stereo, static_cast<int>(n), nullptr)
    {
        // One allocation, channels spaced off 4 KiB multiples so loads do not alias unrelated stores.
        sourceChannels = {Channel(0), Channel(1)};
        destinationChannels = {Channel(2), Channel(3)};
        for (std::size_t i = 0; i < n; ++i)
        {
            Channel(0)[i] = static_cast<float>(i) * 0.001f - 0.25f;
            Channel(1)[i] = 0.5f - static_cast<float>(i) * 0.0005f;
        }
        source.SetChannels(sourceChannels.data());
        destination.SetChannels(destinationChannels.data());
    }

    float* Channel(std::size_t k) { return storage.data() + k * stride; }
    float* GainCurve() { return Channel(4); }

    std::vector<float> storage;
    std::size_t stride;
    std::array<float*, 2> sourceChannels{};
    std::array<float*, 2> destinationChannels{};
    vyr::Bus source;
    vyr::Bus destination;
    vyr::MemoryPool pool{4096};
};

void BM_StereoPanGainMix(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const bool ramp = state.range(1) != 0;
    StereoMix mix(n);
    vyr::LinearRamp gain(0.5f);
    vyr::PanGainMixer mixer;
    mixer.pan = 0.3f;
    mixer.gain = 0.8f;
    mixer.constantGain = !ramp;
    mixer.gainCurve = mix.GainCurve();
    for (auto _ : state)
    {
        if (ramp)
        {
            // A fresh ramp every block, so every block renders a slope.
            gain.SetTarget(1 << 30, gain.GetTarget() == 1.0f ? 0.5f : 1.0f);
            gain.Render(mix.GainCurve(), n);
        }
        mixer.MixInto(mix.source, mix.destination, n, mix.pool);
        benchmark::DoNotOptimize(mix.Channel(2));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
} // namespace

BENCHMARK(BM_StereoPanGainMix)->ArgNames({"n", "ramp"})->ArgsProduct({{32, 512}, {0, 1}});
