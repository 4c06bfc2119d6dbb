#pragma once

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
    OscillatorKeygroupInterface(const OscillatorKeygroupInterface&) = default;
    OscillatorKeygroupInterface& operator=(const OscillatorKeygroupInterface&) = default;
    ~OscillatorKeygroupInterface() = default;
};
} // namespace vyr
