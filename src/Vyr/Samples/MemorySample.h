#pragma once

#include "Vyr/Samples/Sample.h"

#include <cstdint>
#include <memory>

namespace vyr
{
namespace Scoopex
{
class Loop;
}
namespace dIZadez
{
class SampleInfo;
}

template <typename T> class MemorySampleImpl;

/** Double dispatch for edit commands over the two value types of memory samples. */
class SampleVisitor
{
  public:
    virtual ~SampleVisitor() = default;
    virtual void Visit(MemorySampleImpl<float>& sample) = 0;
    virtual void Visit(MemorySampleImpl<short>& sample) = 0;
};

/** A sample held whole in memory as interleaved 16-bit or float frames, with one guard frame before the
    data and two after it so that interpolating readers need no bounds tests.

    Every float interface uses the float scale (a 16-bit value v stands for v / 32768). Positions are
    preconditions: frames below the frame count, channels below the channel count, start <= end <= frames.
    Every write refreshes the guard frames and drops the peak cache; insertions and removals also update
    the description and emit a modification.

    Threads: not synchronised; whoever shares a sample serialises access to it. */
class MemorySample : public Sample
{
  public:
    explicit MemorySample(const SampleInfo& description);

    virtual void Accept(SampleVisitor& visitor) = 0;
    virtual void GetValue(uint32_t frame, uint32_t channel, float& out) const = 0;
    virtual void ReadChannel(uint32_t frame, uint32_t channel, float* out, uint32_t count) const = 0;
    virtual void SetValue(uint32_t frame, uint32_t channel, float value) = 0;
    virtual void WriteChannel(uint32_t frame, uint32_t channel, const float* in, uint32_t count) = 0;
    virtual void ReadFrame(uint32_t frame, float* out) const = 0;
    /** Per channel, the peak envelope at the frame, from a table of one entry per 128 frames. */
    virtual void GetPeaks(uint32_t frame, float* maxima, float* minima) = 0;
    virtual void ReadFrames(uint32_t frame, float* out, uint32_t count) const = 0;
    virtual void WriteFrame(uint32_t frame, const float* in) = 0;
    virtual void WriteFrames(uint32_t frame, const float* in, uint32_t count) = 0;
    virtual void WriteFrame16(uint32_t frame, const int16_t* in) = 0;
    virtual void WriteFrames16(uint32_t frame, const int16_t* in, uint32_t count) = 0;
    /** Copies [start, end) to out when out is not null, then removes it. */
    virtual void Cut(uint32_t start, uint32_t end, float* out) = 0;
    virtual void CutToSample(uint32_t start, uint32_t end, MemorySample*& out) = 0;
    virtual void Copy(uint32_t start, uint32_t end, float* out) const = 0;
    /** A new sample of the same value type holding [start, end), owned by the caller, loop disabled. */
    virtual void CopyToSample(uint32_t start, uint32_t end, MemorySample*& out) = 0;
    /** As CopyToSample, into `storage` when that is a sample of the same value type (its buffer resized in
        place, so a long copy taken again touches pages it already has instead of faulting in fresh memory);
        otherwise into a new sample. `storage` holds the copy afterwards; on an allocation failure it holds
        nothing. */
    virtual void CopyToSampleReusing(uint32_t start, uint32_t end, std::unique_ptr<MemorySample>& storage);
    /** Inserts count interleaved frames before position (position = frames appends). */
    virtual void Insert(uint32_t position, const float* in, uint32_t count) = 0;
    virtual void InsertSample(uint32_t position, const MemorySample& other) = 0;
    virtual void InsertSilence(uint32_t position, uint32_t count) = 0;
    virtual void Remove(uint32_t start, uint32_t end) = 0;
    /** The analyses are held weakly: the sample never keeps one alive. */
    virtual std::weak_ptr<Scoopex::Loop> GetLoopAnalysis() = 0;
    virtual void SetLoopAnalysis(const std::shared_ptr<Scoopex::Loop>& analysis) = 0;
    virtual std::weak_ptr<dIZadez::SampleInfo> GetStretchAnalysis() = 0;
    virtual void SetStretchAnalysis(const std::shared_ptr<dIZadez::SampleInfo>& analysis) = 0;

    /** The interleaved buffer including the leading guard frame; frame f of channel c is at
        channels * (f + 1) + c. */
    virtual const void* GetRawData() const noexcept = 0;
};
} // namespace vyr
