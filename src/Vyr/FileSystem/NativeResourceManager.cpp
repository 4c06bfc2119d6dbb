#include "Vyr/FileSystem/NativeResourceManager.h"

#include "Vyr/FileSystem/BundleLocation.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <juce_events/juce_events.h>

namespace vyr
{
namespace
{
/** Owns the process's manager so that JUCE's shut-down deletes it with the other singletons. */
class NativeResourceManagerHolder : public juce::DeletedAtShutdown
{
  public:
    ~NativeResourceManagerHolder() override;

    NativeResourceManager manager;
};

std::mutex holderLock;
NativeResourceManagerHolder* holder = nullptr;

NativeResourceManagerHolder::~NativeResourceManagerHolder()
{
    const std::lock_guard<std::mutex> guard(holderLock);
    if (holder == this)
        holder = nullptr;
}

/** Holds the reader an entry stream came from. It is the first base of EntryStream so that it is
    destroyed last: JUCE's entry stream refers to its reader up to the end of its own destructor. */
struct ReaderShare
{
    std::shared_ptr<juce::ZipFile> reader;
};

class EntryStream : private ReaderShare, public DefaultInputStream
{
  public:
    EntryStream(std::shared_ptr<juce::ZipFile> zipFile, juce::InputStream* entry)
        : ReaderShare{std::move(zipFile)}, DefaultInputStream(entry, true)
    {
    }
};
} // namespace

NativeResourceManager::NativeResourceManager() = default;
NativeResourceManager::~NativeResourceManager() = default;

NativeResourceManager* NativeResourceManager::GetInstance()
{
    const std::lock_guard<std::mutex> guard(holderLock);
    if (holder == nullptr)
        holder = new NativeResourceManagerHolder();
    return &holder->manager;
}

void NativeResourceManager::EnsureInitialised()
{
    if (!IsInitialised())
        Initialise();
}

bool NativeResourceManager::Initialise()
{
    const juce::File archive = BundleLocation::LocateResourceArchive();
    if (archive == juce::File())
        return false;
    return SetArchiveFile(archive);
}

bool NativeResourceManager::SetArchiveFile(const juce::File& archive)
{
    if (!archive.existsAsFile())
        return false;
    const std::lock_guard<std::mutex> guard(lock_);
    archive_ = archive;
    initialised_ = true;
    reader_.reset();
    return true;
}

bool NativeResourceManager::IsInitialised() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return initialised_;
}

juce::File NativeResourceManager::GetArchiveFile() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return archive_;
}

std::shared_ptr<juce::ZipFile> NativeResourceManager::GetZipFile()
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (!initialised_)
        return nullptr;
    if (reader_ != nullptr)
        return reader_;
    // Probe the file first: a reader over a file that cannot be opened would be cached with no entries.
    if (!juce::FileInputStream(archive_).openedOk())
        return nullptr;
    // Built over the file rather than over one open stream: each entry stream then opens its own handle,
    // so concurrent readers need no lock around a shared file position.
    reader_ = std::make_shared<juce::ZipFile>(archive_);
    return reader_;
}

std::unique_ptr<vyr::InputStream> NativeResourceManager::OpenEntry(const String& name)
{
    std::shared_ptr<juce::ZipFile> reader = GetZipFile();
    if (reader == nullptr)
        return nullptr;
    const int index = reader->getIndexOfFileName(name.ToJuceString(), false);
    if (index < 0)
        return nullptr;
    juce::InputStream* entry = reader->createStreamForEntry(index);
    if (entry == nullptr)
        return nullptr;
    return std::make_unique<EntryStream>(std::move(reader), entry);
}
} // namespace vyr
