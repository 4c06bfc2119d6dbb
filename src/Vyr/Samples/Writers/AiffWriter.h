#pragma once

#include "Vyr/Samples/Writers/SampleWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class RiffWriter;

/** Writes a big-endian "FORM" file: AIFF at 8, 16 and 24 bits, AIFF-C with uncompressed floats ("fl32")
   at 32. Besides "COMM" and "SSND" it stores the loop as two markers ("MARK") and the instrument ("INST"),
   the playback settings in an "APPL" record of this system's own, the analysis chunks, and the musical length
   and slice markers as the Apple Loops chunks "basc" and "trns".

    WriteHeader throws SampleException for a sample rate that is not finite. Threads: one thread at a time
   with its stream. */
class AiffWriter final : public SampleWriter
{
  public:
    AiffWriter(OutputStream* stream, uint64_t startPosition);
    ~AiffWriter() override;

    void WriteHeader(const SampleInfo& description) override;
    /** Fixes the sizes of "SSND" and of the container, and pads odd-sized sound data. */
    void Finish() override;

    /** The ten bytes of a sample rate as an 80-bit IEEE 754 extended value, big-endian; all zero for 0. */
    static std::array<uint8_t, 10> ExtendedRate(double rate);
    /** The "trns" creation time: seconds since 1970 from the system clock, or the given value (tests); a
        negative value goes back to the clock. Any thread. */
    static void SetCreationTimeForTesting(int64_t seconds) noexcept;

  private:
    void WriteCommon(const SampleInfo& description);
    void WriteMarkers(const SampleInfo& description);
    void WriteInstrument(const SampleInfo& description);
    void WriteApplication(const SampleInfo& description);
    void WriteLoopAnalysis(const SampleInfo& description);
    void WriteStretchAnalysis(const SampleInfo& description);
    void WriteBeats(const SampleInfo& description);
    void WriteTransients(const SampleInfo& description);
    void WriteMarkerName(const char* name);
    void TakeDataStream();
    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void Zeros(uint32_t count);

    std::unique_ptr<RiffWriter> chunks_;
    OutputStream* fileStream_;
    bool aiffC_ = false;
};
} // namespace vyr
