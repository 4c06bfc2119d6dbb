#include "Vyr/Samples/Writers/SampleWriter.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Writers/WavWriter.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vyr
{
namespace
{
/** Values converted per stream write at depths that need conversion: bounds the memory for any length. */
constexpr uint32_t kConversionValues = 32768;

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
    const double x = std::clamp(static_cast<double>(value), -1.0, 1.0);
    const double y = x >= 0.0 ? 2147483647.0 * x + 0.5 : 2147483647.0 * x - 0.5;
    // 2147483647.5 would overflow the conversion; the top three bytes are the same at the limit.
    return static_cast<int32_t>(std::clamp(y, -2147483647.0, 2147483647.0));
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
    default:
        // AIFF files are not written yet.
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
    if (dataPosition_ < 0 || stream_ == nullptr || data == nullptr)
        return;
    const uint64_t bytesPerValue = static_cast<uint64_t>(bitsPerSample_ / 8);
    NoteResult(stream_->Seek(static_cast<uint64_t>(dataPosition_) + offset * bytesPerValue));
    const bool bigEndian = kind_ == KindAiff;
    stream_->SetByteOrder(bigEndian ? OutputStream::kBigEndian : OutputStream::kLittleEndian);

    switch (bitsPerSample_)
    {
    case 8:
        Write8(static_cast<const float*>(data) + offset, count);
        break;
    case 16:
    {
        const auto* values = static_cast<const int16_t*>(data) + offset;
        NoteResult(bigEndian ? stream_->WriteInt16ArraySwapped(values, static_cast<int>(count))
                             : stream_->WriteInt16Array(values, static_cast<int>(count)));
        break;
    }
    case 24:
        Write24(static_cast<const float*>(data) + offset, count);
        break;
    case 32:
    {
        const auto* values = static_cast<const float*>(data) + offset;
        NoteResult(bigEndian ? stream_->WriteInt32ArraySwapped(values, static_cast<int>(count))
                             : stream_->WriteInt32Array(values, static_cast<int>(count)));
        break;
    }
    default:
        break;
    }
}

void SampleWriter::Write8(const float* values, uint32_t count)
{
    const bool offsetBinary = kind_ != KindAiff;
    std::vector<uint8_t> buffer(std::min(count, kConversionValues));
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t piece = std::min(count - done, kConversionValues);
        for (uint32_t i = 0; i < piece; ++i)
            buffer[i] = ConvertSampleTo8Bit(values[done + i], offsetBinary);
        NoteResult(stream_->Write(buffer.data(), static_cast<int>(piece)));
        done += piece;
    }
}

void SampleWriter::Write24(const float* values, uint32_t count)
{
    const bool bigEndian = kind_ == KindAiff;
    std::vector<uint8_t> buffer(std::min(count, kConversionValues) * 3u);
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t piece = std::min(count - done, kConversionValues);
        for (uint32_t i = 0; i < piece; ++i)
        {
            const auto v = static_cast<uint32_t>(ConvertSampleTo24BitWord(values[done + i]));
            uint8_t* out = &buffer[i * 3u];
            out[0] = static_cast<uint8_t>(bigEndian ? v >> 24 : v >> 8);
            out[1] = static_cast<uint8_t>(v >> 16);
            out[2] = static_cast<uint8_t>(bigEndian ? v >> 8 : v >> 24);
        }
        NoteResult(stream_->Write(buffer.data(), static_cast<int>(piece * 3u)));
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
