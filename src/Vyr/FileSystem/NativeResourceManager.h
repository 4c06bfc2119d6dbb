#pragma once

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/String.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace vyr
{
/** Reader of the plug-in's resource archive: the ZIP file of images, fonts, Lua modules, factory presets
    and waveforms that the bundle carries (see BundleLocation). The resource volume "$Resource" is built
    on it.

    One ZIP reader serves every thread: its directory is read once, and each entry stream opens its own
    handle on the archive file, so streams on different threads share no file position and never wait
    for each other. A stream keeps the reader it came from alive, even if the manager is pointed at
    another archive meanwhile.

    Threads: any thread. */
class NativeResourceManager
{
  public:
    /** A manager that has not found its archive yet. The process has one (GetInstance); tests make
        their own. */
    NativeResourceManager();
    ~NativeResourceManager();

    NativeResourceManager(const NativeResourceManager&) = delete;
    NativeResourceManager& operator=(const NativeResourceManager&) = delete;

    /** The process's manager, created on the first call and deleted at JUCE's shut-down. Any thread. */
    static NativeResourceManager* GetInstance();

    /** Runs Initialise unless the archive was found already. */
    void EnsureInitialised();
    /** Looks for the archive in the bundle that holds this code (BundleLocation::LocateResourceArchive);
        true when it was found. A failure changes nothing, so a later call may try again. */
    bool Initialise();
    /** Points the manager at archive instead of the bundle's (tests, other layouts); true when the file
        exists. Drops the current reader; streams already open keep reading their own archive. */
    bool SetArchiveFile(const juce::File& archive);

    bool IsInitialised() const;
    /** The archive in use; a non-existent file until initialised. */
    juce::File GetArchiveFile() const;

    /** The shared ZIP reader, opened on first use; null when not initialised or the archive cannot be
        opened (nothing is cached then, so the next call tries again). */
    std::shared_ptr<juce::ZipFile> GetZipFile();
    /** A new stream over the entry whose stored name is exactly name (letter case counts; names are
        relative with '/' between folders); null when there is no such entry, or no
        archive. A compressed entry is decompressed as it is read. */
    std::unique_ptr<vyr::InputStream> OpenEntry(const String& name);

  private:
    mutable std::mutex lock_;
    juce::File archive_;
    bool initialised_ = false;
    std::shared_ptr<juce::ZipFile> reader_;
};
} // namespace vyr
