#pragma once

// A run of steady voices on one oscillator, mixed by one call instead of one call each: the voice loop finds
// consecutive voices whose blocks the same oscillator's kernel mixes into the same bus from the same frame,
// and the oscillator answers the checks it shares between them (its plan's serial, the reference pitch, its
// gain's moves, its hold on the data) once for the run, and each voice's own checks for each voice. The
// oscillator's library sits above the voice loop's: the loop finds a kernel's run form by the kernel's
// address in this table, which the oscillator fills as its code is loaded.

#include "Vyr/DSP/PanGainMixer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class Bus;
class ElementState;
class ProcessingElement;
class RenderContext;

/** One voice of a run: its oscillator state and its route. No initialisers: a run's room on the stack is
    written only as far as the run reaches. */
struct SteadyMixVoice
{
    ElementState* state;
    const PanGainMixer::SteadyRoute* route;
};

/** A kernel's run form. `check` asks, changing nothing of the voices, what the kernel would ask of each of
    the first `count` voices' blocks of `frames` (each voice's oscillator modulation brought up to date, its
    constant flag about to be raised), and answers how many lead the run that all pass; past those, it holds
    what the run reads (the voice pass's hold on the data), which the pass lets go. `mix` then mixes the
    first `count` of those into `destination` from `offset` (frames inside it, buffers present), in their
    order, each with the bits its own kernel call would give, and cannot refuse. Threads: audio. */
struct SteadyMixRun
{
    using Check = std::uint32_t (*)(ProcessingElement& oscillator, const SteadyMixVoice* voices,
                                    std::uint32_t count, const RenderContext& context,
                                    std::uint32_t frames) noexcept;
    using Mix = void (*)(ProcessingElement& oscillator, const SteadyMixVoice* voices, std::uint32_t count,
                         std::uint32_t frames, Bus& destination, std::uint32_t offset) noexcept;
    /** The single kernel's address (SteadyMixKernel), by which the voice loop finds the run form. */
    const void* single = nullptr;
    Check check = nullptr;
    Mix mix = nullptr;
};

/** The run forms, written by the oscillators' static set-up before any render and read on the audio thread
    only after it: no lock. */
class SteadyMixRuns
{
  public:
    static constexpr std::size_t kCapacity = 16;

    /** Adds a run form; ignored past kCapacity (the kernel's voices then take single calls). */
    static void Add(const SteadyMixRun& run) noexcept
    {
        if (count < kCapacity)
            runs[count++] = run;
    }
    /** The run form of the kernel at `single`; null when it has none. */
    static const SteadyMixRun* Find(const void* single) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            if (runs[i].single == single)
                return &runs[i];
        return nullptr;
    }

  private:
    inline static std::array<SteadyMixRun, kCapacity> runs{};
    inline static std::size_t count = 0;
};
} // namespace vyr
