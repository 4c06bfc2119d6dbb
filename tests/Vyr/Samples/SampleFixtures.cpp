/*
 * Builds audio files as byte vectors for the sample tests and hands them on as streams, files or
 * ready-made descriptions. WAV and AIFF builders assemble chunk payloads with Bytes and pass them
 * to WriteChunks, which lays them out through RiffWriter in a JUCE memory stream. CAF files are
 * put together byte by byte. WriteSoundFile lets libsndfile encode into a VirtualBuffer, whose
 * cursor is shared by the five callbacks. ReadDescription closes the circle by wrapping such bytes
 * in a stream and asking a SampleReader what it finds.
 */
#include "Vyr/Samples/SampleFixtures.h"

#include "Vyr/Samples/Readers/RiffChunk.h"
#include "Vyr/Samples/Readers/RiffWriter.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace vyr::test
{
namespace
{
// Packs the first character into the lowest byte. Ids shorter than four characters are padded with
// spaces, so "fmt" and "fmt " give the same value; characters after the fourth are ignored.
uint32_t IdOf(const std::string& id)
{
    uint8_t b[4] = {' ', ' ', ' ', ' '};
    std::memcpy(b, id.data(), std::min<std::size_t>(4, id.size()));
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The chunks come out in the order of the vector, each payload being copied unchanged. Byte order
// inside a payload is therefore the caller's job; byteOrder goes only to the writer.
std::vector<uint8_t> WriteChunks(uint32_t container, uint32_t form, int32_t byteOrder,
                                 const std::vector<Chunk>& chunks)
{
    auto* memory = new juce::MemoryOutputStream();
    {
        // The inner scope ends the writer and its stream before the memory is read and deleted
        // below, so neither of them outlives the buffer it writes to.
        DefaultOutputStream stream(memory, false);
        RiffWriter writer(&stream, 0);
        writer.Begin(container, form, byteOrder);
        // The first chunk opens a level with Descend, and later ones follow at that level with
        // Next. An empty list calls neither and goes straight to Close.
        for (std::size_t i = 0; i < chunks.size(); ++i)
        {
            if (i == 0)
                writer.Descend(IdOf(chunks[i].id));
            else
                writer.Next(IdOf(chunks[i].id));
            OutputStream* data = writer.GetDataStream();
            data->Write(chunks[i].payload.data(), static_cast<int>(chunks[i].payload.size()));
        }
        writer.Close();
    }
    // The bytes are copied out first because the pointers from getData() die with the memory
    // stream.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(memory->getData()),
                               static_cast<const uint8_t*>(memory->getData()) + memory->getDataSize());
    delete memory;
    return bytes;
}

/** 80-bit extended big-endian form of an integer rate, as AIFF stores it. */
void PutExtended(Bytes& out, uint32_t rate)
{
    // Finds the index of the highest set bit. For 44100 the loop stops at 15, since 32768 <= 44100
    // < 65536. The 64-bit constant matters for rates of 2^31 and above, where the comparison needs
    // 2^32.
    int exponent = 0;
    while ((uint64_t{1} << (exponent + 1)) <= rate)
        ++exponent;
    // 16383 is the bias of the extended format's exponent, so 44100 stores 16383 + 15 = 16398
    // (0x400E).
    out.U16(static_cast<uint16_t>(16383 + exponent));
    // The format keeps its leading one explicitly, so the rate is shifted until its highest bit is
    // bit 63: 44100 (0xAC44) moves up by 48 and gives 0xAC44000000000000.
    out.U64(uint64_t{rate} << (63 - exponent));
}

// A growable file in memory. Reads, writes and seeks share one position, as they do with an
// ordinary file handle.
struct VirtualBuffer
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t BufferLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<VirtualBuffer*>(user)->bytes.size());
}
// The new position is not clamped to the buffer. After a seek past the end a read yields nothing,
// while a write grows the buffer and leaves zeros in the gap.
sf_count_t BufferSeek(sf_count_t offset, int whence, void* user)
{
    auto* buffer = static_cast<VirtualBuffer*>(user);
    if (whence == SEEK_SET)
        buffer->position = offset;
    else if (whence == SEEK_CUR)
        buffer->position += offset;
    else
        buffer->position = static_cast<sf_count_t>(buffer->bytes.size()) + offset;
    return buffer->position;
}
sf_count_t BufferRead(void* destination, sf_count_t count, void* user)
{
    auto* buffer = static_cast<VirtualBuffer*>(user);
    const sf_count_t left = static_cast<sf_count_t>(buffer->bytes.size()) - buffer->position;
    // With 10 bytes held and the position at 7, a request for 5 yields 3. Past the end left is
    // negative, and the outer max turns that into 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    if (n > 0)
        std::memcpy(destination, buffer->bytes.data() + buffer->position, static_cast<std::size_t>(n));
    buffer->position += n;
    return n;
}
// Overwrites in place and grows the buffer just when the write passes its end, so the library can
// go back to update a header without losing the audio behind it. Writing 4 bytes at position 8 of
// 10 gives a size of 12.
sf_count_t BufferWrite(const void* source, sf_count_t count, void* user)
{
    auto* buffer = static_cast<VirtualBuffer*>(user);
    const auto end = static_cast<std::size_t>(buffer->position + count);
    if (end > buffer->bytes.size())
        buffer->bytes.resize(end);
    std::memcpy(buffer->bytes.data() + buffer->position, source, static_cast<std::size_t>(count));
    buffer->position += count;
    return count;
}
sf_count_t BufferTell(void* user)
{
    return static_cast<VirtualBuffer*>(user)->position;
}
} // namespace

// Copies exactly four characters, so the text must have at least that many; there is no padding as
// in IdOf.
Bytes& Bytes::Tag(const char* text)
{
    bytes_.insert(bytes_.end(), text, text + 4);
    return *this;
}
Bytes& Bytes::U8(uint8_t value)
{
    bytes_.push_back(value);
    return *this;
}
// 0x1234 becomes 12 34 in big-endian mode and 34 12 otherwise. The wider integers split into
// halves and end up here, so each level needs to order just its own two halves.
Bytes& Bytes::U16(uint16_t value)
{
    if (bigEndian_)
        return U8(static_cast<uint8_t>(value >> 8)).U8(static_cast<uint8_t>(value));
    return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8));
}
Bytes& Bytes::U32(uint32_t value)
{
    if (bigEndian_)
        return U16(static_cast<uint16_t>(value >> 16)).U16(static_cast<uint16_t>(value));
    return U16(static_cast<uint16_t>(value)).U16(static_cast<uint16_t>(value >> 16));
}
// Copies the bit pattern rather than converting the value, so 1.0f is written as 0x3F800000 in the
// chosen byte order.
Bytes& Bytes::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}
Bytes& Bytes::U64(uint64_t value)
{
    if (bigEndian_)
        return U32(static_cast<uint32_t>(value >> 32)).U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value)).U32(static_cast<uint32_t>(value >> 32));
}
Bytes& Bytes::F64(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return U64(bits);
}
// Writes no length and no padding; without the terminator the reader has to know the size from
// elsewhere.
Bytes& Bytes::Text(const std::string& text, bool terminate)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    if (terminate)
        bytes_.push_back(0);
    return *this;
}
Bytes& Bytes::Zeros(std::size_t count)
{
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}
// The bytes go in as they are: the byte order of this object does not apply to them.
Bytes& Bytes::Append(const std::vector<uint8_t>& more)
{
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
}

std::vector<uint8_t> BuildWav(uint32_t channels, uint32_t frames, uint32_t rate,
                              const std::vector<int16_t>& samples, const std::vector<Chunk>& chunks,
                              bool before)
{
    Bytes format;
    // Format tag 1 is PCM. The byte rate is frames per second times the frame size: 44100 Hz
    // stereo gives 44100 * 2 * 2 = 176400, and the block size below is 4.
    format.U16(1).U16(static_cast<uint16_t>(channels)).U32(rate).U32(rate * channels * 2);
    format.U16(static_cast<uint16_t>(channels * 2)).U16(16);
    Bytes data;
    // Stops at whichever ends first, so too few samples give a shorter "data" chunk instead of
    // padding.
    for (uint32_t i = 0; i < frames * channels && i < samples.size(); ++i)
        data.U16(static_cast<uint16_t>(samples[i]));
    std::vector<Chunk> all;
    if (before)
        all.insert(all.end(), chunks.begin(), chunks.end());
    all.push_back({"fmt ", format.Get()});
    if (!before)
        all.insert(all.end(), chunks.begin(), chunks.end());
    all.push_back({"data", data.Get()});
    return WriteChunks(ChunkId("RIFF"), ChunkId("WAVE"), 0, all);
}

std::vector<uint8_t> BuildAiff(uint32_t channels, uint32_t frames, uint32_t rate,
                               const std::vector<int16_t>& samples, const std::vector<Chunk>& chunks)
{
    Bytes common(true);
    // The frame count is written as given, whatever number of samples follows in "SSND".
    common.U16(static_cast<uint16_t>(channels)).U32(frames).U16(16);
    PutExtended(common, rate);
    Bytes sound(true);
    // Offset and block size are both zero, so the first sample follows these eight bytes directly.
    sound.U32(0).U32(0);
    for (uint32_t i = 0; i < frames * channels && i < samples.size(); ++i)
        sound.U16(static_cast<uint16_t>(samples[i]));
    std::vector<Chunk> all{{"COMM", common.Get()}};
    all.insert(all.end(), chunks.begin(), chunks.end());
    all.push_back({"SSND", sound.Get()});
    return WriteChunks(ChunkId("FORM"), ChunkId("AIFF"), 1, all);
}

// The count is stored as passed in, not derived from keyValues, so a test can state a number that
// does not match the texts.
std::vector<uint8_t> CafInformation(const std::vector<std::string>& keyValues, uint32_t count)
{
    static const uint8_t uuid[16] = {0x29, 0x81, 0x92, 0x73, 0xB5, 0xBF, 0x4A, 0xEF,
                                     0xB7, 0x8D, 0x62, 0xD1, 0xEF, 0x90, 0xBB, 0x2C};
    Bytes payload(true);
    payload.Append(std::vector<uint8_t>(uuid, uuid + 16)).U32(count);
    for (const std::string& text : keyValues)
        payload.Text(text, true);
    return payload.Get();
}

std::vector<uint8_t> BuildCaf(uint32_t frames, uint32_t rate, const std::vector<std::string>& information)
{
    Bytes file(true);
    file.Tag("caff").U16(1).U16(0);
    // The stated 32 bytes are the 8-byte rate, the four-character format and five 32-bit fields:
    // flags 0, 2 bytes per packet, 1 frame per packet, 1 channel, 16 bits.
    file.Tag("desc").U64(32).F64(rate).Tag("lpcm").U32(0).U32(2).U32(1).U32(1).U32(16);
    if (!information.empty())
    {
        // Keys and values alternate in the list, so two texts make one entry.
        const std::vector<uint8_t> info =
            CafInformation(information, static_cast<uint32_t>(information.size() / 2));
        file.Tag("uuid").U64(info.size()).Append(info);
    }
    // The chunk size includes the four-byte edit count written after it: 10 frames give 4 + 20 =
    // 24.
    file.Tag("data").U64(4 + uint64_t{frames} * 2).U32(0);
    for (uint32_t f = 0; f < frames; ++f)
        file.U16(static_cast<uint16_t>(f * 3));
    return file.Get();
}

std::vector<uint8_t> WriteSoundFile(int format, uint32_t channels, uint32_t rate,
                                    const std::vector<float>& frames,
                                    const std::function<void(sf_private_tag*)>& prepare)
{
    VirtualBuffer buffer;
    SF_VIRTUAL_IO io{BufferLength, BufferSeek, BufferRead, BufferWrite, BufferTell};
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = static_cast<int>(rate);
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    // A failed open is recorded as a test failure and yields an empty vector, so the calling test
    // carries on. With no handle, sf_strerror reports the last failed open.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr)
        return {};
    // Runs before the first frame is written, so that metadata can still go ahead of the audio.
    if (prepare)
        prepare(file);
    // The count is in whole frames: five floats with two channels write two frames and drop the
    // last value. channels must not be zero.
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
    // Closing lets libsndfile complete the header, so the buffer is taken after it.
    sf_close(file);
    return buffer.bytes;
}

std::vector<uint8_t> ChunkInBlock(const std::string& id, const std::vector<uint8_t>& payload, bool bigEndian,
                                  uint32_t statedSize)
{
    Bytes bytes(bigEndian);
    bytes.Tag(id.c_str())
        .U32(statedSize != 0 ? statedSize : static_cast<uint32_t>(payload.size()))
        .Append(payload);
    return bytes.Get();
}

std::vector<int16_t> Ramp(uint32_t frames, uint32_t channels, int16_t step)
{
    std::vector<int16_t> values(std::size_t{frames} * channels);
    // Starts at step instead of 0, which keeps the first sample distinct from silence. Values wrap
    // at 32000: with step 7, index 4570 gives 31997 and index 4571 gives 32004 % 32000 = 4.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] =
            static_cast<int16_t>(static_cast<int32_t>((i + 1) * static_cast<std::size_t>(step)) % 32000);
    return values;
}

std::unique_ptr<InputStream> MemoryStream(const std::vector<uint8_t>& bytes)
{
    // The first true makes JUCE keep its own copy, so the caller's vector may be a temporary.
    return std::make_unique<DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), true),
                                                true);
}

std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const juce::File file(path);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
    return file.getFullPathName().toStdString();
}

ScratchFolder::ScratchFolder()
{
    // The process id in the name: test processes run side by side, and two of them could otherwise pick the
    // same free name at once and delete each other's files.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getNonexistentChildFile("vyr_samples_test_" + juce::String(static_cast<int>(::getpid())), "",
                                     false);
    // The call above just picks a free name; the folder exists from here on.
    folder.createDirectory();
    path_ = folder.getFullPathName().toStdString();
}

ScratchFolder::~ScratchFolder()
{
    juce::File(path_).deleteRecursively();
}

SampleInfo ReadDescription(const std::vector<uint8_t>& bytes, const char* name)
{
    std::unique_ptr<SampleReader> reader(
        SampleReader::Create(Path(name), MemoryStream(bytes).release(), 0, true));
    if (reader == nullptr)
    {
        // Reports the failure without throwing and returns a description of zeros, so the caller's
        // own expectations still run. An exception from ReadInfo is passed on to the test.
        ADD_FAILURE() << "no reader for " << name;
        return SampleInfo(0, 0, 0, 0, 0.0f);
    }
    return reader->ReadInfo();
}
} // namespace vyr::test
