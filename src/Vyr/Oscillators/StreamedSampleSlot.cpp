#include "Vyr/Oscillators/StreamedSampleSlot.h"

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

#include <algorithm>

namespace vyr
{
StreamedSampleSlot::StreamedSampleSlot() = default;

StreamedSampleSlot::~StreamedSampleSlot()
{
    Unload();
}

std::unique_ptr<SampleRef> StreamedSampleSlot::Open(const Path& path, std::uint64_t blockFrames)
{
    auto opened = std::make_unique<SampleRef>(path);
    if (opened->Load(SampleRef::kStreamed) && opened->GetStreamedSample() != nullptr)
        opened->GetStreamedSample()->SetBlockFrames(blockFrames != 0 ? blockFrames : opened->GetInfo().frames);
    return opened;
}

bool StreamedSampleSlot::Attach(std::unique_ptr<SampleRef> given, std::uint32_t maxChannels, bool streaming)
{
    Unload();
    reference = std::move(given);
    if (reference == nullptr || !reference->IsLoaded() || reference->GetStreamedSample() == nullptr)
        return false;
    const SampleInfo& info = reference->GetInfo();
    if (info.channels == 0 || info.channels > maxChannels || info.frames == 0)
        return false;
    channels = info.channels;
    frames = info.frames;
    sampleRate = reference->GetStreamedSample()->GetSampleRate();
    options = info.playbackOptions;
    options.BoundRegion(frames);
    options.loop.start = std::min(options.loop.start, frames);
    options.loop.end = std::min(options.loop.end, frames);
    // Streamed voices play loops without the crossfade tables; without them a voice's copy of the options
    // allocates nothing on the audio thread.
    options.loop.fadeIn = {};
    options.loop.fadeOut = {};
    SamplePlaybackOptions whole;
    whole.start = 0;
    whole.stop = static_cast<std::int32_t>(frames);
    preload = std::make_unique<StreamedSamplePreload>(reference->GetStreamedSample());
    preload->Build(whole, streaming);
    preload->WaitUntilLoaded();
    return true;
}

void StreamedSampleSlot::Unload()
{
    preload.reset();
    if (reference != nullptr && reference->IsLoaded())
        reference->Unload(SampleRef::kStreamed);
    reference.reset();
    options = SamplePlaybackOptions();
    channels = 0;
    frames = 0;
    sampleRate = 0.0f;
}

std::shared_ptr<StreamedSample> StreamedSampleSlot::GetSample() const
{
    return preload != nullptr ? preload->GetSample() : nullptr;
}
} // namespace vyr
