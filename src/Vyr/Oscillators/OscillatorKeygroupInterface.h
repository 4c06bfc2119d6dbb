#pragma once

#include <atomic>
#include <cstdint>

namespace vyr
{
class RecursiveLock;

/*  What an oscillator needs of the keygroup that holds it. The keygroup implements it and hands itself to
    Oscillator::SetKeygroup when it adopts an oscillator; the oscillator never owns it.

    Header only and free of engine types beyond a forward declaration, so that the keygroup can implement it
    without linking the oscillator library. */
class OscillatorKeygroupInterface
{
  public:
    /** The keygroup's coarse and fine tuning plus those of every element above it, in semitones.
        Threads: audio (read every sub-block). */
    virtual float GetTotalTuning() const noexcept = 0;
    /** A count that moves whenever GetTotalTuning's answer may have moved, read without a call: an
        oscillator keeps the tuning it asked for while the count stands. 0, the base's, keeps nothing (the
        oscillator asks once a block). A keygroup that moves it moves its oscillators' plan counts after it,
        so a kept block plan need not read it. Threads: audio. */
    std::uint32_t GetTuningSerial() const noexcept { return tuningSerial.load(std::memory_order_relaxed); }

    /** Stops and frees at once, without a fade, every voice of this keygroup (through its layer, when it
        has one). Oscillators call it with their lock held, before they replace data their voices read.
        Threads: message thread or a loader. */
    virtual void KillVoices() = 0;

    /** Sets the keygroup's output bus 0 again when the keygroup is live, so that its oscillators report
        their channel counts anew. Threads: message thread or a loader, with the oscillator lock held. */
    virtual void RefreshOutputBus() = 0;

    /** The recursive lock of the layer that holds the keygroup, or null while it has none. The layer holds
        it while it changes its output bus or its voices, and try-locks it around its voice loop.
        Threads: any. */
    virtual RecursiveLock* GetLayerLock() noexcept = 0;

    /** The streaming setting of the layer that holds the keygroup (the program's); false, leaving streaming
        alone, while it has none. Threads: any but the audio thread. */
    virtual bool GetLayerStreaming(bool& streaming) const noexcept
    {
        (void)streaming;
        return false;
    }

    /** The keygroup's key and velocity ranges, written with a mapped copy of a sample. Threads: any but the
        audio thread. */
    virtual void GetRanges(int& lowKey, int& highKey, int& lowVelocity, int& highVelocity) const noexcept
    {
        lowKey = 0;
        highKey = 127;
        lowVelocity = 0;
        highVelocity = 127;
    }

  protected:
    OscillatorKeygroupInterface() = default;
    // A copy keeps no count of its own yet.
    OscillatorKeygroupInterface(const OscillatorKeygroupInterface&) noexcept {}
    OscillatorKeygroupInterface& operator=(const OscillatorKeygroupInterface&) noexcept { return *this; }
    ~OscillatorKeygroupInterface() = default;

    /** Moves the tuning count on (never to 0): before the tuning's answer may change. */
    void MoveTuningSerial() noexcept
    {
        const std::uint32_t next = tuningSerial.load(std::memory_order_relaxed) + 1;
        tuningSerial.store(next != 0 ? next : 1, std::memory_order_relaxed);
    }

  private:
    std::atomic<std::uint32_t> tuningSerial{0};
};
} // namespace vyr
