/*
 * Turns a file into a preloaded sample and builds the readers voices use on it. Open and Attach do
 * the slow work, and Attach returns only once the preload is loaded; MakeVoiceCursor then combines
 * that preload with a per-voice copy of the options. The preload's existence is what marks the
 * slot playable, so a refused file leaves it null.
 */
#include "Vyr/Oscillators/StreamedSampleSlot.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/MemoryPool.h"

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
    // Returned even when loading failed, never as null; Attach makes the check.
    return opened;
}

bool StreamedSampleSlot::Attach(std::unique_ptr<SampleRef> given, std::uint32_t maxChannels, bool streaming)
{
    // Clears the old values first, so the early returns below leave zero channels, zero frames and
    // default options.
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
    // In a 48000-frame file, a loop end of 50000 becomes 48000.
    options.loop.start = std::min(options.loop.start, frames);
    options.loop.end = std::min(options.loop.end, frames);
    // Streamed voices play loops without the crossfade tables; without them a voice's copy of the options
    // allocates nothing on the audio thread.
    options.loop.fadeIn = {};
    options.loop.fadeOut = {};
    // The preload spans the whole file, whatever region or loop the file's own options set.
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
    // The preload was built on the reference's streamed sample, so it goes first. The path is
    // kept.
    preload.reset();
    if (reference != nullptr && reference->IsLoaded())
        reference->Unload(SampleRef::kStreamed);
    reference.reset();
    options = SamplePlaybackOptions();
    channels = 0;
    frames = 0;
    sampleRate = 0.0f;
}

StreamedSampleCursor* StreamedSampleSlot::MakeVoiceCursor(RenderContext& context, std::int32_t mode,
                                                          SamplePlaybackOptions& voiceOptions) const noexcept
{
    if (!IsPlayable() || context.GetCurrentVoice() == nullptr)
        return nullptr;
    // Out-of-range modes take the nearest one: -1 plays as 0, 7 as 3.
    mode = std::clamp(mode, 0, 3);
    // Changes below touch only this voice's copy; the slot's options are shared by its voices.
    voiceOptions = options;
    voiceOptions.playDirection = mode >= 2 ? 1 : 0;
    if (mode == 0 || mode == 2)
        voiceOptions.loopEnabled = false;
    else if (!voiceOptions.loopEnabled)
    {
        voiceOptions.loop.type = SampleLoop::Forward;
        voiceOptions.loop.start = options.start;
        // A region of 1000 to 48000 loops over just that. The stop is signed, and without the
        // floor at 0 a stop of -1 would convert to 4294967295.
        voiceOptions.loop.end = static_cast<std::uint32_t>(std::max(options.stop, 0));
        voiceOptions.loop.crossfadeEnabled = false;
        voiceOptions.loopEnabled = true;
    }
    MemoryPool& arena = context.GetVoiceArena();
    StreamedSampleCursor* cursor = arena.New<StreamedSampleCursor>(&arena, GetSample(), &voiceOptions,
                                                                   preload->GetRequests(), true, context.offline);
    // Only a cursor that was built but is invalid counts as late; a null one from the arena is
    // returned uncounted.
    if (cursor != nullptr && !cursor->IsValid())
    {
        if (StreamingEngine* engine = StreamingEngine::Get())
            engine->AddLateBlock();
        // The cursor lives in the voice's arena, so it goes back through the pool and not through
        // delete.
        MemoryPool::Destroy(cursor);
        cursor = nullptr;
    }
    return cursor;
}

std::shared_ptr<StreamedSample> StreamedSampleSlot::GetSample() const
{
    return preload != nullptr ? preload->GetSample() : nullptr;
}
} // namespace vyr
