#pragma once

#include "Vyr/Utils/Trackable.h"

#include <atomic>

namespace vyr
{
class MidiState;

/*  MIDI learn's one listener on the engine's controller signal. The signal fires on the audio thread and
    allows one thread at a time, so user-interface panels never connect to it; instead the engine connects
    this tap before audio runs, a panel arms it, the first controller that arrives while armed is kept in an
    atomic, and the panel's message-thread timer collects it. The audio thread only does one compare-and-swap:
    no lock, no allocation, no system call.

    Threads: OnController on the audio thread; the rest on the message thread. */
class ControllerLearnTap : public Trackable
{
  public:
    /** Forgets anything caught earlier and listens for the next controller. */
    void Arm() noexcept { state.store(kArmed, std::memory_order_release); }
    /** Stops listening and forgets anything caught. */
    void Disarm() noexcept { state.store(kDisarmed, std::memory_order_release); }
    bool IsArmed() const noexcept { return state.load(std::memory_order_acquire) == kArmed; }
    /** The controller caught since Arm (and disarms), or -1 while none has arrived. */
    int TakeLearnt() noexcept
    {
        int caught = state.load(std::memory_order_acquire);
        while (caught >= 0 && !state.compare_exchange_weak(caught, kDisarmed, std::memory_order_acq_rel))
        {
        }
        return caught >= 0 ? caught : -1;
    }

    /** Slot of the controller signal: keeps the first controller while armed. */
    void OnController(const MidiState&, unsigned controller, unsigned)
    {
        int expected = kArmed;
        state.compare_exchange_strong(expected, static_cast<int>(controller & 0x7f),
                                      std::memory_order_acq_rel);
    }

  private:
    static constexpr int kDisarmed = -2;
    static constexpr int kArmed = -1;
    std::atomic<int> state{kDisarmed};
};
} // namespace vyr
