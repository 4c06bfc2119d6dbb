/*
 * Supplies the fallback behaviour of a volume, which derived classes override where they know
 * better. Listing with kinds is built on the derived List, while sample readers and elements come
 * from a pair of loader functions shared by all volumes. Those loaders have to be installed before
 * the first request, since until then both calls return null.
 */
#include "Vyr/FileSystem/Volume.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

namespace vyr
{
namespace
{
Volume::DefaultLoaders& InstalledLoaders()
{
    // Built on the first call, so installing loaders doesn't depend on the initialisation order of
    // other static objects. Later assignments are not guarded by a lock.
    static Volume::DefaultLoaders loaders;
    return loaders;
}
} // namespace

Volume::Volume(const String& name_, const String& displayName_, const Path& basePath_, Kind kind_,
               MediaType mediaType_, bool readable_, bool writable_)
    : name(name_), displayName(displayName_), basePath(basePath_), kind(kind_), mediaType(mediaType_),
      readable(readable_), writable(writable_)
{
}

Volume::~Volume() = default;

void Volume::ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries)
{
    std::vector<Path> listed;
    List(localPath, listed);
    entries.reserve(entries.size() + listed.size());
    for (Path& entry : listed)
    {
        // Ask before the move below, which leaves entry without a dependable value.
        const bool isDirectory = entry.IsDirectory();
        entries.push_back({std::move(entry), isDirectory});
    }
}

Path Volume::GetAbsolutePath(const Path& localPath)
{
    return basePath.GetChild(localPath);
}

String Volume::GetManifestValue(const String&, const String&, const String& defaultValue)
{
    return defaultValue;
}

int64_t Volume::GetSize()
{
    // A volume whose base has no native form (inside another container) has no size of its own to report.
    const juce::File native = NativeFS::FileFromText(basePath.GetAbsolutePath().ToString());
    return native == juce::File() ? 0 : native.getSize();
}

std::shared_ptr<SampleReader> Volume::CreateSampleReader(const Path& localPath)
{
    const DefaultLoaders& loaders = InstalledLoaders();
    if (!loaders.createSampleReader)
        return nullptr;
    return loaders.createSampleReader(*this, localPath);
}

std::shared_ptr<Element> Volume::LoadElement(const Path& localPath, bool flag, ElementLoadListener* listener)
{
    const DefaultLoaders& loaders = InstalledLoaders();
    if (!loaders.loadElement)
        return nullptr;
    return loaders.loadElement(*this, localPath, flag, listener);
}

Path Volume::GetRootPath() const
{
    // A container named "Bank" has the root "$Bank", whatever folder its file lies in; a native
    // volume not named "/" answers with its base path.
    if (kind != KindNative)
        return Path(String("$") + name);
    if (name == String("/"))
        return Path("/");
    return basePath;
}

void Volume::SetStatus(bool isValid, const String& text)
{
    valid = isValid;
    errorText = text;
}

void Volume::SetDefaultLoaders(DefaultLoaders loaders)
{
    // Replaces both loaders at once; to change one, start from GetDefaultLoaders.
    InstalledLoaders() = std::move(loaders);
}

Volume::DefaultLoaders Volume::GetDefaultLoaders()
{
    return InstalledLoaders();
}
} // namespace vyr
