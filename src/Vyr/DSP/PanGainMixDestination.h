#pragma once

#include "Vyr/Utils/Bus.h"

namespace vyr::detail
{
/*  The destination side of one PanGainMixer route: takes the bus's write pointers and, when it goes, puts
    the bus's clear-on-first-write flag back as it found it.

    OverwriteOrAdd (mono and stereo routes): a silent destination is written over, never cleared first, so
    its flag is lifted while the pointers are taken; any other destination is added to.
    ClearAndAdd (the other routes): a silent destination is zeroed as the pointers are taken, then added to.

    Threads: the audio thread, inside one mix. */
class PanGainMixDestination
{
  public:
    enum class Mode
    {
        OverwriteOrAdd,
        ClearAndAdd,
    };

    PanGainMixDestination(Bus& destinationBus, Mode mode) noexcept
        : bus(destinationBus), savedClearOnFirstWrite(destinationBus.ClearsOnFirstWrite()),
          overwrite(mode == Mode::OverwriteOrAdd && destinationBus.IsSilent())
    {
        bus.SetFlag(Bus::kClearOnFirstWrite, mode == Mode::ClearAndAdd);
        channels = bus.GetWritePointers();
    }

    ~PanGainMixDestination() { bus.SetFlag(Bus::kClearOnFirstWrite, savedClearOnFirstWrite); }

    PanGainMixDestination(const PanGainMixDestination&) = delete;
    PanGainMixDestination& operator=(const PanGainMixDestination&) = delete;

    /** True when the route writes the scaled source instead of adding it. */
    bool Overwrites() const noexcept { return overwrite; }
    float* Channel(int k) const noexcept { return channels[k]; }

  private:
    Bus& bus;
    bool savedClearOnFirstWrite;
    bool overwrite;
    float* const* channels = nullptr;
};
} // namespace vyr::detail
