// The vector layer at the two sizes that matter: a 32-sample sub-block, where call overhead
// dominates, and a 512-sample host block.

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
/** Three buffers of n floats in one allocation, spaced so that no two sit a multiple of 4 KiB
    apart: separate heap blocks often do, and the processor then stalls loads behind unrelated
    stores (4K aliasing), which would measure the allocator rather than the loop. */
class Buffers
{
  public:
    explicit Buffers(std::size_t n) : stride(n + 80), storage(3 * (n + 80))
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            A()[i] = static_cast<float>(i) * 0.001f - 0.25f;
            B()[i] = 0.5f - static_cast<float>(i) * 0.0005f;
        }
    }
    float* A() { return storage.data(); }
    float* B() { return storage.data() + stride; }
    float* Dst() { return storage.data() + 2 * stride; }

  private:
    std::size_t stride;
    std::vector<float> storage;
};

void SetFloatsProcessed(benchmark::State& state, std::size_t n)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_VecCopy(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Buffers buffers(n);
    const float* src = buffers.A();
    float* dst = buffers.Dst();
    for (auto _ : state)
    {
        vyr::VecCopy(n, src, dst);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    SetFloatsProcessed(state, n);
}

void BM_VecScale(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Buffers buffers(n);
    const float* src = buffers.A();
    float* dst = buffers.Dst();
    for (auto _ : state)
    {
        vyr::VecScale(n, src, dst, 0.5f);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    SetFloatsProcessed(state, n);
}

void BM_VecAddScaled(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Buffers buffers(n);
    const float* src = buffers.A();
    float* dst = buffers.Dst();
    for (auto _ : state)
    {
        vyr::VecAddScaled(dst, src, n, 1e-3f);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    SetFloatsProcessed(state, n);
}

void BM_VecMul(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Buffers buffers(n);
    const float* a = buffers.A();
    const float* b = buffers.B();
    float* dst = buffers.Dst();
    for (auto _ : state)
    {
        vyr::VecMul(n, a, b, dst);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    SetFloatsProcessed(state, n);
}

/** Stereo 16-bit frames into two float buffers, on the path given by the second argument. */
void BM_DeinterleaveInt16Stereo(benchmark::State& state)
{
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto path =
        state.range(1) != 0 ? vyr::Int16ConversionPath::Avx2 : vyr::Int16ConversionPath::Baseline;
    if (!vyr::SetInt16ConversionPath(path))
    {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    state.SetLabel(path == vyr::Int16ConversionPath::Avx2 ? "avx2" : "baseline");
    std::vector<std::int16_t> interleaved(2 * frames);
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = static_cast<std::int16_t>(i * 997);
    std::vector<float> left(frames), right(frames);
    float* channels[] = {left.data(), right.data()};
    for (auto _ : state)
    {
        vyr::VecDeinterleaveInt16ToFloat(interleaved.data(), channels, 2, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
    vyr::SetInt16ConversionPath(vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2
                                                       : vyr::Int16ConversionPath::Baseline);
}

BENCHMARK(BM_VecCopy)->Arg(32)->Arg(512);
BENCHMARK(BM_VecScale)->Arg(32)->Arg(512);
BENCHMARK(BM_VecAddScaled)->Arg(32)->Arg(512);
BENCHMARK(BM_VecMul)->Arg(32)->Arg(512);
BENCHMARK(BM_DeinterleaveInt16Stereo)->ArgsProduct({{32, 512}, {0, 1}});
} // namespace
