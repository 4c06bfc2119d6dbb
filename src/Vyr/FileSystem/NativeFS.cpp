#include "Vyr/FileSystem/NativeFS.h"

#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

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

juce::File NativeFS::GetNativeFile(const Path& localPath) const
{
    const juce::String text = basePath.GetChild(localPath).ToString().ToJuceString();
    // A base that is not an absolute native folder would make JUCE resolve against the working folder.
    if (!juce::File::isAbsolutePath(text))
        return juce::File();
    return juce::File(text);
}

void NativeFS::List(const Path& localPath, std::vector<Path>& entries)
{
    const juce::File folder = GetNativeFile(localPath);
    if (!folder.isDirectory())
        return;
    const Path listed = GetRootPath().GetChild(localPath);
    for (const juce::DirectoryEntry& entry : juce::RangedDirectoryIterator(
             folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        entries.push_back(listed.GetChild(Path(String(entry.getFile().getFileName()))));
}

PathAttributes NativeFS::GetAttributes(const Path& localPath)
{
    const juce::File file = GetNativeFile(localPath);
    PathAttributes attributes;
    if (file == juce::File())
        return attributes;
    attributes.isWritable = file.hasWriteAccess();
    if (file.exists())
    {
        attributes.exists = true;
        attributes.isDirectory = file.isDirectory();
        attributes.isFile = !attributes.isDirectory;
    }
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
