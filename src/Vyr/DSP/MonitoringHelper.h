#pragma once

#include "Vyr/DSP/OutputLayoutProvider.h"
#include "Vyr/Utils/ChannelLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vyr
{
/*  Lets meters show the level of an element's output buses without the audio thread ever waiting. The
    audio thread copies every rendered block of a watched bus into a one-second ring per channel; a meter
    on the message thread asks for the peak or the RMS level of the last 50 ms.

    A bus is watched while at least one meter has acquired it; only then does it own ring buffers and take
    blocks. The lock guards those buffers against being replaced or freed while the audio thread writes
    them: Feed only tries it and drops the block when another thread holds it. The readers take no lock:
    they run on the thread that acquires and releases buses, so the buffers cannot go away under them, and
    the atomic write index never runs ahead of the samples written (a value may mix two blocks).

    The owning element holds the monitor weakly, sizes it (SetCapacity, SetNumBuses) whenever it is
    prepared or its output bus list changes, and calls DisableBus when it replaces an output bus. */
class MonitoringHelper
{
  public:
    /** A bound on the ring length (one second at 768 kHz), so that a nonsensical sample rate from a host
        cannot size an unbounded allocation. */
    static constexpr std::uint32_t kMaxCapacity = 768000;

    /** No buses, capacity 0. The owner answers layout questions and must outlive the monitor. */
    explicit MonitoringHelper(const OutputLayoutProvider& owner);
    ~MonitoringHelper();

    MonitoringHelper(const MonitoringHelper&) = delete;
    MonitoringHelper& operator=(const MonitoringHelper&) = delete;

    /** Rings of one second at `sampleRate` (truncated; 0 for a rate below 1 or NaN); every watched bus gets
        fresh buffers. Threads: the owner's preparation, never overlapping Feed or the readers. Allocates. */
    void SetCapacity(float sampleRate);
    /** Grows or shrinks the bus list; new buses are unwatched. Threads: as SetCapacity. */
    void SetNumBuses(std::uint32_t numBuses);

    /** A meter starts watching bus `busIndex`: the first one builds zeroed buffers in the bus's current
        layout. Threads: the message thread; waits for the lock; allocates. */
    void AcquireBus(std::uint32_t busIndex);
    /** A meter stops watching; the last one frees the buffers. A release without a matching acquire (the
        bus was disabled meanwhile) changes nothing. Threads: the message thread; waits for the lock. */
    void ReleaseBus(std::uint32_t busIndex);
    /** Unwatches a bus whose output the owner is replacing, without locking or freeing; meters re-acquire
        it. Threads: the owner's thread while it changes its outputs. */
    void DisableBus(std::uint32_t busIndex) noexcept;
    /** True while some meter watches the bus. Threads: any. */
    bool IsBusActive(std::uint32_t busIndex) const noexcept;

    /** Appends one block of bus `busIndex`: `channels` holds one pointer per channel of the layout the bus
        was acquired with; a `silent` block (the element's bus still carries no signal) or null pointers read
        as zeros. Skips the block when the lock is busy, the bus is unwatched or the monitor not yet sized.
        Threads: the audio thread; never waits, never allocates. */
    void Feed(std::uint32_t busIndex, std::uint32_t numSamples, const float* const* channels,
              bool silent) noexcept;

    /** The largest magnitude over the last 50 ms, one linear value per channel, into the first
        GetNumChannels(busIndex) elements of `out` (as many as it holds). Zeros for an unwatched or silent
        bus. Threads: the thread that acquires and releases buses (the message thread); no lock. */
    void ReadPeak(std::span<float> out, std::uint32_t busIndex) const noexcept;
    /** The RMS level over the last 50 ms, as ReadPeak. */
    void ReadEnergy(std::span<float> out, std::uint32_t busIndex) const noexcept;

    /** Channels of the layout the bus was last acquired with (0 before). Threads: as ReadPeak. */
    int GetNumChannels(std::uint32_t busIndex) const noexcept;
    /** True while every sample of the bus's ring is zero (silent blocks then cost nothing). Threads: any. */
    bool IsBusSilent(std::uint32_t busIndex) const noexcept;
    /** Where the next sample of the bus goes in its ring. Threads: any. */
    std::uint32_t GetWriteIndex(std::uint32_t busIndex) const noexcept;
    std::uint32_t GetNumBuses() const noexcept { return static_cast<std::uint32_t>(buses.size()); }
    std::uint32_t GetCapacity() const noexcept { return capacity; }
    float GetSampleRate() const noexcept { return sampleRate; }

  private:
    struct Bus;
    enum class Reduction
    {
        Peak,
        Energy,
    };

    void AllocateBus(std::uint32_t busIndex);
    void Read(std::span<float> out, std::uint32_t busIndex, Reduction reduction) const noexcept;

    std::recursive_mutex lock;
    std::vector<std::unique_ptr<Bus>> buses;
    const OutputLayoutProvider& owner;
    float sampleRate = 0.0f;
    std::uint32_t capacity = 0;
};
} // namespace vyr
