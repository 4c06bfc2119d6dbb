#include "Vyr/DSP/PanGainMixer.h"

#include "Vyr/DSP/PanGainMixDestination.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vyr
{
namespace
{
using detail::PanGainMixDestination;

// The pan laws' constants are single-precision values of pi/2, pi/4 and pi; the factors they give at the
// centre and the edges (0.5, 0.70710677, 1, 0) are part of how programs sound.
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kPi = 3.1415927f;

// Per-frame factors are worked out this many frames at a time on the stack, so the mixing itself runs as
// vector calls.
constexpr std::size_t kChunk = 64;

struct PanFactors
{
    float left;
    float right;
};

PanFactors LinearLawFactors(float pan) noexcept
{
    const float s = 0.5f * std::sin(pan * kHalfPi);
    return {0.5f - s, 0.5f + s};
}

PanFactors EqualPowerLawFactors(float pan) noexcept
{
    const float q = pan * kQuarterPi;
    return {std::sin(kQuarterPi - q), std::sin(kQuarterPi + q)};
}

// Balance of a stereo source: the side the pan points to keeps unity, the other follows a raised cosine.
PanFactors BalanceFactors(float pan) noexcept
{
    const float left = pan < 0.0f ? 1.0f : 0.5f + 0.5f * std::sin(pan * kPi + kHalfPi);
    const float right = pan > 0.0f ? 1.0f : 0.5f + 0.5f * std::sin(pan * (-kPi) + kHalfPi);
    return {left, right};
}

/** One destination channel from one source channel with a factor that holds for the whole call:
    out = src x factor x gain. */
void MixWithFactor(const PanGainMixer& mixer, const float* src, float* dst, std::size_t n, float factor,
                   bool overwrite) noexcept
{
    if (mixer.constantGain)
    {
        const float f = factor * mixer.gain;
        if (overwrite)
        {
            if (f == 0.0f)
                VecZero(n, dst);
            else if (f == 1.0f)
                VecCopy(n, src, dst);
            else
                VecScale(n, src, dst, f);
        }
        else if (f == 1.0f)
            VecAddInPlace(n, src, dst);
        else if (f != 0.0f)
            VecAddScaled(dst, src, n, f);
        return;
    }

    const float* gains = mixer.gainCurve;
    if (overwrite)
    {
        VecMul(n, src, gains, dst);
        if (factor != 1.0f)
            VecScaleInPlace(n, dst, factor);
        return;
    }
    if (factor == 1.0f)
    {
        VecAddProduct(n, gains, src, dst);
        return;
    }
    if (factor == 0.0f)
        return;
    // dst += (gain x factor) x src, the factor folded into the gains a chunk at a time.
    float scaledGains[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk)
    {
        const std::size_t count = std::min(kChunk, n - start);
        VecScale(count, gains + start, scaledGains, factor);
        VecAddProduct(count, scaledGains, src + start, dst + start);
    }
}

/** Two destination channels with factors that follow the pan curve: out = src x gain x factor(pan). A
    mono source passes the same pointer twice. */
template <class FactorsOfPan>
void MixWithPanCurve(const PanGainMixer& mixer, const float* srcLeft, const float* srcRight, float* dstLeft,
                     float* dstRight, std::size_t n, bool overwrite, FactorsOfPan factorsOf) noexcept
{
    float left[kChunk];
    float right[kChunk];
    float scaledLeft[kChunk];
    float scaledRight[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk)
    {
        const std::size_t count = std::min(kChunk, n - start);
        for (std::size_t i = 0; i < count; ++i)
        {
            const PanFactors factors = factorsOf(mixer.panCurve[start + i]);
            left[i] = factors.left;
            right[i] = factors.right;
        }
        const auto applyGain = [&](const float* src, float* scaled)
        {
            if (mixer.constantGain)
                VecScale(count, src + start, scaled, mixer.gain);
            else
                VecMul(count, src + start, mixer.gainCurve + start, scaled);
        };
        applyGain(srcLeft, scaledLeft);
        const float* sourceRight = scaledLeft;
        if (srcRight != srcLeft)
        {
            applyGain(srcRight, scaledRight);
            sourceRight = scaledRight;
        }
        if (overwrite)
        {
            VecMul(count, scaledLeft, left, dstLeft + start);
            VecMul(count, sourceRight, right, dstRight + start);
        }
        else
        {
            VecAddProduct(count, scaledLeft, left, dstLeft + start);
            VecAddProduct(count, sourceRight, right, dstRight + start);
        }
    }
}

template <class FactorsOfPan>
void MixIntoStereo(const PanGainMixer& mixer, const float* srcLeft, const float* srcRight, Bus& destination,
                   std::size_t n, FactorsOfPan factorsOf) noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::OverwriteOrAdd);
    if (!mixer.constantPan)
    {
        MixWithPanCurve(mixer, srcLeft, srcRight, out.Channel(0), out.Channel(1), n, out.Overwrites(),
                        factorsOf);
        return;
    }
    const PanFactors factors = factorsOf(mixer.pan);
    MixWithFactor(mixer, srcLeft, out.Channel(0), n, factors.left, out.Overwrites());
    MixWithFactor(mixer, srcRight, out.Channel(1), n, factors.right, out.Overwrites());
}

bool IsSurroundLayout(std::int32_t layout) noexcept
{
    return (layout >= 4 && layout <= 8) || layout == 12 || layout == 13;
}

bool HasMixMatrixSource(std::int32_t layout) noexcept
{
    return (layout >= 3 && layout <= 8) || layout == 12 || layout == 13;
}
} // namespace

void PanGainMixer::MixIntoAt(const Bus& source, Bus& destination, std::uint32_t offset, std::uint32_t n,
                             MemoryPool& scratch) const noexcept
{
    if (offset == 0)
    {
        MixInto(source, destination, n, scratch);
        return;
    }
    const auto available = static_cast<std::uint32_t>(std::max(destination.GetNumFrames(), 0));
    if (source.IsSilent() || offset >= available || destination.GetChannels() == nullptr)
        return;
    n = std::min(n, available - offset);
    MemoryPool::ScopedPosition position(scratch);
    const auto channelCount = static_cast<std::size_t>(destination.GetNumChannels());
    float** shifted = scratch.AllocateArray<float*>(channelCount);
    if (shifted == nullptr)
        return;
    // A view of the destination from `offset` on; a silent destination keeps its copy-in mix.
    const bool destinationWasSilent = destination.IsSilent();
    float* const* channels = destination.GetWritePointers();
    for (std::size_t k = 0; k < channelCount; ++k)
        shifted[k] = channels[k] != nullptr ? channels[k] + offset : nullptr;
    Bus view(destination.GetLayout(), static_cast<int>(n), shifted);
    view.SetSilent(destinationWasSilent);
    MixInto(source, view, n, scratch);
}

void PanGainMixer::MixInto(const Bus& source, Bus& destination, std::uint32_t n,
                           MemoryPool& scratch) const noexcept
{
    if (source.IsSilent())
        return;
    const int frames = std::min(source.GetNumFrames(), destination.GetNumFrames());
    n = std::min(n, static_cast<std::uint32_t>(std::max(frames, 0)));
    // A bus without buffers has nothing to give or take.
    if (n == 0 || source.GetChannels() == nullptr || destination.GetChannels() == nullptr)
        return;

    const auto from = static_cast<std::int32_t>(source.GetLayout());
    const auto to = static_cast<std::int32_t>(destination.GetLayout());
    if (from == 1 && to == 1)
        MixMonoToMono(source, destination, n);
    else if (from == 1 && to == 2)
    {
        if (law == kLinearLaw)
            MixMonoToStereoLinear(source, destination, n);
        else
            MixMonoToStereoEqualPower(source, destination, n);
    }
    else if (from == 2 && to == 2)
        MixStereoToStereo(source, destination, n);
    else if ((from == 1 || from == 2) && IsSurroundLayout(to))
        MixToSurround(source, destination, n, scratch);
    else if (from == 1 || from == 2 || HasMixMatrixSource(from))
        MixByMatrix(source, destination, n);
    else
        MixChannelByChannel(source, destination, n);
}

void PanGainMixer::MixMonoToMono(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::OverwriteOrAdd);
    MixWithFactor(*this, source.GetChannels()[0], out.Channel(0), n, 1.0f, out.Overwrites());
}

void PanGainMixer::MixMonoToStereoLinear(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const float* mono = source.GetChannels()[0];
    MixIntoStereo(*this, mono, mono, destination, n, LinearLawFactors);
}

void PanGainMixer::MixMonoToStereoEqualPower(const Bus& source, Bus& destination,
                                             std::uint32_t n) const noexcept
{
    const float* mono = source.GetChannels()[0];
    MixIntoStereo(*this, mono, mono, destination, n, EqualPowerLawFactors);
}

void PanGainMixer::MixStereoToStereo(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const float* const* channels = source.GetChannels();
    // A centred balance is unity on both sides: no sine to evaluate.
    const auto factorsOf = [centred = constantPan && pan == 0.0f](float p) noexcept {
        return centred ? PanFactors{1.0f, 1.0f} : BalanceFactors(p);
    };
    MixIntoStereo(*this, channels[0], channels[1], destination, n, factorsOf);
}

void PanGainMixer::MixChannelByChannel(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::ClearAndAdd);
    const int count = std::min(source.GetNumChannels(), destination.GetNumChannels());
    for (int k = 0; k < count; ++k)
        MixWithFactor(*this, source.GetChannels()[k], out.Channel(k), n, 1.0f, false);
}
} // namespace vyr
