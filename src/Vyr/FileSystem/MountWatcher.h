#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vyr
{
class MountTableSource;

/** A thread that waits for the mount table to change and then calls back, once per change it sees.

    It sleeps in poll() on the source's change descriptor (the kernel marks /proc/self/mountinfo with
    POLLPRI|POLLERR when a disk is mounted or unmounted) and on a wake-up descriptor of its own, so that
    stopping never waits for a timeout. A source without a change descriptor is read at every tick and
    compared with the text seen before.

    Threads: construct and destroy on any one thread; the callback runs on the watcher's thread. Never
    destroy the watcher from inside its callback. */
class MountWatcher
{
  public:
    /** Starts watching at once; a source without a change descriptor is read now for comparison. */
    MountWatcher(std::shared_ptr<MountTableSource> source, std::function<void()> onChange,
                 std::chrono::milliseconds tick);
    /** Stops the thread and waits for a callback under way to return. */
    ~MountWatcher();

    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    /** Whether the thread runs (false when the system refused a thread or a wake-up descriptor). */
    bool IsRunning() const noexcept { return thread_.joinable(); }

  private:
    void Run();
    bool TableTextChanged();

    std::shared_ptr<MountTableSource> source_;
    std::function<void()> onChange_;
    std::chrono::milliseconds tick_;
    std::optional<std::string> lastText_;
    std::atomic<bool> stopping_{false};
    int wakeDescriptor_ = -1;
    std::thread thread_;
};
} // namespace vyr
