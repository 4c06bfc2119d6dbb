#pragma once

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VolumeCreator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vyr
{
/** A legacy sound bank (".dat", first bytes "VYR " or "TreM") as a read-only volume "$" + its file name: its
    presets (legacy multis) appear as files and folders, its samples are found by their escaped names,
    and loading a preset converts it into a program.

    Large banks are split over part files: a part whose preset-tree position is −1 joins the volume of
    part 1 ("Strings2.dat" joins "Strings1.dat") when that one is mounted, adding its samples, and its
    presets lie in the folder "<label> Presets/Presets" beside the part files. A part mounted while part 1
    is absent stays a volume of its own.

    Everything read from the file is bounded by the bytes there: counts by the bytes left, the preset
    tree's nesting by kDeepestFolder, names at 63 characters.

    Threads: any. The preset tree is read once, by the first walk, and fixed from then on; the sample map
    is read under a shared lock and changed only by a later part's merge, under the exclusive one. */
class Vyr1Volume : public Volume
{
  public:
    /** Folders nested deeper than this are not read: no bank nests so far, and a damaged tree could. */
    static constexpr int kDeepestFolder = 32;
    static constexpr size_t kLongestSampleName = 63;

    explicit Vyr1Volume(const Path& bankPath);
    ~Vyr1Volume() override;

    void List(const Path& localPath, std::vector<Path>& entries) override;
    PathAttributes GetAttributes(const Path& localPath) override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;
    /** A reader of the sample named by the path's file name, over its own stream of the part holding it. */
    std::shared_ptr<SampleReader> CreateSampleReader(const Path& localPath) override;
    /** The preset at the path converted into a program whose ProgramPath is root / local path. */
    std::shared_ptr<Element> LoadElement(const Path& localPath, bool streaming, ElementLoadListener* listener) override;
    bool HasJoinedAnotherVolume() const override { return joined_; }

    int GetEffectiveVersion() const noexcept { return effectiveVersion_; }
    /** Samples by distinct name. */
    size_t GetSampleCount() const;
    /** The folder beside a split bank's parts that holds its presets. */
    Path GetPresetsFolder() const;

  private:
    struct PresetNode
    {
        std::string name;
        /** Position of the preset's multi record; −1 for a folder. */
        int64_t offset = -1;
        std::vector<PresetNode> children;
    };

    struct SampleLocation
    {
        Path part;
        uint64_t position = 0;
    };

    /** fileName: the path's absolute file name, worked out once. */
    Vyr1Volume(const Path& bankPath, const String& fileName);

    /** A directory entry as read: its stored name (8-bit text, not yet escaped) in sampleNames_. */
    struct SampleEntry
    {
        uint64_t position = 0;
        uint32_t nameStart = 0;
        uint8_t nameLength = 0;
        uint16_t part = 0;
    };

    /** Reads one part's sample directory (the stream after its header) into this volume. */
    void ReadDirectory(InputStream& stream, int64_t directoryPosition, int64_t dataBase, int version,
                       const Path& partPath);
    /** The index by escaped name over the entries, built at the first look-up: a mount reads thousands of
        entries, and a browser asks for few. Exclusive lock held. */
    void IndexSamples() const;
    /** The entry the escaped name finds, or null; index built, shared lock held. */
    const SampleEntry* Lookup(std::string_view escapedName) const;
    /** use() under the shared lock with the index built. */
    template <typename Use> auto WithIndex(Use use) const;

    /** One node list into the parent; false when the list could not be read to its end. */
    bool ReadPresetTree(InputStream& stream, PresetNode& parent, int depth) const;
    /** Reads the volume's own preset tree (versions up to 2) the first time it is asked for. */
    void ReadPresetTreeOnce() const;
    /** The node the local path names, or null. */
    const PresetNode* Walk(const Path& localPath) const;
    bool FindSample(const String& name, SampleLocation& location) const;

    /** Filled once, by the first walk (ReadPresetTreeOnce), and fixed from then on. */
    mutable PresetNode presets_;
    mutable std::once_flag presetsRead_;
    /** The directories of the part files in the order they were read (a later duplicate name wins), the
        entries' stored names one after another, and the part files. */
    std::vector<SampleEntry> sampleEntries_;
    std::vector<char> sampleNames_;
    std::vector<Path> sampleParts_;
    /** Open addressing over the entries by the hash of their escaped names: each slot an entry's index + 1,
        0 when free; a power of two in size. Built (or rebuilt after a merge) by the first look-up. */
    mutable std::vector<uint32_t> sampleIndex_;
    mutable std::vector<uint64_t> sampleHashes_;
    mutable size_t distinctSamples_ = 0;
    mutable bool indexed_ = false;
    mutable std::shared_mutex samplesMutex_;
    int effectiveVersion_ = 0;
    int64_t treePosition_ = 0;
    int64_t dataBase_ = 0;
    int64_t directoryPosition_ = 0;
    bool joined_ = false;
};

/** Recognises legacy banks: "VYR " or "TreM" with a stored version below 4. */
class Vyr1VolumeCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override;
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool readOnly) override;
};
} // namespace vyr
