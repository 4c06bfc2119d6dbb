#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vyr::test
{
/** A fresh folder under the system's temporary folder, removed with everything in it afterwards. */
class TempFolder
{
  public:
    // mkdtemp, not a free-name probe: tests run in parallel processes and must never share a folder.
    TempFolder() : folder_(MakeUniqueFolder()) {}
    ~TempFolder() { folder_.deleteRecursively(false); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const juce::File& GetFile() const { return folder_; }
    std::string GetPathText() const { return folder_.getFullPathName().toStdString(); }
    juce::File Child(const char* relative) const { return folder_.getChildFile(relative); }
    void WriteFile(const char* relative, const char* text) const
    {
        const juce::File file = Child(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

  private:
    static juce::File MakeUniqueFolder()
    {
        const juce::String pattern =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vyr-vfs-test-XXXXXX").getFullPathName();
        std::string buffer = pattern.toStdString();
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary test folder");
        return juce::File(buffer);
    }

    juce::File folder_;
};

/** A volume of any kind whose folders and files are a fixed set of local paths; it records the local
    paths it was asked about. */
class FakeVolume : public Volume
{
  public:
    FakeVolume(const char* volumeName, Kind volumeKind, const char* base = "")
        : Volume(volumeName, volumeName, Path(base), volumeKind, MediaNone, true, true)
    {
    }

    std::set<std::string> folders;
    std::set<std::string> files;
    std::vector<std::string> asked;
    std::function<void()> onLoadElement;

    void List(const Path& localPath, std::vector<Path>& entries) override
    {
        Note(localPath);
        entries.push_back(GetRootPath().GetChild(localPath).GetChild(Path("listed")));
    }
    PathAttributes GetAttributes(const Path& localPath) override
    {
        Note(localPath);
        const std::string local = localPath.ToString().ToStdString();
        if (folders.count(local) != 0)
            return {true, true, false, true};
        if (files.count(local) != 0)
            return {true, false, true, true};
        return {};
    }
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        Note(localPath);
        return nullptr;
    }
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool) override
    {
        Note(localPath);
        return nullptr;
    }
    bool CreateDirectory(const Path& localPath, bool) override
    {
        Note(localPath);
        return true;
    }
    bool Delete(const Path& localPath, bool) override
    {
        Note(localPath);
        return true;
    }
    std::shared_ptr<Element> LoadElement(const Path& localPath, bool flag,
                                         ElementLoadListener* listener) override
    {
        Note(localPath);
        if (onLoadElement)
            onLoadElement();
        return Volume::LoadElement(localPath, flag, listener);
    }

  private:
    void Note(const Path& localPath) { asked.push_back(localPath.ToString().ToStdString()); }
};

/** What GetAttributes should answer for one path of a read-only volume. */
struct ExpectedAttributes
{
    const char* path;
    bool exists, isDirectory, isFile;
};

inline void ExpectReadOnlyAttributes(Volume& volume, const std::vector<ExpectedAttributes>& cases)
{
    for (const ExpectedAttributes& c : cases)
    {
        const PathAttributes attributes = volume.GetAttributes(Path(c.path));
        EXPECT_EQ(c.exists, attributes.exists) << c.path;
        EXPECT_EQ(c.isDirectory, attributes.isDirectory) << c.path;
        EXPECT_EQ(c.isFile, attributes.isFile) << c.path;
        EXPECT_FALSE(attributes.isWritable) << c.path;
    }
}

/** Registers a creator of that type with the process-wide registry, once per test program. */
template <typename Creator> void RegisterVolumeCreatorOnce()
{
    static const bool registered = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<Creator>());
        return true;
    }();
    (void)registered;
}

/** Mounts a volume in the process-wide registry for the scope of a test; a volume of that name that is
    already mounted is used instead and left mounted. */
class ScopedMount
{
  public:
    explicit ScopedMount(std::shared_ptr<Volume> volume)
    {
        VFSHolder* registry = VFSHolder::GetInstance();
        if (registry->Mount(volume))
        {
            volume_ = std::move(volume);
            owned_ = true;
        }
        else
        {
            volume_ = registry->GetVolumeByName(volume->GetName());
        }
    }
    ~ScopedMount()
    {
        if (owned_)
            VFSHolder::GetInstance()->Unmount(volume_.get());
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    Volume* Get() const { return volume_.get(); }

  private:
    std::shared_ptr<Volume> volume_;
    bool owned_ = false;
};

inline std::string Text(const Path& path)
{
    return path.ToString().ToStdString();
}

/** The texts of paths, in their order. */
inline std::vector<std::string> Texts(const std::vector<Path>& paths)
{
    std::vector<std::string> texts;
    for (const Path& path : paths)
        texts.push_back(Text(path));
    return texts;
}
} // namespace vyr::test
