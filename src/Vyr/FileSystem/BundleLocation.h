#pragma once

#include <juce_core/juce_core.h>

namespace vyr
{
/** Where the plug-in's bundle and its resource archive lie. A plug-in bundle is laid out as
    <Name>.vst3/Contents/<architecture>/<Name>.so with its resources in <Name>.vst3/Contents/Resources.

    Threads: any thread; reads the file system. */
class BundleLocation
{
  public:
    /** The file name of the resource archive inside Contents/Resources. */
    static constexpr const char* kArchiveFileName = "resource.zip";

    /** The shared object (or executable) that holds this code, as the dynamic loader reports it; a
        non-existent file when the loader cannot tell. */
    static juce::File GetOwnBinary();
    /** The running process's executable (the host application). */
    static juce::File GetHostExecutable();
    /** The bundle folder three levels above binary, when that folder holds a "Contents" folder; a
        non-existent file otherwise. */
    static juce::File FindBundleForBinary(const juce::File& binary);
    /** Contents/Resources/resource.zip of bundle, when that file exists; a non-existent file otherwise. */
    static juce::File FindResourceArchive(const juce::File& bundle);
    /** The archive of the bundle that holds this code; when this code lies in no bundle, the archive of
        the host application's bundle; a non-existent file when there is none. */
    static juce::File LocateResourceArchive();
};
} // namespace vyr
