#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace vyr
{
class MemorySample;
class SampleRef;
namespace Scoopex
{
class Loop;
}

/** The loop that slice samples are rendered from, kept loaded and analysed while slices rendered from it
    exist, so that the slices of one loop decode and analyse it once. One source at a time: a slice of
    another source replaces it (the slices already recorded keep the record alive).

    Threads: the sample pool's; every call with the pool lock held. */
class LoopSliceCache
{
  public:
    /** What a slice renders from. */
    struct Source
    {
        MemorySample* sample = nullptr;
        std::shared_ptr<Scoopex::Loop> loop;
    };

    /** Source loads and analyses made for slices since the process started (diagnostics, benchmarks). */
    struct Counts
    {
        uint64_t sourceLoads = 0;
        uint64_t analyses = 0;
    };

    static LoopSliceCache& Instance();

    LoopSliceCache() = default;
    /** Releases the source still held (process exit). */
    ~LoopSliceCache();
    LoopSliceCache(const LoopSliceCache&) = delete;
    LoopSliceCache& operator=(const LoopSliceCache&) = delete;

    /** The loaded, analysed source at sourcePath for the slice reference at slicePath, which is recorded as
        one of its users; nothing when the source does not load in memory. Whole paths are compared: a loop of
        the same name in another folder is another source. */
    std::optional<Source> Take(const Path& sourcePath, const Path& slicePath);
    /** The destructor step of a reference: forgets its path, and with the last recorded slice releases the
        source and frees the record. */
    void Forget(const Path& slicePath);

    /** The source currently held, or null. */
    SampleRef* GetSource() const noexcept;
    const Counts& GetCounts() const noexcept { return counts; }

  private:
    struct Record
    {
        SampleRef* source = nullptr;
        String sourcePath;
        std::shared_ptr<Scoopex::Loop> loop;
        std::set<String> slicePaths;
    };

    static void ReleaseSource(Record& record);

    std::unique_ptr<Record> record;
    Counts counts;
};
} // namespace vyr
