// The segregated-fit pool against the system allocator on one mixed allocate/free trace, with the bump pool
// (allocate only, rewound per pass) as the floor. Run: ./vyr_bench --benchmark_filter=Trace
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/TlsfAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
struct TraceStep
{
    std::uint32_t slot;
    std::uint32_t size; // 0: release the slot
};

struct Trace
{
    std::vector<TraceStep> steps;
    std::size_t slotCount = 0;
    std::size_t allocations = 0;
};

struct TraceShape
{
    std::size_t targetLive; // live blocks the trace hovers around
    int smallPercent;       // 16 to 256 bytes
    int mediumPercent;      // 257 to 4,096 bytes; the rest 4,097 to 65,536 bytes
};

// Random allocations and releases (in random order) around a live count; everything is released by the end.
Trace MakeTrace(TraceShape shape)
{
    Trace t;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> small(16, 256);
    std::uniform_int_distribution<std::uint32_t> medium(257, 4096);
    std::uniform_int_distribution<std::uint32_t> large(4097, 65536);
    std::vector<std::uint32_t> live;
    std::vector<std::uint32_t> freeSlots;
    constexpr int kSteps = 100'000;
    for (int i = 0; i < kSteps; ++i)
    {
        const std::uint32_t allocatePercent = live.size() < shape.targetLive ? 60 : 40;
        if (live.empty() || random() % 100 < allocatePercent)
        {
            const auto pick = static_cast<int>(random() % 100);
            const std::uint32_t size = pick < shape.smallPercent                         ? small(random)
                                       : pick < shape.smallPercent + shape.mediumPercent ? medium(random)
                                                                                         : large(random);
            std::uint32_t slot = 0;
            if (freeSlots.empty())
                slot = static_cast<std::uint32_t>(t.slotCount++);
            else
            {
                slot = freeSlots.back();
                freeSlots.pop_back();
            }
            live.push_back(slot);
            t.steps.push_back({slot, size});
            ++t.allocations;
        }
        else
        {
            const std::size_t index = random() % live.size();
            t.steps.push_back({live[index], 0});
            freeSlots.push_back(live[index]);
            live[index] = live.back();
            live.pop_back();
        }
    }
    for (std::uint32_t slot : live)
        t.steps.push_back({slot, 0});
    return t;
}

// Mostly small objects, some buffers, a few large tables: about 2,000 live blocks, some 5 MB.
const Trace& MixedTrace()
{
    static const Trace trace = MakeTrace({2000, 70, 25});
    return trace;
}

// Small objects only (a script's strings and tables): about 500 live blocks that stay in cache.
const Trace& SmallTrace()
{
    static const Trace trace = MakeTrace({500, 100, 0});
    return trace;
}

template <class Allocate, class Release>
void RunTrace(benchmark::State& state, Allocate allocate, Release release)
{
    const Trace& trace = state.range(0) == 0 ? MixedTrace() : SmallTrace();
    std::vector<void*> slots(trace.slotCount);
    for (auto _ : state)
    {
        for (const TraceStep& step : trace.steps)
        {
            if (step.size != 0)
            {
                auto* memory = static_cast<unsigned char*>(allocate(step.size));
                memory[0] = 1; // touch it, as a real user would
                slots[step.slot] = memory;
            }
            else
                release(slots[step.slot]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * trace.steps.size()));
}

// Region traffic of the pool over the system allocator, reported per pass.
std::int64_t regionsAcquired = 0;

void* CountedAcquire(std::size_t bytes)
{
    ++regionsAcquired;
    return std::malloc(bytes);
}

void CountedRelease(void* memory)
{
    std::free(memory);
}

void BM_TlsfPoolTrace(benchmark::State& state)
{
    // Configured like a script interpreter's pool: 1 MiB regions.
    constexpr std::size_t kRegion = 1'048'576;
    vyr::TlsfPool* pool =
        vyr::TlsfCreatePool(&CountedAcquire, &CountedRelease, kRegion, 10 * kRegion, kRegion);
    regionsAcquired = 0;
    RunTrace(
        state, [pool](std::size_t size) { return vyr::TlsfMalloc(size, pool); },
        [pool](void* memory) { vyr::TlsfFree(memory, pool); });
    state.counters["regions/pass"] =
        benchmark::Counter(static_cast<double>(regionsAcquired), benchmark::Counter::kAvgIterations);
    vyr::TlsfDestroyPool(pool);
}
BENCHMARK(BM_TlsfPoolTrace)->ArgName("small")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SystemAllocatorTrace(benchmark::State& state)
{
    RunTrace(
        state, [](std::size_t size) { return std::malloc(size); }, [](void* memory) { std::free(memory); });
}
BENCHMARK(BM_SystemAllocatorTrace)->ArgName("small")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same allocations from the bump pool, which frees nothing until its rewind at the end of the pass.
void BM_BumpPoolTrace(benchmark::State& state)
{
    vyr::MemoryPool pool(512'000);
    const Trace& trace = MixedTrace();
    for (auto _ : state)
    {
        for (const TraceStep& step : trace.steps)
            if (step.size != 0)
                static_cast<unsigned char*>(pool.Allocate(step.size))[0] = 1;
        pool.Rewind();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * trace.steps.size()));
}
BENCHMARK(BM_BumpPoolTrace)->Unit(benchmark::kMicrosecond);
} // namespace
