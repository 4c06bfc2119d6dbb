#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** One channel of the phasor: the all-pass chain, its sweep oscillator and the chain's last output. */
struct PhasorChannel
{
    static constexpr std::size_t kMaxSections = 24;

    std::array<FirstOrderAllpass, kMaxSections> sections{};
    dsp::LFOHelper lfo;
    float memory = 0.0f;
};

/*  The phaser kernel: per channel a chain of 2 x order first-order all-passes sharing one coefficient, swept
    per sample between MaxFreq and MinFreq by an LFO (triangle, sine, sample-and-hold, smooth random), with
    feedback around the chain and a constant-power dry/wet balance set by depth. The channels' sweeps are
    offset by the spread. The rate is Hz, or beats per LFO cycle while synced.
    Values are used held within the parameter ranges (modulation can carry them anywhere): feedback within
    -0.99..0.99, so that the loop around the unit-gain chain always decays.
    A copy takes the values, the generator and the sweep sources, no channel records: the records of a voice's
    clone come from its arena (UseVoicePool) when it is prepared. Threads: the owner's (audio thread for
    Process, Reset and AdvanceLfo; setters where parameters are applied). */
class PhasorDsp
{
  public:
    static constexpr std::int32_t kMaxOrder = 12;
    static constexpr float kMaxRate = 10.0f;
    enum Shape : std::int32_t
    {
        kTriangle = 0,
        kSine = 1,
        kSampleAndHold = 2,
        kRandom = 3,
    };

    /** The defaults, the generator at its fixed start. */
    PhasorDsp() noexcept;
    PhasorDsp(const PhasorDsp& other) noexcept = default;
    PhasorDsp& operator=(const PhasorDsp&) = delete;

    /** A voice's copy: the generator and the sweep sources back at their start; the channel records will
        come from `pool` when it is prepared. */
    void StartAfresh(MemoryPool* pool) noexcept;
    /** The rate, the smoothing coefficient, one record per channel (kept ones keep their memories), each
        oscillator at the rate with its spread offset, frequency and table. */
    void Prepare(std::uint32_t maxBlockSize, std::size_t channelCount, float rate) noexcept;
    /** Every section's state to 0; feedback memories, phases and the generator stay. */
    void Reset() noexcept;

    void SetFeedback(float value) noexcept { feedback = value; }
    float GetFeedback() const noexcept { return feedback; }
    /** Stores it and re-spreads the channel oscillators' phase offsets. */
    void SetSpread(float value) noexcept;
    float GetSpread() const noexcept { return spread; }
    /** Stores it; 0 and 1 point the oscillators at the triangle and the sine table. */
    void SetLfoShape(std::int32_t value) noexcept;
    std::int32_t GetLfoShape() const noexcept { return shape; }
    /** Switching converts the speed at the tempo: to a division length in beats, or back to Hz within
        0.01..10 (0.01 for a speed that is not a number). Unchanged: nothing. */
    void SetSync(bool on) noexcept;
    bool GetSync() const noexcept { return sync; }
    /** The flag alone, no conversion (the element's flag each block). */
    void SetSyncFlag(bool on) noexcept { sync = on; }
    void SetTempo(float beatsPerMinute) noexcept { tempo = beatsPerMinute; }
    /** The generator's state (tests). */
    void SetSeed(std::uint64_t value) noexcept;
    /** A voice's own sequence, from its note: renderings repeat, voices of different notes differ. */
    void SeedForVoice(std::int32_t note) noexcept;

    /** -1 (endless) from |feedback| 0.9, else a tenth of a second or the ring's length when longer. */
    std::int32_t GetTailLength() const noexcept;
    /** In place on one buffer per prepared record (at most `count`). */
    void Process(float* const* buffers, std::size_t count, std::uint32_t frames) noexcept;
    /** While the effect sleeps: the rate as in Process, each oscillator's phase `frames` on. */
    void AdvanceLfo(std::uint32_t frames) noexcept;

    /** Hz per LFO cycle now: the speed, or tempo / 60 / speed while synced, at most 10. */
    float CurrentRate() const noexcept;
    std::size_t GetChannelCount() const noexcept { return channels.size(); }
    const PhasorChannel& GetChannel(std::size_t c) const noexcept { return channels[c]; }
    float GetSampleRate() const noexcept { return sampleRate; }

    // Plain fields the element binds.
    float speed = 0.3f;
    float minFreq = 200.0f;
    float maxFreq = 3000.0f;
    float depth = 1.0f;
    std::int32_t order = 3;

  private:
    /** The next value in -1..1 of the linear congruential generator. */
    float NextRandom() noexcept;
    void UpdateRate() noexcept;
    /** Sweep positions 0..1 of channel 0 for the random shapes, `n` samples. */
    void RandomPositions(float* positions, std::uint32_t n) noexcept;
    std::uint32_t SpreadOffset(std::size_t channel) const noexcept;

    float sampleRate = 44100.0f;
    bool sync = false;
    float tempo = 120.0f;
    float feedback = 0.7f;
    float spread = 1.0f;
    std::int32_t shape = kTriangle;
    std::uint64_t seed = 0;
    float randomTarget = 0.0f;
    float randomOutput = 0.0f;
    float smoothing = 0.0f;
    std::uint32_t previousPhase = 0;
    float rampValue = 0.0f;
    float rampTarget = 0.0f;
    float rampStep = 0.0f;
    std::uint32_t rampLeft = 0;
    ChannelRecords<PhasorChannel> channels;
};
} // namespace vyr
