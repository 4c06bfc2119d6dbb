#pragma once

#include <cstdint>

namespace vyr
{
/** Which render loops a partial bank runs. */
enum class PartialBankBuild : std::uint8_t
{
    Portable,
    Sse,
    Avx,
};

/*  The sum of up to 256 sine partials, each a two-term recursion (y = 2cos(w) y1 - y2) weighted by an
    amplitude that can glide linearly to a new value. Beside the single-precision recursions the bank tracks
    each partial's frequency and phase in double precision, so that Resync can re-seed the recursions from
    exact phases and the single-precision drift never accumulates for long.

    The render loops exist in three builds (portable, SSE, AVX), picked once per bank; none uses fused
    multiply-add, so all three evolve the oscillator states bit for bit alike (only the summed output can
    differ in its last bits). The bank neither checks nor folds frequencies: its owner adds only partials
    below half the sample rate, and keeps index and count below kMaxPartials.

    A plain record (the kernel pointers included), copied byte for byte when its owner's state is cloned.
    Threads: the audio thread, inside one voice state; never allocates, never locks. */
class PartialBank
{
  public:
    static constexpr std::uint32_t kMaxPartials = 256;

    using SteadyKernel = void (*)(float* out, std::uint32_t n, float* current, float* previous,
                                  const float* coefficient, const float* amplitude, std::uint32_t count);
    using RampKernel = void (*)(float* out, std::uint32_t n, float* current, float* previous,
                                const float* coefficient, float* amplitude, const float* amplitudeStep,
                                std::uint32_t count);

    /** The best build the processor runs: AVX, else SSE, else portable. Threads: any. */
    static PartialBankBuild BestBuild() noexcept;

    /** Everything zero, no partials, the best build's kernels. */
    PartialBank() noexcept : PartialBank(BestBuild()) {}
    /** With the kernels of `build` (tests compare the builds); a build the processor lacks falls back to the
        best one it has. */
    explicit PartialBank(PartialBankBuild build) noexcept;

    /** Zeroes every array; the count, the ramp length and the kernels stay. */
    void Clear() noexcept;
    /** Partials in use from now on, at most kMaxPartials. New ones get amplitude 0 and phase -pi/2 (so that,
        once seeded, they start as a sine from zero); dropped ones lose their target amplitude. */
    void SetCount(std::uint32_t n) noexcept;
    /** Sets a partial at once: re-seeded at `phase` when its frequency (cycles per sample) changes; with the
        frequency unchanged the new phase waits for the next Resync. */
    void SetPartial(std::uint32_t index, float frequency, float amplitude, float phase) noexcept;
    /** Glides the partial's amplitude to `amplitude` over the rampRemaining samples still to run (at once
        when none are), and changes its frequency at once, phase-continuously. Amplitude before frequency. */
    void SetPartialRamped(std::uint32_t index, float amplitude, float frequency) noexcept;
    /** Re-seeds every partial in use from its tracked phase and frequency. */
    void Resync() noexcept;
    /** Writes n samples (overwriting out) and advances the tracked phases, kept at 2 pi or below. */
    void Process(float* out, std::uint32_t n) noexcept;

    std::uint32_t GetCount() const noexcept { return count; }
    PartialBankBuild GetBuild() const noexcept { return build; }

    double frequency[kMaxPartials];
    double targetAmplitude[kMaxPartials];
    /** Phase of `current`, radians. */
    double phase[kMaxPartials];
    float current[kMaxPartials];
    float previous[kMaxPartials];
    /** 2 cos(2 pi frequency). */
    float coefficient[kMaxPartials];
    /** Applied to the next output sample. */
    float amplitude[kMaxPartials];
    float amplitudeStep[kMaxPartials];
    /** Samples left of the running ramp, and the length the next ramped change uses: its owner writes it. */
    std::uint32_t rampRemaining = 0;

  private:
    void Seed(std::uint32_t index, float frequency, float phase) noexcept;

    std::uint32_t count = 0;
    PartialBankBuild build = PartialBankBuild::Portable;
    SteadyKernel steadyKernel = nullptr;
    RampKernel rampKernel = nullptr;
};
} // namespace vyr
