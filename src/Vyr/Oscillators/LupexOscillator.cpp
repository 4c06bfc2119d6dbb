/*
 * Plays a sample as a sliced loop: it registers the oscillator's parameters, attaches a
 * Scoopex::Loop to each loaded sample and keeps the playback settings of both in step. LoadSample
 * purges the old sample, builds or borrows a loop without holding a lock, then publishes sample
 * and loop together under two locks. From there the loop's values flow into the member fields
 * through TakePlaybackFromLoop, and edits flow back through the setters and PushPlayback. Loop
 * data from a document waits as Base64 text in loopDataText until a loop exists to take it. Saving
 * writes the loop back as such text unless the sample file already holds the same data.
 */
#include "Vyr/Oscillators/LupexOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Utils/Base64.h"
#include "Vyr/Utils/Event.h"

#include <tinyxml2.h>

#include <array>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Filled once by RegisterLupexParameters and shared by each instance. The constructor registers
// before it reads them, so the ids it binds are the final ones.
LupexOscillator::ParameterIds lupexOscillatorIds;
std::once_flag lupexOscillatorIdsRegistered;

// The position in this array is the stored value of SyncMode: 0 is "off", 1 is "tempo", 2 is
// "position". Reordering the labels would change what a stored number selects.
constexpr std::array<const char*, 3> kSyncModeLabels{"off", "tempo", "position"};
constexpr const char* kHeuristicAttribute = "UseSimpleTempoHeuristic";
constexpr const char* kLoopDataElement = "LoopData";
// Used for note-on only; QueueLoopNote sends velocity 0 with a note-off.
constexpr std::int32_t kLoopNoteVelocity = 127;
/** The generic lupexOscillatorIds of older documents, in order. */
constexpr std::size_t kGenericCount = 14;
/** Widget kinds the parameter editor builds: a slider with its value. */
constexpr std::int32_t kSliderWidget = 1;

// Common set-up for float parameters that hold for the whole oscillator rather than being
// modulated. The two tempo multipliers are built by hand below because they stay modulatable.
ParameterDescription<float> ElementFloat(const char* name, float minimum, float maximum, ParameterUnit unit,
                                         float defaultValue, std::int32_t widget)
{
    ParameterDescription<float> description(name, ParameterRange{minimum, maximum}, unit, nullptr, defaultValue,
                                            false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    // The loop publishes new slices when one of these changes: never on the audio thread.
    description.SetFlag(ParameterFlag::immediate, true);
    description.widgetKind = widget;
    return description;
}

// The immediate flag is set for the same reason as in ElementFloat: switches such as
// EnableEnvelope end in PushPlayback, which refreshes the loop's slices.
ParameterDescription<bool> ElementBool(const char* name)
{
    ParameterDescription<bool> description(name, false, false, true);
    description.SetFlag(ParameterFlag::immediate, true);
    return description;
}

void RegisterLupexParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<std::int32_t> sync("SyncMode", LupexOscillator::SyncPosition, IntParameterRange{0, 2},
                                            ParameterUnit::Generic, false, true);
    // The bound 3, the range 0 to 2 and the size of kSyncModeLabels belong together; a further
    // mode has to change all three.
    for (std::int32_t index = 0; index < 3; ++index)
        sync.entries.push_back({index, String(kSyncModeLabels[static_cast<std::size_t>(index)])});
    sync.setupEnum();
    sync.widgetKind = ParameterWidget::OptionList;
    lupexOscillatorIds.syncMode = registry.Register(sync);

    // No range: the value is wrapped to the slice count where it is used.
    ParameterDescription<std::int32_t> sliceStart("SliceStart", 0);
    sliceStart.SetFlag(ParameterFlag::modulatable, false);
    lupexOscillatorIds.sliceStart = registry.Register(sliceStart);

    // The default of 120 lasts until a loop is attached: TakePlaybackFromLoop then stores the
    // tempo computed from the loop's settings and timing.
    ParameterDescription<float> tempo =
        ElementFloat("Tempo", 1.0f, 300.0f, ParameterUnit::Generic, 120.0f, ParameterWidget::Spinner);
    lupexOscillatorIds.tempo = registry.Register(tempo);

    const ParameterRange multiplierRange{0.25f, 4.0f};
    ParameterDescription<float> multiplier("TempoMultiplicator", multiplierRange, ParameterUnit::Generic, nullptr,
                                           1.0f);
    // The default 1.0 is the geometric centre of the range, sqrt(0.25 * 4) = 1, so on a
    // logarithmic scale a quarter and four times the tempo lie equally far from it.
    multiplier.normalisingMapper = std::make_shared<LogMapper>(multiplierRange, 0.0f);
    multiplier.SetFlag(ParameterFlag::modulatable, true);
    lupexOscillatorIds.tempoMultiplicator = registry.Register(multiplier);

    // A normalised fraction, so the limits -0.5 and 0.5 stand for -50 and +50 percent, with 0 as
    // the neutral default.
    ParameterDescription<float> fine("FineTempoMultiplicator", ParameterRange{-0.5f, 0.5f},
                                     ParameterUnit::PercentNormalized, nullptr, 0.0f);
    fine.SetFlag(ParameterFlag::modulatable, true);
    lupexOscillatorIds.fineTempoMultiplicator = registry.Register(fine);

    ParameterDescription<bool> playing = ElementBool("Playing");
    // Playing is a momentary state and is kept out of saved documents; AutoPlay below does not
    // have the flag cleared.
    playing.SetFlag(ParameterFlag::serialize, false);
    lupexOscillatorIds.playing = registry.Register(playing);
    ParameterDescription<bool> autoPlay = ElementBool("AutoPlay");
    lupexOscillatorIds.autoPlay = registry.Register(autoPlay);

    // Attack is in milliseconds while Hold and Decay are in seconds. The loop keeps all three in
    // seconds, so attack alone is scaled when values pass between the fields and the loop.
    ParameterDescription<float> attack =
        ElementFloat("Attack", 0.0f, 100.0f, ParameterUnit::MilliSeconds, 0.0f, kSliderWidget);
    lupexOscillatorIds.attack = registry.Register(attack);
    ParameterDescription<float> hold = ElementFloat("Hold", 0.0f, 2.0f, ParameterUnit::Seconds, 0.0f, kSliderWidget);
    lupexOscillatorIds.hold = registry.Register(hold);
    ParameterDescription<float> decay =
        ElementFloat("Decay", 0.01f, 2.0f, ParameterUnit::Seconds, 2.0f, kSliderWidget);
    lupexOscillatorIds.decay = registry.Register(decay);
    ParameterDescription<float> sustain =
        ElementFloat("Sustain", 0.0f, 1.0f, ParameterUnit::PercentNormalized, 0.0f, kSliderWidget);
    lupexOscillatorIds.sustain = registry.Register(sustain);
    ParameterDescription<bool> envelope = ElementBool("EnableEnvelope");
    lupexOscillatorIds.enableEnvelope = registry.Register(envelope);
    // A fraction where 1.0 is 100 percent, so the upper limit 2.0 reads as 200 percent.
    ParameterDescription<float> extension =
        ElementFloat("SliceExtension", 0.0f, 2.0f, ParameterUnit::PercentNormalized, 1.0f, kSliderWidget);
    lupexOscillatorIds.sliceExtension = registry.Register(extension);
    ParameterDescription<float> extensionTime =
        ElementFloat("ExtensionTime", 0.0f, 1.0f, ParameterUnit::PercentNormalized, 0.5f, kSliderWidget);
    lupexOscillatorIds.extensionTime = registry.Register(extensionTime);
    ParameterDescription<bool> autoExtension = ElementBool("AutoSliceExtension");
    lupexOscillatorIds.autoSliceExtension = registry.Register(autoExtension);
}

// Converting a float outside the target's range to an integer is undefined in C++, so the range is
// tested first. 44100.7 gives 44100; negative values, 2^32 and above, and NaN (which fails both
// comparisons) give 0.
uint32_t TruncatedRate(float rate) noexcept
{
    return rate >= 0.0f && rate < 4294967296.0f ? static_cast<uint32_t>(rate) : 0u;
}

/** A boolean attribute written as an integer (non-zero is true) or as "true" / "false"; false otherwise. */
bool ReadFlagAttribute(const tinyxml2::XMLElement* node, const char* name)
{
    const char* text = node != nullptr ? node->Attribute(name) : nullptr;
    if (text == nullptr)
        return false;
    int number = 0;
    // The integer form is tried first because SaveAttributes writes "1" or "0"; the words are a
    // fallback, and text that neither reader accepts counts as false.
    if (tinyxml2::XMLUtil::ToInt(text, &number))
        return number != 0;
    bool flag = false;
    return tinyxml2::XMLUtil::ToBool(text, &flag) && flag;
}

// Turns the document's text into the same byte block that a sample file carries in its chunk, so
// one parser serves both sources. The result is ReadLoopData's; on false the callers discard the
// three output structures.
bool DecodeLoopData(const String& text, Scoopex::SliceSettings& settings, Scoopex::LoopTiming& timing,
                    Scoopex::SlicePlayback& playback)
{
    std::vector<unsigned char> bytes;
    Base64::Decode(text, bytes);
    return Scoopex::Loop::ReadLoopData(bytes, settings, timing, playback);
}
} // namespace

void LupexOscillator::RegisterParameters()
{
    // Each constructor comes through here, so the flag keeps a second instance, even on another
    // thread, from registering again. The base's parameters go first.
    std::call_once(lupexOscillatorIdsRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterLupexParameters();
                   });
}

const LupexOscillator::ParameterIds& LupexOscillator::GetParameterIds() noexcept
{
    return lupexOscillatorIds;
}

LupexOscillator::LupexOscillator(const String& elementName) : SampleBasedOscillator("LupexOscillator", elementName)
{
    // Has to come before the ParameterInfo objects below, which are built from the registered ids.
    RegisterParameters();
    SetDisplayType("Slice");
    SetStates(new LupexOscillatorState(this), new LupexOscillatorState(this));
    using Self = LupexOscillator;
    // Each info ties one id to a getter and setter of this object, so a change made through a
    // parameter runs the setter with its side effects: Attack reaches the loop through
    // PushPlayback, Playing queues notes.
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(lupexOscillatorIds.syncMode, this, &Self::GetSyncModeValue,
                                                                  &Self::SetSyncModeValue));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(lupexOscillatorIds.sliceStart, this, &Self::GetSliceStartValue,
                                                                  &Self::SetSliceStartValue));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.tempo, this, &Self::GetTempoValue, &Self::SetTempoValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.tempoMultiplicator, this,
                                                           &Self::GetTempoMultiplierValue,
                                                           &Self::SetTempoMultiplierValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.fineTempoMultiplicator, this,
                                                           &Self::GetFineTempoValue, &Self::SetFineTempoValue));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(lupexOscillatorIds.playing, this, &Self::GetPlayingValue, &Self::SetPlayingValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(lupexOscillatorIds.autoPlay, this, &Self::GetAutoPlayValue,
                                                          &Self::SetAutoPlayValue));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.attack, this, &Self::GetAttackValue, &Self::SetAttackValue));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.hold, this, &Self::GetHoldValue, &Self::SetHoldValue));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.decay, this, &Self::GetDecayValue, &Self::SetDecayValue));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.sustain, this, &Self::GetSustainValue, &Self::SetSustainValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(lupexOscillatorIds.enableEnvelope, this, &Self::GetEnvelopeEnabledValue,
                                                          &Self::SetEnvelopeEnabledValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.sliceExtension, this, &Self::GetSliceExtensionValue,
                                                           &Self::SetSliceExtensionValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(lupexOscillatorIds.extensionTime, this, &Self::GetExtensionTimeValue,
                                                           &Self::SetExtensionTimeValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(lupexOscillatorIds.autoSliceExtension, this,
                                                          &Self::GetAutoSliceExtensionValue,
                                                          &Self::SetAutoSliceExtensionValue));
    // This id is not one of lupexOscillatorIds; LoadSample announces it whenever a new path is
    // set.
    infos.push_back(std::make_unique<ParameterInfo<float>>(GetSampleStartMillisecondId(), this,
                                                           &Self::GetSampleStartMsValue,
                                                           &Self::SetSampleStartMsValue));
    AddParameterInfos(std::move(infos));
}

LupexOscillator::~LupexOscillator()
{
    // Voices go first, because they may still be reading the sample and loop that are given up
    // next.
    KillKeygroupVoices();
    if (sample != nullptr)
    {
        SampleRef::Release(sample, SampleRef::kInMemory);
        sample = nullptr;
    }
    loopDataText = String();
    // Drops only this oscillator's share; a loop that others hold as well lives on.
    loop.reset();
}

// Does nothing while the oscillator belongs to no keygroup.
void LupexOscillator::KillKeygroupVoices()
{
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Loading ----------------------------------------------------------------------------------------------

void LupexOscillator::LoadSample(const Path& path)
{
    // Compared before samplePath is overwritten. Only the file name counts: moving from a/loop.wav
    // to b/loop.wav keeps pending loop data, so a relocated sample still receives its slices.
    const bool sameName = path.GetFileName() == samplePath.GetFileName();
    // Passing false holds back the sample-changed signal for the old sample; a completed load
    // sends one at the end instead.
    PurgeSample(false);
    samplePath = path;
    NotifyParameterChanged(GetSampleStartMillisecondId(), true);
    // The path is already recorded at this point, but nothing is loaded. Pending loop data is also
    // left as it is, since it is cleared only further down.
    if (path.IsEmpty() || purged)
        return;
    // Pending loop data describes the slices of the file it was saved with and must not be applied
    // to a differently named one.
    if (!sameName)
        loopDataText = String();

    // The file is read and the loop built before any lock is taken: the layer keeps playing meanwhile.
    SampleRef* reference = SampleRef::Acquire(path, SampleRef::kInMemory);
    // A sample that failed to load leaves memory null, so no loop is built and the error is
    // reported below. The reference is stored all the same, and PurgeSample or the destructor
    // releases it later.
    MemorySample* memory = reference->IsLoaded() ? reference->GetMemorySample() : nullptr;
    std::shared_ptr<Scoopex::Loop> attached;
    bool ownLoop = false;
    if (memory != nullptr)
    {
        if (loopDataText.IsNotEmpty())
        {
            // Pending loop data calls for a private loop: applying it to the one shared through
            // the sample would alter the slices for its other holders.
            attached = std::make_shared<Scoopex::Loop>(memory, useSimpleTempoHeuristic);
            ownLoop = true;
        }
        else
        {
            // The sample refers to its analysis weakly, so lock() returns null if none was made or
            // the last holder has let go. A fresh loop is then built and offered to later users of
            // the same sample.
            attached = memory->GetLoopAnalysis().lock();
            if (attached == nullptr)
            {
                attached = std::make_shared<Scoopex::Loop>(memory, useSimpleTempoHeuristic);
                memory->SetLoopAnalysis(attached);
            }
        }
        // Before preparation there is no rate to pass on; PrepareSecondState sets it on the loop
        // later.
        if (IsPrepared())
            attached->SetSampleRate(GetSampleRate());
    }
    {
        // The element lock is taken first and sampleLock second, as in PurgeSample and LoadState.
        // Taking them in the opposite order anywhere could deadlock two threads.
        ScopedRecursiveLock hold(GetLock());
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        sample = reference;
        loop = attached;
        if (loop != nullptr)
        {
            // The text is cleared only once it has been applied, since the loop then holds the
            // data. If decoding fails, the loop keeps its own analysis and the text stays.
            if (ownLoop && ApplyLoopDataText())
                loopDataText = String();
            // Runs for shared loops too, so the parameters show the attached loop's values rather
            // than those of the previous sample.
            TakePlaybackFromLoop();
        }
        else
            ReportError(String(SampleBasedOscillator::kSampleNotFound), String(SampleBasedOscillator::kCouldNotLoad).Arg(samplePath.ToString()));
    }
    // Sent after the block above has released both locks, so listeners are not called while this
    // function holds them.
    EmitSampleChanged(reference);
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
}

void LupexOscillator::PurgeSample(bool notify)
{
    if (sample == nullptr)
        return;
    // Declared outside the locked block so that the loop's memory is not freed while the locks are
    // held.
    std::shared_ptr<Scoopex::Loop> dropped;
    {
        ScopedRecursiveLock hold(GetLock());
        // Voices are stopped before sample and loop are taken away, and under the element lock, so
        // that they do not go on with data that is about to be released.
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        SampleRef* released = sample;
        sample = nullptr;
        // Moving leaves the member null, so IsReady turns false together with the loss of the
        // sample.
        dropped = std::move(loop);
        SampleRef::Release(released, SampleRef::kInMemory);
    }
    // A loop this oscillator alone held is freed here, after the voices that read it are gone.
    dropped.reset();
    if (notify)
        EmitSampleChanged(nullptr);
}

// Both callers hold the element lock and sampleLock. The text is decoded into local structures
// first, so a failure leaves the loop untouched. Clearing the text is left to the caller.
bool LupexOscillator::ApplyLoopDataText()
{
    Scoopex::SliceSettings settings;
    Scoopex::LoopTiming timing;
    Scoopex::SlicePlayback playback;
    if (loop == nullptr || !DecodeLoopData(loopDataText, settings, timing, playback))
        return false;
    loop->ApplySettings(settings, timing, playback);
    return true;
}

// Needs a non-null loop; both callers check. The fields are written directly and not through the
// setters, because each setter pushes all eight values back. With a loop hold of 0.5 and a field
// still at 0, calling SetAttackValue first would overwrite the loop's 0.5 with 0 before it was
// read.
void LupexOscillator::TakePlaybackFromLoop()
{
    const Scoopex::SlicePlayback& values = loop->playback;
    // Seconds to milliseconds: 0.005 in the loop becomes 5 in the parameter. PushPlayback applies
    // the inverse.
    attack = values.attack * 1000.0f;
    hold = values.hold;
    decay = values.decay;
    sustain = values.sustain;
    envelopeEnabled = values.envelopeEnabled;
    sliceExtension = values.sliceExtension;
    extensionTime = values.extensionTime;
    autoSliceExtension = values.autoSliceExtension;
    // Without a sample the rate is 0, which TruncatedRate passes on unchanged.
    const float rate = sample != nullptr ? sample->GetInfo().sampleRate : 0.0f;
    tempo.store(static_cast<float>(Scoopex::ComputeTempo(TruncatedRate(rate), loop->settings, loop->timing)),
                std::memory_order_relaxed);
    for (ParameterId id : {lupexOscillatorIds.tempo, lupexOscillatorIds.attack, lupexOscillatorIds.hold, lupexOscillatorIds.decay, lupexOscillatorIds.sustain, lupexOscillatorIds.enableEnvelope})
        NotifyParameterChanged(id, true);
}

// ---- Playback settings ------------------------------------------------------------------------------------

void LupexOscillator::PushPlayback()
{
    // With no loop, a changed value simply stays in its field. The next load that attaches a loop
    // replaces it with that loop's value.
    if (loop == nullptr)
        return;
    // The whole set is written even if one value changed, so the fields must already agree with
    // the loop; TakePlaybackFromLoop sees to that on attachment.
    Scoopex::SlicePlayback& values = loop->playback;
    values.attack = attack * 0.001f;
    values.hold = hold;
    values.decay = decay;
    values.sustain = sustain;
    values.envelopeEnabled = envelopeEnabled;
    values.sliceExtension = sliceExtension;
    values.extensionTime = extensionTime;
    values.autoSliceExtension = autoSliceExtension;
    // Comes last, so the slices are refreshed from the complete set of new values.
    loop->RefreshSlices();
}

// This and the seven setters after it follow one pattern: store the field, then push the set,
// which refreshes the slices on each call. The field has to be stored first, since PushPlayback
// reads the fields and takes no argument.
void LupexOscillator::SetAttackValue(float value)
{
    attack = value;
    PushPlayback();
}
void LupexOscillator::SetHoldValue(float value)
{
    hold = value;
    PushPlayback();
}
void LupexOscillator::SetDecayValue(float value)
{
    decay = value;
    PushPlayback();
}
void LupexOscillator::SetSustainValue(float value)
{
    sustain = value;
    PushPlayback();
}
void LupexOscillator::SetEnvelopeEnabledValue(bool on)
{
    envelopeEnabled = on;
    PushPlayback();
}
void LupexOscillator::SetSliceExtensionValue(float value)
{
    sliceExtension = value;
    PushPlayback();
}
void LupexOscillator::SetExtensionTimeValue(float value)
{
    extensionTime = value;
    PushPlayback();
}
void LupexOscillator::SetAutoSliceExtensionValue(bool on)
{
    autoSliceExtension = on;
    PushPlayback();
}

// ---- Playing ----------------------------------------------------------------------------------------------

void LupexOscillator::SetPlaying(bool on) noexcept
{
    // Changes the flag and announces it but queues no note, unlike SetPlayingValue, which starts
    // or stops the loop's note.
    playing.store(on, std::memory_order_relaxed);
    EmitParameterChanged(*this, lupexOscillatorIds.playing);
}

void LupexOscillator::SetPlayingValue(bool on)
{
    // Switching on while already playing retriggers: the old note is ended first. If 60 is
    // sounding and the base note is now 62, this sends off 60, then on 62; without the first step
    // 60 would be left without its note-off.
    if (IsPlaying() && on)
        QueueLoopNote(false, playingNote);
    playing.store(on, std::memory_order_relaxed);
    if (on)
    {
        // The note is remembered because the base note may change while the loop plays, and the
        // later note-off has to name the note that was started.
        playingNote = GetBaseNote();
        QueueLoopNote(true, playingNote);
    }
    else
        QueueLoopNote(false, playingNote);
}

void LupexOscillator::QueueLoopNote(bool noteOn, std::int32_t note)
{
    Element* layer = FindAncestorOfType(String("Layer"));
    // The cast of a null pointer is null, so having no Layer ancestor and having one that cannot
    // process events both end in the return below.
    auto* target = dynamic_cast<ProcessingElement*>(layer);
    if (target == nullptr)
        return;
    // 0x90 and 0x80 are the MIDI status values for note-on and note-off.
    Event event(0, noteOn ? 0x90 : 0x80, -1, -1, note, noteOn ? kLoopNoteVelocity : 0);
    event.layer = -1;
    target->QueueEvent(event);
}

// ---- Element ----------------------------------------------------------------------------------------------

bool LupexOscillator::IsReady() const
{
    return IsSampleLoaded() && loop != nullptr;
}

ParameterId LupexOscillator::ResolveParameterId(ParameterId id) const
{
    // The position is the generic index found in older documents, so this order must not change:
    // index 1 is tempo and 13 is autoPlay. It differs from the order of registration, and Playing
    // has no place in it.
    const ParameterId order[kGenericCount] = {
        lupexOscillatorIds.syncMode,     lupexOscillatorIds.tempo,   lupexOscillatorIds.tempoMultiplicator, lupexOscillatorIds.fineTempoMultiplicator, lupexOscillatorIds.sliceStart,
        lupexOscillatorIds.attack,       lupexOscillatorIds.hold,    lupexOscillatorIds.decay,              lupexOscillatorIds.sustain,                lupexOscillatorIds.enableEnvelope,
        lupexOscillatorIds.sliceExtension, lupexOscillatorIds.extensionTime, lupexOscillatorIds.autoSliceExtension, lupexOscillatorIds.autoPlay};
    const auto index = Element::GetGenericIds().GetIndex(id);
    // An id whose index lies outside the table is returned as it came, so current ids pass through
    // untouched.
    if (index < kGenericCount)
        return order[index];
    return id;
}

void LupexOscillator::PrepareSecondState()
{
    SampleBasedOscillator::PrepareSecondState();
    // Catches up for a loop attached before preparation, when LoadSample skipped the rate.
    if (loop != nullptr)
        loop->SetSampleRate(GetSampleRate());
}

void LupexOscillator::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    SampleBasedOscillator::SaveAttributes(node, version);
    if (node != nullptr)
        node->SetAttribute(kHeuristicAttribute, useSimpleTempoHeuristic ? "1" : "0");
}

bool LupexOscillator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // Set before the base loads its attributes, so a loop that LoadSample builds from then on is
    // constructed with it. A missing attribute resets it to false.
    useSimpleTempoHeuristic = ReadFlagAttribute(node, kHeuristicAttribute);
    return SampleBasedOscillator::LoadAttributes(node, version);
}

// Tells SaveState whether loop data can be left out. Without a loop, a loaded sample or a readable
// chunk the answer is false, so in doubt the data is written.
bool LupexOscillator::ChunkMatchesLoop() const
{
    if (loop == nullptr || !IsSampleLoaded() || sample->GetMemorySample() == nullptr)
        return false;
    const std::vector<uint8_t>& chunk = sample->GetInfo().lupexChunk;
    Scoopex::SliceSettings settings;
    Scoopex::LoopTiming timing;
    Scoopex::SlicePlayback playback;
    if (chunk.empty() || !Scoopex::Loop::ReadLoopData(chunk, settings, timing, playback))
        return false;
    // Compares the parsed values, not the bytes. One edited value, such as a new decay, is enough
    // to make the loop count as changed.
    return settings == loop->settings && timing == loop->timing && playback == loop->playback;
}

void LupexOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SampleBasedOscillator::SaveState(parentNode, context);
    // The base call has just appended this oscillator's element, so it is the parent's last child,
    // and the loop data goes inside it.
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    if (element == nullptr)
        return;
    // The file already carries exactly this loop: nothing to keep in the program.
    if (ChunkMatchesLoop())
        return;
    // Without a loop, text still waiting from an earlier load is written out again, so saving
    // while the sample is unavailable does not lose the slices.
    if (loop == nullptr && loopDataText.IsEmpty())
        return;
    if (loop != nullptr)
    {
        std::vector<uint8_t> block;
        // An attached loop takes precedence over waiting text, which is replaced by the loop's
        // current values.
        Scoopex::Loop::WriteLoopData(loop->settings, loop->timing, loop->playback, block);
        loopDataText = Base64::Encode(block.data(), static_cast<unsigned>(block.size()));
    }
    // Nodes are created through the document, which owns their memory in tinyxml2, so nothing is
    // deleted here.
    tinyxml2::XMLElement* data = element->GetDocument()->NewElement(kLoopDataElement);
    tinyxml2::XMLText* text = element->GetDocument()->NewText(loopDataText.CStr());
    text->SetCData(true);
    data->InsertEndChild(text);
    element->InsertEndChild(data);
}

bool LupexOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                int documentFormat)
{
    if (!SampleBasedOscillator::LoadState(node, context, documentFormat))
        return false;
    const tinyxml2::XMLElement* data = node != nullptr ? node->FirstChildElement(kLoopDataElement) : nullptr;
    // Absent loop data is normal, as SaveState omits it when the file's chunk matches; the loop
    // then stays as it was attached.
    if (data == nullptr)
        return true;
    const char* text = data->GetText();
    // GetText returns null for an empty element, which is treated as empty text.
    loopDataText = String(text != nullptr ? text : "");
    std::shared_ptr<Scoopex::Loop> attached;
    {
        ScopedRecursiveLock hold(GetLock());
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        // If the base's load has already attached a loop, the text is applied at once; otherwise
        // it stays in the member for LoadSample.
        attached = loop;
        if (attached == nullptr || !ApplyLoopDataText())
            return true; // waits for the next LoadSample, or is ignored: loop data never fails a load
        // Must follow the successful ApplyLoopDataText, so that the fields receive the document's
        // values and not those the loop had before.
        TakePlaybackFromLoop();
        loopDataText = String();
    }
    // The sample is the same but its slices have changed, so listeners are told again, once the
    // locks are released.
    EmitSampleChanged(sample);
    return true;
}
} // namespace vyr
