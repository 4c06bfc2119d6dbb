#pragma once

namespace vyr
{
/** Whether the calling thread owns the element trees, so that their signals may be emitted on it at once:
    the JUCE message thread while a message manager exists; without one (command-line tools, tests that run
    no message loop), the thread that initialised the process. Every other thread posts its notifications
    through the asynchronous channel instead. Threads: any; cheap enough for the audio thread. */
bool IsElementOwnerThread() noexcept;

/** True on the JUCE message thread; false on every other thread, and on every thread while no message
    manager exists. Threads: any. Once a holder of the role is published (PublishMessageThreadRole) the
    answer is one atomic read and takes no lock: JUCE's own check locks a mutex, which the audio thread must
    not wait on. Until then, and after the holder's thread ended or the manager was made anew, it asks JUCE
    (and publishes the caller if JUCE names it). */
bool IsMessageThread() noexcept;

/** Publishes the calling thread as the message thread when JUCE says it holds the role, and withdraws a
    record naming it when JUCE says it no longer does; returns whether it holds the role. The role can move
    without our code being asked (a plug-in wrapper hands it between its own thread and the host's, and may
    make the message manager anew), so the message thread calls this on every tick of the notification
    channels: a thread that lost the role reads so within a tick, and the record also ends with its thread.
    Threads: any but the audio thread (it takes JUCE's lock). */
bool PublishMessageThreadRole() noexcept;

/** True while the calling thread runs an audio callback (a ScopedAudioCallback stands on it): the plug-in's
    block, the engine's intake and render. A host may move its processing from one thread to another between
    blocks (worker pools do), so a thread is the audio thread while it runs a block, not because it rendered
    before. Threads: any; one thread-local read. */
bool IsInAudioCallback() noexcept;

/** Marks the calling thread as running an audio callback while it lives; scopes nest. */
class ScopedAudioCallback
{
  public:
    ScopedAudioCallback() noexcept;
    ~ScopedAudioCallback();
    ScopedAudioCallback(const ScopedAudioCallback&) = delete;
    ScopedAudioCallback& operator=(const ScopedAudioCallback&) = delete;

  private:
    bool outer;
};
} // namespace vyr
