/*
 * Manages two sample files for one oscillator: replacing, reporting and saving them. Load empties
 * the slot, stores and announces the path, opens the file, then hands the result to Attach, which
 * reports a refusal to the owner as an error. Document loading and the save callbacks go through
 * the same Load, so a replaced sample always has its voices killed first.
 */
#include "Vyr/Oscillators/StreamedSamplePair.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr const char* kPairSampleNotFound = "Sample Not Found";
constexpr const char* kPairCouldNotLoad = "Couldn't load the file '%1'";
constexpr const char* kPairPathAttributes[2] = {"SamplePath", "SamplePath2"};
} // namespace

StreamedSamplePair::~StreamedSamplePair()
{
    // Must precede the engine release: the slots are members, so left to themselves they would let
    // go of their samples only after this body.
    UnloadAll();
    if (holdsStreamingEngine)
        StreamingEngine::Release();
}

void StreamedSamplePair::UnloadAll()
{
    for (StreamedSampleSlot& slot : slots)
        slot.Unload();
}

void StreamedSamplePair::Load(const Path& path, int index)
{
    const int slot = Clamp(index);
    Unload(slot);
    slots[slot].path = path;
    // Listeners already see the new path here while the slot is still empty.
    owner.NotifyParameterChanged(pathIds[slot], true);
    if (!path.IsEmpty())
    {
        if (!holdsStreamingEngine)
        {
            // Both samples stream, and voices' cursors hold the engine's requests while the oscillator plays.
            StreamingEngine::Acquire();
            // One acquire covers both slots and matches the single release in the destructor.
            holdsStreamingEngine = true;
        }
        Attach(StreamedSampleSlot::Open(path, kBlockFrames), slot);
    }
    // Also needed for an empty path, since the channel count may have shrunk.
    if (OscillatorKeygroupInterface* keygroup = owner.GetKeygroup())
        keygroup->RefreshOutputBus();
}

void StreamedSamplePair::Unload(int index)
{
    StreamedSampleSlot& slot = slots[Clamp(index)];
    // Tests the reference, not playability, so a refused file that stayed attached is dropped too,
    // while an empty slot leaves the voices playing.
    if (slot.GetReference() == nullptr)
        return;
    ScopedRecursiveLock hold(owner.GetLock());
    if (OscillatorKeygroupInterface* keygroup = owner.GetKeygroup())
        keygroup->KillVoices();
    std::lock_guard<std::recursive_mutex> holdSamples(sampleLock);
    slot.Unload();
}

void StreamedSamplePair::Attach(std::unique_ptr<SampleRef> reference, int index)
{
    bool playable = false;
    {
        // Held until the slot's preload has loaded, so GetNumChannels waits meanwhile; it is
        // released before the error is reported.
        std::lock_guard<std::recursive_mutex> hold(sampleLock);
        playable = slots[index].Attach(std::move(reference), maxChannels, true);
    }
    if (playable)
        return;
    auto error = std::make_unique<Error>(String(), String(kPairCouldNotLoad).Arg(slots[index].path.ToString()),
                                         String(kPairSampleNotFound));
    error->SetAttachment(std::make_shared<const std::string>(attachment(index)));
    owner.AddError(std::move(error));
}

int StreamedSamplePair::GetNumChannels() const
{
    std::lock_guard<std::recursive_mutex> hold(sampleLock);
    // Two mono files give 2; a mono and a playable 6-channel file give 6.
    std::uint32_t channels = 2;
    for (const StreamedSampleSlot& slot : slots)
        if (slot.IsPlayable())
            channels = std::max(channels, slot.GetChannels());
    return static_cast<int>(channels);
}

void StreamedSamplePair::LoadPaths(const ElementLoadContext& context)
{
    for (int index = 0; index < 2; ++index)
    {
        Path path = slots[index].path;
        slots[index].path = Path();
        // Load stores the resolved path, which replaces the text read from the document.
        Load(ResolveStoredSamplePath(path, context), index);
    }
}

void StreamedSamplePair::SavePaths(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    for (int index = 0; index < 2; ++index)
    {
        SampleSaveOwner saver;
        saver.element = owner.weak_from_this();
        // Read when called, so it returns the new path once loadFrom has run.
        saver.currentPath = [this, index] { return slots[index].path; };
        saver.loadFrom = [this, index](const Path& written) { Load(written, index); };
        // The copy goes through the sample writer (complete before it replaces anything, under a free name).
        saver.writeAs = [this, index](Path& target, bool)
        { return WriteSampleCopy(slots[index].path, target, nullptr, true); };
        saver.collectsInPlace = false;
        SaveSampleState(owner, parentNode, slots[index].path, slots[index].GetReference(), context, saver,
                        kPairPathAttributes[index]);
    }
}
} // namespace vyr
