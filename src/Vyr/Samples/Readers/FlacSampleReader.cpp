/*
 * Decodes FLAC audio through libFLAC and gathers the sample's description from the metadata blocks
 * ahead of the audio. The constructor does the metadata work: it sets up the decoder, whose
 * callbacks read stream_ and fill description_, and counts the frames when the header states none.
 * ReadInfo checks that description before handing it out. ReadFrames and ReadFramesPlanar both go
 * through the Read template, which serves what it can from the held frame and calls
 * HoldFrameAtPosition for another; the decoder answers through WriteCallback. Seek and both read
 * methods share position_.
 */
#include "Vyr/Samples/Readers/FlacSampleReader.h"

#include "Vyr/DSP/Vector/Int32Conversion.h"
#include "Vyr/Samples/Readers/ChunkMetadata.h"
#include "Vyr/Samples/Readers/ChunkPayload.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleLimits.h"
#include "Vyr/Samples/WavetableMarkers.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/LevelMaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyr
{
namespace
{
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kInstrumentBytes = 20;

// Compares exactly four bytes, so id needs no terminator. Case counts: "inst" and "INST" lead to
// different parsers in ReadApplicationChunk.
bool IdIs(const FLAC__byte* id, const char* tag)
{
    return std::memcmp(id, tag, 4) == 0;
}

// The bytes 00 00 00 24 (hex) give 36 big-endian, and 24 00 00 00 give 36 little-endian. The bytes
// are widened to uint32_t first, because one promoted to int and shifted by 24 could reach the
// sign bit.
uint32_t ChunkSize(const FLAC__byte* bytes, bool bigEndian)
{
    return bigEndian
               ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]
               : uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

uint32_t LowWord(uint64_t count)
{
    return static_cast<uint32_t>(count & 0xFFFFFFFFu);
}

// The frame count must be set first. The stop point is a signed 32-bit value, so larger counts are
// capped: 3,000,000,000 frames give a stop of 2,147,483,647.
void PlayWholeSample(SampleInfo& description)
{
    description.playbackOptions.start = 0;
    description.playbackOptions.stop =
        static_cast<int32_t>(std::min<uint64_t>(description.frames, std::numeric_limits<int32_t>::max()));
}
} // namespace

FlacSampleReader::FlacSampleReader(const Path& path, InputStream* stream, uint64_t startOffset,
                                   bool ownsStream)
    : SampleReader(KindFlac, path, stream, startOffset, ownsStream),
      description_(SampleInfo::FormatFlac, 0, 0, 0, 0.0f)
{
    description_.sourcePath = path_.ToString();
    description_.interleaved = false;
    if (stream_ == nullptr)
        return;
    // A negative length is kept as 0. EofCallback then reports the end at once, and ReadInfo
    // leaves out its size check.
    streamLength_ = static_cast<uint64_t>(std::max<int64_t>(stream_->GetLength(), 0));
    stream_->Seek(0);
    decoder_ = FLAC__stream_decoder_new();
    if (decoder_ == nullptr)
        return;
    // libFLAC hands over STREAMINFO alone unless told otherwise, and it takes this setting only
    // before initialisation. Without it the chunks in APPLICATION blocks would not reach
    // MetadataCallback.
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_APPLICATION);
    // The static callbacks get this reader back through the client pointer, so the object must
    // stay at its address while the decoder lives.
    if (FLAC__stream_decoder_init_stream(decoder_, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                         EofCallback, WriteCallback, MetadataCallback, ErrorCallback,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        // A null decoder_ is the mark of a failed open: HoldFrameAtPosition and the destructor
        // both test it.
        FLAC__stream_decoder_delete(decoder_);
        decoder_ = nullptr;
        return;
    }
    FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    // The description is the stream's first metadata. The decoder reads metadata again after a reset, and a
    // damaged stream can hold another "fLaC" header that a search for a frame finds: a second STREAMINFO
    // would change the channel count under the callers' buffers.
    metadataComplete_ = true;
    // A positive sample rate shows that a STREAMINFO was read; without one there is no audio
    // format to count frames for.
    if (description_.frames == 0 && description_.sampleRate > 0.0f)
    {
        // No stated length: go through the file once to count its frames, then start over at the first frame.
        // Every streamed voice opens a reader: the frames are parsed and checked but not decoded into values.
        const uint64_t counted = CountFrames();
        // Counting moved the decoder on through the stream. The reset takes it back to the start,
        // and passing the metadata again, which MetadataCallback now ignores, leaves it at the
        // first audio frame.
        FLAC__stream_decoder_reset(decoder_);
        FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
        description_.frames =
            static_cast<uint32_t>(std::min<uint64_t>(counted, std::numeric_limits<uint32_t>::max()));
        // STREAMINFO set the stop point from a count of 0, so it is worked out again.
        PlayWholeSample(description_);
    }
}

uint64_t FlacSampleReader::CountFrames()
{
    uint64_t frames = 0;
    // Each skip passes one frame, or ends at the end of the stream (a read that delivers nothing) or on an
    // error.
    while (FLAC__stream_decoder_skip_single_frame(decoder_))
    {
        // At the end of the stream the skip call still reports success, so the state is tested
        // before a size is added. Blocks of 4096, 4096 and 1000 frames give 9192; without the test
        // the last 1000 could be counted again.
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME)
            break;
        frames += FLAC__stream_decoder_get_blocksize(decoder_);
    }
    return frames;
}

FlacSampleReader::~FlacSampleReader()
{
    if (decoder_ != nullptr)
    {
        // This runs before the SampleReader destructor, so the decoder is gone before the base
        // class can let go of the stream the callbacks use.
        FLAC__stream_decoder_finish(decoder_);
        FLAC__stream_decoder_delete(decoder_);
    }
}

SampleInfo FlacSampleReader::ReadInfo()
{
    if (description_.channels > SampleLimits::kMaxChannels)
        throw SampleException(String("The sample has too many channels (%1)").Arg(description_.channels));
    const uint64_t samples = uint64_t{description_.frames} * description_.channels;
    if (streamLength_ > 0 && samples > streamLength_ * SampleLimits::kMaxSamplesPerCompressedByte)
        throw SampleException("The sample's header claims more audio data than the file holds");
    return description_;
}

// ---- Decoder callbacks ------------------------------------------------------------------------------------

FLAC__StreamDecoderReadStatus FlacSampleReader::ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                             size_t* bytes, void* client)
{
    auto& reader = *static_cast<FlacSampleReader*>(client);
    const int wanted = static_cast<int>(std::min<size_t>(*bytes, std::numeric_limits<int>::max()));
    const int got = wanted > 0 ? reader.stream_->Read(buffer, wanted) : 0;
    *bytes = static_cast<size_t>(std::max(got, 0));
    // A stream can run dry before its stated length (a file cut short): answering "continue" with nothing
    // would have the decoder ask again for ever.
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                      : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Offsets count from the stream's first byte, as in TellCallback and LengthCallback. The three
// must agree, because libFLAC finds a frame by narrowing down byte positions.
FLAC__StreamDecoderSeekStatus FlacSampleReader::SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                             void* client)
{
    auto& reader = *static_cast<FlacSampleReader*>(client);
    return reader.stream_->Seek(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                        : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacSampleReader::TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                             void* client)
{
    const int64_t position = static_cast<FlacSampleReader*>(client)->stream_->GetPosition();
    if (position < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacSampleReader::LengthCallback(const FLAC__StreamDecoder*,
                                                                 FLAC__uint64* length, void* client)
{
    *length = static_cast<FlacSampleReader*>(client)->streamLength_;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacSampleReader::EofCallback(const FLAC__StreamDecoder*, void* client)
{
    auto& reader = *static_cast<FlacSampleReader*>(client);
    const int64_t position = reader.stream_->GetPosition();
    return position < 0 || static_cast<uint64_t>(position) >= reader.streamLength_;
}

FLAC__StreamDecoderWriteStatus FlacSampleReader::WriteCallback(const FLAC__StreamDecoder*,
                                                               const FLAC__Frame* frame,
                                                               const FLAC__int32* const buffer[],
                                                               void* client)
{
    auto& reader = *static_cast<FlacSampleReader*>(client);
    reader.heldData_ = buffer;
    // Taken from the frame itself, which may carry fewer channels than the description states. The
    // read methods compare against it and fill missing channels with silence.
    reader.heldChannels_ = frame->header.channels;
    reader.heldStart_ = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                            ? frame->header.number.sample_number
                            : frame->header.number.frame_number;
    reader.heldLength_ = frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacSampleReader::MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                        void* client)
{
    auto& reader = *static_cast<FlacSampleReader*>(client);
    if (reader.metadataComplete_)
        return;
    SampleInfo& description = reader.description_;
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
    {
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        description.channels = info.channels;
        description.frames = LowWord(info.total_samples);
        description.bitsPerSample = info.bits_per_sample;
        description.sampleRate = static_cast<float>(info.sample_rate);
        PlayWholeSample(description);
    }
    else if (metadata->type == FLAC__METADATA_TYPE_APPLICATION && metadata->length >= 4)
    {
        const FLAC__StreamMetadata_Application& application = metadata->data.application;
        // The block's length includes the four id bytes: a length of 76 leaves 72 bytes of data.
        const uint32_t dataBytes = metadata->length - 4;
        if (IdIs(application.id, "MsHk"))
            description.comment = String(WavetableMarkers::kFlacMarkerText);
        else if (IdIs(application.id, "riff") && application.data != nullptr)
            reader.ReadApplicationChunk(application.data, dataBytes, false);
        else if (IdIs(application.id, "aiff") && application.data != nullptr)
            reader.ReadApplicationChunk(application.data, dataBytes, true);
    }
}

// ---- Chunks in application blocks -------------------------------------------------------------------------

void FlacSampleReader::ReadApplicationChunk(const FLAC__byte* data, uint32_t length, bool bigEndian)
{
    // Also keeps the subtraction below from wrapping. In a block of 68 bytes, a chunk that states
    // 100 bytes gets 60, what is left after its header.
    if (length < kChunkHeaderBytes)
        return;
    const FLAC__byte* id = data;
    // The stated size never reaches past the block: the parsers read only what it really holds.
    const uint64_t size = std::min<uint64_t>(ChunkSize(data + 4, bigEndian), length - kChunkHeaderBytes);
    // The memory stream reads the decoder's block in place, and that memory lasts only for the
    // metadata callback. What is kept must be copied out, as the vectors built below do.
    DefaultInputStream block(new juce::MemoryInputStream(data, length, false),
                             bigEndian ? InputStream::kBigEndian : InputStream::kLittleEndian, true);
    block.Seek(kChunkHeaderBytes);
    SampleInfo& description = description_;
    if (IdIs(id, "smpl"))
        ParseSmplChunk(block, description, false, size);
    else if (IdIs(id, "inst"))
        ParseInstChunk(block, description, size);
    else if (IdIs(id, "APPL"))
    {
        bool rexDone = false;
        ParseApplChunk(block, description, rexDone, size);
    }
    else if (IdIs(id, "Zavi"))
        description.zaviChunk.assign(data + kChunkHeaderBytes, data + kChunkHeaderBytes + size);
    else if (IdIs(id, "Lupx"))
    {
        // Records which of the two chunks came first. A "Zavi" chunk without data counts as not
        // yet seen.
        if (description.zaviChunk.empty())
            description.lupexFirst = true;
        description.SetLupexChunk(
            std::vector<uint8_t>(data + kChunkHeaderBytes, data + kChunkHeaderBytes + size));
    }
    else if (IdIs(id, "basc"))
        ParseBascChunk(block, description, size);
    else if (IdIs(id, "trns"))
        ParseTrnsChunk(block, description, size);
    else if (IdIs(id, "acid"))
        ParseAcidChunk(block, description, size, true);
    else if (IdIs(id, "MARK"))
    {
        // The markers and the instrument can arrive in either order, so both branches try to
        // derive the loop; an attempt with one half missing changes nothing.
        ReadMarkers(block, size);
        DeriveAiffLoop();
    }
    else if (IdIs(id, "INST"))
    {
        ReadInstrument(block, size);
        DeriveAiffLoop();
    }
}

void FlacSampleReader::ReadMarkers(InputStream& block, uint64_t size)
{
    ChunkPayload payload(block, size, true);
    const uint16_t count = payload.ReadU16();
    std::vector<AiffMarker> markers;
    // The count is what the chunk states, not what it holds. When the data runs out early the loop
    // ends, and the markers read whole are kept.
    for (uint16_t i = 0; i < count && payload.IsIntact(); ++i)
    {
        AiffMarker marker;
        marker.id = payload.ReadU16();
        marker.position = payload.ReadU32();
        const uint8_t nameLength = payload.ReadU8();
        // The length byte and the name together fill an even number of bytes. A name of 4
        // characters skips 4 | 1 = 5, the last one being the pad; a name of 5 skips 5 and has no
        // pad.
        payload.Skip(nameLength | 1u); // the name and its pad byte
        if (payload.IsIntact())
            markers.push_back(marker);
    }
    markers_ = std::move(markers);
}

void FlacSampleReader::ReadInstrument(InputStream& block, uint64_t size)
{
    ChunkPayload payload(block, size, true);
    auto instrument = std::make_unique<AiffInstrument>();
    // Read into a new object first: when the chunk is too short, description_ and an instrument
    // kept earlier stay as they were.
    if (!payload.ReadBytes(instrument->bytes, kInstrumentBytes))
        return;
    const uint8_t* bytes = instrument->bytes;
    description_.rootKey = bytes[0];
    description_.fineTune = static_cast<int8_t>(bytes[1]);
    description_.lowKey = bytes[2];
    description_.highKey = bytes[3];
    description_.lowVelocity = bytes[4];
    description_.highVelocity = bytes[5];
    // A signed big-endian number of decibels: bytes FF FA join to 65530, which becomes -6 as
    // int16_t. Without the narrowing a cut would turn into a huge boost.
    description_.gain = DecibelsToGain(static_cast<float>(static_cast<int16_t>(bytes[6] << 8 | bytes[7])));
    instrument_ = std::move(instrument);
}

// The instrument names its loop ends by marker id, not by position, so the ids are looked up in
// markers_. Play mode 0 means no sustain loop and leaves the description alone.
void FlacSampleReader::DeriveAiffLoop()
{
    if (instrument_ == nullptr || markers_.empty() || instrument_->SustainPlayMode() == 0)
        return;
    const uint16_t beginId = instrument_->SustainBegin();
    const uint16_t endId = instrument_->SustainEnd();
    bool begun = false;
    bool ended = false;
    uint32_t begin = 0;
    uint32_t end = 0;
    // The search stops once both ids are found. Until then a later marker with the same id
    // replaces the earlier one.
    for (const AiffMarker& marker : markers_)
    {
        if (marker.id == beginId)
        {
            begin = marker.position;
            begun = true;
        }
        if (marker.id == endId)
        {
            end = marker.position;
            ended = true;
        }
        if (begun && ended)
            break;
    }
    if (!begun || !ended)
        return;
    const SampleLoop::Type type =
        instrument_->SustainPlayMode() == 2 ? SampleLoop::Alternate : SampleLoop::Forward;
    // The end is capped at the sample's length: markers at 1000 and 50000 in 44100 frames give a
    // loop from 1000 to 44100.
    description_.playbackOptions.loop = SampleLoop(type, begin, std::min(end, description_.frames));
    description_.playbackOptions.loopEnabled = true;
}

// ---- Reading ----------------------------------------------------------------------------------------------

bool FlacSampleReader::HoldFrameAtPosition()
{
    if (decoder_ == nullptr)
        return false;
    const bool next = position_ == heldStart_ + heldLength_;
    heldLength_ = 0;
    if (next)
    {
        // The next frame in order needs no seek. At the end of the stream this call can succeed
        // without delivering a frame, so the test at the end of the method decides.
        if (!FLAC__stream_decoder_process_single(decoder_))
            return false;
    }
    else
    {
        ++decoderSeeks_;
        // libFLAC decodes the frame that holds the target as part of the seek and calls
        // WriteCallback before returning, so no separate decoding call follows.
        if (!FLAC__stream_decoder_seek_absolute(decoder_, position_))
        {
            // A failed seek leaves the decoder in its error state: flushed, it decodes again.
            FLAC__stream_decoder_flush(decoder_);
            heldLength_ = 0;
            return false;
        }
    }
    // A damaged stream can deliver a frame that does not hold the position: stop rather than seek for ever.
    return heldLength_ > 0 && heldStart_ <= position_ && position_ < heldStart_ + heldLength_;
}

// Leaves layout and value type to deliver, which gets an offset into the held frame, an offset
// into the output and a count, all in frames. A result below frameCount means the sample's end or
// a failed decode.
template <typename Deliver> uint32_t FlacSampleReader::Read(uint32_t frameCount, Deliver&& deliver)
{
    uint32_t delivered = 0;
    while (delivered < frameCount)
    {
        // With frames 4096 to 8191 held, a read of 500 from position 8000 takes two rounds:
        // deliver(3904, 0, 192) uses up the held frame, then the next one is decoded and
        // deliver(0, 192, 308) finishes.
        if (heldLength_ > 0 && heldStart_ <= position_ && position_ < heldStart_ + heldLength_)
        {
            const auto count = static_cast<uint32_t>(
                std::min<uint64_t>(heldStart_ + heldLength_ - position_, frameCount - delivered));
            deliver(static_cast<uint32_t>(position_ - heldStart_), delivered, count);
            position_ += count;
            delivered += count;
            continue;
        }
        if (position_ >= description_.frames)
        {
            heldLength_ = 0;
            break;
        }
        if (!HoldFrameAtPosition())
            break;
    }
    return delivered;
}

// Interleaved output: destination needs room for frameCount times the channel count, as int16_t at
// 16 bits and as float at other depths.
uint32_t FlacSampleReader::ReadFrames(void* destination, uint32_t frameCount, int64_t)
{
    const uint32_t channels = description_.channels;
    const uint32_t bits = description_.bitsPerSample;
    if (channels == 0 || destination == nullptr)
        return 0;
    return Read(frameCount,
                [&](uint32_t from, uint32_t at, uint32_t count)
                {
                    for (uint32_t c = 0; c < channels; ++c)
                    {
                        const FLAC__int32* source = c < heldChannels_ ? heldData_[c] + from : nullptr;
                        if (bits == 16)
                        {
                            auto* out = static_cast<int16_t*>(destination) + std::size_t{at} * channels + c;
                            for (uint32_t i = 0; i < count; ++i)
                                out[std::size_t{i} * channels] =
                                    source != nullptr ? static_cast<int16_t>(source[i]) : 0;
                        }
                        else
                        {
                            // At 24 bits the scale is 2^-23, so 4194304 becomes 0.5. The minimum
                            // of 1 keeps a depth of 0 from wrapping the subtraction.
                            const float scale = std::ldexp(1.0f, -static_cast<int>(std::max(bits, 1u) - 1));
                            auto* out = static_cast<float*>(destination) + std::size_t{at} * channels + c;
                            for (uint32_t i = 0; i < count; ++i)
                                out[std::size_t{i} * channels] =
                                    source != nullptr ? static_cast<float>(source[i]) * scale : 0.0f;
                        }
                    }
                });
}

// Needs one buffer per described channel, with room for frameCount values of the type ReadFrames
// uses for the same depth.
uint32_t FlacSampleReader::ReadFramesPlanar(void* const* channelBuffers, uint32_t frameCount, int64_t)
{
    const uint32_t channels = description_.channels;
    const uint32_t bits = description_.bitsPerSample;
    if (channels == 0 || channelBuffers == nullptr)
        return 0;
    return Read(frameCount,
                [&](uint32_t from, uint32_t at, uint32_t count)
                {
                    for (uint32_t c = 0; c < channels; ++c)
                    {
                        if (bits == 16)
                        {
                            int16_t* out = static_cast<int16_t*>(channelBuffers[c]) + at;
                            if (c < heldChannels_)
                                VecConvertInt32ToInt16Saturated(heldData_[c] + from, out, count);
                            else
                                std::fill(out, out + count, int16_t{0});
                        }
                        else
                        {
                            float* out = static_cast<float*>(channelBuffers[c]) + at;
                            if (c < heldChannels_)
                                VecConvertInt32ToFloatScaled(heldData_[c] + from, out, count,
                                                             static_cast<int>(std::max(bits, 1u) - 1));
                            else
                                std::fill(out, out + count, 0.0f);
                        }
                    }
                });
}
} // namespace vyr
