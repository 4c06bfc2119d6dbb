// What the audio thread pays to park the references its scripts let go (Vyr/Utils/ReferencePark.h).
// "Walk": a block whose script touches `range(0)` distinct objects (a walk of a large program's zones) and lets
// each go; the park is released between blocks, untimed. "Refused": one reference offered to a park that has
// no room near its object's place: the audio thread then lets it go itself, so this is the cost of learning
// that the park is full. "refused" counts the references the park did not take in a timed walk.
// Run: ./vyr_bench --benchmark_filter=ReferencePark

#include "Vyr/Utils/ReferencePark.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace
{
std::vector<std::shared_ptr<void>> MakeParkBenchObjects(std::size_t count)
{
    std::vector<std::shared_ptr<void>> objects;
    objects.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        objects.push_back(std::make_shared<int>(static_cast<int>(i)));
    return objects;
}

void BM_ReferenceParkWalk(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::shared_ptr<void>> objects = MakeParkBenchObjects(count);
    std::vector<std::shared_ptr<void>> taken(count);
    std::size_t refused = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        vyr::ReleaseParkedReferences();
        taken = objects;
        state.ResumeTiming();
        for (std::shared_ptr<void>& reference : taken)
            if (!vyr::ParkReference(reference))
            {
                ++refused;
                reference.reset();
            }
    }
    vyr::ReleaseParkedReferences();
    state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_ReferenceParkWalk)->Arg(512)->Arg(2500)->Arg(8000);

void BM_ReferenceParkRefused(benchmark::State& state)
{
    vyr::ReleaseParkedReferences();
    // Filled until it refuses a run of objects in a row: then it has no room near any place.
    std::vector<std::shared_ptr<void>> kept;
    std::size_t refusedInARow = 0;
    while (refusedInARow < 64)
    {
        std::shared_ptr<void> reference = std::make_shared<int>(0);
        if (vyr::ParkReference(reference))
            refusedInARow = 0;
        else
        {
            ++refusedInARow;
            kept.push_back(std::move(reference));
        }
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        std::shared_ptr<void> reference = kept[next];
        next = (next + 1) % kept.size();
        benchmark::DoNotOptimize(vyr::ParkReference(reference));
    }
    vyr::ReleaseParkedReferences();
}
BENCHMARK(BM_ReferenceParkRefused);
} // namespace
