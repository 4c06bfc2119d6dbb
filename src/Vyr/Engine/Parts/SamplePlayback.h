#pragma once

#include "Vyr/Engine/Parts/Program.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vyr
{
/*  The audition program of the browsers ("/BrowserPreview"): it plays one sample file through its first
    layer, whose one keygroup holds a sample player, started and stopped by "Playing" (a note at the player's
    base note). It keeps the sample's path and the play switch; the player is made through the element
    factory and handed its path through the loader the oscillator library installs, since this library does
    not know the player.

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

    /** Hands a path to the audition's sample player (loads it; an empty text clears it). Installed once by
        the oscillator library. Threads: start-up. */
    using SampleLoader = void (*)(Element& player, const String& path);
    static void SetSampleLoader(SampleLoader loader) noexcept;

    /** Builds its layer, keygroup and sample player (no player while no creator is registered). */
    explicit SamplePlayback(const String& elementName);
    ~SamplePlayback() override;

    /** The sample player, whose playback options and play position the browsers use; null without one. */
    Element* GetSamplePlayer() const noexcept { return player; }
    /** The host's events, and the audition's note-on or note-off when "Playing" changed. Threads: audio. */
    void ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                       std::uint32_t frames) override;

    /** The path text of the auditioned sample; empty when none is loaded. Threads: any but the audio thread.
     */
    String GetSamplePath() const;
    /** Replaces the sample (an empty text clears it) under the program's lock; the voices of its layers stop
        at once, since what they play is gone, and the sample player loads the new sample. */
    void SetSamplePath(const String& path);
    bool IsPlaying() const noexcept { return playing.load(std::memory_order_relaxed); }
    /** Every switch on counts, also while it is on already: the audition then starts again from the top. */
    void SetPlaying(bool on)
    {
        if (on)
            startRequests.fetch_add(1, std::memory_order_relaxed);
        playing.store(on, std::memory_order_relaxed);
    }

  private:
    String GetSamplePathValue() const { return GetSamplePath(); }
    void SetSamplePathValue(const String& path) { SetSamplePath(path); }

    // Guards the text only, so reading it never waits for a loader holding the program's lock.
    mutable std::mutex pathMutex;
    String samplePath;
    std::atomic<bool> playing{false};
    Element* player = nullptr;
    std::atomic<std::uint32_t> startRequests{0};
    /** Whether the audition's note is on, as the audio thread last sent it. */
    bool sounding = false;
    /** The start requests the audio thread has answered. */
    std::uint32_t startsAnswered = 0;
};
} // namespace vyr
