#include "Vyr/Effects/Reverbs/ImpulseSampleBinding.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
ImpulseSampleBinding::ImpulseSampleBinding(std::function<void()> changed) : onDataChanged(std::move(changed))
{
}

ImpulseSampleBinding::~ImpulseSampleBinding()
{
    Detach();
}

void ImpulseSampleBinding::Detach()
{
    if (sample == nullptr)
        return;
    {
        std::lock_guard<RecursiveUnfairLock> hold(sample->connectionLock);
        sample->modificationSignal.Disconnect(this, &ImpulseSampleBinding::OnSampleModified);
    }
    SampleRef::Release(sample, SampleRef::kInMemory);
    sample = nullptr;
}

bool ImpulseSampleBinding::Attach(const Path& path)
{
    Detach();
    sample = SampleRef::Acquire(path, SampleRef::kInMemory);
    if (sample == nullptr)
        return false;
    {
        std::lock_guard<RecursiveUnfairLock> hold(sample->connectionLock);
        sample->modificationSignal.Connect(this, &ImpulseSampleBinding::OnSampleModified);
    }
    if (!sample->IsLoaded() || sample->GetMemorySample() == nullptr)
        return false;
    CopySampleData();
    return true;
}

std::shared_ptr<const ImpulseData> ImpulseSampleBinding::GetData() const
{
    std::lock_guard<std::mutex> hold(dataLock);
    return data;
}

void ImpulseSampleBinding::CopySampleData()
{
    const MemorySample* memory = sample != nullptr ? sample->GetMemorySample() : nullptr;
    if (memory == nullptr)
        return;
    const SampleInfo& info = memory->GetInfo();
    auto copy = std::make_shared<ImpulseData>();
    copy->sampleRate = info.sampleRate;
    const std::uint32_t channels = info.channels;
    // Two stereo files, one per input side: each input has its own pair of responses.
    copy->trueStereo = info.stereoPairFiles && channels == 4;
    const std::uint32_t frames = info.frames;
    if (channels == 0 || frames == 0)
        return;
    copy->channels.assign(channels, std::vector<float>(frames));
    // Read in pieces: the interleaved buffer of a long response would double the memory for a moment.
    constexpr std::uint32_t kPiece = 4096;
    std::vector<float> interleaved(static_cast<std::size_t>(kPiece) * channels);
    for (std::uint32_t at = 0; at < frames; at += kPiece)
    {
        const std::uint32_t count = std::min(kPiece, frames - at);
        memory->ReadFrames(at, interleaved.data(), count);
        for (std::uint32_t f = 0; f < count; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                copy->channels[c][at + f] = interleaved[static_cast<std::size_t>(f) * channels + c];
    }
    {
        std::lock_guard<std::mutex> hold(dataLock);
        data = std::move(copy);
    }
    if (onDataChanged)
        onDataChanged();
}

void ImpulseSampleBinding::OnSampleModified(SampleRef*, Sample::SampleModification)
{
    CopySampleData();
}
EngineFilters PrepareEngineFilters(const ImpulseData& data, std::uint32_t engineChannels,
                                   const ImpulseResponseOptions& options)
{
    std::vector<const float*> sources;
    for (const auto& channel : data.channels)
        sources.push_back(channel.data());
    if (sources.size() == 1)
        sources.push_back(sources[0]);
    EngineFilters result;
    PrepareImpulseResponse(static_cast<std::uint32_t>(sources.size()),
                           static_cast<std::int32_t>(std::floor(data.sampleRate + 0.5f)),
                           data.GetFrameCount(), sources.data(), result.prepared, options);
    result.length = static_cast<std::uint32_t>(result.prepared.empty() ? 0 : result.prepared[0].size());
    if (result.length == 0)
        return result;
    result.filters.resize(options.trueStereo ? engineChannels * engineChannels : engineChannels);
    for (std::size_t i = 0; i < result.filters.size(); ++i)
        result.filters[i] = result.prepared[i % result.prepared.size()].data();
    return result;
}
} // namespace vyr
