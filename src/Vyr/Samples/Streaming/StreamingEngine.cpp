#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Streaming/OpenFileLimit.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "Vyr/Utils/FutexWord.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

namespace vyr
{
namespace
{
std::mutex engineMutex;
std::atomic<StreamingEngine*> engineInstance{nullptr};
int64_t engineUsers = 0;
std::atomic<int32_t> streamIdCounter{0};

// {look-ahead, preload} seconds per preset: entry 0 for other formats, entry 1 for FLAC.
constexpr StreamingEngine::PresetTimes kPresetTable[StreamingEngine::kPresetCount][2] = {
    {{0.6f, 0.2f}, {0.6f, 0.1f}},
    {{0.6f, 0.3f}, {0.6f, 0.2f}},
    {{0.6f, 0.4f}, {0.6f, 0.3f}},
    {{0.6f, 0.6f}, {0.6f, 0.3f}},
};

constexpr uint32_t kStreamingAwake = 0;
constexpr uint32_t kStreamingNapping = 1;
constexpr uint32_t kStreamingSleeping = 2;
} // namespace

void StreamingEngine::Acquire()
{
    std::lock_guard<std::mutex> lock(engineMutex);
    if (engineUsers == 0)
    {
        RaiseOpenFileLimit();
        auto* engine = new StreamingEngine();
        engineInstance.store(engine, std::memory_order_release);
        engine->startThread(juce::Thread::Priority::highest);
    }
    ++engineUsers;
}

void StreamingEngine::Release()
{
    std::lock_guard<std::mutex> lock(engineMutex);
    if (engineUsers <= 0)
        return;
    if (--engineUsers > 0)
        return;
    StreamingEngine* engine = engineInstance.load();
    if (engine->isThreadRunning())
    {
        engine->Stop();
        engine->waitForThreadToExit(-1);
    }
    engineInstance.store(nullptr, std::memory_order_release);
    delete engine;
}

StreamingEngine* StreamingEngine::Get() noexcept
{
    return engineInstance.load(std::memory_order_acquire);
}

int64_t StreamingEngine::GetUserCount()
{
    std::lock_guard<std::mutex> lock(engineMutex);
    return engineUsers;
}

int StreamingEngine::ClampPreset(int preset) noexcept
{
    return static_cast<unsigned>(preset) < 3u ? preset : 3;
}

StreamingEngine::PresetTimes StreamingEngine::GetPresetTimes(int preset, bool flac) noexcept
{
    return kPresetTable[ClampPreset(preset)][flac ? 1 : 0];
}

StreamingEngine::StreamingEngine() : juce::Thread("StreamingThread")
{
    if (ConfigFile* preferences = ConfigFileHolder::Instance().Get())
    {
        preset_.store(ClampPreset(preferences->GetInt("Streaming.preset", kDefaultPreset)));
        cacheSize_.store(preferences->GetFloat("Streaming.cacheSize", static_cast<float>(kDefaultCacheSizeMB)));
    }
    const uint64_t now = StreamingClock::Now();
    requests_.reserve(kRequestCapacity);
    for (std::size_t i = 0; i < kRequestCapacity; ++i)
    {
        requests_.push_back(std::make_unique<BlockRequest>(this, true, now));
        freeRequests_.TryPush(requests_.back().get());
    }
    commands_.reset(new StreamingCommand[kCommandCapacity]);
    for (std::size_t i = 0; i < kCommandCapacity; ++i)
        freeCommands_.TryPush(&commands_[i]);
}

StreamingEngine::~StreamingEngine()
{
    if (isThreadRunning())
    {
        Stop();
        waitForThreadToExit(-1);
    }
    // Blocks left in commands and requests belong to this engine: let go of them before the maps they
    // point into disappear.
    DrainOnExit();
    for (std::size_t i = 0; i < kCommandCapacity; ++i)
        commands_[i].Reset();
    for (auto& request : requests_)
    {
        request->deliveredHandle_.reset();
        request->delivered_.store(nullptr);
        request->parked_.reset();
    }
    ClearCache();
    streams_.clear();
    readers_.clear();
}

void StreamingEngine::Stop()
{
    quit_.store(true);
    StreamingCommand* command = TakeCommand();
    command->kind = StreamingCommand::Quit;
    PushCommand(command);
}

void StreamingEngine::SetPreset(int preset)
{
    preset_.store(preset, std::memory_order_relaxed);
    PostSettingsChanged();
}

void StreamingEngine::SetCacheSize(double megabytes)
{
    cacheSize_.store(megabytes, std::memory_order_relaxed);
    PostSettingsChanged();
}

void StreamingEngine::PostSettingsChanged()
{
    StreamingCommand* command = TakeCommand();
    command->kind = StreamingCommand::SettingsChanged;
    PushCommand(command);
}

void StreamingEngine::ResetStatistics() noexcept
{
    lateBlocks_.store(0);
    hits_.store(0);
    misses_.store(0);
}

int32_t StreamingEngine::RegisterStream(const std::shared_ptr<StreamedSample>& sample)
{
    const int32_t id = streamIdCounter.fetch_add(1) + 1;
    StreamingCommand* command = TakeCommand();
    command->kind = StreamingCommand::RegisterStream;
    command->streamId = id;
    command->sample = sample;
    command->timeStamp = StreamingClock::Now();
    PushCommand(command);
    return id;
}

int32_t StreamingEngine::TryRegisterStream(const std::shared_ptr<StreamedSample>& sample) noexcept
{
    StreamingCommand* command = TryTakeCommand();
    if (command == nullptr)
        return 0;
    const int32_t id = streamIdCounter.fetch_add(1) + 1;
    command->kind = StreamingCommand::RegisterStream;
    command->streamId = id;
    command->sample = sample;
    command->timeStamp = StreamingClock::Now();
    // Served before the stream's reads, which are stamped later: whichever of them wakes the thread.
    PushCommand(command, false);
    return id;
}

void StreamingEngine::UnregisterStream(int32_t streamId, uint64_t time)
{
    StreamingCommand* command = TakeCommand();
    command->kind = StreamingCommand::UnregisterStream;
    command->streamId = streamId;
    command->timeStamp = time;
    PushCommand(command);
}

bool StreamingEngine::TryUnregisterStream(int32_t streamId, uint64_t time, ReturnedRequests returned) noexcept
{
    StreamingCommand* command = TryTakeCommand();
    if (command == nullptr)
        return false;
    command->kind = StreamingCommand::UnregisterStream;
    command->streamId = streamId;
    command->timeStamp = time;
    command->returned = std::move(returned);
    PushCommand(command, false);
    return true;
}

void StreamingEngine::TryReturnRequests(ReturnedRequests returned) noexcept
{
    if (returned.IsEmpty())
        return;
    StreamingCommand* command = TryTakeCommand();
    if (command == nullptr)
        return; // each request goes back on its own as the chain is let go of here
    command->kind = StreamingCommand::ReleaseBlock;
    command->returned = std::move(returned);
    PushCommand(command, false);
}

void StreamingEngine::RequestBlock(const std::shared_ptr<StreamedSample>& sample, const BlockRequestRef& request,
                                   uint64_t position, int32_t streamId)
{
    StreamingCommand* command = TakeCommand();
    request->position = position;
    command->kind = StreamingCommand::ReadBlock;
    command->request = request;
    command->sample = sample;
    command->position = position;
    command->streamId = streamId;
    command->timeStamp = request->deadline;
    PushCommand(command);
}

bool StreamingEngine::TryRequestBlock(const std::shared_ptr<StreamedSample>& sample, const BlockRequestRef& request,
                                      uint64_t position, int32_t streamId) noexcept
{
    StreamingCommand* command = TryTakeCommand();
    if (command == nullptr)
        return false;
    request->position = position;
    command->kind = StreamingCommand::ReadBlock;
    command->request = request;
    command->sample = sample;
    command->position = position;
    command->streamId = streamId;
    command->timeStamp = request->deadline;
    // The read is due a block or more ahead: a napping thread serves it at the nap's end.
    PushCommand(command, false);
    return true;
}

BlockRequestRef StreamingEngine::TakeRequest() noexcept
{
    return BlockRequestRef(freeRequests_.TryPop());
}

void StreamingEngine::ReturnRequest(BlockRequest* request) noexcept
{
    std::shared_ptr<SampleDataBlock> block = request->TakeDelivered();
    if (block == nullptr)
        block = std::move(request->parked_);
    if (block != nullptr)
    {
        if (IsStreamingThread())
            block.reset();
        else if (StreamingCommand* command = TryTakeCommand())
        {
            command->kind = StreamingCommand::ReleaseBlock;
            command->block = std::move(block);
            command->discard = false;
            PushCommand(command, false);
        }
        else
            request->parked_ = std::move(block); // let go of when the request is next served
    }
    // The deadline stays as it was: every poster sets it before posting.
    freeRequests_.TryPush(request);
}

void StreamingEngine::ReleaseBlock(std::shared_ptr<SampleDataBlock>& handle, bool discard)
{
    if (handle == nullptr)
        return;
    if (IsStreamingThread())
    {
        handle.reset();
        return;
    }
    StreamingCommand* command = TakeCommand();
    command->kind = StreamingCommand::ReleaseBlock;
    command->block = std::move(handle);
    command->discard = discard;
    PushCommand(command);
}

StreamingCommand* StreamingEngine::TakeCommand()
{
    for (;;)
    {
        if (StreamingCommand* command = freeCommands_.TryPop())
            return command;
        std::this_thread::yield();
    }
}

StreamingCommand* StreamingEngine::TryTakeCommand() noexcept
{
    return freeCommands_.TryPop();
}

void StreamingEngine::PushCommand(StreamingCommand* command, bool urgent) noexcept
{
    if (command->kind == StreamingCommand::ReadBlock && command->request != nullptr && !command->request->IsPooled())
        outstandingPreloads_.fetch_add(1);
    postedCommands_.fetch_add(1);
    // The FIFO holds as many pointers as there are commands, so it is never full; the loop only guards
    // against a command posted twice.
    while (!fifo_.TryPush(command))
    {
        std::fputs("Commands FIFO Full\n", stderr);
        std::this_thread::yield();
    }
    wakeUp_.fetch_add(1, std::memory_order_seq_cst);
    if (urgent)
    {
        WakeUp();
        return;
    }
    // A nap ends by itself; only a thread that sleeps without end needs waking. The look before the exchange
    // spares the locked operation in the common case, a thread awake or napping; it is ordered with the raise
    // above as the exchange is.
    uint32_t sleeping = kStreamingSleeping;
    if (sleep_.load(std::memory_order_seq_cst) == kStreamingSleeping &&
        sleep_.compare_exchange_strong(sleeping, kStreamingAwake, std::memory_order_seq_cst))
        FutexWake(wakeUp_);
}

void StreamingEngine::WakeUp() noexcept
{
    if (sleep_.load(std::memory_order_seq_cst) != kStreamingAwake &&
        sleep_.exchange(kStreamingAwake, std::memory_order_seq_cst) != kStreamingAwake)
        FutexWake(wakeUp_);
}

std::shared_ptr<SampleDataBlock> StreamingEngine::AllocateBlock(uint64_t frames, bool is16Bit, bool interleaved,
                                                                uint64_t channels)
{
    SampleDataBlock* block = nullptr;
    void* const slot = TakeBlockSlot(SampleDataBlock::AreaBytes(frames, channels, is16Bit, interleaved));
    try
    {
        block = slot != nullptr
                    ? new SampleDataBlock(frames, channels, is16Bit, interleaved, SampleDataBlock::Placed{slot})
                    : new SampleDataBlock(frames, channels, is16Bit, interleaved, nullptr);
    }
    catch (...)
    {
        if (slot != nullptr)
            blockSlab_.Give(slot);
        throw;
    }
    block->slot = slot;
    std::shared_ptr<SampleDataBlock> handle(block, [this](SampleDataBlock* released) { RecycleBlock(released); });
    block->self = handle;
    liveBlockCount_.fetch_add(1);
    return handle;
}

void StreamingEngine::RecycleBlock(SampleDataBlock* block) noexcept
{
    if (!block->inCache && block->cacheable && block->inLookup && !quit_.load())
    {
        try
        {
            std::shared_ptr<SampleDataBlock> handle(block,
                                                    [this](SampleDataBlock* released) { RecycleBlock(released); });
            block->self = handle;
            block->inCache = true;
            EvictBlocks(handle);
            return;
        }
        catch (const std::bad_alloc&)
        {
            block->inCache = false; // not cached after all: destroyed below
        }
    }
    DestroyBlock(block);
}

void StreamingEngine::DestroyBlock(SampleDataBlock* block) noexcept
{
    if (block->owner != nullptr)
    {
        auto entry = lookup_.find(block->owner.get());
        if (entry != lookup_.end())
        {
            LookupData& data = entry->second;
            const uint64_t index = block->GetIndex();
            if (index < data.blocks.size() && data.blocks[index] == block)
            {
                data.blocks[index] = nullptr;
                if (--data.count == 0)
                    lookup_.erase(entry);
            }
        }
    }
    void* const slot = block->slot;
    delete block;
    if (slot != nullptr)
        blockSlab_.Give(slot);
    liveBlockCount_.fetch_sub(1);
}

void* StreamingEngine::TakeBlockSlot(std::size_t bytes) noexcept
{
    if (bytes > kBlockSlotBytes)
        return nullptr;
    if (void* slot = blockSlab_.TryTake())
        return slot;
    try
    {
        // A region at a time: the slab maps whole regions anyway.
        blockSlab_.Reserve(blockSlab_.GetSlotsPerRegion());
    }
    catch (...)
    {
        return nullptr;
    }
    return blockSlab_.TryTake();
}

void StreamingEngine::EvictBlocks(const std::shared_ptr<SampleDataBlock>& block)
{
    const uint64_t newIndex = block->GetIndex();
    auto& byStart = cache_.get<ByStart>();
    auto& byAge = cache_.get<ByAge>();
    while (cachedTotal_ >= GetCacheSize() && !cache_.empty())
    {
        const std::shared_ptr<SampleDataBlock>& deepest = byStart.rbegin()->block;
        std::shared_ptr<SampleDataBlock> victim =
            newIndex >= deepest->GetIndex() ? byAge.front().block : deepest;
        cachedTotal_ -= victim->GetMemorySizeMB();
        cache_.get<ByIdentity>().erase(victim.get());
        cachedBlockCount_.fetch_sub(1);
        victim.reset(); // the last handle: RecycleBlock finds it cached and destroys it
    }
    byAge.push_back(CachedBlock(block));
    cachedTotal_ += block->GetMemorySizeMB();
    cachedBlockCount_.fetch_add(1);
}

void StreamingEngine::ClearCache() noexcept
{
    // Handles leave the container before they are let go of, so RecycleBlock never sees a half-erased cache.
    std::vector<std::shared_ptr<SampleDataBlock>> released;
    released.reserve(cache_.size());
    for (const CachedBlock& cached : cache_)
        released.push_back(cached.block);
    cache_.clear();
    cachedTotal_ = 0.0;
    cachedBlockCount_.store(0);
    released.clear();
}

void StreamingEngine::run()
{
    threadId_.store(std::this_thread::get_id());
    // Whether anything was served since the thread last went to sleep: more posts are likely to follow.
    bool busy = false;
    // Whether the last sleep ended soon after it began: posts come often, and a nap saves their wake-ups.
    // Posts in bursts far apart (one per audio callback) find the thread asleep, and a nap after each burst
    // would only add a wake-up of the thread's own.
    bool frequent = false;
    while (!quit_.load())
    {
        const uint32_t seen = wakeUp_.load(std::memory_order_acquire);
        while (StreamingCommand* command = fifo_.TryPop())
        {
            queue_.Push(std::move(*command));
            command->Reset();
            freeCommands_.TryPush(command);
        }
        if (!queue_.IsEmpty())
        {
            {
                StreamingCommand served = queue_.TakeTop();
                ServeCommand(served);
            } // leaving the scope lets go of the command's references: released blocks are freed or cached here
            servedCommands_.fetch_add(1);
            busy = true;
            continue;
        }
        // After serving while posts come often, the thread naps: the posts of playing voices that follow
        // wait for the nap's end instead of waking it one by one. A nap that found nothing is followed by a
        // sleep, which the next post ends.
        const bool nap = busy && frequent;
        busy = false;
        sleep_.store(nap ? kStreamingNapping : kStreamingSleeping, std::memory_order_seq_cst);
        static constexpr timespec napTime{0, static_cast<long>(kNapSeconds * 1.0e9)};
        // A sleep has an end too. Two posters can lose a wake-up between them: one marks the thread awake and
        // wakes it before it waits, while the other's command, published after the thread looked, finds the
        // mark already taken. The bound makes such a command wait at most this long, never for good.
        static constexpr timespec sleepLimit{0, 50'000'000};
        const uint64_t asleep = nap ? 0 : StreamingClock::Now();
        FutexWait(wakeUp_, seen, nap ? &napTime : &sleepLimit);
        if (!nap)
            frequent = StreamingClock::Now() - asleep < StreamingClock::SecondsToTicks(2.0 * kNapSeconds);
        sleep_.store(kStreamingAwake, std::memory_order_relaxed);
    }
    DrainOnExit();
    ClearCache();
    streams_.clear();
    readers_.clear();
}

void StreamingEngine::DrainOnExit() noexcept
{
    while (!queue_.IsEmpty())
    {
        queue_.Pop();
        servedCommands_.fetch_add(1);
    }
    while (StreamingCommand* command = fifo_.TryPop())
    {
        command->Reset();
        freeCommands_.TryPush(command);
        servedCommands_.fetch_add(1);
    }
}

void StreamingEngine::ServeCommand(StreamingCommand& command)
{
    switch (command.kind)
    {
    case StreamingCommand::RegisterStream:
        RegisterReader(command.streamId, command.sample);
        break;
    case StreamingCommand::UnregisterStream:
        UnregisterReader(command.streamId);
        break;
    case StreamingCommand::ReadBlock:
        ReadBlock(command);
        if (command.request != nullptr && !command.request->IsPooled())
            outstandingPreloads_.fetch_sub(1);
        break;
    case StreamingCommand::ReleaseBlock:
        if (command.discard && command.block != nullptr && command.block.use_count() == 1)
            command.block->cacheable = false;
        break;
    case StreamingCommand::Quit:
        ClearCache();
        break;
    case StreamingCommand::SettingsChanged:
        ClearCache();
        // A smaller cache gives its memory back: the regions no block lies in any more.
        try
        {
            blockSlab_.ReleaseIdleRegions();
        }
        catch (...)
        {
            // Without room to sort the free slots, the regions stay mapped until the next change.
        }
        break;
    default:
        break;
    }
}

void StreamingEngine::RegisterReader(int32_t streamId, const std::shared_ptr<StreamedSample>& sample)
{
    if (sample == nullptr)
        return;
    const auto [stream, added] = streams_.try_emplace(streamId);
    if (!added || sample->IsFlac())
        return;
    SharedReader& shared = readers_[sample.get()];
    shared.sample = sample;
    ++shared.streams;
    stream->second.shared = &shared;
}

void StreamingEngine::UnregisterReader(int32_t streamId) noexcept
{
    const auto stream = streams_.find(streamId);
    if (stream == streams_.end())
        return;
    SharedReader* const shared = stream->second.shared;
    streams_.erase(stream);
    if (shared != nullptr && --shared->streams == 0)
    {
        const StreamedSample* const key = shared->sample.get();
        readers_.erase(key);
    }
}

std::shared_ptr<SampleReader> StreamingEngine::OpenReader(StreamedSample& sample)
{
    try
    {
        StreamedFileLayout& layout = sample.GetFileLayout();
        if (std::shared_ptr<SampleReader> reopened = layout.Reopen())
        {
            learnedReopens_.fetch_add(1, std::memory_order_relaxed);
            return reopened;
        }
        return layout.Open(sample.GetPath());
    }
    catch (...)
    {
        return nullptr;
    }
}

void StreamingEngine::ReadBlock(StreamingCommand& command)
{
    BlockRequest& request = *command.request;
    // The owner gave the request up before it was served: nothing to read.
    if (request.IsOnlyReference())
    {
        request.parked_.reset();
        return;
    }
    const std::shared_ptr<StreamedSample>& sample = command.sample;
    const uint64_t blockFrames = sample->GetBlockFrames();
    const uint64_t position = command.position;

    // A position at or past the end (a corrupt loop point) must not size the lookup vector: it gets an empty
    // block, which readers take as the end of the sample.
    if (position >= sample->GetLength())
    {
        try
        {
            std::shared_ptr<SampleDataBlock> empty =
                AllocateBlock(0, sample->Is16Bit(), sample->IsInterleaved(), sample->GetChannels());
            empty->inLookup = false;
            empty->cacheable = false;
            empty->owner = sample;
            empty->start = position;
            empty->frames = 0;
            Deliver(request, empty);
        }
        catch (const std::bad_alloc&)
        {
            request.parked_.reset();
        }
        return;
    }

    const uint64_t index = position / blockFrames;
    LookupData& data = lookup_[sample.get()];
    if (data.sample == nullptr)
        data.sample = sample;
    if (index < data.blocks.size() && data.blocks[index] != nullptr)
    {
        std::shared_ptr<SampleDataBlock> block = data.blocks[index]->self.lock();
        if (block != nullptr)
        {
            if (block->inCache)
            {
                cachedTotal_ -= block->GetMemorySizeMB();
                cache_.get<ByIdentity>().erase(block.get());
                cachedBlockCount_.fetch_sub(1);
                block->inCache = false;
            }
            Deliver(request, block);
            hits_.fetch_add(1);
            return;
        }
    }

    misses_.fetch_add(1);
    // Only a registered stream reads; the file's reader is the stream's own, or its sample's, whichever
    // stream opened it.
    std::shared_ptr<SampleReader>* found = nullptr;
    if (const auto stream = streams_.find(command.streamId); stream != streams_.end())
    {
        SharedReader* const shared = stream->second.shared;
        if (shared == nullptr)
            found = &stream->second.own;
        else if (shared->sample == sample)
            found = &shared->reader;
    }
    if (found == nullptr)
    {
        request.parked_.reset();
        if (data.count == 0)
            lookup_.erase(sample.get());
        return;
    }
    std::shared_ptr<SampleReader>& fileReader = *found;
    if (fileReader == nullptr)
        fileReader = OpenReader(*sample);
    if (fileReader == nullptr)
    {
        request.parked_.reset();
        if (data.count == 0)
            lookup_.erase(sample.get());
        return;
    }

    std::shared_ptr<SampleDataBlock> block;
    try
    {
        block = AllocateBlock(blockFrames, sample->Is16Bit(), sample->IsInterleaved(), sample->GetChannels());
        if (data.blocks.size() <= index)
            data.blocks.resize(index + 1, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        if (block != nullptr)
        {
            block->inLookup = false; // never stored: destroyed, not cached
            block.reset();
        }
        request.parked_.reset();
        if (data.count == 0)
            lookup_.erase(sample.get());
        return;
    }
    data.blocks[index] = block.get();
    ++data.count;
    block->SetOwner(sample, index * blockFrames);
    try
    {
        block->Fill(*fileReader, index > 0 ? data.blocks[index - 1] : nullptr);
    }
    catch (...)
    {
        // Unreadable data: the block holds no frames, which readers take as the end.
        block->frames = 0;
        block->ClearGuards();
        block->cacheable = false;
    }
    Deliver(request, block);
}

void StreamingEngine::Deliver(BlockRequest& request, const std::shared_ptr<SampleDataBlock>& block)
{
    // The parked block goes before the delivery is published: once the owner sees the block it may park it,
    // writing the slot this thread would otherwise still be emptying.
    request.parked_.reset();
    request.deliveredHandle_ = block;
    request.delivered_.store(block.get(), std::memory_order_release);
}
} // namespace vyr
