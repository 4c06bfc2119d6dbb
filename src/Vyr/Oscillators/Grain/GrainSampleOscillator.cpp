/*
 * Keeps a sample reference and a float copy of its frames in step for the granular voices. A load
 * purges the old sample, acquires the new one without locks, then fills options and copy under
 * both locks before publishing the pointer. Purges and edits stop the keygroup's voices before
 * they touch the copy. The playback options come from the document or the sample, follow edits,
 * and decide the region and wrap frame that voices ask for. Voice memory is reserved again after a
 * load and after preparation, since its size depends on both.
 */
#include "Vyr/Oscillators/Grain/GrainSampleOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Utils/MemoryPool.h"

#include <tinyxml2.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace vyr
{
float* TakeVoiceFloats(MemoryPool* pool, std::size_t count) noexcept
{
    return pool != nullptr ? pool->AllocateArray<float>(count) : nullptr;
}

GrainSampleOscillator::GrainSampleOscillator(const String& typeName, const String& elementName)
    : SampleBasedOscillator(typeName, elementName)
{
}

GrainSampleOscillator::~GrainSampleOscillator()
{
    // The voices go first because they read the copy, which is destroyed with this object. The
    // signal is disconnected before the release, while the reference is still held.
    KillKeygroupVoices();
    if (sample != nullptr)
    {
        DisconnectModification(sample);
        SampleRef::Release(sample, SampleRef::kInMemory);
        sample = nullptr;
    }
}

void GrainSampleOscillator::KillKeygroupVoices()
{
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

void GrainSampleOscillator::LoadSample(const Path& path)
{
    // Compared before samplePath is overwritten, so reloading the same path sends no parameter
    // notification.
    const bool changed = path != samplePath;
    PurgeSample(false);
    samplePath = path;
    if (changed)
        NotifyParameterChanged(GetSamplePathId(), true);
    // While purged is set, the new path is remembered but nothing is read from it.
    if (path.IsEmpty() || purged)
        return;
    // Read before any lock is taken: the layer keeps playing its other keygroups meanwhile.
    SampleRef* reference = SampleRef::Acquire(path, SampleRef::kInMemory);
    {
        ScopedRecursiveLock hold(GetLock());
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        const bool loaded = reference != nullptr && reference->IsLoaded() && reference->GetMemorySample() != nullptr;
        if (loaded)
        {
            // Otherwise the options already in place, such as those read from a document, stay as
            // they are.
            if (optionsFollowSample)
                playbackOptions = reference->GetInfo().playbackOptions;
            ReadCopy(*reference);
            ConnectModification(reference);
        }
        else
            ReportError(String(kSampleNotFound), String(kCouldNotLoad).Arg(samplePath.ToString()));
        // Published last: a voice sees the sample only with its copy in place.
        sample = reference;
        EmitSampleChanged(reference);
    }
    // Both follow the new sample's channel count, and they run after the two locks have been
    // released.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
    ReserveVoiceMemory();
}

void GrainSampleOscillator::PurgeSample(bool notify)
{
    // Without a sample there is no signal either, even when notify is set.
    if (sample == nullptr)
        return;
    {
        ScopedRecursiveLock hold(GetLock());
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        KillKeygroupVoices();
        DisconnectModification(sample);
        SampleRef* released = sample;
        sample = nullptr;
        SampleRef::Release(released, SampleRef::kInMemory);
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<float>().swap(sampleCopy);
        copyFrames = copyChannels = 0;
        copyRate = 0.0;
    }
    // Sent outside the locked block, so this function holds neither lock while listeners run.
    if (notify)
        EmitSampleChanged(nullptr);
}

void GrainSampleOscillator::OnSampleModified(SampleRef* reference, Sample::SampleModification modification)
{
    ScopedRecursiveLock hold(GetLock());
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    // A null reference means the sample currently held.
    SampleRef* current = reference != nullptr ? reference : sample;
    if (current == nullptr || !current->IsLoaded() || current->GetMemorySample() == nullptr)
        return;
    // The voices hold the old copy's address: none may run while it is replaced.
    KillKeygroupVoices();
    if (optionsFollowSample)
        playbackOptions = current->GetInfo().playbackOptions;
    else if (modification.kind == 1)
        playbackOptions.AdjustForEdit(modification.start, modification.count, modification.inserted,
                                      modification.frameCount);
    ReadCopy(*current);
}

void GrainSampleOscillator::ReadCopy(SampleRef& reference)
{
    const SampleInfo& info = reference.GetInfo();
    MemorySample* memory = reference.GetMemorySample();
    // A longer sample is cut to its first 33,554,431 frames, which keeps the count well inside the
    // 32-bit signed field it is stored in.
    const std::uint32_t frames = memory != nullptr ? std::min<std::uint32_t>(info.frames, INT32_MAX / 64) : 0;
    // At least one channel, so that the interleaving stride is never 0.
    const std::uint32_t channels = std::max<std::uint32_t>(info.channels, 1);
    try
    {
        // Filled aside and swapped in when complete. During an edit the old and the new copy exist
        // together, so memory for both is needed for a moment.
        std::vector<float> copy(static_cast<std::size_t>(frames) * channels);
        if (frames > 0)
            memory->ReadFrames(0, copy.data(), frames);
        sampleCopy.swap(copy);
        copyFrames = static_cast<std::int32_t>(frames);
        copyChannels = static_cast<std::int32_t>(channels);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory leaves an empty copy instead of passing the exception on:
        // GetSampleFrames() then gives null and the frame count is 0.
        std::vector<float>().swap(sampleCopy);
        copyFrames = 0;
        copyChannels = static_cast<std::int32_t>(channels);
    }
    copyRate = info.sampleRate;
}

void GrainSampleOscillator::ConnectModification(SampleRef* reference)
{
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Connect(this, &GrainSampleOscillator::OnSampleModified);
}

void GrainSampleOscillator::DisconnectModification(SampleRef* reference)
{
    if (reference == nullptr)
        return;
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Disconnect(this, &GrainSampleOscillator::OnSampleModified);
}

GrainRegion GrainSampleOscillator::GetRegion(bool useLoop, bool oneShotCounts) const noexcept
{
    const SamplePlaybackOptions& options = playbackOptions;
    const bool loop = useLoop && options.loopEnabled && (oneShotCounts || options.loop.type != SampleLoop::OneShot);
    if (loop)
        return {static_cast<double>(options.loop.start), static_cast<double>(options.loop.end)};
    const auto frames = static_cast<std::int64_t>(copyFrames);
    std::int64_t stop = options.stop;
    // With 48000 frames, a stop of 0 gives 48000 and -1000 gives 47000. One reaching back past the
    // beginning, such as -50000, falls back to 48000. A positive stop passes through as it is.
    if (stop <= 0)
    {
        stop += frames;
        if (stop <= 0)
            stop = frames;
    }
    return {static_cast<double>(options.start), static_cast<double>(stop)};
}

std::int32_t GrainSampleOscillator::GetWrapStart() const noexcept
{
    // Unlike GetRegion, this looks at loopEnabled alone, so a one-shot loop also wraps to its loop
    // start.
    const std::uint32_t frame = playbackOptions.loopEnabled ? playbackOptions.loop.start : playbackOptions.start;
    // Limited before the cast, as a larger unsigned frame would turn negative.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(frame, INT32_MAX));
}

// ---- Documents ----------------------------------------------------------------------------------------------

bool GrainSampleOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                      int documentFormat)
{
    // Before the sample loads: options read from the document survive the load.
    ReadPlaybackOptions(node);
    return SampleBasedOscillator::LoadState(node, context, documentFormat);
}

void GrainSampleOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SampleBasedOscillator::SaveState(parentNode, context);
    // Relies on the base call having appended this oscillator's element last. With a null parent
    // the options writer receives a null element.
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    WritePlaybackOptions(element, context.writePlaybackOptions);
}

void GrainSampleOscillator::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    version = formatVersion;
    SampleBasedOscillator::SaveAttributes(node, version);
    // The base receives version by reference and may change it, so it is set again for the caller.
    version = formatVersion;
}

bool GrainSampleOscillator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool result = SampleBasedOscillator::LoadAttributes(node, version);
    // The loaded number is kept and written back on saving: a document loaded as 0 is saved as 0
    // unless SetFormatVersion changes it in between.
    formatVersion = version;
    return result;
}

// ---- Voice memory -------------------------------------------------------------------------------------------

void GrainSampleOscillator::PrepareSecondState()
{
    SampleBasedOscillator::PrepareSecondState();
    ReserveVoiceMemory();
}

void GrainSampleOscillator::ReserveVoiceMemory()
{
    const float rate = GetSampleRate();
    // A load before preparation reserves nothing here and PrepareSecondState makes up for it. The
    // negated comparison also turns away a NaN rate.
    if (!IsPrepared() || !(rate > 0.0f))
        return;
    // The voice's bus has the sample's channels (the keygroup sizes it by GetNumChannels); a stereo bus
    // before any sample.
    const int channels = std::max({GetNumChannels(), static_cast<int>(GetChannelCount()), 1});
    // The largest channel count wins, so a mono sample on a stereo bus reserves for 2, and a block
    // size of 0 counts as 1.
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(channels, rate, std::max<int>(GetMaxBlockSize(), 1)));
}
} // namespace vyr
