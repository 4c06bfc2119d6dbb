#pragma once

#include "Vyr/Samples/Streaming/BlockRequest.h"
#include "Vyr/Samples/Streaming/BlockCache.h"
#include "Vyr/Samples/Streaming/BoundedQueue.h"
#include "Vyr/Samples/Streaming/StreamingCommand.h"
#include "Vyr/Utils/HugePageSlab.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vyr
{
class SampleDataBlock;
class SampleReader;
class StreamedSample;

/** Reads long samples from disk in blocks on one background thread ("StreamingThread"), earliest deadline
    first, shares blocks already in memory and keeps released blocks in a size-limited cache that favours
    the heads of samples. One engine per process, counted by its users (the plug-in processors).

    Voices and preloads only post commands and take or return requests: lock-free and allocation-free, from
    pools filled when the engine is built. The last reference to a block is dropped on the streaming thread.
    Methods named Try... never wait and are the ones for the audio thread. */
class StreamingEngine : private juce::Thread
{
  public:
    using BlockRequest = vyr::BlockRequest;
    using StreamingCommand = vyr::StreamingCommand;

    static constexpr std::size_t kCommandCapacity = 32768;
    static constexpr std::size_t kRequestCapacity = 32768;
    static constexpr int kPresetCount = 4;
    static constexpr int kDefaultPreset = 2;
    static constexpr double kDefaultCacheSizeMB = 40.0;
    /** How long the thread naps after serving: the longest a post that is not urgent waits. Far below any
        read's margin (two blocks of the head at least). Longer than an audio block, so that a render sharing
        the thread's core is preempted about once in two blocks, not at every millisecond. */
    static constexpr double kNapSeconds = 0.005;
    /** A slot of the block slab: the frames and guard frames of a block of about 16 KiB of values (every
        block but those of FLAC samples of more than 16 bits or more than two channels). */
    static constexpr std::size_t kBlockSlotBytes = 16384 + 512;
    /** Slots the slab may map (about 1 GiB); blocks past it take the heap. */
    static constexpr std::size_t kMaxBlockSlots = 65536;

    struct PresetTimes
    {
        float lookAheadSeconds;
        float preloadSeconds;
    };

    /** Builds the engine and starts its thread for the first user; counts a user. Threads: any but audio. */
    static void Acquire();
    /** One user less; the last stops the thread, waits for it and destroys the engine. */
    static void Release();
    /** The engine or null. Threads: any. */
    static StreamingEngine* Get() noexcept;
    /** Users counted by Acquire. Threads: any. */
    static int64_t GetUserCount();

    /** A stored preset as an index of the preset table: 0 to 2 stay, anything else becomes 3. */
    static int ClampPreset(int preset) noexcept;
    /** The times of a preset (clamped) for FLAC streams or the others. */
    static PresetTimes GetPresetTimes(int preset, bool flac) noexcept;

    ~StreamingEngine() override;

    /** Sets the quit flag and posts a quit command. Threads: any but audio. */
    void Stop();
    /** Stored as given (a preference survives a save unchanged); ClampPreset applies where it is used. */
    void SetPreset(int preset);
    void SetCacheSize(double megabytes);
    int GetPreset() const noexcept { return preset_.load(std::memory_order_relaxed); }
    double GetCacheSize() const noexcept { return cacheSize_.load(std::memory_order_relaxed); }
    /** The times of the current preset. Threads: any. */
    PresetTimes GetCurrentPresetTimes(bool flac) const noexcept { return GetPresetTimes(GetPreset(), flac); }
    void PostSettingsChanged();
    void ResetStatistics() noexcept;

    /** Registers a stream reading sample and returns its id (1 upwards). Waits while no command is free. */
    int32_t RegisterStream(const std::shared_ptr<StreamedSample>& sample);
    /** The same without waiting: 0 when it could not be posted. Threads: any, audio included. */
    int32_t TryRegisterStream(const std::shared_ptr<StreamedSample>& sample) noexcept;
    /** The stream ends once every command stamped before time has been served; its sample's reader closes
        with the sample's last stream. */
    void UnregisterStream(int32_t streamId, uint64_t time);
    /** The same without waiting; the returned requests go back to the pool with it, their blocks let go of
        on the streaming thread (one command for a voice's whole ring). When it could not be posted (false)
        they go back one by one as the chain is let go of. */
    bool TryUnregisterStream(int32_t streamId, uint64_t time, ReturnedRequests returned = {}) noexcept;
    /** Returns the requests to the pool by one release command, or one by one when none is free. Never
        waits. Threads: any, audio included. */
    void TryReturnRequests(ReturnedRequests returned) noexcept;

    /** Stores the position in the request and posts its read, stamped with the request's deadline. */
    void RequestBlock(const std::shared_ptr<StreamedSample>& sample, const BlockRequestRef& request,
                      uint64_t position, int32_t streamId);
    /** The same without waiting: false when no command was free (the caller counts a late block). */
    bool TryRequestBlock(const std::shared_ptr<StreamedSample>& sample, const BlockRequestRef& request,
                         uint64_t position, int32_t streamId) noexcept;

    /** A pooled request, or null when all are in use. Threads: any, audio included. */
    BlockRequestRef TakeRequest() noexcept;
    /** What the last release of a pooled request does: its block goes to the streaming thread, the request
        back into the pool. Never waits: without a free command the block stays parked in the request and
        is let go of when the request is next served. */
    void ReturnRequest(BlockRequest* request) noexcept;
    /** Lets go of a block: at once on the streaming thread, otherwise through a release command (the handle
        is left empty). Waits while no command is free. Threads: any but audio. */
    void ReleaseBlock(std::shared_ptr<SampleDataBlock>& handle, bool discard);

    /** A free command of kind None; waits (yielding) until one is free. */
    StreamingCommand* TakeCommand();
    StreamingCommand* TryTakeCommand() noexcept;
    /** Posts a taken command; never fails, since the FIFO holds every command there is. An urgent post wakes
        the thread at once; any other wakes a sleeping thread but leaves a napping one (after serving, while
        posts come often, the thread naps for kNapSeconds before it sleeps), which serves it at the nap's end.
     */
    void PushCommand(StreamingCommand* command, bool urgent = true) noexcept;
    /** Makes a sleeping or napping thread serve what was posted (a reader about to wait for a block). */
    void WakeUp() noexcept;

    /** A block with its own memory whose handle's deleter is RecycleBlock. Threads: the streaming thread. */
    std::shared_ptr<SampleDataBlock> AllocateBlock(uint64_t frames, bool is16Bit, bool interleaved,
                                                   uint64_t channels);
    /** The deleter of every engine block: caches a cacheable block that is not cached, destroys the others. */
    void RecycleBlock(SampleDataBlock* block) noexcept;

    uint64_t GetMissCount() const noexcept { return misses_.load(); }
    uint64_t GetHitCount() const noexcept { return hits_.load(); }
    uint64_t GetOutstandingPreloadCount() const noexcept { return outstandingPreloads_.load(); }
    uint64_t GetLateBlockCount() const noexcept { return lateBlocks_.load(); }
    void AddLateBlock() noexcept { lateBlocks_.fetch_add(1, std::memory_order_relaxed); }
    /** The slab the blocks' memory comes from (tests read its counts). */
    const HugePageSlab& GetBlockSlab() const noexcept { return blockSlab_; }
    /** Blocks allocated and not yet destroyed, and blocks in the cache (read from any thread). */
    uint64_t GetLiveBlockCount() const noexcept { return liveBlockCount_.load(); }
    uint64_t GetCachedBlockCount() const noexcept { return cachedBlockCount_.load(); }
    /** Commands posted since the engine was built (tests count what an action posts). */
    uint64_t GetPostedCommandCount() const noexcept { return postedCommands_.load(); }
    /** Files opened again from what an earlier open learned of them, without their header. */
    uint64_t GetLearnedReopenCount() const noexcept { return learnedReopens_.load(); }
    /** True when every command posted so far has been served (tests and tools wait for it). */
    bool IsIdle() const noexcept { return servedCommands_.load() == postedCommands_.load(); }
    bool IsStreamingThread() const noexcept { return std::this_thread::get_id() == threadId_.load(); }

  private:
    struct LookupData
    {
        std::shared_ptr<StreamedSample> sample;
        std::vector<SampleDataBlock*> blocks;
        uint64_t count = 0;
    };

    StreamingEngine();
    void run() override;
    void ServeCommand(StreamingCommand& command);
    void ReadBlock(StreamingCommand& command);
    void Deliver(BlockRequest& request, const std::shared_ptr<SampleDataBlock>& block);
    void DestroyBlock(SampleDataBlock* block) noexcept;
    void EvictBlocks(const std::shared_ptr<SampleDataBlock>& block);
    void ClearCache() noexcept;
    void DrainOnExit() noexcept;
    void RegisterReader(int32_t streamId, const std::shared_ptr<StreamedSample>& sample);
    void UnregisterReader(int32_t streamId) noexcept;
    /** The sample's file through what was learned of it at an earlier open, or opened the usual way. */
    std::shared_ptr<SampleReader> OpenReader(StreamedSample& sample);
    /** A slab slot for a block of `bytes`, mapping a region when none is free; null when the block does not
        fit a slot or the slab is at its limit (the block then takes the heap). */
    void* TakeBlockSlot(std::size_t bytes) noexcept;

    /** Block memory in slots carved from regions on huge pages, mapped by the streaming thread as blocks need
        it: a block's memory comes back to the slab, not to the heap, and a new region costs a few faults a
        16 MiB instead of one a page and a heap extension a block. Declared first: it outlives every block. */
    HugePageSlab blockSlab_{kBlockSlotBytes, kMaxBlockSlots, 0};
    std::unordered_map<const StreamedSample*, LookupData> lookup_;
    BlockCache cache_;
    double cachedTotal_ = 0.0;
    std::atomic<uint64_t> liveBlockCount_{0};
    std::atomic<uint64_t> cachedBlockCount_{0};
    BoundedQueue<StreamingCommand, kCommandCapacity> fifo_;
    BoundedQueue<StreamingCommand, kCommandCapacity> freeCommands_;
    // Raised by every post; the thread sleeps on it (a futex wait) only when both queues are empty, and a
    // poster's wake-up never takes a lock.
    std::atomic<uint32_t> wakeUp_{0};
    // What the thread is doing: kAwake, kNapping (a timed sleep after serving while posts come often) or
    // kSleeping.
    // The first urgent post that finds it napping or sleeping wakes it, so a burst of posts costs one system
    // call; posts that are not urgent leave a nap alone. Sequentially consistent with wakeUp_: a post either
    // finds the state set or raises wakeUp_ before the thread's last look at it.
    std::atomic<uint32_t> sleep_{0};
    BoundedQueue<BlockRequest, kRequestCapacity> freeRequests_;
    /** One reader a sample, shared by every stream registered on it: voices of one sample open its file
        once, not once each. Opened at the first block read from the file, closed with the sample's last
        stream. The sample is held so that its address, the key, names no other sample meanwhile. */
    struct SharedReader
    {
        std::shared_ptr<StreamedSample> sample;
        std::shared_ptr<SampleReader> reader;
        uint64_t streams = 0;
    };
    /** A registered stream's reader: its sample's shared one, or for a FLAC stream one of its own (a seek in
        a FLAC stream searches the file, so each voice keeps a reader that goes on where its last block ended
        rather than share one it would seek back). */
    struct StreamReader
    {
        /** In readers_, whose entries stay where they are while others come and go. */
        SharedReader* shared = nullptr;
        std::shared_ptr<SampleReader> own;
    };
    std::unordered_map<int32_t, StreamReader> streams_;
    std::unordered_map<const StreamedSample*, SharedReader> readers_;
    std::atomic<uint64_t> misses_{0};
    std::atomic<uint64_t> hits_{0};
    std::atomic<uint64_t> outstandingPreloads_{0};
    std::atomic<uint64_t> lateBlocks_{0};
    std::atomic<bool> quit_{false};
    std::atomic<int> preset_{kDefaultPreset};
    std::atomic<double> cacheSize_{kDefaultCacheSizeMB};
    std::atomic<uint64_t> postedCommands_{0};
    std::atomic<uint64_t> servedCommands_{0};
    std::atomic<uint64_t> learnedReopens_{0};
    std::atomic<std::thread::id> threadId_{};
    StreamingCommandQueue queue_;
    std::unique_ptr<StreamingCommand[]> commands_;
    std::vector<std::unique_ptr<BlockRequest>> requests_;
};
} // namespace vyr
