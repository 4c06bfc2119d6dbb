// The 16 slices of a 16-slice loop mapped as samples of their own ("<slice>?loop.wav" names), as the loop
// view's mapping loads them: each iteration loads all 16 through the sample pool, which decodes and analyses
// the loop once for them ("source_loads" and "analyses" count it per iteration) and renders each slice
// through the slice player, then releases them (the last release frees the source). The peer, in the same
// run: the whole loop rendered once through the loop renderer at its natural tempo, over a loop already
// decoded and analysed. Together the slices stay within 2x of it. Stereo 16-bit at 48 kHz, two bars at 120
// beats per minute. Run: ./vyr_bench --benchmark_filter=LoopSlice
#include "SampleBenchSupport.h"

#include "Vyr/Samples/LoopSliceCache.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/LoopRenderer.h"
#include "Vyr/Utils/MemoryPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kSliceLoopFrames = 4 * 48000;
constexpr std::uint32_t kSliceLoopSlices = 16;

/** The loop, written once into a folder of its own: a decaying noise hit at the start of each slice. */
const std::string& SliceLoopFolder()
{
    static const std::string folder = []
    {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vyr-loop-slice-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::mt19937 noise(11);
        vyr::bench::WriteSlicedStereoLoop(
            (path / "loop.wav").string(), kSliceLoopFrames, kSliceLoopSlices, {},
            [&](std::uint32_t f)
            {
                const std::uint32_t into = f % (kSliceLoopFrames / kSliceLoopSlices);
                const double value = std::exp(-static_cast<double>(into) / 1500.0) *
                                     (static_cast<double>(noise() % 20001) / 10000.0 - 1.0);
                return static_cast<std::int16_t>(std::lround(value * 12000.0));
            });
        return path.string();
    }();
    return folder;
}

void BM_LoopSliceSamples(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    std::vector<vyr::Path> names;
    for (std::uint32_t k = 0; k < kSliceLoopSlices; ++k)
        names.emplace_back((SliceLoopFolder() + "/" + std::to_string(k) + "?loop.wav").c_str());
    std::vector<vyr::SampleRef*> slices(kSliceLoopSlices);
    const vyr::LoopSliceCache::Counts before = vyr::LoopSliceCache::Instance().GetCounts();
    std::uint64_t frames = 0;
    for (auto _ : state)
    {
        for (std::uint32_t k = 0; k < kSliceLoopSlices; ++k)
            slices[k] = vyr::SampleRef::Acquire(names[k], vyr::SampleRef::kInMemory);
        for (vyr::SampleRef* slice : slices)
        {
            if (!slice->IsLoaded())
            {
                state.SkipWithError("a slice did not load");
                break;
            }
            frames += slice->GetInfo().frames;
        }
        for (vyr::SampleRef* slice : slices)
            vyr::SampleRef::Release(slice, vyr::SampleRef::kInMemory);
    }
    const vyr::LoopSliceCache::Counts& after = vyr::LoopSliceCache::Instance().GetCounts();
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["source_loads"] = static_cast<double>(after.sourceLoads - before.sourceLoads) / iterations;
    state.counters["analyses"] = static_cast<double>(after.analyses - before.analyses) / iterations;
    state.counters["frames"] = static_cast<double>(frames) / iterations;
}

void BM_LoopSliceWholeLoopPeer(benchmark::State& state)
{
    vyr::bench::PrepareSampleBenchmarks();
    const std::shared_ptr<vyr::SampleReader> reader =
        vyr::Path((SliceLoopFolder() + "/loop.wav").c_str()).CreateSampleReader();
    const std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
    const vyr::Scoopex::Loop loop(sample.get(), false);
    vyr::MemoryPool pool(1 << 20);
    vyr::Scoopex::LoopRenderer renderer(loop, pool, 4096, 2);
    renderer.SetSample(loop.GetSource());
    const vyr::Scoopex::LoopStretch stretch = renderer.GetStretch();
    std::vector<float> left(stretch.length);
    std::vector<float> right(stretch.length);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        renderer.StartSlice(0);
        renderer.Render(stretch.length, channels, 2);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["slices"] = static_cast<double>(renderer.GetSliceCount());
    state.counters["frames"] = static_cast<double>(stretch.length);
}
} // namespace

BENCHMARK(BM_LoopSliceSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopSliceWholeLoopPeer)->Unit(benchmark::kMillisecond);
