#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** What a grain display shows of one voice: its playing streams with their current grains, and the grains now
    sounding with their read positions (sample frames) and window levels. */
struct GrainDisplaySnapshot
{
    static constexpr std::size_t kStreams = 8;
    static constexpr std::size_t kMaxGrains = 64;

    std::int32_t streamCount = 0;
    /** Each stream's latest grain: where it started in the sample (frames) and its length (frames). */
    std::array<double, kStreams> streamStarts{};
    std::array<double, kStreams> streamLengths{};
    std::int32_t grainCount = 0;
    std::array<double, kMaxGrains> grainPositions{};
    std::array<float, kMaxGrains> grainLevels{};
};

/*  The snapshot of the voice a user interface shows, handed from the audio thread to the interface.

    The audio thread fills it under a try-lock and skips a block when the interface is copying it, so it never
    waits; the interface's copy holds the lock only for the copy. A displayed voice that ends forgets its
    snapshot without the lock: the interface then reads no streams and no grains.

    Threads: Publish and Forget on the audio thread (Forget also where voice states die), Read anywhere. */
class GrainDisplay
{
  public:
    /** Fills the snapshot through fill(snapshot) for the voice identified by voice; false (nothing changed)
        while a reader holds it. */
    template <typename Fill> bool Publish(const void* voice, Fill&& fill) noexcept
    {
        if (busy.test_and_set(std::memory_order_acquire))
            return false;
        fill(snapshot);
        displayed.store(voice, std::memory_order_release);
        busy.clear(std::memory_order_release);
        return true;
    }

    /** The voice ended: when it is the one shown, the snapshot shows nothing more. */
    void Forget(const void* voice) noexcept
    {
        const void* expected = voice;
        displayed.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

    /** A copy of the snapshot; empty while no voice is shown. */
    GrainDisplaySnapshot Read() const noexcept;
    /** The voice the snapshot was taken from, none while none is shown. */
    const void* GetDisplayedVoice() const noexcept { return displayed.load(std::memory_order_acquire); }

  private:
    mutable std::atomic_flag busy = ATOMIC_FLAG_INIT;
    GrainDisplaySnapshot snapshot;
    std::atomic<const void*> displayed{nullptr};
};
} // namespace vyr
