#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"
#include "Vyr/Samples/Sample.h"
#include "Vyr/Samples/SampleDataLock.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
class MemorySample;
class SampleReader;
class StreamedSample;

/** A shared handle to one sample file: loads it whole into memory (mode 0) or as a streamed sample (mode 1)
    on demand, counts its users per mode, forwards edits of its memory sample, and carries the version and
    the locks through which the sample editor and the players share the data. Pooled references come from
    Acquire and go back through Release; elements that stream for themselves may build a private one.

    Threads: Acquire, Release and pooled destruction under the pool lock from any thread but the audio
    thread; Load and Unload by the pool or the single owner; players reach the data under the data lock's
    read attempt. */
class SampleRef : public Trackable
{
  public:
    using LoadMode = int32_t;
    static constexpr LoadMode kInMemory = 0;
    static constexpr LoadMode kStreamed = 1;

    /** The pooled reference of path, loaded once more in mode; never null (test IsLoaded). Every Acquire is
        matched by one Release with the same mode, whatever the load result. */
    static SampleRef* Acquire(const Path& path, const LoadMode& mode);
    /** As Acquire; a streamed sample still to be built takes known as its file's description instead of
        opening the file once more (a player has just read it to choose the mode). */
    static SampleRef* Acquire(const Path& path, const LoadMode& mode, const SampleInfo* known);
    /** One use less; deletes the reference when no use is left. */
    static void Release(SampleRef* reference, const LoadMode& mode);
    /** The pooled reference of path, or null (tests and diagnostics). */
    static SampleRef* FindPooled(const Path& path);

    /** Unloaded: no users, not loaded. */
    explicit SampleRef(const Path& path);
    /** Over an already decoded sample, which it owns: one memory user, loaded when the sample is not null. */
    explicit SampleRef(MemorySample* sample);
    ~SampleRef() override;

    SampleRef(const SampleRef&) = delete;
    SampleRef& operator=(const SampleRef&) = delete;

    /** Builds the mode's sample when missing and counts a user; false when the sample could not be built.
        Without a streaming engine a streamed load is made in memory. */
    bool Load(const LoadMode& mode, const SampleInfo* known = nullptr);
    /** One user of the mode less; true while any user of either mode remains. */
    bool Unload(const LoadMode& mode);

    /** From any thread: players test it as a voice starts, outside any hold, while a pooled load again
        rewrites it. A true shows the sample that Load built before it. */
    bool IsLoaded() const noexcept { return (versionWord_.load(std::memory_order_acquire) & kLoadedBit) != 0; }
    /** The memory sample's description when there is one, else the streamed sample's; only while one exists.
     */
    SampleInfo& GetInfo();
    SampleInfo& GetPlaybackInfo() { return GetInfo(); }
    MemorySample* GetMemorySample() const noexcept { return memorySample_.get(); }
    std::shared_ptr<StreamedSample> GetStreamedSample() const { return streamedSample_; }
    /** MiB held in memory: the memory sample's size, 0 when only streamed. */
    float GetMemoryUsage();
    /** Raised by the editor once its write has let the data go; players read it as a voice starts, outside
        any hold, and once a block. Whoever reads the raised version sees the edit that raised it. */
    int GetVersion() const noexcept
    {
        return static_cast<int>(versionWord_.load(std::memory_order_acquire) >> kVersionShift);
    }
    void BumpVersion() noexcept { versionWord_.fetch_add(kVersionOne, std::memory_order_release); }
    /** The version and the loaded flag in one read: a player that keeps the word it last read with the flag
        raised (WithLoaded) learns from one compare that neither moved. */
    std::uint32_t GetVersionWord() const noexcept { return versionWord_.load(std::memory_order_acquire); }
    static constexpr std::uint32_t WithLoaded(std::uint32_t word) noexcept { return word | kLoadedBit; }
    static constexpr bool IsSameVersion(std::uint32_t a, std::uint32_t b) noexcept
    {
        return ((a ^ b) >> kVersionShift) == 0;
    }

    const Path& GetPath() const noexcept { return path_; }
    int32_t GetMemoryUsers() const noexcept { return memoryUsers_; }
    int32_t GetStreamingUsers() const noexcept { return streamingUsers_; }
    bool IsSplit() const noexcept { return split_; }

    SignalN<dummy_mutex, SampleRef*, Sample::SampleModification> modificationSignal;
    SignalN<dummy_mutex, SampleRef*> destructionSignal;
    RecursiveUnfairLock connectionLock;
    /** Line-aligned: the lock (its writers' pointer, the write serial, its state word last) opens the line
        that also holds what a player's block reads next (the memory sample, the version, the loaded flag),
        one miss a block instead of two. */
    alignas(64) SampleDataLock dataLock;

  private:
    std::shared_ptr<SampleReader> CreateReader();
    MemorySample* CreateMemorySample();
    /** The slice that a "<slice>?<loop file>" name names, rendered from the loop beside it; null when the
       loop does not load or has no such slice. */
    MemorySample* RenderLoopSlice();
    std::shared_ptr<StreamedSample> CreateStreamedSample(const SampleInfo* known);
    void OnSampleModified(Sample* sample, Sample::SampleModification modification);
    void ReleaseMemorySample();

    static constexpr std::uint32_t kLoadedBit = 1;
    static constexpr std::uint32_t kVersionShift = 1;
    static constexpr std::uint32_t kVersionOne = 1u << kVersionShift;

    // Right after the data lock's state word, on its line: what a player's block reads. The version and the
    // flag share an atomic word: the audio thread reads them outside any hold while the editor (the version)
    // and the pool (the flag) write them, each by its own read-modify-write so that neither loses the other's.
    std::unique_ptr<MemorySample> memorySample_;
    std::atomic<std::uint32_t> versionWord_{0};
    std::shared_ptr<StreamedSample> streamedSample_;
    Path path_;
    // Kept apart from the loaded flag: a failed load in the other mode must not make the counter look unraised.
    bool volumeCounted_ = false;
    int32_t memoryUsers_ = 0;
    int32_t streamingUsers_ = 0;
    /** Streamed users whose load the memory sample served (no streamed sample then): at most that many of
        the streaming users may still play from memory. */
    int32_t standInUsers_ = 0;
    bool split_ = false;
};
} // namespace vyr
