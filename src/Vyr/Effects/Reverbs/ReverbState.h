#pragma once

#include "Vyr/Effects/EffectHelpers.h"

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/DSP/VyrFilterHelper.h"
#include "Vyr/Effects/Reverbs/StereoAllpass.h"
#include "Vyr/Effects/Reverbs/StereoComb.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
/** The four classic reverbs: which stages sit around the shared network. */
enum class ReverbType : std::int32_t
{
    Plain = 0,
    Filtered = 1,
    Delayed = 2,
    Gated = 3,
};

/*  The state behind the four classic reverbs: eight damped feedback combs into four all-passes, each with a
    left and a right line of slightly different lengths, an input filter, two pre-delay lines of two seconds
    and a gate envelope, and the parameter values. The live state's memory comes from the heap when it is
    prepared (off the audio thread); a per-voice clone's from the voice's arena, which the element has the
    voice pool size up front. A clone copies the values and the small records only: it owns nothing, and
    until it is prepared it has no memory and the element passes its audio through. */
class ReverbState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kCombs = 8;
    static constexpr std::size_t kAllpasses = 4;
    static constexpr std::size_t kBuffers = 2 * (kCombs + kAllpasses);
    /** The longest pre-delay: the lines hold this many seconds. */
    static constexpr float kLineSeconds = 2.0f;
    /** The shortest gate hold, in samples. */
    static constexpr float kMinGateSamples = 32.0f;
    static constexpr float kAllpassFeedback = 0.5f;

    ReverbState(Element* owner, ReverbType type) noexcept;
    /** The values and records; no memory. */
    ReverbState(const ReverbState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines for the rate, bound and cleared, the pre-delay lines (delay and gate types only) new and silent,
        the derived coefficients; the prototype gets nothing. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Silences the combs, the all-passes and the input filter; the pre-delay lines and the gate go on. */
    void Reset() override;

    /** Samples of buffer i (comb k left is 2k, right 2k + 1; all-pass j from 16 + 2j) at a rate. */
    static std::int32_t BufferLength(std::size_t i, float sampleRate) noexcept;
    /** Samples of each pre-delay line at a rate. */
    static std::uint64_t LineLength(float sampleRate) noexcept;
    /** Floats of memory a state of the type needs at a rate. */
    static std::size_t MemoryFloats(ReverbType type, float sampleRate) noexcept;
    static float CombFeedback(float decayTime) noexcept;
    /** Whether Prepare gave the state its memory. */
    bool HasMemory() const noexcept { return memory != nullptr; }

    void SetDecayTime(float value) noexcept;
    void SetHighDamp(float value) noexcept;
    void SetCutoff(float value) noexcept { inputFilter.SetPosition(value); }
    float GetCutoff() const noexcept { return inputFilter.GetPosition(); }

    /** Delay and gate lengths in samples for the block, from the stored values: synced values are beats at the
        tempo, capped at the ranges' ends; the delay is kept within the lines, a gate at 32 samples or more. */
    void UpdateTiming(bool synced, float tempo, float sampleRate) noexcept;
    /** The network over n samples of input u: the wet pair. Sample for sample what the records' Step calls
        give, comb by comb and then all-pass by all-pass, but a stretch of samples at a time between two
        line wraps, four combs together: their eight filter stores are independent recursions that overlap,
        and the all-passes, which have none, run in vectors. */
    void RunNetwork(const float* u, float* wetLeft, float* wetRight, std::uint32_t n) noexcept;
    /** Delays n samples of the wet pair by the pre-delay, in place: line 0 the left side, line 1 the right. */
    void PredelayWet(float* wetLeft, float* wetRight, std::uint32_t n) noexcept;
    /** Delays n samples of x through both lines (which therefore hold the same signal: line 0 serves for
        both), and runs the gate: a delayed sample above 0.1 opens it. input takes the network's input before
        scaling, the two delayed samples' sum; gains the gate's gain at each sample, read after that
        sample's trigger and before the gate moves on. */
    void PredelayInputAndGate(const float* x, float* input, float* gains, std::uint32_t n, float sampleRate) noexcept;

    ReverbType type;
    float mix = 0.5f;
    float highDamp = 0.0f;
    float preDelay = 0.05f;
    float gateTime = 0.4f;
    float decayTime = 2.0f;
    /** Samples, as derived by Prepare and UpdateTiming. */
    float preDelayLength = 0.0f;
    float gateLength = 0.0f;

    float gateGain = 1.0f;
    float gateTarget = 1.0f;
    float gateStep = 0.0f;
    std::int64_t attackLeft = 0;
    std::int64_t releaseLeft = 0;
    std::int64_t holdLeft = 0;

    std::array<StereoComb, kCombs> combs{};
    std::array<StereoAllpass, kAllpasses> allpasses{};
    VyrFilterHelper inputFilter;
    /** Lines 0 and 1; without memory for the plain and filtered types. */
    std::array<SimpleDelayLine, 2> lines{};

  private:
    /** The four-point (Catmull-Rom) read at the pre-delay, then the write of x. The delay holds for the block,
        so its whole part and fraction are worked out once, by UpdateTiming. */
    float DelayThrough(SimpleDelayLine& line, float x) noexcept
    {
        const float* b = line.GetBuffer();
        const std::uint64_t length = line.GetLength();
        const std::uint64_t w = line.GetWriteIndex();
        const std::uint64_t i = w >= tapBack ? w - tapBack : w + length - tapBack;
        const float xm1 = b[i == 0 ? length - 1 : i - 1];
        const float x0 = b[i];
        std::uint64_t i1 = i + 1;
        if (i1 >= length)
            i1 -= length;
        std::uint64_t i2 = i1 + 1;
        if (i2 >= length)
            i2 -= length;
        return DelayTap(line, xm1, x0, b[i1], b[i2], x);
    }
    /** The read from its four points, then the write of x. */
    float DelayTap(SimpleDelayLine& line, float xm1, float x0, float x1, float x2, float x) const noexcept
    {
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = ((-2.5f * x0 + xm1) + 2.0f * x1) + (-0.5f * x2);
        const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        line.Write(x);
        return ((c3 * tapFraction + c2) * tapFraction + c1) * tapFraction + x0;
    }
    /** DelayThrough over n samples, in place when in is out: between two wraps of the read points or the
        write index, the points are read without a check. */
    void DelayThroughBlock(SimpleDelayLine& line, const float* in, float* out, std::uint32_t n) noexcept;
    /** A delayed sample above the trigger level opens the gate. */
    void TriggerGate(float delayed, float sampleRate) noexcept;
    /** The gate envelope one sample on. */
    void AdvanceGate() noexcept;

    /** The pre-delay as a read position: this many samples back from the write position, at this fraction
        toward the newer sample. */
    std::uint64_t tapBack = 2;
    float tapFraction = 0.0f;

    float* memory = nullptr;
    StateBufferMemory buffers;
};
} // namespace vyr
