/*
 * Makes a private temporary folder on first use and hands out files in it, either as a path to be
 * filled by another writer or written here from a memory block. The staging and publishing calls
 * both go through GetFolder, so whichever comes first creates the folder. Failures come back as an
 * empty file or an empty optional.
 */
#include "Vyr/FileSystem/LoopExportFolder.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
namespace
{
/** The process's folder, deleted with JUCE's other singletons at shutdown. */
class LoopExportFolderHolder : public juce::DeletedAtShutdown
{
  public:
    // Clears the singleton pointer, so that it does not go on pointing at the deleted holder.
    ~LoopExportFolderHolder() override { clearSingletonInstance(); }
    LoopExportFolder folder;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(LoopExportFolderHolder)
};
JUCE_IMPLEMENT_SINGLETON(LoopExportFolderHolder)

bool LoopExportWriteAll(int fd, const juce::MemoryBlock& bytes)
{
    const char* data = static_cast<const char*>(bytes.getData());
    std::size_t left = bytes.getSize();
    while (left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // write() may take fewer bytes than asked, so the loop goes on from the first byte not yet
        // taken.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

LoopExportFolder::~LoopExportFolder()
{
    // An empty path means no folder was ever made. Passing false keeps the deletion from following
    // symbolic links out of the folder.
    if (folder != juce::File())
        folder.deleteRecursively(false);
}

LoopExportFolder& LoopExportFolder::ForProcess()
{
    return LoopExportFolderHolder::getInstance()->folder;
}

juce::File LoopExportFolder::GetFolder()
{
    // A folder that has vanished in the meantime is replaced by a new one under another name, so
    // callers should not keep the path for later.
    if (folder != juce::File() && folder.isDirectory())
        return folder;
    const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string pattern = temp.getChildFile("tessorin-loops-XXXXXX").getFullPathName().toStdString();
    // mkdtemp makes the folder with mode 0700 under a name nobody can predict.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    // mkdtemp has replaced the X's inside pattern itself, which now holds the real path.
    folder = juce::File(juce::String(pattern));
    return folder;
}

juce::File LoopExportFolder::GetStagingFile(const juce::String& name)
{
    const juce::File base = GetFolder();
    if (base == juce::File())
        return {};
    const juce::File staging = base.getChildFile("staging");
    if (!staging.isDirectory() && ::mkdir(staging.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};
    const juce::File file = staging.getChildFile(juce::File::createLegalFileName(name));
    // Only the old file goes; the new one is left for the writer to create.
    file.deleteFile();
    return file;
}

std::optional<juce::File> LoopExportFolder::Publish(const juce::String& name, const juce::MemoryBlock& bytes)
{
    const juce::String legal = juce::File::createLegalFileName(name);
    const juce::File base = GetFolder();
    // "staging" is refused because that name belongs to the subfolder GetStagingFile makes. The
    // test uses the cleaned name, as that is the one that reaches the disk.
    if (base == juce::File() || legal.isEmpty() || legal == "staging")
        return std::nullopt;
    const juce::File file = base.getChildFile(legal);
    ::unlink(file.getFullPathName().toRawUTF8());
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return std::nullopt;
    const bool written = LoopExportWriteAll(fd, bytes);
    // close() runs even after a failed write, so the descriptor is not leaked, and its own result
    // counts because some file systems report a write error only then.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
    {
        ::unlink(file.getFullPathName().toRawUTF8());
        return std::nullopt;
    }
    return file;
}
} // namespace vyr
