#pragma once

#include "Vyr/Engine/Parts/Program.h"

#include <atomic>
#include <mutex>

namespace vyr
{
/*  The audition program of the browsers ("/BrowserPreview"): it plays one sample file through its first
    layer, started and stopped by "Playing". It keeps the sample's path and the play switch; the layer that
    plays the sample is given to it by the sample player's subsystem.

    Right below the engine it is prepared like the engine and renders into its main output.

    Threads: path and switch from the message thread (the path under the program's lock); rendering on the
    audio thread. */
class SamplePlayback : public Program
{
  public:
    /** "Playing" and "SamplePath", once per process, after the program's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetPlayingId() noexcept;
    static ParameterId GetSamplePathId() noexcept;

    explicit SamplePlayback(const String& elementName);
    ~SamplePlayback() override;

    /** The path text of the auditioned sample; empty when none is loaded. Threads: any but the audio thread.
     */
    String GetSamplePath() const;
    /** Replaces the sample (an empty text clears it) under the program's lock; the voices of the first layer
        stop at once, since what they play is gone. */
    void SetSamplePath(const String& path);
    bool IsPlaying() const noexcept { return playing.load(std::memory_order_relaxed); }
    void SetPlaying(bool on) { playing.store(on, std::memory_order_relaxed); }

  private:
    String GetSamplePathValue() const { return GetSamplePath(); }
    void SetSamplePathValue(const String& path) { SetSamplePath(path); }

    // Guards the text only, so reading it never waits for a loader holding the program's lock.
    mutable std::mutex pathMutex;
    String samplePath;
    std::atomic<bool> playing{false};
};
} // namespace vyr
