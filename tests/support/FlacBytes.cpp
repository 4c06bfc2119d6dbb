#include "support/FlacBytes.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace vyr::test
{
namespace
{
struct FlacOutput
{
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus FlacWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count,
                                         uint32_t, uint32_t, void* client)
{
    auto& out = *static_cast<FlacOutput*>(client);
    if (out.bytes.size() < out.position + count)
        out.bytes.resize(out.position + count);
    std::memcpy(out.bytes.data() + out.position, buffer, count);
    out.position += count;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus FlacSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    static_cast<FlacOutput*>(client)->position = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus FlacTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacOutput*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
} // namespace

std::vector<uint8_t> EncodeFlac(uint32_t channels, uint32_t bits, uint32_t rate,
                                const std::vector<int32_t>& values,
                                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& applications,
                                bool statedLength, uint32_t blockSize)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_blocksize(encoder, blockSize);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, 0);
    std::vector<FLAC__StreamMetadata*> blocks;
    for (const auto& [id, data] : applications)
    {
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
        std::memcpy(block->data.application.id, id.data(), 4);
        FLAC__metadata_object_application_set_data(block, const_cast<FLAC__byte*>(data.data()),
                                                   static_cast<unsigned>(data.size()), true);
        blocks.push_back(block);
    }
    if (!blocks.empty())
        FLAC__stream_encoder_set_metadata(encoder, blocks.data(), static_cast<unsigned>(blocks.size()));
    FlacOutput out;
    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_stream(encoder, FlacWrite, statedLength ? FlacSeek : nullptr,
                                         statedLength ? FlacTell : nullptr, nullptr, &out);
    const bool encoded = status == FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
                         FLAC__stream_encoder_process_interleaved(
                             encoder, values.data(), static_cast<unsigned>(values.size() / channels));
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    for (FLAC__StreamMetadata* block : blocks)
        FLAC__metadata_object_delete(block);
    if (!encoded)
        out.bytes.clear();
    return out.bytes;
}
} // namespace vyr::test
