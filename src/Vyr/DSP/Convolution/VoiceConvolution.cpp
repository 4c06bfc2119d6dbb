#include "Vyr/DSP/Convolution/VoiceConvolution.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <xmmintrin.h>

namespace vyr
{
namespace
{
/** The arrays a voice takes from its pool, each aligned for the FFT. */
constexpr std::size_t kVoiceConvolutionArrays = 7;

/** Memory a voice already holds, handed out as its pool would: in 16-byte steps. */
struct VoiceConvolutionRegion
{
    std::byte* cursor;
    std::byte* end;

    void* Allocate(std::size_t size) noexcept
    {
        const std::size_t rounded = (size + (MemoryPool::kAlignment - 1)) & ~(MemoryPool::kAlignment - 1);
        if (rounded > static_cast<std::size_t>(end - cursor))
            return nullptr;
        std::byte* result = cursor;
        cursor += rounded;
        return result;
    }
};

template <class Source> float* VoiceConvolutionTake(Source& source, std::size_t floats) noexcept
{
    auto* raw = static_cast<std::byte*>(source.Allocate(floats * sizeof(float) + kRealFftAlignment));
    if (raw == nullptr)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (address + kRealFftAlignment - 1) & ~(std::uintptr_t{kRealFftAlignment} - 1);
    auto* memory = reinterpret_cast<float*>(aligned);
    std::memset(memory, 0, floats * sizeof(float));
    return memory;
}
/** out[i] += tap x in[i]. Four lanes at a time (the compiler leaves a loop of unknown length scalar at this
    optimisation level); each output takes the same operations in the same order as one at a time. */
void VoiceConvolutionAddScaled(float* out, const float* in, float tap, std::uint32_t n) noexcept
{
    const __m128 gain = _mm_set1_ps(tap);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(gain, _mm_loadu_ps(in + i))));
    for (; i < n; ++i)
        out[i] += tap * in[i];
}

/** The partition's product added to the accumulator over S bins (S a multiple of 4), split complex:
    re = (h x + re) - x' h', im = (x h' + h x') + im, each lane as the scalar form computes it. */
void VoiceConvolutionMultiplyAdd(float* accRe, float* accIm, const float* x, const float* h,
                                 std::uint32_t S) noexcept
{
    for (std::uint32_t b = 0; b < S; b += 4)
    {
        const __m128 xr = _mm_loadu_ps(x + b);
        const __m128 xi = _mm_loadu_ps(x + S + b);
        const __m128 hr = _mm_loadu_ps(h + b);
        const __m128 hi = _mm_loadu_ps(h + S + b);
        const __m128 re = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(hr, xr), _mm_loadu_ps(accRe + b)), _mm_mul_ps(xi, hi));
        const __m128 im = _mm_add_ps(_mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(hr, xi)), _mm_loadu_ps(accIm + b));
        _mm_storeu_ps(accRe + b, re);
        _mm_storeu_ps(accIm + b, im);
    }
}
} // namespace

std::uint32_t VoiceConvolutionBlockOrder(std::uint32_t length) noexcept
{
    if (length < 2048)
        return 6;
    if (length < 8192)
        return 7;
    return length < 32768 ? 8 : 9;
}

VoiceConvolutionKernel::VoiceConvolutionKernel(std::uint32_t channels, std::uint32_t length,
                                               const float* const* irs, bool matrix)
    : numChannels(std::max<std::uint32_t>(channels, 1)), irLength(std::max<std::uint32_t>(length, 1)),
      matrixMode(matrix)
{
    const std::uint32_t order = VoiceConvolutionBlockOrder(irLength);
    blockSize = 1u << order;
    numPartitions = irLength > blockSize ? (irLength - blockSize + blockSize - 1) / blockSize : 0;
    stride = (blockSize + 1 + 3) & ~3u;
    plan = GetRealFftPlan(order + 1);
    const std::uint32_t sets = matrixMode ? numChannels * numChannels : numChannels;
    const std::uint32_t B = blockSize;

    headTaps = AlignedFloats(static_cast<std::size_t>(sets) * B);
    for (std::uint32_t s = 0; s < sets; ++s)
        VecCopy(std::min(B, length), irs[s], headTaps.data() + static_cast<std::size_t>(s) * B);

    if (numPartitions == 0)
        return;
    spectra = AlignedFloats(static_cast<std::size_t>(sets) * numPartitions * 2 * stride);
    AlignedFloats time(2 * static_cast<std::size_t>(B));
    AlignedFloats ccs(2 * static_cast<std::size_t>(B) + 2);
    for (std::uint32_t s = 0; s < sets; ++s)
        for (std::uint32_t p = 0; p < numPartitions; ++p)
        {
            VecZero(time.size(), time.data());
            const std::uint32_t from = B + p * B;
            VecCopy(std::min(B, length - from), irs[s] + from, time.data());
            plan.Forward(time.data(), ccs.data());
            float* split = spectra.data() + (static_cast<std::size_t>(s) * numPartitions + p) * 2 * stride;
            for (std::uint32_t b = 0; b <= B; ++b)
            {
                split[b] = ccs[2 * b];
                split[stride + b] = ccs[2 * b + 1];
            }
        }
}

std::size_t VoiceConvolutionKernel::GetVoiceBytes() const noexcept
{
    const std::size_t C = numChannels;
    const std::size_t B = blockSize;
    const std::size_t floats =
        C * 2 * B + C * B + C * B + C * numPartitions * 2 * stride + 2 * B + (2 * B + 2) + 2 * stride;
    // Each array is padded for alignment, and the pool rounds each request.
    return floats * sizeof(float) + kVoiceConvolutionArrays * (kRealFftAlignment + MemoryPool::kAlignment);
}

bool VoiceConvolution::Prepare(const VoiceConvolutionKernel& k, MemoryPool& pool) noexcept
{
    return Lay(k, pool);
}

bool VoiceConvolution::PrepareIn(const VoiceConvolutionKernel& k, void* memory, std::size_t bytes) noexcept
{
    auto* start = static_cast<std::byte*>(memory);
    VoiceConvolutionRegion region{start, start + (memory != nullptr ? bytes : 0)};
    return Lay(k, region);
}

template <class Source> bool VoiceConvolution::Lay(const VoiceConvolutionKernel& k, Source& source) noexcept
{
    kernel = nullptr;
    const std::size_t C = k.numChannels;
    const std::size_t B = k.blockSize;
    input = VoiceConvolutionTake(source, C * 2 * B);
    pending = VoiceConvolutionTake(source, C * B);
    overlap = VoiceConvolutionTake(source, C * B);
    inputSpectra = VoiceConvolutionTake(source, std::max<std::size_t>(C * k.numPartitions * 2 * k.stride, 1));
    timeWork = VoiceConvolutionTake(source, 2 * B);
    spectrumWork = VoiceConvolutionTake(source, 2 * B + 2);
    accumulator = VoiceConvolutionTake(source, 2 * static_cast<std::size_t>(k.stride));
    if (input == nullptr || pending == nullptr || overlap == nullptr || inputSpectra == nullptr ||
        timeWork == nullptr || spectrumWork == nullptr || accumulator == nullptr)
        return false;
    position = 0;
    slot = 0;
    kernel = &k;
    return true;
}

void VoiceConvolution::Reset() noexcept
{
    if (kernel == nullptr)
        return;
    const std::size_t C = kernel->numChannels;
    const std::size_t B = kernel->blockSize;
    VecZero(C * 2 * B, input);
    VecZero(C * B, pending);
    VecZero(C * B, overlap);
    VecZero(C * kernel->numPartitions * 2 * kernel->stride, inputSpectra);
    position = 0;
    slot = 0;
}

float* VoiceConvolution::Spectrum(std::uint32_t channel, std::uint32_t at) noexcept
{
    return inputSpectra +
           (static_cast<std::size_t>(channel) * kernel->numPartitions + at) * 2 * kernel->stride;
}

void VoiceConvolution::Process(float* const* io, std::uint32_t n) noexcept
{
    if (kernel == nullptr)
        return;
    const std::uint32_t C = kernel->numChannels;
    const std::uint32_t B = kernel->blockSize;
    const float* taps = kernel->headTaps.data();
    std::uint32_t off = 0;
    while (off < n)
    {
        const std::uint32_t chunk = std::min(n - off, B - position);
        // Every channel's input is kept before any output is written: the buffers are both.
        for (std::uint32_t c = 0; c < C; ++c)
            VecCopy(chunk, io[c] + off, input + static_cast<std::size_t>(c) * 2 * B + B + position);
        for (std::uint32_t c = 0; c < C; ++c)
        {
            float* out = io[c] + off;
            VecCopy(chunk, pending + static_cast<std::size_t>(c) * B + position, out);
            const std::uint32_t inputs = kernel->matrixMode ? C : 1;
            for (std::uint32_t k = 0; k < inputs; ++k)
            {
                const std::uint32_t from = kernel->matrixMode ? k : c;
                const std::uint32_t set = kernel->matrixMode ? c + C * k : c;
                const float* h = taps + static_cast<std::size_t>(set) * B;
                const float* x = input + static_cast<std::size_t>(from) * 2 * B + B + position;
                // Tap by tap over the chunk: every output sums its taps in the same order, however the block
                // is cut, and the inner loop has no dependency between samples.
                for (std::uint32_t t = 0; t < B; ++t)
                    VoiceConvolutionAddScaled(out, x - t, h[t], chunk);
            }
        }
        position += chunk;
        off += chunk;
        if (position == B)
            EndOfBlock();
    }
}

void VoiceConvolution::EndOfBlock() noexcept
{
    const std::uint32_t C = kernel->numChannels;
    const std::uint32_t B = kernel->blockSize;
    const std::uint32_t P = kernel->numPartitions;
    const std::uint32_t S = kernel->stride;
    if (P > 0)
    {
        for (std::uint32_t c = 0; c < C; ++c)
        {
            VecCopy(B, input + static_cast<std::size_t>(c) * 2 * B + B, timeWork);
            VecZero(B, timeWork + B);
            kernel->plan.Forward(timeWork, spectrumWork);
            float* split = Spectrum(c, slot);
            for (std::uint32_t b = 0; b <= B; ++b)
            {
                split[b] = spectrumWork[2 * b];
                split[S + b] = spectrumWork[2 * b + 1];
            }
        }
        for (std::uint32_t c = 0; c < C; ++c)
        {
            float* accRe = accumulator;
            float* accIm = accumulator + S;
            VecZero(2 * static_cast<std::size_t>(S), accumulator);
            const std::uint32_t inputs = kernel->matrixMode ? C : 1;
            for (std::uint32_t k = 0; k < inputs; ++k)
            {
                const std::uint32_t from = kernel->matrixMode ? k : c;
                const std::uint32_t set = kernel->matrixMode ? c + C * k : c;
                for (std::uint32_t p = 0; p < P; ++p)
                {
                    const float* x = Spectrum(from, (slot + P - p) % P);
                    const float* h = kernel->spectra.data() + (static_cast<std::size_t>(set) * P + p) * 2 * S;
                    VoiceConvolutionMultiplyAdd(accRe, accIm, x, h, S);
                }
            }
            for (std::uint32_t b = 0; b <= B; ++b)
            {
                spectrumWork[2 * b] = accRe[b];
                spectrumWork[2 * b + 1] = accIm[b];
            }
            kernel->plan.InverseDestroyingInput(spectrumWork, timeWork);
            float* next = pending + static_cast<std::size_t>(c) * B;
            float* tail = overlap + static_cast<std::size_t>(c) * B;
            VecAdd(B, timeWork, tail, next);
            VecCopy(B, timeWork + B, tail);
        }
        slot = slot + 1 == P ? 0 : slot + 1;
    }
    for (std::uint32_t c = 0; c < C; ++c)
    {
        float* x = input + static_cast<std::size_t>(c) * 2 * B;
        VecCopy(B, x + B, x);
    }
    position = 0;
}
} // namespace vyr
