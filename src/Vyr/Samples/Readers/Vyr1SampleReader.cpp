#include "Vyr/Samples/Readers/Vyr1SampleReader.h"

#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Utils/InputStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
constexpr uint32_t kPlaybackStartField = 80;
constexpr uint32_t kLoopStartField = 88;
constexpr uint32_t kSampleRateField = 100;
constexpr uint32_t kFrameCountField = 112;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

struct RecordHeader
{
    uint32_t playbackStart = 0;
    int32_t playbackStop = 0;
    uint32_t loopStart = 0;
    int32_t loopField = 0;
    uint32_t loopLength = 0;
    float sampleRate = 0.0f;
    uint32_t frames = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
};

RecordHeader ParseHeader(const uint8_t* bytes)
{
    RecordHeader header;
    header.playbackStart = BigEndian32(bytes + kPlaybackStartField);
    header.playbackStop = int32_t(BigEndian32(bytes + kPlaybackStartField + 4));
    header.loopStart = BigEndian32(bytes + kLoopStartField);
    header.loopField = int32_t(BigEndian32(bytes + kLoopStartField + 4));
    header.loopLength = BigEndian32(bytes + kLoopStartField + 8);
    header.sampleRate = std::bit_cast<float>(BigEndian32(bytes + kSampleRateField));
    header.frames = BigEndian32(bytes + kFrameCountField);
    header.channels = int32_t(BigEndian32(bytes + kFrameCountField + 4));
    header.bitsPerSample = int32_t(BigEndian32(bytes + kFrameCountField + 8));
    return header;
}

void SwapToNative(int16_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = int16_t(__builtin_bswap16(uint16_t(values[i])));
}
} // namespace

Vyr1SampleReader::Vyr1SampleReader(const Path& path, InputStream* stream, uint64_t recordOffset, bool ownsStream)
    : SampleReader(KindLegacyBank, path, stream, recordOffset, ownsStream)
{
    (void)ReadInfo();
}

Vyr1SampleReader::~Vyr1SampleReader() = default;

SampleInfo Vyr1SampleReader::ReadInfo()
{
    uint8_t bytes[kHeaderBytes] = {};
    if (stream_ == nullptr || !stream_->Seek(startOffset_) || stream_->Read(bytes, int(kHeaderBytes)) != int(kHeaderBytes))
        throw SampleException(String("The sample record is cut short"));
    const RecordHeader header = ParseHeader(bytes);
    if (header.channels != 1 && header.channels != 2)
        throw SampleException(String("The sample record has an unsupported channel count"));
    if (header.bitsPerSample != 16)
        throw SampleException(String("The sample record has an unsupported bit depth"));
    if (!std::isfinite(header.sampleRate) || header.sampleRate <= 0.0f)
        throw SampleException(String("The sample record has no valid sample rate"));
    // Stereo data is two blocks of frames + 1 values; the last value read is the right block's last frame.
    const uint64_t values = header.channels == 2 ? 2 * uint64_t(header.frames) + 1 : uint64_t(header.frames);
    const uint64_t dataEnd = startOffset_ + kHeaderBytes + 2 * values;
    const int64_t length = stream_->GetLength();
    if (length < 0 || (header.frames != 0 && dataEnd > uint64_t(length)))
        throw SampleException(String("The sample data lies past the end of the bank"));

    SampleInfo description(SampleInfo::FormatLegacyBank, uint32_t(header.channels), header.frames,
                           uint32_t(header.bitsPerSample), header.sampleRate);
    description.playbackOptions.start = header.playbackStart;
    description.playbackOptions.stop = header.playbackStop;
    // Types beyond the three loop kinds name none.
    if (header.loopField >= 1 && header.loopField <= SampleLoop::OneShot + 1)
    {
        const uint32_t loopEnd = uint32_t(std::min<uint64_t>(uint64_t(header.loopStart) + header.loopLength, UINT32_MAX));
        description.playbackOptions.loop =
            SampleLoop(SampleLoop::Type(header.loopField - 1), header.loopStart, loopEnd);
        description.playbackOptions.loopEnabled = true;
    }
    dataPosition_ = int64_t(startOffset_ + kHeaderBytes);
    frameCount_ = header.frames;
    bitsPerSample_ = header.bitsPerSample;
    channels_ = header.channels;
    description.sourcePath = path_.ToString();
    return description;
}

void Vyr1SampleReader::Seek(uint64_t frame)
{
    framePosition_ = frame;
    if (dataPosition_ >= 0)
        stream_->Seek(uint64_t(dataPosition_) + frame * uint64_t(bitsPerSample_ / 8));
}

uint32_t Vyr1SampleReader::ReadValues(uint64_t position, int16_t* destination, uint32_t count)
{
    if (!stream_->Seek(position))
        return 0;
    const int wanted = int(count * sizeof(int16_t));
    const int got = std::max(0, stream_->Read(destination, wanted));
    const uint32_t values = uint32_t(got) / sizeof(int16_t);
    SwapToNative(destination, values);
    return values;
}

uint32_t Vyr1SampleReader::ReadFrames(void* destination, uint32_t frameCount, int64_t)
{
    if (dataPosition_ < 0 || framePosition_ >= frameCount_ || destination == nullptr)
        return 0;
    const uint32_t wanted = uint32_t(std::min<uint64_t>(frameCount, frameCount_ - framePosition_));
    auto* out = static_cast<int16_t*>(destination);
    const uint64_t data = uint64_t(dataPosition_);
    uint32_t delivered = 0;
    if (channels_ == 1)
        delivered = ReadValues(data + 2 * framePosition_, out, wanted);
    else
    {
        if (left_.empty())
        {
            left_.resize(kPieceFrames);
            right_.resize(kPieceFrames);
        }
        while (delivered < wanted)
        {
            const uint32_t piece = std::min(kPieceFrames, wanted - delivered);
            const uint64_t frame = framePosition_ + delivered;
            const uint32_t leftGot = ReadValues(data + 2 * frame, left_.data(), piece);
            const uint32_t rightGot = ReadValues(data + 2 * (uint64_t(frameCount_) + 1 + frame), right_.data(), piece);
            // A bank that ends early gives the frames both channels have, never a buffer's former values.
            const uint32_t both = std::min(leftGot, rightGot);
            VecInterleaveInt16(both, left_.data(), right_.data(), out + 2 * size_t(delivered));
            delivered += both;
            if (both < piece)
                break;
        }
    }
    framePosition_ += delivered;
    return delivered;
}

uint32_t Vyr1SampleReader::ReadFramesPlanar(void* const*, uint32_t, int64_t)
{
    return 0;
}
} // namespace vyr
