#include "Vyr/Oscillators/Wavetable/MipMap.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vyr
{
namespace
{
std::uint32_t Log2(std::uint32_t powerOfTwo) noexcept
{
    return static_cast<std::uint32_t>(std::countr_zero(powerOfTwo));
}

} // namespace

std::vector<float> CycleSpectrum(const std::vector<float>& cycle)
{
    // One plan per order, cached by the FFT layer: no plan is made after a table's first frame.
    const auto size = static_cast<std::uint32_t>(cycle.size());
    AlignedFloats input(size);
    VecCopy(size, cycle.data(), input.data());
    AlignedFloats spectrum(size + 2);
    GetRealFftPlan(Log2(size)).Forward(input.data(), spectrum.data());
    return std::vector<float>(spectrum.data(), spectrum.data() + size + 2);
}

void ResampleCycle(std::vector<float>& cycle, std::uint32_t length)
{
    const auto n = static_cast<std::uint32_t>(cycle.size());
    if (n == 0 || length <= n)
        return;
    std::vector<float> out(length);
    const float inverse = 1.0f / static_cast<float>(length);
    for (std::uint32_t i = 0; i < length; ++i)
    {
        const float p = static_cast<float>(static_cast<std::uint64_t>(i) * n) * inverse;
        auto k = static_cast<std::uint32_t>(p);
        k = std::min(k, n - 1);
        const float t = p - static_cast<float>(k);
        const float a = cycle[(n - 1 + k) % n];
        const float b = cycle[k % n];
        const float c = cycle[(k + 1) % n];
        const float d = cycle[(k + 2) % n];
        out[i] = b + t * (0.5f * (c - a) +
                          t * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + t * (1.5f * (b - c) + 0.5f * (d - a))));
    }
    cycle.swap(out);
}

void MakeBandLimitedLevel(std::vector<float>& out, const float* spectrum, std::uint32_t cycleLength,
                          std::uint32_t level)
{
    const std::uint32_t size = (cycleLength * MipMap::kOversampling) >> level;
    AlignedFloats levelSpectrum(size + 2);
    // Bins 0 .. N/2^(L+1) - 1: the bin at the band edge and everything above stay zero.
    VecCopy(cycleLength >> level, spectrum, levelSpectrum.data());
    AlignedFloats samples(size);
    GetRealFftPlan(Log2(size)).InverseDestroyingInput(levelSpectrum.data(), samples.data());
    out.assign(samples.data(), samples.data() + size);
    // The inverse divides by M = 16 N / 2^L; the forward was unscaled by N: 16 / 2^L restores each amplitude.
    VecScaleInPlace(size, out.data(),
                    static_cast<float>(MipMap::kOversampling) / static_cast<float>(1u << level));
}

void MipMap::AddFrame(const float* data, int length, bool append)
{
    if (!append)
        frames.clear();
    if (length <= 0 || data == nullptr)
        return;
    const auto sourceLength = static_cast<std::uint32_t>(length);
    const std::uint32_t cycleLength = std::max(std::bit_ceil(sourceLength), kMinCycleLength);
    std::vector<float> cycle(data, data + sourceLength);
    // Outside data arrives here unchecked (float sample files, vawt tables): a NaN, an infinity or a value
    // near the float limit would make every bin of the transforms infinite or NaN.
    for (float& value : cycle)
        value = std::isfinite(value) ? std::clamp(value, -kMaxSampleMagnitude, kMaxSampleMagnitude) : 0.0f;
    ResampleCycle(cycle, cycleLength);
    const std::vector<float> spectrum = CycleSpectrum(cycle);

    Frame& frame = frames.emplace_back();
    const std::uint32_t levels = Log2(cycleLength);
    frame.resize(levels);
    for (std::uint32_t level = 0; level < levels; ++level)
        MakeBandLimitedLevel(frame[level], spectrum.data(), cycleLength, level);
}

void MipMap::AddGuardSamples()
{
    for (Frame& frame : frames)
        for (Level& level : frame)
        {
            const std::size_t n = level.size();
            if (n == 0)
                continue;
            level.reserve(n + kGuardSamples);
            for (std::size_t k = 0; k < 3; ++k)
                level.push_back(level[k % n]);
            level.insert(level.begin(), level[n - 1]);
        }
}

double MipMap::GetInverseCycleLength() const noexcept
{
    if (frames.empty() || frames[0].empty() || frames[0][0].size() <= kGuardSamples)
        return 0.0;
    return static_cast<double>(kOversampling) / static_cast<double>(frames[0][0].size() - kGuardSamples);
}
} // namespace vyr
