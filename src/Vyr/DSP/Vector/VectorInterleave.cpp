/*
 * Converts between interleaved frames and separate channel buffers, choosing a loop by channel
 * count. Stereo and quad float data go through SSE kernels that take four frames per step with
 * unaligned loads and stores, then finish the remaining frames one at a time from the same index.
 * Three channels use a loop with a fixed count, and larger counts use a general loop. The 16-bit
 * stereo path stands apart and picks vector or scalar work by whether its buffers overlap.
 */
#include "Vyr/DSP/Vector/VectorInterleave.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorSimd.h"

namespace vyr
{
namespace
{
void DeinterleaveStereo(std::size_t numFrames, const float* interleaved, float* left, float* right)
{
    std::size_t i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        const __m128 first = _mm_loadu_ps(interleaved + 2 * i);
        const __m128 second = _mm_loadu_ps(interleaved + 2 * i + 4);
        // The two loads hold L0 R0 L1 R1 and L2 R2 L3 R3. Elements 0 and 2 of each give L0 L1 L2
        // L3; elements 1 and 3 give the right channel in the same order.
        _mm_storeu_ps(left + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // Takes the last numFrames % 4 frames: with 6 frames the vector loop stops at i = 4 and this
    // handles 4 and 5, so nothing past the end is read or written.
    for (; i < numFrames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

void InterleaveStereo(std::size_t numFrames, const float* left, const float* right, float* interleaved)
{
    std::size_t i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        // The low unpack gives L0 R0 L1 R1 and the high one L2 R2 L3 R3, so the low result must be
        // stored first to keep the frames in order.
        _mm_storeu_ps(interleaved + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(interleaved + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
    for (; i < numFrames; ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
}

void DeinterleaveQuad(std::size_t numFrames, const float* interleaved, float* const* channelPtrs)
{
    std::size_t i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        __m128 c0 = _mm_loadu_ps(interleaved + 4 * i);
        __m128 c1 = _mm_loadu_ps(interleaved + 4 * i + 4);
        __m128 c2 = _mm_loadu_ps(interleaved + 4 * i + 8);
        __m128 c3 = _mm_loadu_ps(interleaved + 4 * i + 12);
        // Before this step each register holds one whole frame; afterwards c0 to c3 each hold four
        // successive samples of one channel, which is what the stores below rely on.
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(channelPtrs[0] + i, c0);
        _mm_storeu_ps(channelPtrs[1] + i, c1);
        _mm_storeu_ps(channelPtrs[2] + i, c2);
        _mm_storeu_ps(channelPtrs[3] + i, c3);
    }
    for (; i < numFrames; ++i)
        for (std::size_t c = 0; c < 4; ++c)
            channelPtrs[c][i] = interleaved[4 * i + c];
}

void InterleaveQuad(std::size_t numFrames, const float* const* channelPtrs, float* interleaved)
{
    std::size_t i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        __m128 f0 = _mm_loadu_ps(channelPtrs[0] + i);
        __m128 f1 = _mm_loadu_ps(channelPtrs[1] + i);
        __m128 f2 = _mm_loadu_ps(channelPtrs[2] + i);
        __m128 f3 = _mm_loadu_ps(channelPtrs[3] + i);
        // A transpose undoes itself, so the same macro serves this direction: f0 to f3 are loaded
        // as channels and become frames.
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        _mm_storeu_ps(interleaved + 4 * i, f0);
        _mm_storeu_ps(interleaved + 4 * i + 4, f1);
        _mm_storeu_ps(interleaved + 4 * i + 8, f2);
        _mm_storeu_ps(interleaved + 4 * i + 12, f3);
    }
    for (; i < numFrames; ++i)
        for (std::size_t c = 0; c < 4; ++c)
            interleaved[4 * i + c] = channelPtrs[c][i];
}

// A channel count known at compile time lets the inner loop unroll.
template <std::size_t Channels>
void DeinterleaveFixed(std::size_t numFrames, const float* interleaved, float* const* channelPtrs)
{
    for (std::size_t i = 0; i < numFrames; ++i)
        for (std::size_t c = 0; c < Channels; ++c)
            channelPtrs[c][i] = interleaved[Channels * i + c];
}

template <std::size_t Channels>
void InterleaveFixed(std::size_t numFrames, const float* const* channelPtrs, float* interleaved)
{
    for (std::size_t i = 0; i < numFrames; ++i)
        for (std::size_t c = 0; c < Channels; ++c)
            interleaved[Channels * i + c] = channelPtrs[c][i];
}
} // namespace

void VecDeinterleave(std::size_t numChannels, std::size_t numFrames, const float* interleaved,
                     float* const* channelPtrs)
{
    switch (numChannels)
    {
    case 0:
        return;
    case 1:
        // With one channel both layouts are the same, so a copy is enough.
        VecCopy(numFrames, interleaved, channelPtrs[0]);
        return;
    case 2:
        DeinterleaveStereo(numFrames, interleaved, channelPtrs[0], channelPtrs[1]);
        return;
    case 3:
        DeinterleaveFixed<3>(numFrames, interleaved, channelPtrs);
        return;
    case 4:
        DeinterleaveQuad(numFrames, interleaved, channelPtrs);
        return;
    default:
        // The source pointer advances once per sample, so frames must stay the outer loop; with
        // the loops swapped, samples would land in the wrong channels.
        for (std::size_t frame = 0; frame < numFrames; ++frame)
            for (std::size_t channel = 0; channel < numChannels; ++channel)
                channelPtrs[channel][frame] = *interleaved++;
        return;
    }
}

void VecInterleave(std::size_t numChannels, std::size_t numFrames, const float* const* channelPtrs,
                   float* interleaved)
{
    // Mirrors the choice of cases in VecDeinterleave, so a channel count takes the matching path
    // in both directions.
    switch (numChannels)
    {
    case 0:
        return;
    case 1:
        VecCopy(numFrames, channelPtrs[0], interleaved);
        return;
    case 2:
        InterleaveStereo(numFrames, channelPtrs[0], channelPtrs[1], interleaved);
        return;
    case 3:
        InterleaveFixed<3>(numFrames, channelPtrs, interleaved);
        return;
    case 4:
        InterleaveQuad(numFrames, channelPtrs, interleaved);
        return;
    default:
        for (std::size_t frame = 0; frame < numFrames; ++frame)
            for (std::size_t channel = 0; channel < numChannels; ++channel)
                *interleaved++ = channelPtrs[channel][frame];
        return;
    }
}

void VecInterleaveInt16(std::size_t n, const std::int16_t* left, const std::int16_t* right, std::int16_t* dst)
{
    // The overlap test takes sizes in bytes, and the output is twice as long as one input: 8
    // samples per side make 16 bytes in and 32 out.
    const std::size_t inputBytes = n * sizeof(std::int16_t);
    const std::size_t outputBytes = 2 * inputBytes;
    std::size_t i = 0;
    // A vector step reads eight samples per side before it writes, while the scalar loop lets
    // earlier writes reach later reads. With dst equal to left, the first scalar step puts
    // right[0] into left[1], which the second step then reads. On overlap i therefore stays 0 and
    // the scalar loop does all the work.
    if (!detail::Overlaps(dst, outputBytes, left, inputBytes) &&
        !detail::Overlaps(dst, outputBytes, right, inputBytes))
    {
        for (; i + 8 <= n; i += 8)
        {
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 8), _mm_unpackhi_epi16(l, r));
        }
    }
    // Without overlap this only finishes the tail: for n = 19 the vectors cover 0 to 15 and this
    // loop 16 to 18.
    for (; i < n; ++i)
    {
        dst[2 * i] = left[i];
        dst[2 * i + 1] = right[i];
    }
}
} // namespace vyr
