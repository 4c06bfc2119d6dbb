#include "Vyr/DSP/Convolution/UniformPartConv.h"

#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <bit>

namespace vyr
{
UniformPartConv::UniformPartConv(std::uint32_t channels, std::uint32_t segmentStart, std::uint32_t segmentLength,
                                 std::uint32_t irLength, const float* const* irs, std::uint32_t block,
                                 bool matrix)
    : numChannels(channels), numPartitions(std::max<std::uint32_t>(1, (segmentLength + block - 1) / block)),
      blockSize(block), matrixMode(matrix), stride((block + 1 + 3) & ~3u)
{
    const std::uint32_t order = static_cast<std::uint32_t>(std::countr_zero(block)) + 1;
    fft = MakeRealFft(order);
    const std::size_t spectrum = 2 * static_cast<std::size_t>(stride);
    const std::uint32_t sets = matrixMode ? numChannels * numChannels : numChannels;
    timeBuffer = AlignedFloats(2 * static_cast<std::size_t>(block));
    ccsBuffer = AlignedFloats(2 * static_cast<std::size_t>(block) + 2);
    accumulator = AlignedFloats(spectrum);
    overlap = AlignedFloats(static_cast<std::size_t>(numChannels) * block);
    inputSpectra = AlignedFloats(static_cast<std::size_t>(numChannels) * numPartitions * spectrum);
    irSpectra = AlignedFloats(static_cast<std::size_t>(sets) * numPartitions * spectrum);

    for (std::uint32_t s = 0; s < sets; ++s)
        for (std::uint32_t k = 0; k < numPartitions; ++k)
        {
            VecZero(timeBuffer.size(), timeBuffer.data());
            const std::uint64_t from = static_cast<std::uint64_t>(segmentStart) + std::uint64_t{k} * block;
            const std::uint64_t segmentEnd = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(segmentStart) + segmentLength, irLength);
            if (from < segmentEnd)
                VecCopy(static_cast<std::size_t>(std::min<std::uint64_t>(block, segmentEnd - from)), irs[s] + from,
                        timeBuffer.data());
            fft->Forward(timeBuffer.data(), ccsBuffer.data());
            ToSplit(ccsBuffer.data(), irSpectra.data() + (static_cast<std::size_t>(s) * numPartitions + k) * spectrum);
        }
}

float* UniformPartConv::InputSpectrum(std::uint32_t channel, std::uint32_t slot) noexcept
{
    return inputSpectra.data() + (static_cast<std::size_t>(channel) * numPartitions + slot) * 2 * stride;
}

const float* UniformPartConv::IrSpectrum(std::uint32_t set, std::uint32_t partition) const noexcept
{
    return irSpectra.data() + (static_cast<std::size_t>(set) * numPartitions + partition) * 2 * stride;
}

void UniformPartConv::ToSplit(const float* ccs, float* split) const noexcept
{
    for (std::uint32_t b = 0; b <= blockSize; ++b)
    {
        split[b] = ccs[2 * b];
        split[stride + b] = ccs[2 * b + 1];
    }
}

void UniformPartConv::Process(float* const* io) noexcept
{
    const std::uint32_t B = blockSize;
    for (std::uint32_t c = 0; c < numChannels; ++c)
    {
        VecCopy(B, io[c], timeBuffer.data());
        VecZero(B, timeBuffer.data() + B);
        fft->Forward(timeBuffer.data(), ccsBuffer.data());
        ToSplit(ccsBuffer.data(), InputSpectrum(c, current));
    }

    for (std::uint32_t c = 0; c < numChannels; ++c)
    {
        float* accRe = accumulator.data();
        float* accIm = accumulator.data() + stride;
        VecZero(accumulator.size(), accumulator.data());
        const std::uint32_t inputs = matrixMode ? numChannels : 1;
        for (std::uint32_t k = 0; k < inputs; ++k)
        {
            const std::uint32_t inChannel = matrixMode ? k : c;
            const std::uint32_t set = matrixMode ? c + numChannels * k : c;
            for (std::uint32_t p = 0; p < numPartitions; ++p)
            {
                const std::uint32_t slot = (current + numPartitions - p) % numPartitions;
                const float* x = InputSpectrum(inChannel, slot);
                const float* h = IrSpectrum(set, p);
                const float* xRe = x;
                const float* xIm = x + stride;
                const float* hRe = h;
                const float* hIm = h + stride;
                for (std::uint32_t b = 0; b < stride; ++b)
                {
                    accRe[b] = (hRe[b] * xRe[b] + accRe[b]) - xIm[b] * hIm[b];
                    accIm[b] = (xRe[b] * hIm[b] + hRe[b] * xIm[b]) + accIm[b];
                }
            }
        }
        for (std::uint32_t b = 0; b <= B; ++b)
        {
            ccsBuffer[2 * b] = accRe[b];
            ccsBuffer[2 * b + 1] = accIm[b];
        }
        fft->Inverse(ccsBuffer.data(), timeBuffer.data());
        float* tail = overlap.data() + static_cast<std::size_t>(c) * B;
        VecAdd(B, timeBuffer.data(), tail, io[c]);
        VecCopy(B, timeBuffer.data() + B, tail);
    }
    current = current + 1 == numPartitions ? 0 : current + 1;
}

void UniformPartConv::Reset() noexcept
{
    current = 0;
    VecZero(overlap.size(), overlap.data());
    VecZero(inputSpectra.size(), inputSpectra.data());
}
} // namespace vyr
