/*
 * Plays one pooled sample, either from memory or streamed from disk, and keeps what the voices
 * read in step with it. LoadSample chooses the mode with CanStream, acquires the sample and passes
 * it to SetSample, which prepares options, render facts and preload before publishing the pointer;
 * PurgeSample undoes this. Edits, new options and streaming switches reuse the same helpers.
 * Voices are stopped before the sample pointer is swapped, and plans that remember old data are
 * invalidated by moving the plan serial. acquiredMode must match the held reference, because the
 * release needs the mode it was acquired in.
 */
#include "Vyr/Oscillators/SamplePlayer.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Samples/Streaming/StreamedPreloadBatch.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all players and filled once by RegisterPlayerParameters; the ids are 0 before that.
struct SamplePlayerIds
{
    ParameterId sampleStart = 0;
    ParameterId interpolationMode = 0;
    ParameterId allowStreaming = 0;
    ParameterId reverse = 0;
};

SamplePlayerIds playerIds;
std::once_flag playerIdsRegistered;

constexpr std::array<const char*, 3> kInterpolationLabels{"Lo-fi", "Standard", "Best"};

void RegisterPlayerParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    ParameterDescription<float> start("SampleStart", ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                      nullptr, 0.0f);
    start.displayName = "Sample Start";
    start.SetFlag(ParameterFlag::modulatable, true);
    playerIds.sampleStart = registry.Register(start);

    // The value indexes kInterpolationLabels, so the default 1 is "Standard". The range 0 to 2,
    // the loop's bound and the number of labels have to change together.
    ParameterDescription<std::int32_t> interpolation("InterpolationMode", 1, IntParameterRange{0, 2});
    interpolation.displayName = "Interpolation Mode";
    for (std::int32_t index = 0; index < 3; ++index)
        interpolation.entries.push_back({index, String(kInterpolationLabels[static_cast<std::size_t>(index)])});
    interpolation.setupEnum();
    interpolation.SetFlag(ParameterFlag::elementHeld, true);
    interpolation.SetFlag(ParameterFlag::modulatable, false);
    playerIds.interpolationMode = registry.Register(interpolation);

    ParameterDescription<bool> allow("AllowStreaming", true, false, true);
    allow.displayName = "Allow Streaming";
    allow.SetFlag(ParameterFlag::immediate, true);
    playerIds.allowStreaming = registry.Register(allow);

    ParameterDescription<bool> reverseDescription("Reverse", false, false, true);
    reverseDescription.SetFlag(ParameterFlag::immediate, true);
    playerIds.reverse = registry.Register(reverseDescription);
}
} // namespace

void SamplePlayer::RegisterParameters()
{
    // Has its own flag beside the base's: the base's ids are registered first, whether or not
    // another oscillator type has already done so.
    std::call_once(playerIdsRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterPlayerParameters();
                   });
}

ParameterId SamplePlayer::GetSampleStartId() noexcept
{
    return playerIds.sampleStart;
}
ParameterId SamplePlayer::GetInterpolationModeId() noexcept
{
    return playerIds.interpolationMode;
}
ParameterId SamplePlayer::GetAllowStreamingId() noexcept
{
    return playerIds.allowStreaming;
}
ParameterId SamplePlayer::GetReverseId() noexcept
{
    return playerIds.reverse;
}

SamplePlayer::SamplePlayer(const String& elementName) : SampleBasedOscillator("SamplePlayer", elementName)
{
    // Trivially destructible: the base's room simply ends with the player.
    ::new (PlanLineRoom()) PlannedFields();
    // Must come before the infos below, which copy the ids by value and would otherwise bind the
    // accessors to id 0.
    RegisterParameters();
    SetDisplayType("Sample");
    SetStates(new SamplePlayerState(this), new SamplePlayerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(playerIds.sampleStart, this,
                                                           &SamplePlayer::GetSampleStartValue,
                                                           &SamplePlayer::SetSampleStartValue));
    // The id belongs to the base, which registers it but leaves the accessors to this class.
    infos.push_back(std::make_unique<ParameterInfo<float>>(GetSampleStartMillisecondId(), this,
                                                           &SamplePlayer::GetSampleStartMsValue,
                                                           &SamplePlayer::SetSampleStartMsValue));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(playerIds.interpolationMode, this,
                                                                  &SamplePlayer::GetInterpolationValue,
                                                                  &SamplePlayer::SetInterpolationValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(playerIds.allowStreaming, this,
                                                          &SamplePlayer::GetAllowStreamingValue,
                                                          &SamplePlayer::SetAllowStreamingValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(playerIds.reverse, this, &SamplePlayer::GetReverseValue,
                                                          &SamplePlayer::SetReverseValue));
    AddParameterInfos(std::move(infos));
}

SamplePlayer::~SamplePlayer()
{
    // Voices read the sample and the preload, so they stop before either goes. The steps below
    // mirror SetSample: signal, pin and reference are each given back once.
    KillKeygroupVoices();
    if (sample != nullptr)
    {
        DisconnectModification(sample);
        sample->dataLock.RemovePin(Planned().pin);
        SampleRef::Release(sample, acquiredMode);
        sample = nullptr;
    }
    // Dropped before the engine is released below. That release balances the single Acquire in
    // RebuildPreload and is skipped for a player that never streamed.
    preload.reset();
    if (holdsStreamingEngine)
        StreamingEngine::Release();
}

void SamplePlayer::KillKeygroupVoices()
{
    // Outside a keygroup this does nothing.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Loading ----------------------------------------------------------------------------------------------

bool SamplePlayer::CanStream(const Path& path, const SampleInfo* known, std::optional<SampleInfo>* read)
{
    // Starts with the file name and can only turn from true to false afterwards: each later test
    // is a veto.
    bool answer = path.GetFileName().IndexOf('?') == std::nullopt;
    // A start moved by the parameter, or by any modulation connected to it, rules streaming out:
    // RebuildPreload builds the preload from the playback options alone, which do not hold this
    // offset.
    if (const auto* state = static_cast<const SamplePlayerState*>(GetPrototypeState()))
        answer = answer && state->sampleStart <= 0.0f;
    if (const ElementParamEnvelope* holder = GetParameterModulation(playerIds.sampleStart))
        answer = answer && holder->GetConnectionList(0).empty();

    // A copy, so asking the question changes nothing in the player. When the options follow the
    // file, the file's replace it and the reverse flag is applied on top, just as CopyFileOptions
    // does on installation.
    SamplePlaybackOptions options = playbackOptions;
    const auto fromDescription = [&](const SampleInfo& info, bool rex)
    {
        if (rex)
            answer = false;
        if (optionsFollowSample)
        {
            options = info.playbackOptions;
            if (reverse)
                options.playDirection = 1;
        }
    };
    // The description of the sample held from the path already is the file's: the file is not opened again
    // (on a project's restore every player would read each header from the disk once more).
    if (known != nullptr)
        fromDescription(*known, known->format == SampleInfo::FormatRex);
    else
        try
        {
            if (std::shared_ptr<SampleReader> reader = path.CreateSampleReader())
            {
                // The description is moved to the caller only after fromDescription has read it.
                // LoadSample passes it on to the pool, which spares a second read of the header.
                SampleInfo info = reader->ReadInfo();
                fromDescription(info, reader->GetKind() == SampleReader::KindRex);
                if (read != nullptr)
                    *read = std::move(info);
            }
        }
        catch (const SampleException&)
        {
            // An unreadable file keeps the answer reached so far and skips the loop and direction
            // tests. SetSample reports the error when the reference it gets has not loaded.
            return answer;
        }
    // A loop streams only without a crossfade and with a nonzero playRelease; either condition
    // here keeps the sample in memory.
    if (options.loopEnabled && (options.loop.crossfadeEnabled || options.playRelease == 0))
        answer = false;
    // Direction 1 is reverse, and RebuildPreload sets up streams to run forward only.
    if (options.playDirection == 1)
        answer = false;
    return answer;
}

void SamplePlayer::LoadSample(const Path& path)
{
    // Compared before the member is overwritten; the notification below then goes out with the new
    // path already readable.
    const bool changed = path != samplePath;
    PurgeSample(false);
    samplePath = path;
    if (changed)
        NotifyParameterChanged(GetSamplePathId(), true);
    // The path is stored even when nothing is loaded, so that SetPurged(false) can load it later.
    if (path.IsEmpty() || purged)
        return;
    // A suspension belongs to the sample that was edited or reversed; a new load may stream again.
    streamingSuspended = false;
    // The description read to choose the mode builds the streamed sample: the file is opened once.
    std::optional<SampleInfo> description;
    // The setting, the player's own switch and the file must all agree. If either of the first two
    // is off, CanStream is not called, the header is not read here and the pool gets no
    // description.
    const bool stream = IsStreaming() && allowStreaming && CanStream(path, nullptr, &description);
    // The file is read before any lock is taken: the layer keeps playing its other keygroups meanwhile.
    SampleRef* reference = SampleRef::Acquire(path, stream ? SampleRef::kStreamed : SampleRef::kInMemory,
                                              stream && description ? &*description : nullptr);
    ScopedRecursiveLock hold(GetLock());
    streamingActive = stream;
    acquiredMode = stream ? SampleRef::kStreamed : SampleRef::kInMemory;
    SetSample(reference);
}

void SamplePlayer::SetSample(SampleRef* reference)
{
    // Taken again although LoadSample holds it already: the lock is recursive, and SetSample also
    // has to work when called alone.
    ScopedRecursiveLock holdLayer(GetLock());
    // A sample still installed goes as a purge lets it go: its voices stopped, the pin off its data lock, the
    // reference released in the mode it came in. The new one came in the streaming mode.
    PurgeSample(false);
    // Recorded after the purge, which needs the old mode to release the old reference.
    acquiredMode = streamingActive ? SampleRef::kStreamed : SampleRef::kInMemory;
    {
        std::lock_guard<std::recursive_mutex> hold(sampleLock);
        // A reference that failed to load is still pinned and published below, so that a later
        // purge gives it back. That is why readers ask IsSampleLoaded instead of testing the
        // pointer.
        const bool loaded = reference != nullptr && reference->IsLoaded();
        if (loaded)
        {
            // Options are bounded here first because RebuildPreload copies them; the preload would
            // otherwise be built on positions past the end of the sample.
            InstallOptions(*reference);
            ReadRenderFacts(*reference);
            ConnectModification(reference);
        }
        else
            ReportError(String(SampleBasedOscillator::kSampleNotFound), String(SampleBasedOscillator::kCouldNotLoad).Arg(samplePath.ToString()));
        // Off until RebuildPreload has confirmed a streamed sample, so the facts do not promise
        // disk playback without a preload.
        block.facts.fromDisk = false;
        preload.reset();
        if (loaded)
            RebuildPreload(*reference);
        if (reference != nullptr)
            reference->dataLock.AddPin(Planned().pin);
        // Published last: voices see the sample only with bounded options, a built preload and the pin added.
        sample = reference;
    }
    // Sent after the sample lock is dropped but with the layer's lock still held. On a failed load
    // the signal carries the unloaded or null reference.
    EmitSampleChanged(reference);
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
}

void SamplePlayer::PurgeSample(bool notify)
{
    // With nothing attached no signal goes out, even when notify is true.
    if (sample == nullptr)
        return;
    {
        ScopedRecursiveLock hold(GetLock());
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        // From here to the release everything that depends on the sample is let go first: preload,
        // signal connection, the published pointer, the remembered data address, the voices' plans
        // and the pin. Releasing earlier would leave one of them pointing at data the pool may
        // delete.
        preload.reset();
        DisconnectModification(sample);
        SampleRef* released = sample;
        sample = nullptr;
        block.facts.fromDisk = false;
        Planned().frames = nullptr;
        // Voices' plans keep the sample they read (SamplePlayerState::planSample): they fall before it goes.
        MovePlanSerial();
        released->dataLock.RemovePin(Planned().pin);
        SampleRef::Release(released, acquiredMode);
    }
    // Emitted with this method's own locks already released.
    if (notify)
        EmitSampleChanged(nullptr);
}

void SamplePlayer::OnStreamingChanged()
{
    // Without a loaded sample there is no mode to switch; the next LoadSample chooses one from the
    // current settings.
    if (!IsSampleLoaded())
        return;
    // Passes the info of the held sample, so the file is not opened for this test. A suspended
    // player always comes out as in-memory.
    const bool stream =
        IsStreaming() && CanStream(samplePath, &sample->GetInfo()) && !streamingSuspended && allowStreaming;
    // The same mode again would only read the file anew.
    if ((stream ? SampleRef::kStreamed : SampleRef::kInMemory) == acquiredMode)
        return;
    ScopedRecursiveLock hold(GetLock());
    KillKeygroupVoices();
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    SampleRef* old = sample;
    sample = nullptr;
    // Voices' plans keep the sample they read (SamplePlayerState::planSample): they fall before it goes.
    MovePlanSerial();
    preload.reset();
    block.facts.fromDisk = false;
    DisconnectModification(old);

    streamingActive = stream;
    // Kept aside because acquiredMode is overwritten before the old reference is released, and
    // that release needs the mode it was acquired in.
    const SampleRef::LoadMode oldMode = acquiredMode;
    acquiredMode = streamingActive ? SampleRef::kStreamed : SampleRef::kInMemory;
    // The new use first: the pooled reference survives the switch with its data (an unsaved edit, the
    // history) instead of being deleted, inside its own modification signal when an edit caused the switch,
    // and read from the file anew.
    SampleRef* reference = SampleRef::Acquire(samplePath, acquiredMode);
    old->dataLock.RemovePin(Planned().pin);
    SampleRef::Release(old, oldMode);
    reference->dataLock.AddPin(Planned().pin);
    const bool loaded = reference->IsLoaded();
    // Unlike SetSample, this leaves playbackOptions alone and emits no signal: the path is the
    // same and only the way of reading it changes.
    if (loaded)
    {
        ReadRenderFacts(*reference);
        ConnectModification(reference);
    }
    if (loaded)
        RebuildPreload(*reference);
    sample = reference;
}

void SamplePlayer::SuspendStreaming()
{
    // A player that reads from memory or is already suspended returns at once, so repeated edits
    // cost one switch at most.
    if (!streamingActive || streamingSuspended)
        return;
    ScopedRecursiveLock hold(GetLock());
    KillKeygroupVoices();
    // Set before the call below, which reads it and therefore chooses memory. Only LoadSample
    // clears it.
    streamingSuspended = true;
    OnStreamingChanged();
}

void SamplePlayer::WaitForPreload()
{
    // Players that read from memory have no head to wait for and return immediately.
    if (streamingActive && !streamingSuspended && preload != nullptr)
        preload->WaitUntilLoaded();
}

void SamplePlayer::OnSampleModified(SampleRef* reference, Sample::SampleModification modification)
{
    // Runs first because it may replace the streamed use of the sample with the in-memory one; the
    // code below then updates options and facts for the new state.
    SuspendStreaming();
    ScopedRecursiveLock hold(GetLock());
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    SampleRef* current = reference != nullptr ? reference : sample;
    if (current == nullptr || !current->IsLoaded())
        return;
    // Options that follow the sample are copied from it anew. The player's own are shifted along
    // with an edit of kind 1, then bounded to the new length; for other kinds they stay unchanged.
    if (optionsFollowSample)
        InstallOptions(*current);
    else if (modification.kind == 1)
    {
        playbackOptions.AdjustForEdit(modification.start, modification.count, modification.inserted,
                                      modification.frameCount);
        InstallOptions(*current);
    }
    // An edit can change the frame count and the data's address, so the facts are read again and
    // plans made from the old ones are dropped.
    ReadRenderFacts(*current);
}

void SamplePlayer::SetPlaybackOptions(const SamplePlaybackOptions& options)
{
    ScopedRecursiveLock hold(GetLock());
    KillKeygroupVoices();
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    playbackOptions = options;
    // Options set here belong to the player: from now on InstallOptions only bounds them and no
    // longer overwrites them from the file. Without a sample they are stored as given and bounded
    // when one is installed.
    optionsFollowSample = false;
    if (!IsSampleLoaded())
        return;
    InstallOptions(*sample);
    // The preload works from its own copy of the options, so it has to be rebuilt to pick up the
    // change. In-memory players have none.
    if (block.facts.fromDisk)
        RebuildPreload(*sample);
}

void SamplePlayer::CopyFileOptions(SampleRef& reference)
{
    playbackOptions = reference.GetInfo().playbackOptions;
    // Forces reverse on only; with the flag off, the direction the file gives is kept.
    if (reverse)
        playbackOptions.playDirection = 1;
}

void SamplePlayer::InstallOptions(SampleRef& reference)
{
    // Copying comes before bounding, since the file's values need the same limits as the player's.
    if (optionsFollowSample)
        CopyFileOptions(reference);
    BoundOptions(reference.GetInfo().frames);
}

void SamplePlayer::BoundOptions(std::uint32_t frames)
{
    // Both the player's own options and those copied from the file: chunk parsers pass on whatever the file
    // says, and a start or loop end past the last frame would read beyond the sample.
    SamplePlaybackOptions& options = playbackOptions;
    options.BoundRegion(frames);
    SampleLoop& loop = options.loop;
    if (options.loopEnabled)
    {
        // In a sample of 1000 frames, a loop from 800 to 1500 becomes 800 to 1000, and one lying
        // wholly past the end collapses to 1000 and 1000.
        loop.start = std::min(loop.start, frames);
        loop.end = std::min(loop.end, frames);
    }
    // The tables are sized by the loop, now bounded by the sample.
    const std::uint32_t length = loop.GetEffectiveCrossfadeLength();
    // The fade tables are recomputed only when marked stale or shorter than the effective length;
    // longer ones are kept. The stored length is first cut to the effective one, so 500 with an
    // effective length of 200 becomes 200.
    if (loop.crossfadeEnabled && (loop.stale || loop.fadeIn.size() < length || loop.fadeOut.size() < length))
    {
        loop.crossfadeLength = std::min(loop.crossfadeLength, length);
        loop.SetCrossfadeLength(loop.crossfadeLength, true);
    }
}

void SamplePlayer::RebuildPreload(SampleRef& reference)
{
    // Dropped first, so each early return below leaves no preload built from old options.
    preload.reset();
    block.facts.fromDisk = acquiredMode == SampleRef::kStreamed && reference.GetStreamedSample() != nullptr &&
                     StreamingEngine::Get() != nullptr;
    if (!block.facts.fromDisk)
        return;
    // Acquired once in the player's life however often the preload is rebuilt; the flag tells the
    // destructor to release it.
    if (!holdsStreamingEngine)
    {
        StreamingEngine::Acquire();
        holdsStreamingEngine = true;
    }
    // The changes below go into this copy, so playbackOptions keep what the user or the file set.
    streamOptions = playbackOptions;
    const SampleLoop::Type type = streamOptions.loop.type;
    // An enabled loop that HasLoop does not accept is switched off for the stream, except a
    // one-shot, which keeps its flag.
    if (!HasLoop() && type != SampleLoop::OneShot)
        streamOptions.loopEnabled = false;
    // CanStream has already refused reverse playback. In the step below a stop of 1000 becomes
    // 999, while 0 and 1 stay as they are, so the subtraction never reaches 0 or wraps.
    streamOptions.playDirection = 0;
    // Voices without a loop end on the frame before Stop, from memory as from disk.
    if (!HasLoop() && streamOptions.stop > 1)
        streamOptions.stop -= 1;
    preload = std::make_shared<StreamedSamplePreload>(reference.GetStreamedSample());
    preload->Build(streamOptions, true);
    // A voice that starts before the head is in memory plays silence until the disk catches up: the head is
    // read before the player can start voices from it, here or, for an engine that does not render yet, at
    // the end of its load's batch.
    if (!StreamedPreloadBatch::Defer(preload))
        preload->WaitUntilLoaded();
}

void SamplePlayer::ReadRenderFacts(SampleRef& reference)
{
    // The data's address is found again with the facts it is found by.
    Planned().frames = nullptr;
    const SampleInfo& info = reference.GetInfo();
    block.facts.channels = info.channels;
    block.facts.frames = info.frames;
    block.facts.fileRate = info.sampleRate;
    // The sample width comes from the concrete type of the memory sample, or from the streamed
    // sample when there is none in memory.
    if (MemorySample* memory = reference.GetMemorySample())
        block.facts.is16Bit = dynamic_cast<MemorySampleImpl<short>*>(memory) != nullptr;
    else if (const std::shared_ptr<StreamedSample> streamed = reference.GetStreamedSample())
        block.facts.is16Bit = streamed->Is16Bit();
    // Needs the width settled above: a stereo frame takes 2 × 2 = 4 bytes in 16 bit and 2 × 4 = 8
    // bytes in float.
    block.frameBytes = info.channels * static_cast<std::uint32_t>(block.facts.is16Bit ? sizeof(std::int16_t)
                                                                                      : sizeof(float));
    // The voices' block plans read with the old facts (an edit keeps its voices playing).
    MovePlanSerial();
}

void SamplePlayer::ConnectModification(SampleRef* reference)
{
    // The reference is pooled and can be shared by several players, so its connection list is
    // changed only under its own lock.
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Connect(this, &SamplePlayer::OnSampleModified);
}

void SamplePlayer::DisconnectModification(SampleRef* reference)
{
    if (reference == nullptr)
        return;
    // Has to happen before the reference is released: the pooled sample may live on for other
    // users, and its signal would still call this player.
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Disconnect(this, &SamplePlayer::OnSampleModified);
}

// ---- Setters ----------------------------------------------------------------------------------------------

void SamplePlayer::SetAllowStreaming(bool allow)
{
    // Stored before OnStreamingChanged, which reads it when choosing the mode.
    allowStreaming = allow;
    ScopedRecursiveLock hold(GetLock());
    KillKeygroupVoices();
    OnStreamingChanged();
}

bool SamplePlayer::GetReverse() const
{
    // While the options follow the sample, the flag is the player's setting; once the player has
    // its own options, their direction is.
    return optionsFollowSample ? reverse : playbackOptions.playDirection == 1;
}

void SamplePlayer::SetReverse(bool on)
{
    ScopedRecursiveLock hold(GetLock());
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    reverse = on;
    // Reverse playback needs the sample in memory. Turning reverse off again does not resume
    // streaming, since the suspension lasts until the next load.
    if (on)
        SuspendStreaming();
    KillKeygroupVoices();
    // Following options are copied from the file again, so switching reverse off brings back the
    // file's own direction. The player's own options are set directly.
    if (optionsFollowSample)
    {
        if (IsSampleLoaded())
            InstallOptions(*sample);
    }
    else
        playbackOptions.playDirection = on ? 1 : 0;
}

// ---- Element operations -----------------------------------------------------------------------------------

bool SamplePlayer::CanEndVoiceOnStop() const
{
    // False only for a loaded sample with an enabled one-shot loop; without a sample the answer is
    // true.
    return !(IsSampleLoaded() && playbackOptions.loopEnabled && playbackOptions.loop.type == SampleLoop::OneShot);
}

float SamplePlayer::GetMemorySize() const
{
    // The base counts the pooled sample; the head held for streaming comes on top.
    float size = SampleBasedOscillator::GetMemorySize();
    if (preload != nullptr)
        size += preload->GetMemoryUsage();
    return size;
}

ParameterId SamplePlayer::ResolveParameterId(ParameterId id) const
{
    // Maps the first three generic ids to this player's parameters; an id that is not among them
    // comes back unchanged.
    switch (Element::GetGenericIds().GetIndex(id))
    {
    case 0:
        return playerIds.sampleStart;
    case 1:
        return playerIds.interpolationMode;
    case 2:
        return playerIds.allowStreaming;
    default:
        return id;
    }
}

bool SamplePlayer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    // Read before the base's load, because that one calls LoadSample, which bounds these options
    // and may build a preload from them. The reverse flag is applied after the read, so the
    // document's direction cannot undo it.
    ReadPlaybackOptions(node);
    if (reverse)
        playbackOptions.playDirection = 1;
    const bool result = SampleBasedOscillator::LoadState(node, context, documentFormat);
    // Only "Standard" (1) is raised to "Best" (2); a "Lo-fi" choice (0) is kept.
    if (context.upgradeInterpolation && GetInterpolationMode() == 1)
        SetInterpolationMode(2);
    return result;
}

void SamplePlayer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SampleBasedOscillator::SaveState(parentNode, context);
    // The base's save has just appended the player's element as the last child, so the options are
    // written to that same element.
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    WritePlaybackOptions(element, context.writePlaybackOptions);
}
} // namespace vyr
