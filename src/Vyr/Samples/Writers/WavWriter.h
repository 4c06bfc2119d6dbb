#pragma once

#include "Vyr/Samples/Writers/SampleWriter.h"

#include <memory>
#include <vector>

namespace vyr
{
class RiffWriter;

/** Writes a RIFF/WAVE file: "fmt ", "inst", "acid" (with a tempo), "smpl" (when asked for), the two
    analysis chunks when the description holds them, then "data". Values are little-endian.

    Threads: one thread at a time with its stream. */
class WavWriter final : public SampleWriter
{
  public:
    WavWriter(OutputStream* stream, uint64_t startPosition, bool writeSamplerChunk);
    ~WavWriter() override;

    void WriteHeader(const SampleInfo& description) override;
    /** Fixes the sizes of "data" and of the container. */
    void Finish() override;

    /** Throw SampleException for an empty byte vector. */
    void WriteLupexChunk(const std::vector<uint8_t>& bytes);
    void WriteZaviChunk(const std::vector<uint8_t>& bytes);

  private:
    void WriteFormat(const SampleInfo& description);
    void WriteInstrument(const SampleInfo& description);
    void WriteAcid(const SampleInfo& description);
    void WriteSampler(const SampleInfo& description);
    void WriteBytes(uint32_t chunkId, const std::vector<uint8_t>& bytes);
    /** Makes the chunk writer's payload stream the current stream. */
    void TakeDataStream();
    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void F32(float value);

    bool writeSamplerChunk_;
    std::unique_ptr<RiffWriter> chunks_;
    OutputStream* fileStream_;
};
} // namespace vyr
