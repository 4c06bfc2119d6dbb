#include "Vyr/Samples/SampleRef.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/LoopSliceCache.h"
#include "Vyr/Samples/LoopSliceRender.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace vyr
{
namespace
{
struct SamplePool
{
    RecursiveUnfairLock lock;
    std::map<String, SampleRef*> entries;

    static SamplePool& Instance()
    {
        static SamplePool pool;
        return pool;
    }
};

bool NamesLoopSlice(const Path& path)
{
    return path.GetFileName().Contains("?");
}

} // namespace

SampleRef* SampleRef::Acquire(const Path& path, const LoadMode& mode)
{
    return Acquire(path, mode, nullptr);
}

SampleRef* SampleRef::Acquire(const Path& path, const LoadMode& mode, const SampleInfo* known)
{
    SamplePool& pool = SamplePool::Instance();
    std::lock_guard<RecursiveUnfairLock> lock(pool.lock);
    SampleRef*& entry = pool.entries[path.ToString()];
    if (entry == nullptr)
        entry = new SampleRef(path);
    entry->Load(mode, known);
    return entry;
}

void SampleRef::Release(SampleRef* reference, const LoadMode& mode)
{
    if (reference == nullptr)
        return;
    SamplePool& pool = SamplePool::Instance();
    std::lock_guard<RecursiveUnfairLock> lock(pool.lock);
    if (reference->Unload(mode))
        return;
    auto entry = pool.entries.find(reference->path_.ToString());
    if (entry != pool.entries.end() && entry->second == reference)
        pool.entries.erase(entry);
    delete reference;
}

SampleRef* SampleRef::FindPooled(const Path& path)
{
    SamplePool& pool = SamplePool::Instance();
    std::lock_guard<RecursiveUnfairLock> lock(pool.lock);
    auto entry = pool.entries.find(path.ToString());
    return entry == pool.entries.end() ? nullptr : entry->second;
}

SampleRef::SampleRef(const Path& path) : path_(path), split_(path.GetFileName().StartsWith("*")) {}

SampleRef::SampleRef(MemorySample* sample)
    : memorySample_(sample), versionWord_(sample != nullptr ? kLoadedBit : 0), memoryUsers_(1)
{
}

SampleRef::~SampleRef()
{
    {
        std::lock_guard<RecursiveUnfairLock> lock(SamplePool::Instance().lock);
        if (NamesLoopSlice(path_))
            LoopSliceCache::Instance().Forget(path_);
        destructionSignal.Emit(this);
    }
    streamedSample_.reset();
    ReleaseMemorySample();
}

bool SampleRef::Load(const LoadMode& mode, const SampleInfo* known)
{
    bool present = false;
    const bool standsIn = mode == kStreamed && StreamingEngine::Get() == nullptr;
    if (mode == kInMemory || standsIn)
    {
        // Without an engine nothing could serve a streamed sample's blocks: it is loaded in memory instead.
        if (memorySample_ == nullptr)
        {
            memorySample_.reset(CreateMemorySample());
            if (memorySample_ != nullptr)
                memorySample_->modified.Connect(this, &SampleRef::OnSampleModified);
        }
        present = memorySample_ != nullptr;
    }
    else if (mode == kStreamed)
    {
        if (streamedSample_ == nullptr)
            streamedSample_ = CreateStreamedSample(known);
        present = streamedSample_ != nullptr;
    }
    else
        return (versionWord_.load(std::memory_order_relaxed) & kLoadedBit) != 0;

    int32_t& users = mode == kInMemory ? memoryUsers_ : streamingUsers_;
    ++users;
    if (standsIn)
        ++standInUsers_;
    if (!present)
    {
        versionWord_.fetch_and(~kLoadedBit, std::memory_order_release);
        return false;
    }
    if (!volumeCounted_)
    {
        if (std::shared_ptr<Volume> volume = path_.GetVolume())
        {
            volume->IncrementUseCount();
            volumeCounted_ = true;
        }
    }
    versionWord_.fetch_or(kLoadedBit, std::memory_order_release);
    return true;
}

bool SampleRef::Unload(const LoadMode& mode)
{
    if (mode == kInMemory)
    {
        // A memory sample that stands in for a streamed load (no engine) stays while that load may have users.
        if (--memoryUsers_ == 0 && standInUsers_ == 0)
            ReleaseMemorySample();
    }
    else if (mode == kStreamed)
    {
        // The streamed user that leaves may be one standing in from memory or one streaming: the memory
        // sample stays until no user could be the former.
        standInUsers_ = std::max(0, std::min(standInUsers_, --streamingUsers_));
        if (streamingUsers_ == 0)
        {
            streamedSample_.reset();
            // A streamed load made in memory (no engine) goes with its last user.
            if (memoryUsers_ == 0)
                ReleaseMemorySample();
        }
    }
    const bool inUse = memoryUsers_ + streamingUsers_ != 0;
    if (!inUse && volumeCounted_)
    {
        if (std::shared_ptr<Volume> volume = path_.GetVolume())
            volume->DecrementUseCount();
        volumeCounted_ = false;
    }
    return inUse;
}

void SampleRef::ReleaseMemorySample()
{
    if (memorySample_ == nullptr)
        return;
    memorySample_->modified.Disconnect(this, &SampleRef::OnSampleModified);
    memorySample_.reset();
}

SampleInfo& SampleRef::GetInfo()
{
    if (memorySample_ != nullptr)
        return memorySample_->GetInfo();
    return streamedSample_->GetInfo();
}

float SampleRef::GetMemoryUsage()
{
    if (memorySample_ != nullptr)
        return memorySample_->GetMemorySizeMB();
    return streamedSample_ != nullptr ? streamedSample_->GetMemorySizeMB() : 0.0f;
}

std::shared_ptr<SampleReader> SampleRef::CreateReader()
{
    // Split names ('*' first) are read by the volume's split-sample reader, which skips empty pieces.
    try
    {
        return path_.CreateSampleReader();
    }
    catch (...)
    {
        return nullptr;
    }
}

MemorySample* SampleRef::CreateMemorySample()
{
    try
    {
        if (NamesLoopSlice(path_))
            return RenderLoopSlice();
        std::shared_ptr<SampleReader> reader = CreateReader();
        if (reader == nullptr)
            return nullptr;
        return reader->LoadIntoMemory();
    }
    catch (const SampleException&)
    {
        return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        // A sample too large for memory leaves the reference unloaded; the element reports it.
        return nullptr;
    }
}

MemorySample* SampleRef::RenderLoopSlice()
{
    // "<slice>?<loop file>": a slice number that is missing or not a number is slice 0.
    const String name = path_.GetFileName();
    const uint32_t mark = *name.IndexOf('?');
    const uint32_t slice = name.Left(mark).ToUInt();
    const Path sourcePath = path_.GetParent().GetChild(Path(name.Mid(mark + 1)));
    // A slice of a slice ("?????", the default sample path of a document without one) would load its source
    // through the cache while the cache is taking it, and the inner call frees what the outer one holds.
    if (NamesLoopSlice(sourcePath))
        return nullptr;
    // A private reference loads outside the pool's calls: the cache is the pool's, under its lock.
    std::lock_guard<RecursiveUnfairLock> lock(SamplePool::Instance().lock);
    const std::optional<LoopSliceCache::Source> source = LoopSliceCache::Instance().Take(sourcePath, path_);
    if (!source.has_value())
        return nullptr;
    return RenderSliceSample(*source->loop, slice);
}

std::shared_ptr<StreamedSample> SampleRef::CreateStreamedSample(const SampleInfo* known)
{
    if (NamesLoopSlice(path_))
        return nullptr;
    if (known != nullptr)
    {
        if (!StreamedSample::CanStream(*known))
            return nullptr;
        try
        {
            return std::make_shared<StreamedSample>(*known, path_, known->interleaved);
        }
        catch (const SampleException&)
        {
            return nullptr;
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    std::shared_ptr<SampleReader> reader = CreateReader();
    if (reader == nullptr)
        return nullptr;
    try
    {
        const SampleInfo description = reader->ReadInfo();
        if (!StreamedSample::CanStream(description))
            return nullptr;
        auto sample = std::make_shared<StreamedSample>(description, path_, description.interleaved);
        // The file the description came from: the streaming thread's first open need not walk its header.
        sample->GetFileLayout().Learn(*reader);
        return sample;
    }
    catch (const SampleException&)
    {
        return nullptr;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void SampleRef::OnSampleModified(Sample* /*sample*/, Sample::SampleModification modification)
{
    modificationSignal.Emit(this, modification);
}
} // namespace vyr
