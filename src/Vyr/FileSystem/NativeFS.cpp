#include "Vyr/FileSystem/NativeFS.h"

#include "Vyr/FileSystem/BufferedFileInputStream.h"

#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/TextCodec.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vyr
{
namespace
{
// Buffer of the file output streams; large enough that sample writers seldom reach the system.
constexpr size_t kOutputBufferSize = 32768;
} // namespace

NativeFS::NativeFS(const String& mountName, const Path& folder, MediaType media)
    : Volume(mountName, mountName, folder, KindNative, media, true, true)
{
}

NativeFS::~NativeFS() = default;

juce::File NativeFS::FileOf(const Path& path)
{
    return FileFromText(path.GetAbsolutePath().Resolve().ToString());
}

bool NativeFS::IsRegularFile(const Path& path)
{
    const juce::File file = FileOf(path);
    std::error_code error;
    return file != juce::File() && std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error);
}

juce::File NativeFS::FileFromText(const String& text)
{
    // Paths come from documents, states and preferences: bytes that are not text (an older encoding, a
    // damaged file) would reach JUCE's path code, which trusts its UTF-8, or be repaired into another path.
    const std::string_view bytes = text.View();
    if (bytes.find('\0') != std::string_view::npos || !IsValidUtf8(bytes))
        return juce::File();
    const juce::String native = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    // A text that is not an absolute native path would make JUCE resolve it against the working folder.
    if (!juce::File::isAbsolutePath(native))
        return juce::File();
    return juce::File(native);
}

juce::File NativeFS::GetNativeFile(const Path& localPath) const
{
    return FileFromText(basePath.GetChild(localPath).ToString());
}

template <typename Visit>
void NativeFS::ForEachListed(const Path& localPath, Visit&& visit)
{
    const juce::File folder = GetNativeFile(localPath);
    if (!folder.isDirectory())
        return;
    const Path listed = GetRootPath().GetChild(localPath);
    // Read with the standard library: JUCE would take a name that is not UTF-8 into its own text unchecked.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.getFullPathName().toStdString(), error), end;
         !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        // Hidden entries stay hidden; a name that is not text could be neither shown nor opened.
        if (name.empty() || name.front() == '.' || !IsValidUtf8(name))
            continue;
        visit(listed.GetChild(Path(String(name))), *entry);
    }
}

void NativeFS::List(const Path& localPath, std::vector<Path>& entries)
{
    ForEachListed(localPath, [&](Path&& path, const std::filesystem::directory_entry&)
                  { entries.push_back(std::move(path)); });
}

void NativeFS::ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries)
{
    ForEachListed(localPath,
                  [&](Path&& path, const std::filesystem::directory_entry& entry)
                  {
                      // Follows links, as the attributes do; a link to nothing is no folder.
                      std::error_code error;
                      const bool isDirectory = entry.is_directory(error);
                      entries.push_back({std::move(path), isDirectory});
                  });
}

PathAttributes NativeFS::GetAttributes(const Path& localPath)
{
    const juce::File file = GetNativeFile(localPath);
    PathAttributes attributes;
    if (file == juce::File())
        return attributes;
    // One status read and one access check: browsers ask this of every entry they list, and JUCE's
    // separate tests cost five system calls.
    const juce::CharPointer_UTF8 native = file.getFullPathName().toUTF8();
    struct stat status;
    if (::stat(native, &status) != 0)
    {
        // A path to be created is writable when its folder is.
        attributes.isWritable = file.hasWriteAccess();
        return attributes;
    }
    attributes.exists = true;
    attributes.isDirectory = S_ISDIR(status.st_mode);
    attributes.isFile = !attributes.isDirectory;
    // Effective ids, as JUCE's test (root may write anything).
    attributes.isWritable = ::faccessat(AT_FDCWD, native, W_OK, AT_EACCESS) == 0;
    return attributes;
}

Path NativeFS::GetAbsolutePath(const Path& localPath)
{
    return Path(String(GetNativeFile(localPath).getFullPathName()));
}

std::unique_ptr<InputStream> NativeFS::CreateInputStream(const Path& localPath)
{
    const juce::File file = GetNativeFile(localPath);
    // The system opens a folder for reading too; its stream would only fail later.
    if (!file.existsAsFile())
        return nullptr;
    std::unique_ptr<juce::FileInputStream> stream = file.createInputStream();
    if (stream == nullptr)
        return nullptr;
    return std::make_unique<DefaultInputStream>(stream.release(), true);
}

std::unique_ptr<InputStream> NativeFS::CreateBufferedInputStream(const Path& localPath)
{
    const juce::File file = GetNativeFile(localPath);
    if (file == juce::File())
        return nullptr;
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(file.getFullPathName().toStdString(), error);
    if (error || !std::filesystem::is_regular_file(status))
        return CreateInputStream(localPath);
    auto stream = std::make_unique<BufferedFileInputStream>(file);
    if (!stream->openedOk())
        return nullptr;
    return std::make_unique<DefaultInputStream>(stream.release(), true);
}

std::unique_ptr<OutputStream> NativeFS::CreateOutputStream(const Path& localPath, bool append)
{
    const juce::File file = GetNativeFile(localPath);
    if (file == juce::File())
        return nullptr;
    if (!append && !file.deleteFile() && file.existsAsFile())
    {
        // Not removable (a read-only folder, say) but perhaps writable: empty it in place.
        juce::FileOutputStream truncating(file, kOutputBufferSize);
        if (truncating.openedOk())
        {
            truncating.setPosition(0);
            truncating.truncate();
        }
    }
    file.create();
    auto stream = std::make_unique<juce::FileOutputStream>(file, kOutputBufferSize);
    if (!stream->openedOk())
        return nullptr;
    return std::make_unique<DefaultOutputStream>(stream.release(), true);
}

bool NativeFS::CreateDirectory(const Path& localPath, bool)
{
    const juce::File folder = GetNativeFile(localPath);
    return folder != juce::File() && folder.createDirectory().wasOk();
}

bool NativeFS::Delete(const Path& localPath, bool recursive)
{
    const juce::File file = GetNativeFile(localPath);
    if (file == juce::File())
        return false;
    return recursive ? file.deleteRecursively(false) : file.deleteFile();
}
} // namespace vyr
