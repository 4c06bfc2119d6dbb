#pragma once

#include <cstdint>

namespace vyr
{
/*  What a keygroup asks of an oscillator that plays a loop on its own clock: the loop starts and stops with
    the sequence and transport events the keygroup gets, each start or stop becoming a note of the loop's
    base note on that keygroup. An oscillator class takes part by deriving from this as well; the keygroup
    finds out once, when the oscillator is added (KeygroupOscillator::GetLoopOscillator).

    Threads: every call on the audio thread while the keygroup handles an event; SetPlaying must neither
    block nor allocate. */
class KeygroupLoopOscillator
{
  public:
    virtual ~KeygroupLoopOscillator() = default;

    virtual bool IsPlaying() const noexcept = 0;
    virtual void SetPlaying(bool playing) noexcept = 0;
    /** Whether the loop starts by itself when the host's transport starts. */
    virtual bool GetAutoPlay() const noexcept = 0;
    /** The key its loop notes are played on, 0..127. */
    virtual std::int32_t GetBaseNote() const noexcept = 0;
};
} // namespace vyr
