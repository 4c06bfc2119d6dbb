#include "Vyr/Samples/LoopSliceCache.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"

namespace vyr
{
LoopSliceCache& LoopSliceCache::Instance()
{
    // First built inside a pool call, hence destroyed before the pool, which its teardown still uses.
    static LoopSliceCache cache;
    return cache;
}

LoopSliceCache::~LoopSliceCache()
{
    if (record == nullptr)
        return;
    std::unique_ptr<Record> detached = std::move(record);
    ReleaseSource(*detached);
}

void LoopSliceCache::ReleaseSource(Record& held)
{
    // The analysis goes first: it reads the source's sample, which the release may free.
    held.loop.reset();
    SampleRef* source = held.source;
    held.source = nullptr;
    held.sourcePath = String();
    if (source != nullptr)
        SampleRef::Release(source, SampleRef::kInMemory);
}

std::optional<LoopSliceCache::Source> LoopSliceCache::Take(const Path& sourcePath, const Path& slicePath)
{
    if (record == nullptr)
        record = std::make_unique<Record>();
    if (record->source == nullptr || record->sourcePath != sourcePath.ToString())
    {
        ReleaseSource(*record);
        SampleRef* source = SampleRef::Acquire(sourcePath, SampleRef::kInMemory);
        ++counts.sourceLoads;
        if (source->IsLoaded() && source->GetMemorySample() != nullptr)
        {
            record->source = source;
            record->sourcePath = sourcePath.ToString();
        }
        else
            SampleRef::Release(source, SampleRef::kInMemory);
    }
    if (record->source == nullptr)
    {
        if (record->slicePaths.empty())
            record.reset();
        return std::nullopt;
    }
    MemorySample* sample = record->source->GetMemorySample();
    if (record->loop == nullptr)
    {
        // A loop oscillator playing the same file may have analysed it already: its analysis is shared.
        record->loop = sample->GetLoopAnalysis().lock();
        if (record->loop == nullptr)
        {
            record->loop = std::make_shared<Scoopex::Loop>(sample, false);
            sample->SetLoopAnalysis(record->loop);
            ++counts.analyses;
        }
    }
    record->slicePaths.insert(slicePath.ToString());
    return Source{sample, record->loop};
}

void LoopSliceCache::Forget(const Path& slicePath)
{
    if (record == nullptr || record->slicePaths.erase(slicePath.ToString()) == 0 ||
        !record->slicePaths.empty())
        return;
    // Detached before the release: the source's own destruction comes back here and must find no record.
    std::unique_ptr<Record> detached = std::move(record);
    ReleaseSource(*detached);
}

SampleRef* LoopSliceCache::GetSource() const noexcept
{
    return record != nullptr ? record->source : nullptr;
}
} // namespace vyr
