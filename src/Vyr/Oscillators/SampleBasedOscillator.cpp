/*
 * Keeps a sample oscillator's path, its purged flag and the documents that store them, while
 * attaching and dropping the pooled sample is left to the derived LoadSample and PurgeSample. A
 * document load takes the path held in samplePath, resolves it to a file with FindSampleFile and
 * passes the result to LoadSample. Saving hands the document code a set of callbacks, so it can
 * write a copy and have the oscillator load that copy. The play position crosses from the audio
 * thread to readers through relaxed atomics, and const readers of the sample take the sample lock.
 */
#include "Vyr/Oscillators/SampleBasedOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Samples/SampleRef.h"

#include <tinyxml2.h>

#include <array>
#include <limits>
#include <mutex>

namespace vyr
{
namespace
{
// Both ids stay 0 until RegisterParameters has run. The constructor calls it, so code working on
// an instance sees the registered values.
ParameterId samplePathId = 0;
ParameterId sampleStartMillisecondId = 0;
std::once_flag sampleBasedOscillatorIdsRegistered;

constexpr const char* kSamplePathAttribute = "SamplePath";
constexpr const char* kSampleNameAttribute = "SampleName";
constexpr const char* kPurgedAttribute = "SamplePurged";
/** Banks once mounted under a prefixed name; documents still name them so. */
constexpr const char* kRenamedVolumePrefix = "RZ_";
/** Tried in this order when a document's sample file is missing. */
constexpr std::array<const char*, 4> kFallbackExtensions{".wav", ".aif", ".aif.aif", ".flac"};
/** The editor's widget for a path. */
constexpr std::int32_t kPathWidget = 7;

// False for an empty name and while no holder exists, so FindSampleFile then treats the bank as
// not mounted.
bool IsVolumeMounted(const String& name)
{
    VFSHolder* holder = VFSHolder::GetInstance();
    return holder != nullptr && name.IsNotEmpty() && holder->GetVolumeByName(name) != nullptr;
}
} // namespace

void SampleBasedOscillator::RegisterParameters()
{
    // Every constructor comes through here as well. The flag lets later calls return without
    // adding the parameters twice, and a concurrent caller waits until both ids are written.
    std::call_once(sampleBasedOscillatorIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<String> path(kSamplePathAttribute, String("?????"), false, true);
                       path.SetFlag(ParameterFlag::modulatable, false);
                       path.SetFlag(ParameterFlag::serialize, true);
                       path.widgetKind = kPathWidget;
                       samplePathId = registry.Add(path);

                       ParameterDescription<float> start(
                           "SampleStartMillisecond", ParameterRange{0.0f, std::numeric_limits<float>::max()},
                           ParameterUnit::MilliSeconds, nullptr, 0.0f);
                       start.SetFlag(ParameterFlag::serialize, false);
                       start.SetFlag(ParameterFlag::modulatable, true);
                       start.SetFlag(ParameterFlag::bounded, true);
                       sampleStartMillisecondId = registry.Register(start);
                   });
}

ParameterId SampleBasedOscillator::GetSamplePathId() noexcept
{
    return samplePathId;
}

ParameterId SampleBasedOscillator::GetSampleStartMillisecondId() noexcept
{
    return sampleStartMillisecondId;
}

SampleBasedOscillator::SampleBasedOscillator(const String& typeName, const String& elementName)
    : Oscillator(typeName, elementName)
{
    RegisterParameters();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Only the path gets accessors here. The start in milliseconds is registered above, but a
    // derived class such as SamplePlayer binds it to its own getter and setter.
    infos.push_back(std::make_unique<ParameterInfo<String>>(samplePathId, this, &SampleBasedOscillator::GetSamplePath,
                                                            &SampleBasedOscillator::SetSamplePath));
    AddParameterInfos(std::move(infos));
}

SampleBasedOscillator::~SampleBasedOscillator() = default;

String SampleBasedOscillator::GetSamplePath() const
{
    return samplePath.ToString();
}

void SampleBasedOscillator::SetSamplePath(const String& path)
{
    samplePath = Path(path);
}

bool SampleBasedOscillator::IsSampleLoaded() const noexcept
{
    return sample != nullptr && sample->IsLoaded();
}

bool SampleBasedOscillator::IsStreaming() const
{
    // Passed by reference below, so the own flag stands unless the keygroup's call changes it.
    bool streaming = ownStreaming;
    if (const OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->GetLayerStreaming(streaming);
    return streaming;
}

bool SampleBasedOscillator::IsReady() const
{
    return IsSampleLoaded();
}

int SampleBasedOscillator::GetNumChannels() const
{
    // The cast is needed because the lock is not mutable. Holding it keeps the sample from being
    // detached and released between the loaded check and the read of its info.
    auto& self = const_cast<SampleBasedOscillator&>(*this);
    std::lock_guard<std::recursive_mutex> hold(self.sampleLock);
    if (!IsSampleLoaded())
        return 1;
    const auto channels = static_cast<int>(sample->GetInfo().channels);
    // A description with no channels counts as mono, so callers get at least 1.
    return channels > 0 ? channels : 1;
}

float SampleBasedOscillator::GetMemorySize() const
{
    auto& self = const_cast<SampleBasedOscillator&>(*this);
    std::lock_guard<std::recursive_mutex> hold(self.sampleLock);
    float size = Oscillator::GetMemorySize();
    if (IsSampleLoaded())
        size += sample->GetMemoryUsage();
    return size;
}

bool SampleBasedOscillator::SetPurged(bool purge)
{
    // The result tells whether the state changed: asking for the state already held does nothing
    // and returns false.
    if (purge == purged)
        return false;
    // Set before the call below, since SamplePlayer's LoadSample stops after storing the path
    // while this flag is true. A purge leaves samplePath alone, which is what lets the other
    // branch load the same file again.
    purged = purge;
    if (purge)
        PurgeSample(false);
    else
        LoadSample(samplePath);
    return true;
}

void SampleBasedOscillator::StartVoice(RenderContext& context, const Event& event)
{
    Oscillator::StartVoice(context, event);
    // Each voice start overwrites the id, so the latest voice is the watched one; a start without
    // a current voice keeps the previous id. Relaxed order is enough because no other data depends
    // on the value.
    if (const VoiceContext* voice = context.GetCurrentVoice())
        watchedVoice.store(voice->GetNoteId(), std::memory_order_relaxed);
}

bool SampleBasedOscillator::IsWatchedVoice(const RenderContext& context) const noexcept
{
    const VoiceContext* voice = context.GetCurrentVoice();
    return voice != nullptr && voice->GetNoteId() == watchedVoice.load(std::memory_order_relaxed);
}

void SampleBasedOscillator::PublishPlayPosition(RenderContext& context, double position) noexcept
{
    if (IsWatchedVoice(context))
        playPosition.store(position, std::memory_order_relaxed);
}

// ---- Documents --------------------------------------------------------------------------------------------

bool SampleBasedOscillator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool result = Oscillator::LoadAttributes(node, version);
    // Only legacy documents have their path rebuilt here; for others the base's result stands.
    if (node == nullptr || version != DocumentFormat::legacy)
        return result;
    const char* pathText = node->Attribute(kSamplePathAttribute);
    // Folder and file name may sit in two attributes: "/Bank/Loops" with the name "a.wav" becomes
    // "/Bank/Loops/a.wav".
    Path path(pathText != nullptr ? String(pathText) : String());
    if (const char* name = node->Attribute(kSampleNameAttribute))
        path.Append(Path(String(name)));
    // Older documents wrote a bank's files under a folder of the bank's name at the native root.
    if (path.ToString().StartsWith(String("/")) && !path.Exists())
    {
        // "/Bank/Loops/a.wav" becomes "$Bank/Loops/a.wav": Mid(1) drops the slash and the dollar
        // marks a volume name. A path that exists on disk never gets here.
        path = Path(String("$") + path.ToString().Mid(1));
        path.StripDollarOnNativeVolume();
    }
    SetSamplePath(path.ToString());
    return true;
}

Path SampleBasedOscillator::FindSampleFile(Path path, const ElementLoadContext& context, bool purgedState)
{
    // An empty path is left empty rather than turned into the document's folder, and so still
    // means that there is no sample.
    if (!path.IsEmpty() && !path.IsAbsolute())
    {
        path = context.baseFolder.GetChild(path).Resolve();
        path.Normalise(true);
    }
    // A purged sample is not loaded now, so its file is not searched for and the path stays as the
    // document gives it.
    if (purgedState || path.IsEmpty() || path.Exists())
        return path;

    const String volumeName = path.GetVolumeName();
    const String prefix(kRenamedVolumePrefix);
    // With only "Piano" mounted, "$RZ_Piano/a.wav" loses its first 3 + 1 characters, the prefix
    // and the dollar, and becomes "$Piano/a.wav". A mounted volume that really carries the prefix
    // wins.
    if (!IsVolumeMounted(volumeName) && volumeName.StartsWith(prefix)
        && IsVolumeMounted(volumeName.Mid(prefix.Length())))
        path = Path(String("$") + path.ToString().Mid(prefix.Length() + 1));
    if (path.Exists())
        return path;

    const Path folder = path.GetParent();
    const String stem = path.GetFileNameWithoutExtension();
    // Folder and stem stay fixed and the first existing candidate wins: a missing "kick.wav" can
    // resolve to "kick.aif" or, failing that and "kick.aif.aif", to "kick.flac".
    for (const char* extension : kFallbackExtensions)
    {
        const Path candidate = folder.GetChild(Path(stem + String(extension)));
        if (candidate.Exists())
            return candidate;
    }
    // Nothing matched: the path still goes back, so it is kept in the oscillator and a failed load
    // can name it.
    return path;
}

bool SampleBasedOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                      int documentFormat)
{
    const bool result = Oscillator::LoadState(node, context, documentFormat);
    // A context without a streaming setting leaves the own flag as it was.
    if (context.hasStreaming)
        ownStreaming = context.streaming;
    const bool purgedState = node != nullptr && node->BoolAttribute(kPurgedAttribute, false);
    // The member is cleared after this copy, so a resolved path counts as new even when it equals
    // the stored one: SamplePlayer's LoadSample notifies only on a difference.
    Path path = samplePath;
    samplePath = Path();
    path = FindSampleFile(path, context, purgedState);
    // Must precede LoadSample, which checks it to decide whether to attach anything.
    purged = purgedState;
    LoadSample(path);
    return result;
}

SampleSaveOwner SampleBasedOscillator::MakeSaveOwner()
{
    SampleSaveOwner owner;
    // The callbacks below capture a bare this; the weak reference lets their holder check that the
    // element still exists. currentPath reads the member at each call, so after loadFrom it gives
    // the new path.
    owner.element = weak_from_this();
    owner.currentPath = [this] { return samplePath; };
    owner.loadFrom = [this](const Path& written) { LoadSample(written); };
    owner.writeAs = [this](Path& target, bool withMapping) { return SaveSample(target, withMapping, true); };
    owner.collectsInPlace = CollectsSampleInPlace();
    return owner;
}

bool SampleBasedOscillator::SaveSample(Path& path, bool withMapping, bool forceWav)
{
    if (samplePath.IsEmpty())
        return false;
    SampleMapping mapping;
    if (withMapping)
    {
        mapping.rootKey = static_cast<std::uint8_t>(GetBaseNote());
        if (const OscillatorKeygroupInterface* owner = GetKeygroup())
        {
            // These start at the full range, so a value GetRanges leaves untouched still covers
            // every key and velocity. Without a keygroup the mapping keeps its own defaults.
            int low = 0, high = 127, lowVelocity = 0, highVelocity = 127;
            owner->GetRanges(low, high, lowVelocity, highVelocity);
            mapping.lowKey = static_cast<std::uint8_t>(low);
            mapping.highKey = static_cast<std::uint8_t>(high);
            mapping.lowVelocity = static_cast<std::uint8_t>(lowVelocity);
            mapping.highVelocity = static_cast<std::uint8_t>(highVelocity);
        }
        // This class does not offer playback options itself; the cast finds them when the concrete
        // oscillator also implements that interface.
        if (const auto* options = dynamic_cast<const HandleSamplePlaybackOptions*>(this))
            mapping.playbackOptions = options->GetPlaybackOptions();
    }
    return WriteSampleCopy(samplePath, path, withMapping ? &mapping : nullptr, forceWav);
}

void SampleBasedOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    Oscillator::SaveState(parentNode, context);
    // Relies on the base having just appended this oscillator's element as the last child, so
    // nothing may be added to the parent in between. With an empty path no purged attribute is
    // written, and loading reads its absence as false.
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    if (element == nullptr || samplePath.IsEmpty())
        return;
    // Writes the sample where the document asks for it (the oscillator then plays the copy), records the
    // volumes the document needs and stores "SamplePath".
    SaveSampleState(*this, parentNode, samplePath, sample, context, MakeSaveOwner(), kSamplePathAttribute);
    element->SetAttribute(kPurgedAttribute, purged ? 1 : 0);
}
} // namespace vyr
