#include "Vyr/FileSystem/MountWatcher.h"

#include "Vyr/FileSystem/MountTableSource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vyr
{
MountWatcher::MountWatcher(std::shared_ptr<MountTableSource> source, std::function<void()> onChange,
                           std::chrono::milliseconds tick)
    : source_(std::move(source)), onChange_(std::move(onChange)), tick_(tick)
{
    if (source_ == nullptr)
        return;
    if (source_->GetChangeDescriptor() < 0)
        lastText_ = source_->Read();
    wakeDescriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeDescriptor_ < 0)
        return;
    try
    {
        thread_ = std::thread(&MountWatcher::Run, this);
    }
    catch (const std::system_error&)
    {
        // No thread: disks mounted later are not noticed, the rest of the registry works.
    }
}

MountWatcher::~MountWatcher()
{
    stopping_.store(true);
    if (wakeDescriptor_ >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    if (wakeDescriptor_ >= 0)
        ::close(wakeDescriptor_);
}

void MountWatcher::Run()
{
    const int changeDescriptor = source_->GetChangeDescriptor();
    // At least 1 ms, so that a source read at every tick never spins.
    const int timeout =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(tick_.count(), 1, INT_MAX));
    while (!stopping_.load())
    {
        pollfd descriptors[2] = {{wakeDescriptor_, POLLIN, 0}, {changeDescriptor, POLLPRI, 0}};
        const int ready = ::poll(descriptors, changeDescriptor >= 0 ? 2 : 1, timeout);
        if (stopping_.load())
            break;
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((descriptors[1].revents & POLLNVAL) != 0)
            break;
        // The kernel reports each change of the table once per descriptor, so one wake-up is one rescan.
        const bool changed =
            changeDescriptor >= 0 ? (descriptors[1].revents & (POLLPRI | POLLERR)) != 0 : TableTextChanged();
        if (changed)
            onChange_();
    }
}

bool MountWatcher::TableTextChanged()
{
    std::optional<std::string> text = source_->Read();
    // An unreadable table is no news: keep the last one and wait for it to come back.
    if (!text.has_value() || text == lastText_)
        return false;
    lastText_ = std::move(text);
    return true;
}
} // namespace vyr
