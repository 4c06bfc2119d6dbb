#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/TenSectionCascade.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** One channel's filters and phases (radians). */
struct FreqShifterChannel
{
    TenSectionCascade realBranch;
    TenSectionCascade imaginaryBranch;
    BiquadState preHighPass[2];
    BiquadState crossoverLow[2];
    BiquadState crossoverHigh[2];
    float shiftPhase = 0.0f;
    float inputPhase = 0.0f;
    float outputPhase = 0.0f;
    float phaseOffset = 0.0f;
    float lastIncrement = 0.0f;
    bool shiftAfterFilter = false;
    /** Clear until the first block: that one starts at its increment instead of gliding from 0, so that
        the output does not depend on the length of the first block. */
    bool incrementKnown = false;
};

/*  Single-sideband frequency shifting by the Weaver method: the input turned by a quarter of the rate into a
    complex signal, both branches low-passed at a quarter of the rate by a twentieth-order elliptic cascade,
    turned back and the real part doubled. The shift itself is a third rotation on the input side of the
    filters (components pushed below 0 Hz are removed) or on the output side (they come back reflected),
    chosen per channel by the sign of the shift and "Mirror". Around it an optional fourth-order Butterworth
    high-pass before the shifter, an equal-power dry/wet mix and an optional crossover that puts the
    unshifted low band back under the shifted high band. A copy takes the values and no channel records.
    Threads: the thread that renders its owner. */
class FreqShifterCore
{
  public:
    /** A voice's copy takes its records from the voice's arena. */
    void UseVoicePool(MemoryPool* pool) noexcept { channels.UseVoicePool(pool); }
    /** Records for `channelCount`, sideband filters designed, then Reset. */
    void Prepare(std::uint32_t maxBlockSize, std::size_t channelCount, float rate) noexcept;
    /** Filter memories, phases and side flags cleared; both Butterworth designs redone at the next Process. */
    void Reset() noexcept;
    /** `scratch` holds 3 x frames floats. Handles at most the channels it was prepared for. */
    void Process(float* const* buffers, std::size_t bufferCount, std::size_t frames, float* scratch) noexcept;
    /** While asleep: the shift phases back to 0. */
    void ZeroShiftPhases() noexcept;

    /** The shift of channel w of `count` in Hz: coarse + fine, the spread shared out across the channels. */
    float GetChannelShift(std::size_t w, std::size_t count) const noexcept;
    /** The design frequency kept below half the rate (the Butterworth sections are unstable from there). */
    float GetDesignFrequency(float hertz) const noexcept;
    std::size_t GetChannelCount() const noexcept { return channels.size(); }

    float coarseFreq = 0.0f;
    float fineFreq = 0.0f;
    float channelSpread = 0.0f;
    float preHighPassFreq = 20.0f;
    float crossoverFreq = 20.0f;
    float wetGain = 0.0f;
    float mix = 1.0f;
    bool mirror = false;
    bool preHighPassEnabled = false;
    bool crossoverEnabled = false;

  private:
    void UpdatePreHighPass() noexcept;
    void UpdateCrossover() noexcept;
    void ProcessChannel(FreqShifterChannel& ch, float* x, std::size_t n, float shift, float* u, float* o,
                        float* t) noexcept;

    float sampleRate = 0.0f;
    float lastPreHighPassDesign = -1.0f;
    float lastCrossoverDesign = -1.0f;
    ChannelRecords<FreqShifterChannel> channels;
};
} // namespace vyr
