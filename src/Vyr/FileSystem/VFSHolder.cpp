#include "Vyr/FileSystem/VFSHolder.h"

#include "Vyr/Utils/TextCodec.h"

#include <juce_events/juce_events.h>

#include <string_view>

namespace vyr
{
namespace
{
std::atomic<VFSHolder*> theInstance{nullptr};
std::mutex instanceMutex;

// Owns the process-wide registry so that it goes with JUCE's other shutdown-time objects.
class InstanceOwner : public juce::DeletedAtShutdown
{
  public:
    std::unique_ptr<VFSHolder> holder = std::make_unique<VFSHolder>();
};

/** Whether text begins with prefix and the prefix ends at a path-component boundary, so that a volume
    "Bank" does not claim "Bank2/x" and a disk at "/Volumes/Data" does not claim "/Volumes/Data2". */
bool BeginsWithComponents(std::string_view text, std::string_view prefix)
{
    if (prefix.empty() || text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    return text.size() == prefix.size() || prefix.back() == '/' || text[prefix.size()] == '/';
}
} // namespace

VFSHolder::VFSHolder() = default;

VFSHolder::~VFSHolder()
{
    VFSHolder* self = this;
    theInstance.compare_exchange_strong(self, nullptr);

    driveObserver_.reset();
    while (!creators_.empty())
        creators_.pop_back();
    pending_.clear();
    volumes_.clear();
}

VFSHolder* VFSHolder::GetInstance()
{
    if (VFSHolder* existing = theInstance.load())
        return existing;
    std::lock_guard<std::mutex> guard(instanceMutex);
    if (VFSHolder* existing = theInstance.load())
        return existing;
    auto* owner = new InstanceOwner();
    theInstance.store(owner->holder.get());
    return owner->holder.get();
}

namespace
{
/** Favourites are kept as XML text in the preferences: a name or path that is not text (an older encoding,
    a NUL byte) could not come back byte for byte, and the favourite would point elsewhere after a restart. */
bool IsStorableText(const String& text)
{
    const std::string_view bytes = text.View();
    return bytes.find('\0') == std::string_view::npos && IsValidUtf8(bytes);
}
} // namespace

bool VFSHolder::Mount(std::shared_ptr<Volume> volume)
{
    if (volume == nullptr)
        return false;
    if (volume->IsFavorite() &&
        (!IsStorableText(volume->GetName()) || !IsStorableText(volume->GetBasePath().ToString())))
        return false;
    ScopedLock lock(*this);
    if (!volume->IsValid() || volumes_.count(volume->GetName()) != 0)
        return false;
    volumes_.emplace(volume->GetName(), volume);
    pending_.push_back({true, std::move(volume)});
    return true;
}

bool VFSHolder::Unmount(Volume* volume)
{
    ScopedLock lock(*this);
    for (auto it = volumes_.begin(); it != volumes_.end(); ++it)
    {
        if (it->second.get() != volume)
            continue;
        // The queued share keeps the volume alive until its departure has been announced.
        pending_.push_back({false, std::move(it->second)});
        volumes_.erase(it);
        return true;
    }
    return false;
}

std::shared_ptr<Volume> VFSHolder::GetVolumeByName(const String& name) const
{
    ScopedLock lock(*this);
    const auto it = volumes_.find(name);
    return it == volumes_.end() ? nullptr : it->second;
}

std::shared_ptr<Volume> VFSHolder::FindVolume(const String& pathText) const
{
    if (std::shared_ptr<Volume> named = GetVolumeByName(pathText))
        return named;

    std::string_view text = pathText.View();
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);

    ScopedLock lock(*this);
    std::size_t bestLength = 0;
    std::shared_ptr<Volume> best;
    // Name order, and a later match must be longer: among equally long matches the first name wins.
    for (const auto& [name, volume] : volumes_)
    {
        const std::string_view volumeName = name.View();
        if (volumeName.size() > bestLength && BeginsWithComponents(text, volumeName))
        {
            best = volume;
            bestLength = volumeName.size();
        }
        else if (volume->GetKind() == Volume::KindNative)
        {
            const String root = volume->GetRootPath().ToString();
            if (root.Length() > bestLength && BeginsWithComponents(text, root.View()))
            {
                best = volume;
                bestLength = root.Length();
            }
        }
    }
    return best;
}

std::vector<std::shared_ptr<Volume>> VFSHolder::GetVolumes() const
{
    ScopedLock lock(*this);
    std::vector<std::shared_ptr<Volume>> snapshot;
    snapshot.reserve(volumes_.size());
    for (const auto& entry : volumes_)
        snapshot.push_back(entry.second);
    return snapshot;
}

void VFSHolder::RegisterVolumeCreator(std::unique_ptr<VolumeCreator> creator)
{
    if (creator != nullptr)
        creators_.push_back(std::move(creator));
}

std::vector<const VolumeCreator*> VFSHolder::GetVolumeCreators() const
{
    std::vector<const VolumeCreator*> creators;
    for (const auto& creator : creators_)
        creators.push_back(creator.get());
    return creators;
}

bool VFSHolder::CanMount(const Path& path) const
{
    for (const auto& creator : creators_)
        if (creator->CanOpen(path))
            return true;
    return false;
}

std::unique_ptr<Volume> VFSHolder::CreateVolume(const Path& path, bool readOnly) const
{
    for (const auto& creator : creators_)
    {
        if (!creator->CanOpen(path))
            continue;
        if (std::unique_ptr<Volume> volume = creator->CreateVolume(path, readOnly))
            return volume;
    }
    return nullptr;
}

void VFSHolder::SetDriveObserver(std::unique_ptr<DriveObserver> observer)
{
    driveObserver_ = std::move(observer);
}

void VFSHolder::Lock() const
{
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load() == self)
    {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(self);
    depth_ = 1;
}

bool VFSHolder::Release() const
{
    if (--depth_ != 0)
        return false;
    owner_.store(std::thread::id());
    mutex_.unlock();
    return true;
}

void VFSHolder::Unlock() const
{
    if (Release())
        DeliverAnnouncements();
}

bool VFSHolder::HasAnnouncements() const
{
    Lock();
    const bool any = !pending_.empty();
    Release();
    return any;
}

bool VFSHolder::TakeAnnouncement(Announcement& announcement) const
{
    Lock();
    const bool any = !pending_.empty();
    if (any)
    {
        announcement = std::move(pending_.front());
        pending_.pop_front();
    }
    Release();
    return any;
}

void VFSHolder::DeliverAnnouncements() const
{
    // Never under the registry lock: its last release delivers.
    if (owner_.load() == std::this_thread::get_id())
        return;
    auto* self = const_cast<VFSHolder*>(this);
    // Every holder of the signal lock looks at the queue again after letting go, so an announcement queued
    // by a thread that found the lock taken is never left behind.
    while (HasAnnouncements())
    {
        std::unique_lock<std::recursive_mutex> signalLock(signalMutex_, std::try_to_lock);
        if (!signalLock.owns_lock())
            return; // another thread holds it and delivers after it lets go
        if (delivering_)
            return; // this thread, inside a receiver: the loop below picks the new ones up when it returns

        struct DeliveringScope
        {
            bool& flag;
            explicit DeliveringScope(bool& f) : flag(f) { flag = true; }
            ~DeliveringScope() { flag = false; }
        } scope(delivering_);

        Announcement announcement;
        while (TakeAnnouncement(announcement))
        {
            if (announcement.mounted)
                self->volumeMounted.Emit(announcement.volume.get());
            else
                self->volumeUnmounted.Emit(announcement.volume.get());
            // Dropping the share here lets an unmounted volume die after its announcement.
            announcement.volume.reset();
        }
    }
}
} // namespace vyr
