/*
 * Supplies the in-memory volume on which folder walks and searches are tested with a known tree
 * and listing order. Paths are reduced to plain text keys for two maps, one giving each folder its
 * entry names and one giving each file its bytes. Adding, creating and deleting must keep both the
 * maps and the parent's name list in step, since listings come from the names and lookups from the
 * keys. Output streams write straight into the stored bytes and draw on one shared budget.
 */
#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
/** A volume held in memory: folders and files by local path, each folder listing its entries in the order
    they were added (hidden names included, unlike a native disk). Writes can be made to fail after a
    number of bytes. */
class TreeVolume : public Volume
{
  public:
    explicit TreeVolume(const String& volumeName, Kind volumeKind = KindContainer, const Path& base = Path())
        : Volume(volumeName, volumeName, base, volumeKind, MediaNone, true, true)
    {
        // The root has to exist from the start: it is the parent of top-level names, and creating
        // a stream requires the parent to be present.
        children_[""];
    }

    /** Adds a folder and its missing parents. */
    void AddFolder(const std::string& local)
    {
        if (local.empty() || children_.count(local) != 0)
            return;
        // Parents come first, ending at the root or a known folder: "r/s2/deep" adds r, then r/s2,
        // then itself.
        AddFolder(Parent(local));
        children_[local];
        children_[Parent(local)].push_back(Name(local));
    }

    void AddFile(const std::string& local, const std::string& content = "data")
    {
        AddFolder(Parent(local));
        // Adding a file again replaces its content but keeps its single place in the listing.
        if (files_.count(local) == 0)
            children_[Parent(local)].push_back(Name(local));
        files_[local] = content;
    }

    bool HasFile(const std::string& local) const { return files_.count(local) != 0; }
    bool HasFolder(const std::string& local) const { return children_.count(local) != 0; }
    const std::string& Content(const std::string& local) const { return files_.at(local); }

    /** Bytes that writes may still take in all; negative for no limit. */
    long writeBudget = -1;
    // Counts calls of List, those for unknown folders included, so a test can tell whether a
    // search touched the volume.
    int listings = 0;

    void List(const Path& localPath, std::vector<Path>& entries) override
    {
        ++listings;
        const auto it = children_.find(Key(localPath));
        if (it == children_.end())
            return;
        // Entries go out as full paths with the volume's root in front, not as bare names.
        const Path listed = GetRootPath().GetChild(localPath);
        for (const std::string& name : it->second)
            entries.push_back(listed.GetChild(Path(name.c_str())));
    }

    PathAttributes GetAttributes(const Path& localPath) override
    {
        const std::string local = Key(localPath);
        if (children_.count(local) != 0)
            return {true, true, false, true};
        if (files_.count(local) != 0)
            return {true, false, true, true};
        return {false, false, false, true};
    }

    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        const auto it = files_.find(Key(localPath));
        if (it == files_.end())
            return nullptr;
        // The last argument makes the stream keep its own copy, so later writes to the file do not
        // change what an open reader sees.
        auto* source = new juce::MemoryInputStream(it->second.data(), it->second.size(), true);
        return std::make_unique<DefaultInputStream>(source, true);
    }

    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override
    {
        const std::string local = Key(localPath);
        if (local.empty() || children_.count(Parent(local)) == 0)
            return nullptr;
        const auto folder = children_.find(local);
        if (folder != children_.end())
        {
            if (!folder->second.empty())
                return nullptr;
            // An empty folder gives way to the file, as on a native disk.
            RemoveName(local);
            // With the name and the key both gone, the code below adds the path as a new file at
            // the end of the listing.
            children_.erase(folder);
        }
        if (files_.count(local) == 0)
            children_[Parent(local)].push_back(Name(local));
        std::string& target = files_[local];
        if (!append)
            target.clear();
        // The writer holds references to the stored string and the budget. Adding other files to
        // the map leaves them valid, but the stream must not outlive the volume or the deletion of
        // its file.
        return std::make_unique<Writer>(target, writeBudget);
    }

    bool CreateDirectory(const Path& localPath, bool) override
    {
        const std::string local = Key(localPath);
        if (files_.count(local) != 0)
            return false;
        AddFolder(local);
        return true;
    }

    bool Delete(const Path& localPath, bool) override
    {
        const std::string local = Key(localPath);
        // Deleting what is not there counts as success.
        if (files_.erase(local) == 0 && children_.erase(local) == 0)
            return true;
        RemoveName(local);
        return true;
    }

  private:
    class Writer : public OutputStream
    {
      public:
        Writer(std::string& target, long& budget) : target_(target), budget_(budget) {}
        void Flush() override {}
        bool Seek(uint64_t) override { return false; }
        int64_t GetPosition() override { return static_cast<int64_t>(target_.size()); }
        bool Write(const void* data, int size) override
        {
            // A write is taken whole or not at all: with a budget of 10, 8 bytes pass and leave 2,
            // then 3 bytes fail and still leave 2.
            if (size < 0 || (budget_ >= 0 && size > budget_))
                return false;
            if (budget_ >= 0)
                budget_ -= size;
            target_.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
            return true;
        }

      private:
        std::string& target_;
        long& budget_;
    };

    static std::string Key(const Path& localPath)
    {
        // Trailing slashes are dropped so that "f/a.wav/" and "f/a.wav" share one key; "/" becomes
        // the empty key of the root.
        std::string text = localPath.ToString().ToStdString();
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        return text;
    }
    static std::string Parent(const std::string& local)
    {
        const std::size_t slash = local.rfind('/');
        return slash == std::string::npos ? std::string() : local.substr(0, slash);
    }
    static std::string Name(const std::string& local)
    {
        const std::size_t slash = local.rfind('/');
        return slash == std::string::npos ? local : local.substr(slash + 1);
    }
    void RemoveName(const std::string& local)
    {
        std::vector<std::string>& siblings = children_[Parent(local)];
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (*it == Name(local))
            {
                siblings.erase(it);
                break;
            }
    }

    // The lists hold bare names in the order they were added, while the keys are whole local
    // paths.
    std::map<std::string, std::vector<std::string>> children_;
    std::map<std::string, std::string> files_;
};
} // namespace vyr::test
