#pragma once

// Sample files written by the tests: through libsndfile (plain audio) and through RiffWriter (files with
// the chunks the readers look for), plus the streams that carry them to the readers.

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Utils/InputStream.h"
#include "support/FlacBytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace vyr::test
{
/** Builds little- or big-endian byte payloads. */
class Bytes
{
  public:
    explicit Bytes(bool bigEndian = false) : bigEndian_(bigEndian) {}

    Bytes& Tag(const char* text);
    Bytes& U8(uint8_t value);
    Bytes& U16(uint16_t value);
    Bytes& U32(uint32_t value);
    Bytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    Bytes& F32(float value);
    Bytes& U64(uint64_t value);
    Bytes& F64(double value);
    Bytes& Text(const std::string& text, bool terminate);
    Bytes& Zeros(std::size_t count);
    Bytes& Append(const std::vector<uint8_t>& more);

    const std::vector<uint8_t>& Get() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
    bool bigEndian_;
};

struct Chunk
{
    std::string id;
    std::vector<uint8_t> payload;
};

/** 16-bit PCM WAV with the chunks given; before places them ahead of "fmt ". */
std::vector<uint8_t> BuildWav(uint32_t channels, uint32_t frames, uint32_t rate,
                              const std::vector<int16_t>& samples, const std::vector<Chunk>& chunks,
                              bool before = false);
/** 16-bit PCM AIFF with the chunks given after "COMM". */
std::vector<uint8_t> BuildAiff(uint32_t channels, uint32_t frames, uint32_t rate,
                               const std::vector<int16_t>& samples, const std::vector<Chunk>& chunks);
/** 16-bit PCM CAF (mono, big-endian samples) with the information chunk's key/value texts. */
std::vector<uint8_t> BuildCaf(uint32_t frames, uint32_t rate, const std::vector<std::string>& information);
/** The CAF information chunk's payload: UUID, count and the texts. */
std::vector<uint8_t> CafInformation(const std::vector<std::string>& keyValues, uint32_t count);

/** A file through libsndfile (format and subtype as its SF_FORMAT codes) from interleaved floats. */
std::vector<uint8_t> WriteSoundFile(int format, uint32_t channels, uint32_t rate,
                                    const std::vector<float>& frames,
                                    const std::function<void(sf_private_tag*)>& prepare = {});

/** An APPLICATION block's data holding one chunk: its id, its size (little-endian for "riff" blocks,
    big-endian for "aiff") and its payload; statedSize 0 states the payload's own size. */
std::vector<uint8_t> ChunkInBlock(const std::string& id, const std::vector<uint8_t>& payload, bool bigEndian,
                                  uint32_t statedSize = 0);

/** A ramp of frames x channels values: sample (f, c) = (f * channels + c + 1) * step, wrapped to int16. */
std::vector<int16_t> Ramp(uint32_t frames, uint32_t channels, int16_t step = 7);

/** A stream over a copy of the bytes (a JUCE memory stream). */
std::unique_ptr<InputStream> MemoryStream(const std::vector<uint8_t>& bytes);

/** Writes the bytes to a file (parent folders created); returns its full path. */
std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

/** A folder of its own under the system's temporary folder, deleted with this object. */
class ScratchFolder
{
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Get() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

/** The description a reader gives for the bytes (through SampleReader::Create), with the name given. */
SampleInfo ReadDescription(const std::vector<uint8_t>& bytes, const char* name = "test.wav");
} // namespace vyr::test
