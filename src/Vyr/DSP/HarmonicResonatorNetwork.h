#pragma once

// The six-band resonator network of the harmonic resonators filter and the harmonic-resonator oscillator:
// per band a fractional delay line one period of the band's pitch long, its feedback gain, a tone low-pass
// and a 1 Hz DC blocker in the loop, and an optional coupling of the bands inside the loop.

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Utils/RandomSource.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
class MemoryPool;

class HarmonicResonatorsFilter
{
  public:
    static constexpr std::size_t kBands = 6;

    /*  One channel's network. Its owner writes the per-band fields (tuning, gains, filters) and calls init
       when it prepares, then Process per block. The pitch of each band wanders by a random walk drawn from
       the network's own generator, seeded by the owner per channel.

        A copy (a state clone for a voice or a block) takes every setting and the walk but none of the delay
        memory: it owns nothing that needs freeing and never reaches its source's lines, and it is silent in
        its bands until its owner calls init on it.
        Threads: init in a prepare step (without a pool it allocates); the rest on the audio thread,
        allocation-free. */
    class FDN
    {
      public:
        FDN() noexcept;
        FDN(const FDN& other) noexcept;
        FDN& operator=(const FDN& other) noexcept;
        ~FDN() = default;

        /** Delay lines for delays up to maxDelay samples in blocks of up to maxBlockSize, from the pool when
           one is given (a voice's), else from the heap; linear reads; every band untuned (delay 0, its ramp
           at 0); DC blockers at 1 Hz; then Reset. When the pool refuses the memory the bands stay silent. */
        void init(double sampleRate, std::uint32_t maxBlockSize, std::uint32_t maxDelay, MemoryPool* pool);
        /** Silences the lines and the loop filters; tuning, ramps, walks and coefficients stay. */
        void Reset() noexcept;
        /** Filters one channel in place. Each band buffer and the scratch hold at least `frames` floats; what
            they hold on entry does not matter. A block that comes out non-finite is silenced and the network
            reset. The walk takes `walkSteps` steps (at least one): an owner that walks once per stretch of its
            own and takes several in one call, while its bands do not wander (so that only the walk's state
            tells), stays where those calls would have left it. */
        void Process(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t frames,
                     std::uint32_t walkSteps = 1) noexcept;
        /** Whether an enabled band's delay would move within the next call: its pitch wanders with the walk,
            glides to a new length, or has yet to come back to its length from a walk that stopped. A call
            spreads such a move over all its samples, so the owner keeps to its own stretches. */
        bool DelaysMove() const noexcept
        {
            for (std::size_t j = 0; j < kBands; ++j)
                if (enabled[j] && (bands[j].modDepth != 0.0f || bands[j].lengthRamp.IsRamping() ||
                                   bands[j].delay != bands[j].lengthRamp.GetValue()))
                    return true;
            return false;
        }
        /** A block of `frames` that its owner takes in consecutive pieces, its own work between them, while no
            band's delay moves (DelaysMove false): BeginPieces once (the walk's steps and the bounds),
            ProcessPiece on each stretch in turn, EndPieces after the last (the non-finite check over the whole
            block). The same samples as one Process call over the block; the delays held, the lines are read
            without per-sample position work. */
        void BeginPieces(std::uint32_t frames, std::uint32_t walkSteps) noexcept;
        /** BeginPieces of two networks (a voice's two channels), the same as a call on each. */
        static void BeginPieces(FDN& first, FDN& second, std::uint32_t frames, std::uint32_t walkSteps) noexcept;
        /** A piece short enough that a channel's six band buffers stay in the first-level cache. */
        static constexpr std::uint32_t kPieceLength = 128;
        void ProcessPiece(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t count) noexcept;
        /** ProcessPiece of two networks, each on its own channel and band buffers, their loop filters in one
            pass: the two recursions overlap where one alone waits on each sample. */
        static void ProcessPieces(FDN& first, float* firstInOut, float* const* firstBands, FDN& second,
                                  float* secondInOut, float* const* secondBands, float* scratch,
                                  std::uint32_t count) noexcept;
        void EndPieces(float* inOut, std::uint32_t frames) noexcept;
        /** The coupling step of Process over `count` samples at `offset` of each band buffer. */
        void ApplyCoupling(float* const* bandBuffers, float* scratch, std::uint32_t offset,
                           std::uint32_t count) noexcept;
        void SetSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }
        bool IsInitialised() const noexcept { return attached; }

        struct Band
        {
            /** Delay in samples at the end of the last block; 0 until the band is first tuned. */
            float delay = 0.0f;
            /** Depth of the pitch wander as a natural-log ratio (cents x ln 2 / 1200). */
            float modDepth = 0.0f;
            /** The nominal delay in samples. */
            LinearRamp lengthRamp;
            /** The random walk, in [-1, 1]. */
            float walk = 0.0f;
        };

        /** 0 Parallel, 1 Reflect, 2 RotCirc; any other value couples nothing. */
        enum CouplingMode : std::int32_t
        {
            Parallel = 0,
            Reflect = 1,
            RotCirc = 2,
        };

        std::array<bool, kBands> enabled{};
        std::array<float, kBands> coupling{};
        std::array<float, kBands> feedback{};
        std::array<float, kBands> inputGain{};
        std::array<float, kBands> outputGain{};
        float dryGain = 1.0f;
        std::array<Band, kBands> bands;
        std::int32_t couplingMode = Parallel;
        std::array<FirstOrderSection, kBands> toneFilters;
        std::array<FirstOrderSection, kBands> dcBlockers;

      private:
        /** Each band's rotation in "RotCirc", worked out once a block: the coupling holds across it. */
        struct Rotations
        {
            std::array<float, kBands> cosines{};
            std::array<float, kBands> sines{};
        };
        Rotations MakeRotations() const noexcept;
        /** MakeRotations' answer, worked out again only when the coupling moved since the last block. */
        const Rotations& HeldRotations() noexcept;
        void ApplyCoupling(float* const* bandBuffers, float* scratch, std::uint32_t offset,
                           std::uint32_t count, const Rotations& rotations) noexcept;
        using Delays = std::array<double, kBands>;
        /** Where a chunk's loop filters find their bands: the enabled bands' sections and buffers, of one
            network or two side by side. */
        struct Loop
        {
            FirstOrderSection* tones[2 * kBands];
            FirstOrderSection* blockers[2 * kBands];
            float* looped[2 * kBands];
            std::size_t count = 0;
        };
        /** A call's walk steps and ramps: each enabled band's delay at its start and end; the chunk length. */
        std::uint32_t StepBlock(std::uint32_t frames, std::uint32_t walkSteps, Delays& from, Delays& to) noexcept;
        /** The walk's `steps` steps, each through the enabled bands in turn. */
        void TakeWalkSteps(std::uint32_t steps) noexcept;
        /** StepBlock after the walk: the ramps advanced and the delays set, their bounds and the chunk. */
        std::uint32_t MoveDelays(std::uint32_t frames, Delays& from, Delays& to) noexcept;
        bool AllBandsEnabled() const noexcept;
        void PrefetchLines(std::uint32_t frames, const Delays& from, const Delays& to) const noexcept;
        /** Process's loop over a call of `frames` in chunks, the delays moving from `from` to `to`. */
        void RunChunks(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t frames,
                       std::uint32_t chunk, const Delays& from, const Delays& to, const Rotations& rotations,
                       bool held = false) noexcept;
        /** A chunk of `len` at `s` up to its loop filters: the lines read, scaled and coupled, the input added;
            the bands are added to `loop`. In pieces (`held`), the delays held, they are read as such. */
        void LoopIn(const float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t s, std::uint32_t len,
                    std::uint32_t frames, const Delays& from, const Delays& to, const Rotations& rotations,
                    Loop& loop, bool held) noexcept;
        /** ... and after them: the lines written and advanced, the bands mixed into the output (in pieces, in
            one pass). */
        void LoopOut(float* inOut, float* const* bandBuffers, std::uint32_t s, std::uint32_t len, bool held) noexcept;
        /** A block that came out non-finite is silenced and the network reset. */
        void SilenceIfNotFinite(float* inOut, std::uint32_t frames) noexcept;
        /** At least one sample, and within the line (a non-number reads at one sample). */
        double DelayWithinLine(double d) const noexcept { return d > 1.0 ? std::min(d, lineMaxDelay) : 1.0; }
        /** Process's loop one sample at a time, for delays so short that its chunks would be a few samples
            long: the same steps without a call per band and chunk. */
        void ProcessStepwise(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t frames,
                             const Delays& from, const Delays& to, const Rotations& rotations) noexcept;
        void CopySettings(const FDN& other) noexcept;

        /** The block that BeginPieces set up: each band's delay (which holds across it) and the chunk length. */
        Delays pieceDelays{};
        std::uint32_t pieceChunk = 1;
        std::array<dsp::PhantomDelay, kBands> lines;
        /** The lines' memory when init had no pool. */
        std::unique_ptr<float[]> heapLines;
        std::uint32_t lineBlock = 0;
        double lineMaxDelay = 1.0;
        bool attached = false;
        RandomSource random;
        // Six sines and cosines cost more than a short block's rotations: kept while the coupling holds.
        Rotations heldRotations;
        std::array<float, kBands> heldCoupling{};
        bool rotationsHeld = false;
    };

    HarmonicResonatorsFilter() = delete;
};
} // namespace vyr
