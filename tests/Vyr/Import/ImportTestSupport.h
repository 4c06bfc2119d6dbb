#pragma once

// Program files made by the tests: program documents written by the engine's own writer, ZIP archives made
// with JUCE's builder (stored or deflated), and a volume whose files live in memory, of any kind, with a
// manifest and the version-1 container mark when asked.

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/OutputStream.h"
#include "Vyr/Utils/String.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
using Bytes = std::vector<char>;

inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/** A program document whose program carries the marker property, so that a test can tell which file it
    came from. */
inline Bytes ProgramDocument(const char* marker, const char* displayName = "Saved Name")
{
    RegisterSynthElementTypes();
    auto program = std::make_shared<Program>();
    program->SetDisplayName(String(displayName));
    program->SetProperty(String("marker"), ElementProperty(String(marker), true));
    Bytes bytes;
    ElementIOContext context;
    SaveElementDocument(*program, bytes, context);
    return bytes;
}

struct ZipEntry
{
    std::string name;
    Bytes bytes;
    /** 0 stores the bytes; 1 to 9 deflate them. */
    int compression = 9;
};

inline Bytes ZipArchive(const std::vector<ZipEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const ZipEntry& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.bytes.data(), entry.bytes.size(), true),
                         entry.compression, juce::String(entry.name), juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    const auto* data = static_cast<const char*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

/** The archive's first central-directory record, whose uncompressed size a test may rewrite. */
inline std::size_t CentralRecord(const Bytes& archive)
{
    for (std::size_t i = 0; i + 4 <= archive.size(); ++i)
        if (archive[i] == 'P' && archive[i + 1] == 'K' && archive[i + 2] == 1 && archive[i + 3] == 2)
            return i;
    return std::string::npos;
}

/** Sets the declared uncompressed size of the first entry, in its local header and its directory record. */
inline void DeclareFirstEntrySize(Bytes& archive, std::uint32_t size)
{
    const auto put = [&](std::size_t at)
    {
        for (int b = 0; b < 4; ++b)
            archive[at + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
    };
    put(22);
    put(CentralRecord(archive) + 24);
}

/** Files in memory under a volume of any kind. */
class MemoryVolume : public Volume
{
  public:
    MemoryVolume(const char* volumeName, Kind volumeKind, const char* base = "")
        : Volume(volumeName, volumeName, Path(base), volumeKind, MediaFixedDisk, true, false)
    {
    }

    std::map<std::string, Bytes> files;
    std::map<std::string, std::string> manifest;
    bool versionOne = false;

    void List(const Path&, std::vector<Path>&) override {}
    PathAttributes GetAttributes(const Path& localPath) override
    {
        const std::string local = localPath.ToString().ToStdString();
        if (files.count(local) != 0)
            return {true, false, true, true};
        for (const auto& [name, bytes] : files)
            if (name.rfind(local + "/", 0) == 0)
                return {true, true, false, true};
        return {};
    }
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        const auto found = files.find(localPath.ToString().ToStdString());
        if (found == files.end())
            return nullptr;
        return std::make_unique<DefaultInputStream>(
            new juce::MemoryInputStream(found->second.data(), found->second.size(), true), true);
    }
    std::unique_ptr<OutputStream> CreateOutputStream(const Path&, bool) override { return nullptr; }
    bool CreateDirectory(const Path&, bool) override { return false; }
    bool Delete(const Path&, bool) override { return false; }
    String GetManifestValue(const String& section, const String& key, const String& defaultValue) override
    {
        const auto found = manifest.find(section.ToStdString() + "/" + key.ToStdString());
        return found == manifest.end() ? defaultValue : String(found->second);
    }
    bool IsVersionOneContainer() const override { return versionOne; }
};

/** A memory volume mounted in the process's registry for the test's length, so that paths reach it. */
class MountedVolume
{
  public:
    MountedVolume(const char* volumeName, Volume::Kind kind, const char* base = "")
        : volume(std::make_shared<MemoryVolume>(volumeName, kind, base)),
          mounted(VFSHolder::GetInstance()->Mount(volume))
    {
    }
    ~MountedVolume()
    {
        if (mounted)
            VFSHolder::GetInstance()->Unmount(volume.get());
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    MemoryVolume* operator->() const noexcept { return volume.get(); }
    MemoryVolume& operator*() const noexcept { return *volume; }

  private:
    std::shared_ptr<MemoryVolume> volume;
    bool mounted;
};

/** Keeps what a load reported. */
class FailureListener : public ElementLoadListener
{
  public:
    void ElementLoadFailed(const Path& file, const String& why) override
    {
        failedFile = file.ToString().ToStdString();
        reason = why.ToStdString();
    }

    std::string failedFile;
    std::string reason;
};
} // namespace vyr::test
