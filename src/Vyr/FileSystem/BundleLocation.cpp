#include "Vyr/FileSystem/BundleLocation.h"

#include "Vyr/FileSystem/NativeFS.h"

#include <dlfcn.h>

namespace vyr
{
juce::File BundleLocation::GetOwnBinary()
{
    Dl_info info{};
    // Any function of this library names the object it was linked into: the plug-in's .so, or the
    // executable that links the library statically.
    if (dladdr(reinterpret_cast<const void*>(&BundleLocation::GetOwnBinary), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    // The loader reports the main program by the name it was started with, which may be relative to a
    // folder the process has left since; shared objects that hosts load carry absolute paths.
    if (info.dli_fname[0] != '/')
        return GetHostExecutable();
    // A folder name that is not UTF-8 text leaves the binary unknown rather than naming another file.
    return NativeFS::FileFromText(String(info.dli_fname));
}

juce::File BundleLocation::GetHostExecutable()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

juce::File BundleLocation::FindBundleForBinary(const juce::File& binary)
{
    if (binary == juce::File())
        return {};
    // <bundle>/Contents/<architecture>/<binary>
    const juce::File bundle = binary.getParentDirectory().getParentDirectory().getParentDirectory();
    if (bundle == binary || !bundle.getChildFile("Contents").isDirectory())
        return {};
    return bundle;
}

juce::File BundleLocation::FindResourceArchive(const juce::File& bundle)
{
    if (bundle == juce::File())
        return {};
    const juce::File archive =
        bundle.getChildFile("Contents").getChildFile("Resources").getChildFile(kArchiveFileName);
    return archive.existsAsFile() ? archive : juce::File();
}

juce::File BundleLocation::LocateResourceArchive()
{
    // Only a binary outside any bundle falls back to the host's bundle: a bundle without its archive is
    // a broken install, and another product's resources would be worse than none.
    juce::File bundle = FindBundleForBinary(GetOwnBinary());
    if (bundle == juce::File())
        bundle = FindBundleForBinary(GetHostExecutable());
    return FindResourceArchive(bundle);
}
} // namespace vyr
