#pragma once

namespace vyr
{
/** Whether the calling thread owns the element trees, so that their signals may be emitted on it at once:
    the JUCE message thread while a message manager exists; without one (command-line tools, tests that run
    no message loop), the thread that initialised the process. Every other thread posts its notifications
    through the asynchronous channel instead. Threads: any; cheap enough for the audio thread. */
bool IsElementOwnerThread() noexcept;
} // namespace vyr
