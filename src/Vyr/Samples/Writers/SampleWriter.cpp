#include "Vyr/Samples/Writers/SampleWriter.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Writers/AiffWriter.h"
#include "Vyr/Samples/Writers/WavWriter.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace vyr
{
namespace
{
/** Values converted per stream write at depths that need conversion: bounds the memory for any length. */
constexpr uint32_t kConversionValues = 32768;

/** ConvertSampleTo24BitWord, inlined into the conversion loop. Written with selects rather than std::clamp so
    that it compiles to minimum and maximum instructions; a NaN counts as -1. */
inline int32_t Word24(float value) noexcept
{
    double x = static_cast<double>(value);
    x = x >= -1.0 ? x : -1.0;
    x = x <= 1.0 ? x : 1.0;
    // Rounded half away from zero; the truncation of the largest, 2147483647.5, still fits.
    return static_cast<int32_t>(2147483647.0 * x + std::copysign(0.5, x));
}
/** The top three bytes of four words as twelve bytes in the file's order. Stores 14 bytes: the two after the
    twelve are the next group's to overwrite. */
template <bool BigEndian> inline void PackFour(__m128i words, uint8_t* out) noexcept
{
    __m128i t;
    if constexpr (BigEndian)
    {
        // The word's top three bytes reversed: its top byte first.
        t = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(words, 24),
                                      _mm_and_si128(_mm_srli_epi32(words, 8), _mm_set1_epi32(0x0000FF00))),
                         _mm_and_si128(_mm_slli_epi32(words, 8), _mm_set1_epi32(0x00FF0000)));
    }
    else
        t = _mm_srli_epi32(words, 8);
    // Two words of three bytes each side by side in each 64-bit half.
    const __m128i packed = _mm_or_si128(_mm_and_si128(t, _mm_set1_epi64x(0xFFFFFF)),
                                        _mm_and_si128(_mm_srli_epi64(t, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(packed, packed));
}

/** Word24 of n values, four at a time in double precision (the same rounding as Word24, value for value),
    packed as three bytes each into out (which has room for one byte more). */
template <bool BigEndian> void ConvertTo24Bit(const float* values, uint8_t* out, uint32_t n) noexcept
{
    const __m128d low = _mm_set1_pd(-1.0);
    const __m128d high = _mm_set1_pd(1.0);
    const __m128d scale = _mm_set1_pd(2147483647.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const auto convert = [&](__m128d x)
    {
        // maxpd gives its second operand for a NaN: -1, as Word24 makes it.
        x = _mm_min_pd(_mm_max_pd(x, low), high);
        const __m128d rounding = _mm_or_pd(_mm_and_pd(x, sign), half);
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(scale, x), rounding));
    };
    uint32_t i = 0;
    // A group's store runs two bytes past its twelve: at least four values must follow it.
    for (; i + 8 <= n; i += 4, out += 12)
    {
        const __m128 four = _mm_loadu_ps(values + i);
        const __m128i first = convert(_mm_cvtps_pd(four));
        const __m128i second = convert(_mm_cvtps_pd(_mm_movehl_ps(four, four)));
        PackFour<BigEndian>(_mm_unpacklo_epi64(first, second), out);
    }
    for (; i < n; ++i, out += 3)
    {
        const auto word = static_cast<uint32_t>(Word24(values[i]));
        const uint32_t bytes = BigEndian ? __builtin_bswap32(word) : word >> 8;
        std::memcpy(out, &bytes, 4);
    }
}
} // namespace

uint8_t ConvertSampleTo8Bit(float value, bool offsetBinary) noexcept
{
    const float x = std::clamp(value, -1.0f, 1.0f);
    const float y = x >= 0.0f ? 127.0f * x + 0.5f : 127.0f * x - 0.5f;
    const int32_t r = static_cast<int32_t>(y);
    return offsetBinary ? static_cast<uint8_t>(r + 128) : static_cast<uint8_t>(static_cast<int8_t>(r));
}

int32_t ConvertSampleTo24BitWord(float value) noexcept
{
    return Word24(value);
}

int32_t GainInDecibels(float gain) noexcept
{
    // A gain read from a damaged file may be infinite: like one of 0 or below, it has no decibels to store.
    return gain > 0.0f && std::isfinite(gain)
               ? static_cast<int32_t>(20.0 * std::log10(static_cast<double>(gain)))
               : 0;
}

std::array<uint32_t, 10> PlaybackRecordWords(const SampleInfo& d)
{
    const SamplePlaybackOptions& play = d.playbackOptions;
    const SampleLoop& loop = play.loop;
    const bool crossfade = play.loopEnabled && loop.crossfadeEnabled;
    const auto bitsOf = [](float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    return {2u,
            play.start,
            static_cast<uint32_t>(play.stop),
            static_cast<uint32_t>(play.playDirection),
            static_cast<uint32_t>(play.playRelease),
            1u,
            crossfade ? 1u : 0u,
            crossfade ? loop.GetEffectiveCrossfadeLength() : 0u,
            bitsOf(crossfade ? loop.crossfadeMidpoint : 0.0f),
            bitsOf(crossfade ? loop.crossfadeMidpointGain : 0.0f)};
}

SampleWriter* SampleWriter::Create(OutputStream* stream, uint64_t startPosition,
                                   const SampleFileFormat& format)
{
    if (stream == nullptr)
        return nullptr;
    switch (format)
    {
    case SampleFileFormat::Wav:
        return new WavWriter(stream, startPosition, true);
    case SampleFileFormat::Aiff:
        return new AiffWriter(stream, startPosition);
    default:
        return nullptr;
    }
}

SampleWriter::SampleWriter(const int32_t& kind, OutputStream* stream, uint64_t startPosition)
    : kind_(kind), stream_(stream), startPosition_(startPosition)
{
}

SampleWriter::~SampleWriter() = default;

void SampleWriter::WriteFrames(const void* data, uint32_t count, uint32_t offset)
{
    if (data == nullptr)
        return;
    const auto bytesPerSourceValue = std::size_t{bitsPerSample_ == 16 ? 2u : 4u};
    WriteValues(static_cast<const uint8_t*>(data) + std::size_t{offset} * bytesPerSourceValue, count, offset);
}

void SampleWriter::WriteValues(const void* data, uint32_t count, uint32_t offset)
{
    if (dataPosition_ < 0 || stream_ == nullptr || data == nullptr)
        return;
    const uint64_t bytesPerValue = static_cast<uint64_t>(bitsPerSample_ / 8);
    NoteResult(stream_->Seek(static_cast<uint64_t>(dataPosition_) + uint64_t{offset} * bytesPerValue));
    const bool bigEndian = kind_ == KindAiff;
    stream_->SetByteOrder(bigEndian ? OutputStream::kBigEndian : OutputStream::kLittleEndian);

    switch (bitsPerSample_)
    {
    case 8:
        Write8(static_cast<const float*>(data), count);
        break;
    case 16:
    {
        const auto* values = static_cast<const int16_t*>(data);
        NoteResult(bigEndian ? stream_->WriteInt16ArraySwapped(values, static_cast<int>(count))
                             : stream_->WriteInt16Array(values, static_cast<int>(count)));
        break;
    }
    case 24:
        Write24(static_cast<const float*>(data), count);
        break;
    case 32:
    {
        const auto* values = static_cast<const float*>(data);
        NoteResult(bigEndian ? stream_->WriteInt32ArraySwapped(values, static_cast<int>(count))
                             : stream_->WriteInt32Array(values, static_cast<int>(count)));
        break;
    }
    default:
        break;
    }
}

uint8_t* SampleWriter::ConversionBuffer(std::size_t bytes)
{
    // Sized for the largest piece at once, so that shorter ones later do not grow it again.
    if (conversion_.size() < bytes)
        conversion_.resize(std::max(bytes, std::size_t{kConversionValues} * 3u + 1u));
    return conversion_.data();
}

void SampleWriter::Write8(const float* values, uint32_t count)
{
    const bool offsetBinary = kind_ != KindAiff;
    uint8_t* buffer = ConversionBuffer(std::min(count, kConversionValues));
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t piece = std::min(count - done, kConversionValues);
        for (uint32_t i = 0; i < piece; ++i)
            buffer[i] = ConvertSampleTo8Bit(values[done + i], offsetBinary);
        NoteResult(stream_->Write(buffer, static_cast<int>(piece)));
        done += piece;
    }
}

void SampleWriter::Write24(const float* values, uint32_t count)
{
    // One spare byte: each value is stored as four bytes, the fourth overwritten by the next value.
    uint8_t* buffer = ConversionBuffer(std::size_t{std::min(count, kConversionValues)} * 3u + 1u);
    const bool bigEndian = kind_ == KindAiff;
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t piece = std::min(count - done, kConversionValues);
        if (bigEndian)
            ConvertTo24Bit<true>(values + done, buffer, piece);
        else
            ConvertTo24Bit<false>(values + done, buffer, piece);
        NoteResult(stream_->Write(buffer, static_cast<int>(piece * 3u)));
        done += piece;
    }
}

void WriteSampleFile(SampleWriter& writer, const MemorySample& sample)
{
    writer.WriteHeader(sample.GetInfo());
    WriteSampleFrames(writer, sample);
}

void WriteSampleFrames(SampleWriter& writer, const MemorySample& sample)
{
    // A 16-bit description belongs to the int16 variant, every other depth to the float one.
    const SampleInfo& info = sample.GetInfo();
    const void* raw = sample.GetRawData();
    if (raw == nullptr || info.channels == 0)
        return;
    const uint32_t count = info.channels * info.frames;
    if (info.bitsPerSample == 16)
        writer.WriteFrames(static_cast<const int16_t*>(raw) + info.channels, count, 0);
    else
        writer.WriteFrames(static_cast<const float*>(raw) + info.channels, count, 0);
}
} // namespace vyr
