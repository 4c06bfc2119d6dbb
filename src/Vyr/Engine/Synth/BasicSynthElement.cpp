// The synth element base: its parameters, its children, tuning and transposition, mute and solo, the
// hand-down of events, voice calls and the element slots. Buses and routing are in
// BasicSynthElementRouting.cpp, rendering in BasicSynthElementRender.cpp, XML in BasicSynthElementXml.cpp.
#include "Vyr/Engine/Synth/BasicSynthElement.h"

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
/** Each effect of the owner's insert chain, under the chain's try-lock as RunInsertChain walks it: an
    editing thread may be changing the list meanwhile. While one holds it the effects miss the event, as
    they miss blocks then: a voice started meanwhile gets its state at its first block, from the element's
    values without the note. Callers ask first whether the chain holds anything, which takes no lock.
    Threads: audio. */
template <class Each> void ForEachInsertTried(BasicSynthElement& owner, Each&& each)
{
    const ScopedRecursiveTryLock guard(owner.GetInsertChainLock());
    if (!guard.IsLocked())
        return;
    // The list can hold null entries, which are passed over.
    for (ProcessingElement* effect : owner.GetInsertEffects())
        if (effect != nullptr)
            each(*effect);
}

// The registry's ids, all 0 until RegisterParameters has run; GetParameterId below takes 0 to mean
// that no parameter has the name.
struct SynthElementIds
{
    ParameterId gain = 0;
    ParameterId pan = 0;
    ParameterId panLaw = 0;
    ParameterId mute = 0;
    ParameterId midiMute = 0;
    ParameterId solo = 0;
    ParameterId displayName = 0;
    ParameterId coarseTune = 0;
    ParameterId fineTune = 0;
    ParameterId transposeOctaves = 0;
    ParameterId transposeSemiTones = 0;
    ParameterId outputName = 0;
    ParameterId exclusiveGroup = 0;
};

SynthElementIds basicSynthElementIds;
// Guards the one write to the ids. The static getters read them without a lock, so registration
// has to be finished before another thread asks.
std::once_flag basicSynthElementIdsRegistered;

/** +6 dB, the top of every gain range of the tree. */
constexpr float kMaxGain = 1.9952623f;
/** Where unity gain sits on the gain's two control travels (host automation, and the second display). */
constexpr float kUnityAtAutomation = 0.8f;
constexpr float kUnityAtDisplay = 0.7f;
/** Gain and pan are evaluated per sample: a moving gain must not step every 32 samples. */
constexpr std::int32_t kPerSample = 1;

// The ranges of the element-held numbers; the setters keep to them whoever calls.
constexpr IntParameterRange kCoarseTuneRange{-24, 24};
// In cents: 100 cents are one semitone, so together with the coarse range GetOwnTuning spans -25
// to 25 semitones.
constexpr IntParameterRange kFineTuneRange{-100, 100};
// Two octaves are 24 semitones, so with the range below GetTransposition stays within -48 to 48.
constexpr IntParameterRange kOctavesRange{-2, 2};
constexpr IntParameterRange kSemiTonesRange{-24, 24};
constexpr IntParameterRange kGroupRange{0, 32};

// Markers of the held-note table besides a key.
constexpr std::int8_t kNoHeldNote = -1;
// Both markers are negative and so cannot be mistaken for a key, which lies in 0 to 127 and fits
// an int8_t.
constexpr std::int8_t kDroppedNote = -2;

void RegisterSynthElementParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterRange gainRange{0.0f, kMaxGain};

    ParameterDescription<float> gain("Gain", gainRange, ParameterUnit::LinearGain, nullptr, 1.0f, false,
                                     false, kPerSample);
    gain.displayName = "Volume";
    // Both curves cover the same gains and differ only in where 1.0 falls: at 0.8 of the travel
    // here, at 0.7 for sourceMapper below.
    gain.normalisingMapper = std::make_shared<CurveMapper>(gainRange, CurvePoint{kUnityAtAutomation, 1.0f});
    gain.sourceMapper = std::make_shared<CurveMapper>(gainRange, CurvePoint{kUnityAtDisplay, 1.0f});
    gain.mapper = std::make_shared<DummyMapper>(gainRange);
    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    gain.multiplicative = 1;
    // Modulated gains may pass the range: they are not clamped before the value mapping.
    gain.SetFlag(ParameterFlag::bounded, false);
    basicSynthElementIds.gain = registry.Register(gain);

    const ParameterRange panRange{-1.0f, 1.0f};
    ParameterDescription<float> pan("Pan", panRange, ParameterUnit::Pan, nullptr, 0.0f, false, false,
                                    kPerSample);
    pan.mapper = std::make_shared<DummyMapper>(panRange);
    pan.SetFlag(ParameterFlag::bounded, false);
    basicSynthElementIds.pan = registry.Register(pan);

    // Law 1, equal power, is the default. The entries are filled before setupEnum runs, and their
    // values must be ones GetPanLawName knows, as it returns null for others.
    ParameterDescription<std::int32_t> panLaw("PanLaw", 1, IntParameterRange{0, 1});
    panLaw.entries = {{0, GetPanLawName(0)}, {1, GetPanLawName(1)}};
    panLaw.setupEnum();
    basicSynthElementIds.panLaw = registry.Register(panLaw);

    // The switches live in the element: their value has no state that modulation could write per voice.
    const auto elementBool = [&registry](const char* name)
    {
        ParameterDescription<bool> description(name, false, false, true);
        description.SetFlag(ParameterFlag::modulatable, false);
        return registry.Register(description);
    };
    basicSynthElementIds.mute = elementBool("Mute");
    basicSynthElementIds.midiMute = elementBool("MidiMute");
    basicSynthElementIds.solo = elementBool("Solo");

    basicSynthElementIds.displayName = registry.Add(ParameterDescription<String>("DisplayName", String("?????"), false, true));

    const auto elementInt = [&registry](const char* name, IntParameterRange range, ParameterUnit unit)
    {
        // The range registered here is the same constant the matching setter clamps to; a change
        // to one limit therefore reaches both.
        ParameterDescription<std::int32_t> description(name, 0, range, unit, false, true);
        description.SetFlag(ParameterFlag::modulatable, false);
        return registry.Register(description);
    };
    basicSynthElementIds.coarseTune = elementInt("CoarseTune", kCoarseTuneRange, ParameterUnit::SemiTones);
    basicSynthElementIds.fineTune = elementInt("FineTune", kFineTuneRange, ParameterUnit::Cents);
    basicSynthElementIds.transposeOctaves = elementInt("TransposeOctaves", kOctavesRange, ParameterUnit::Generic);
    basicSynthElementIds.transposeSemiTones = elementInt("TransposeSemiTones", kSemiTonesRange, ParameterUnit::Generic);

    basicSynthElementIds.outputName = registry.Add(ParameterDescription<String>("OutputName", String(""), false, true));

    ParameterDescription<std::int32_t> group("ExclusiveGroup", 0, kGroupRange, ParameterUnit::Generic, false,
                                             true);
    group.SetFlag(ParameterFlag::modulatable, false);
    group.widgetKind = ParameterWidget::Spinner;
    basicSynthElementIds.exclusiveGroup = registry.Register(group);
}

/** The held-note slot of a note event; false for channels and keys outside the table. */
bool HeldNoteSlot(const Event& event, std::size_t& slot) noexcept
{
    // Channel -1 is accepted and takes the first row, so there are 17 rows of 128 keys: channel 0,
    // key 60 gives 1 * 128 + 60 = 188, and the highest slot is 16 * 128 + 127 = 2175.
    // kHeldNoteChannels has to cover all 17 rows. On false, slot is left as it was.
    if (event.channel < -1 || event.channel > 15 || event.data1 < 0 || event.data1 > 127)
        return false;
    slot = static_cast<std::size_t>(event.channel + 1) * 128 + static_cast<std::size_t>(event.data1);
    return true;
}
} // namespace

const char* GetPanLawName(std::int32_t panLaw) noexcept
{
    switch (panLaw)
    {
    case 0:
        return "Linear (-6dB)";
    case 1:
        return "Equal Power (-3dB)";
    // Callers must expect null for any value but 0 and 1.
    default:
        return nullptr;
    }
}

void BasicSynthElement::RegisterParameters()
{
    std::call_once(basicSynthElementIdsRegistered,
                   []
                   {
                       // AuxEffect::RegisterParameters below calls these two base registrations as
                       // well, under its own flag, so they have to bear repeated calls.
                       ProcessingElement::RegisterParameters();
                       HasInsertEffectsInterface::RegisterParameters();
                       RegisterSynthElementParameters();
                       // The effects every synth element holds, so that documents load them whichever level
                       // comes first.
                       AuxEffect::RegisterParameters();
                       BusRouter::RegisterParameters();
                   });
}

ParameterId BasicSynthElement::GetGainId() noexcept
{
    return basicSynthElementIds.gain;
}
ParameterId BasicSynthElement::GetPanId() noexcept
{
    return basicSynthElementIds.pan;
}
ParameterId BasicSynthElement::GetPanLawId() noexcept
{
    return basicSynthElementIds.panLaw;
}
ParameterId BasicSynthElement::GetMuteId() noexcept
{
    return basicSynthElementIds.mute;
}
ParameterId BasicSynthElement::GetMidiMuteId() noexcept
{
    return basicSynthElementIds.midiMute;
}
ParameterId BasicSynthElement::GetSoloId() noexcept
{
    return basicSynthElementIds.solo;
}
ParameterId BasicSynthElement::GetDisplayNameId() noexcept
{
    return basicSynthElementIds.displayName;
}
ParameterId BasicSynthElement::GetCoarseTuneId() noexcept
{
    return basicSynthElementIds.coarseTune;
}
ParameterId BasicSynthElement::GetFineTuneId() noexcept
{
    return basicSynthElementIds.fineTune;
}
ParameterId BasicSynthElement::GetTransposeOctavesId() noexcept
{
    return basicSynthElementIds.transposeOctaves;
}
ParameterId BasicSynthElement::GetTransposeSemiTonesId() noexcept
{
    return basicSynthElementIds.transposeSemiTones;
}
ParameterId BasicSynthElement::GetOutputNameId() noexcept
{
    return basicSynthElementIds.outputName;
}
ParameterId BasicSynthElement::GetExclusiveGroupId() noexcept
{
    return basicSynthElementIds.exclusiveGroup;
}

// ---- Construction
// ---------------------------------------------------------------------------------------------

BasicSynthElement::BasicSynthElement(const String& typeName, const String& elementName)
    : ProcessingElement(typeName, elementName), displayName(elementName), outputName(String(""))
{
    // Has to run before any ParameterInfo is made, as BindCommonParameters uses the ids.
    RegisterParameters();
    SetStates(new BasicSynthElementState(this), new BasicSynthElementState(this));
}

// Empties each list while this class's members still exist; a virtual call made here reaches this
// class's version, the derived part being gone already. The closing loop counts down and stops
// before bus 0: with 4 buses it clears 3, 2 and 1.
BasicSynthElement::~BasicSynthElement()
{
    // Set before the lists are emptied, so that it already holds for whatever the removals call.
    destroying = true;
    RemoveAllEventProcessors();
    RemoveAllInsertEffects();
    RemoveAllAuxEffects();
    RemoveAllChildren();
    RemoveAllBusRouters();
    // What remains registered as an output (empty aux and send entries) must not outlive the lists.
    for (auto index = static_cast<unsigned>(GetNumOutputBuses()); index-- > 1;)
        ProcessingElement::SetOutputBus(index, nullptr);
}

// The argument which is a mask of SynthElementParameter bits; own holds the caller's infos, which
// stay ahead of the common ones. The insert bypass is bound whatever the mask says.
void BasicSynthElement::BindCommonParameters(std::uint32_t which,
                                             std::vector<std::unique_ptr<ParameterInfoBase>> own)
{
    using Self = BasicSynthElement;
    namespace P = SynthElementParameter;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos = std::move(own);
    const auto bindFloat = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    const auto bindInt = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, getter, setter)); };
    const auto bindBool = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<bool>>(id, this, getter, setter)); };
    const auto bindText = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<String>>(id, this, getter, setter)); };

    if ((which & P::gain) != 0)
        bindFloat(basicSynthElementIds.gain, &Self::GetGainValue, &Self::SetGainValue);
    if ((which & P::pan) != 0)
        bindFloat(basicSynthElementIds.pan, &Self::GetPanValue, &Self::SetPanValue);
    if ((which & P::panLaw) != 0)
        bindInt(basicSynthElementIds.panLaw, &Self::GetPanLawValue, &Self::SetPanLawValue);
    if ((which & P::mute) != 0)
        bindBool(basicSynthElementIds.mute, &Self::GetMute, &Self::SetMute);
    if ((which & P::solo) != 0)
        bindBool(basicSynthElementIds.solo, &Self::GetSolo, &Self::SetSolo);
    if ((which & P::midiMute) != 0)
        bindBool(basicSynthElementIds.midiMute, &Self::GetMidiMute, &Self::SetMidiMute);
    if ((which & P::displayName) != 0)
        bindText(basicSynthElementIds.displayName, &Self::GetDisplayName, &Self::SetDisplayName);
    if ((which & P::outputName) != 0)
        bindText(basicSynthElementIds.outputName, &Self::GetOutputName, &Self::SetOutputName);
    if ((which & P::tuning) != 0)
    {
        bindInt(basicSynthElementIds.coarseTune, &Self::GetCoarseTune, &Self::SetCoarseTune);
        bindInt(basicSynthElementIds.fineTune, &Self::GetFineTune, &Self::SetFineTune);
    }
    if ((which & P::transposition) != 0)
    {
        bindInt(basicSynthElementIds.transposeOctaves, &Self::GetTransposeOctaves, &Self::SetTransposeOctaves);
        bindInt(basicSynthElementIds.transposeSemiTones, &Self::GetTransposeSemiTones, &Self::SetTransposeSemiTones);
        // A further call must not wipe notes already held, so the table is made only once. An
        // element without a table sends its note-offs through the transposition of the moment.
        if (heldNoteKeys == nullptr)
        {
            heldNoteKeys = std::make_unique<std::array<std::int8_t, kHeldNoteChannels * 128>>();
            // make_unique fills the array with 0, which would read as a note held on key 0; -1
            // marks every slot as empty.
            heldNoteKeys->fill(kNoHeldNote);
        }
    }
    if ((which & P::exclusiveGroup) != 0)
        bindInt(basicSynthElementIds.exclusiveGroup, &Self::GetExclusiveGroup, &Self::SetExclusiveGroup);
    bindBool(HasInsertEffectsInterface::GetBypassInsertFxId(), &Self::GetBypassInsertFX,
             &Self::SetBypassInsertFX);

    AddParameterInfos(std::move(infos));
    // Looked up only after AddParameterInfos has taken the infos over. The event filter comes last
    // since it depends on whether the note table was made above.
    gainInfo = GetParameterInfo<float>(basicSynthElementIds.gain);
    panInfo = GetParameterInfo<float>(basicSynthElementIds.pan);
    UpdateEventFilter();
}

// ---- Children
// -------------------------------------------------------------------------------------------------

void BasicSynthElement::AddChild(const std::shared_ptr<BasicSynthElement>& child)
{
    if (child == nullptr)
        return;
    // children and childRouteKeepers run in parallel: a position in one belongs to the same
    // position in the other, and RemoveChild relies on it. The empty keeper is in place before
    // RouteChildOutput, which comes last, when the child is already owned.
    children.push_back(child.get());
    childRouteKeepers.emplace_back();
    InsertOwnedChild(child);
    RouteChildOutput(child.get());
}

void BasicSynthElement::AddChild(BasicSynthElement* child)
{
    if (child == nullptr)
        return;
    // A child already held by a shared pointer must join that ownership: a second shared_ptr made
    // from the raw pointer would delete it twice. Only an unowned child is adopted, and it must
    // come from new, since the shared_ptr will delete it.
    if (std::shared_ptr<Element> shared = child->GetSharedPointer())
        AddChild(std::static_pointer_cast<BasicSynthElement>(shared));
    else
        AddChild(std::shared_ptr<BasicSynthElement>(child));
}

void BasicSynthElement::RemoveChild(BasicSynthElement* child)
{
    const auto place = std::find(children.begin(), children.end(), child);
    if (place == children.end())
        return;
    const auto index = static_cast<std::size_t>(place - children.begin());
    children.erase(place);
    // The keeper goes only after the child: a child dying here still gives its bus back.
    std::shared_ptr<Bus> keeper = std::move(childRouteKeepers[index]);
    childRouteKeepers.erase(childRouteKeepers.begin() + static_cast<std::ptrdiff_t>(index));
    // By now neither list knows the child, so code reached from the detach finds both of equal
    // length.
    detail::ReleaseAndDetach(*this, *child);
}

void BasicSynthElement::RemoveAllChildren()
{
    // Ends because RemoveChild erases the entry before it detaches the child. Taking the front
    // afresh each time also holds up if one removal takes further children with it.
    while (!children.empty())
        RemoveChild(children.front());
}

// ---- Insert chain (its bus is the inner mix bus)
// -------------------------------------------------------------

void BasicSynthElement::SetInsertEffect(ProcessingElement* effect, unsigned index)
{
    SetInsertEffectIn(*this, innerBus.get(), effect, index);
}

void BasicSynthElement::AddInsertEffectAt(ProcessingElement* effect, unsigned index)
{
    AddInsertEffectAtIn(*this, innerBus.get(), effect, index);
}

void BasicSynthElement::AddInsertEffect(ProcessingElement* effect)
{
    AddInsertEffectAtIn(*this, innerBus.get(), effect, static_cast<unsigned>(GetNumInsertEffects()));
}

void BasicSynthElement::RemoveInsertEffect(ProcessingElement* effect)
{
    RemoveInsertEffectIn(*this, effect);
}

void BasicSynthElement::RemoveInsertEffectAt(unsigned index)
{
    RemoveInsertEffectAtIn(*this, index);
}

void BasicSynthElement::RemoveAllInsertEffects()
{
    RemoveAllInsertEffectsIn(*this);
}

// ---- Tuning and transposition
// -------------------------------------------------------------------------------

float BasicSynthElement::GetOwnTuning() const noexcept
{
    // In semitones: coarse -2 and fine 50 give -2 + 0.5 = -1.5.
    return static_cast<float>(GetCoarseTune()) + static_cast<float>(GetFineTune()) * 0.01f;
}

float BasicSynthElement::GetTotalTuning() const
{
    // Does not look at the tuning parameters; those are read through GetOwnTuning.
    return 0.0f;
}

float BasicSynthElement::GetTuningAbove() const
{
    const BasicSynthElement* above = GetSynthParent();
    // Asks for the parent's total and not its own tuning; the topmost synth element has nothing
    // above it and gets 0.
    return above != nullptr ? above->GetTotalTuning() : 0.0f;
}

std::int32_t BasicSynthElement::GetTransposition() const noexcept
{
    // In semitones: 1 octave and -5 semitones give 7.
    return GetTransposeOctaves() * 12 + GetTransposeSemiTones();
}

void BasicSynthElement::SetCoarseTune(std::int32_t semitones)
{
    // Out-of-range values are pulled to the nearest end, so 30 is stored as 24.
    coarseTune.store(std::clamp(semitones, kCoarseTuneRange.min, kCoarseTuneRange.max),
                     std::memory_order_relaxed);
    // The keygroups below keep their tuning for their voice passes.
    MoveVoicePlanEpoch();
}

void BasicSynthElement::SetFineTune(std::int32_t cents)
{
    fineTune.store(std::clamp(cents, kFineTuneRange.min, kFineTuneRange.max), std::memory_order_relaxed);
    // As with the coarse tuning, voice passes may have kept the old value; the epoch moves after
    // the new one is stored, so that a plan made in answer to it can read it.
    MoveVoicePlanEpoch();
}

std::shared_ptr<MonitoringHelper> BasicSynthElement::GetMonitoringHelper()
{
    // A voice's steady blocks are planned for an element no monitor watches (the level test is left out of
    // them): the monitor, once made, moves the plan's count after it is published.
    const bool made = monitor.Current() != nullptr;
    // made is read before Get, which creates the monitor when there is none; asked afterwards,
    // Current could not tell a new monitor from an old one. Later calls leave the epoch alone.
    std::shared_ptr<MonitoringHelper> helper = monitor.Get();
    if (!made)
        MoveVoicePlanEpoch();
    return helper;
}

void BasicSynthElement::SetTransposeOctaves(std::int32_t octaves)
{
    transposeOctaves.store(std::clamp(octaves, kOctavesRange.min, kOctavesRange.max),
                           std::memory_order_relaxed);
    // The filter looks at the sum of both values: without a note table, 1 octave and -12 semitones
    // add up to 0 and switch it off.
    UpdateEventFilter();
}

void BasicSynthElement::SetTransposeSemiTones(std::int32_t semitones)
{
    transposeSemiTones.store(std::clamp(semitones, kSemiTonesRange.min, kSemiTonesRange.max),
                             std::memory_order_relaxed);
    UpdateEventFilter();
}

void BasicSynthElement::UpdateEventFilter() noexcept
{
    // An element that remembers its held notes filters always: a note played while the transposition was 0
    // must end on its own key after the transposition changed.
    SetFiltersEvents(heldNoteKeys != nullptr || GetTransposition() != 0);
}

void BasicSynthElement::SetExclusiveGroup(std::int32_t group)
{
    exclusiveGroup.store(std::clamp(group, kGroupRange.min, kGroupRange.max), std::memory_order_relaxed);
}

void BasicSynthElement::SetDisplayName(const String& name)
{
    displayName = name;
}

void BasicSynthElement::SetOutputName(const String& name)
{
    outputName = SharedName(name);
}

// ---- Switches
// ---------------------------------------------------------------------------------------------------

void BasicSynthElement::SetSynthFlag(std::uint8_t flag, bool on) noexcept
{
    // One byte holds several switches, so the atomic operation changes this bit without losing
    // another thread's change to its neighbours. It returns the old byte, which shows whether the
    // bit really changed: switching mute on twice moves the epoch once.
    const std::uint8_t before = on ? synthFlags.fetch_or(flag, std::memory_order_relaxed)
                                   : synthFlags.fetch_and(static_cast<std::uint8_t>(~flag), std::memory_order_relaxed);
    // Mute, solo and the parent decide what a voice pass plans (whether a keygroup is heard).
    if (((before & flag) != 0) != on)
        MoveVoicePlanEpoch();
}

void BasicSynthElement::SetMute(bool on)
{
    SetSynthFlag(SynthElementFlag::muted, on);
}

void BasicSynthElement::SetMidiMute(bool on)
{
    SetSynthFlag(SynthElementFlag::midiMuted, on);
}

void BasicSynthElement::SetBypassInsertFX(bool on)
{
    SetSynthFlag(SynthElementFlag::insertsBypassed, on);
}

void BasicSynthElement::SetSolo(bool on)
{
    // The own bit has to be set first, because the parent scans its children's bits. The cast
    // below holds because SetParent sets parentIsSynthElement only when its dynamic_cast
    // succeeded.
    SetSynthFlag(SynthElementFlag::soloed, on);
    if (HasSynthFlag(SynthElementFlag::parentIsSynthElement))
        static_cast<BasicSynthElement*>(GetParent())->UpdateSoloState();
}

void BasicSynthElement::UpdateSoloState()
{
    // Scanned afresh and not counted: of two soloed children, releasing one leaves the flag set,
    // releasing both clears it, and an empty list gives false.
    const bool anySoloed = std::any_of(children.begin(), children.end(),
                                       [](const BasicSynthElement* child)
                                       { return child->HasSynthFlag(SynthElementFlag::soloed); });
    SetSynthFlag(SynthElementFlag::hasSoloedChild, anySoloed);
}

bool BasicSynthElement::IsMutedInHierarchy() const noexcept
{
    // Starts with the element itself, so its own mute counts as well as one above it.
    for (const BasicSynthElement* element = this; element != nullptr; element = element->GetSynthParent())
        if (element->HasSynthFlag(SynthElementFlag::muted))
            return true;
    return false;
}

bool BasicSynthElement::IsAudibleUnderSolo() const noexcept
{
    const BasicSynthElement* parent = GetSynthParent();
    if (parent == nullptr)
        return true;
    // Asks upwards first: below an element silenced by a sibling's solo, a soloed child stays
    // silent too. When the parent has no soloed child the last line lets all its children through;
    // otherwise only the soloed ones.
    if (!parent->IsAudibleUnderSolo())
        return false;
    return !parent->HasSynthFlag(SynthElementFlag::hasSoloedChild) || HasSynthFlag(SynthElementFlag::soloed);
}

// ---- Events
// -----------------------------------------------------------------------------------------------------

bool BasicSynthElement::FilterEvent(RenderContext&, Event& event)
{
    // Other events pass unchanged; a note may have its key rewritten in place.
    if (!event.IsNote())
        return true;
    return TransposeNote(event);
}

// Moves a note's key by the transposition and returns false when it leaves 0 to 127. With a table,
// a note-on records where it was sent: at +7, key 60 goes out as 67 and its slot keeps 67. If the
// transposition is back at 0 by the time of the note-off, that still goes to 67 and not to 60.
bool BasicSynthElement::TransposeNote(Event& event) noexcept
{
    std::size_t slot = 0;
    const bool remembered = heldNoteKeys != nullptr && HeldNoteSlot(event, slot);
    if (remembered && event.type == EventType::NoteOff)
    {
        std::int8_t& held = (*heldNoteKeys)[slot];
        if (held != kNoHeldNote)
        {
            const std::int8_t sentTo = held;
            // Cleared before the result is looked at, so the slot is free whether the note was
            // sent or dropped; a second note-off for it takes the plain transposition below.
            held = kNoHeldNote;
            // The note-on was refused, so its end must be too: at +7, key 125 became 132 and was
            // marked as dropped.
            if (sentTo == kDroppedNote)
                return false;
            event.data1 = sentTo;
            return true;
        }
    }
    const std::int32_t key = event.data1 + GetTransposition();
    // The unsigned cast checks both ends at once: -3 turns into a huge number and fails just as
    // 132 does.
    const bool passes = static_cast<std::uint32_t>(key) <= 127u;
    // Only a key that passed is narrowed, and that fits an int8_t; a repeated note-on replaces the
    // slot's entry.
    if (remembered && event.type == EventType::NoteOn)
        (*heldNoteKeys)[slot] = passes ? static_cast<std::int8_t>(key) : kDroppedNote;
    event.data1 = key;
    return passes;
}

void BasicSynthElement::ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Midi mute stops the hand-down of the whole list, so no child gets an event of any kind from
    // here.
    if (HasSynthFlag(SynthElementFlag::midiMuted))
        return;
    for (BasicSynthElement* child : children)
        child->ReceiveEvents(context, events.data(), events.size(), frames);
}

// ---- Voices
// -------------------------------------------------------------------------------------------------------

void BasicSynthElement::StartVoice(RenderContext& context, const Event& event)
{
    Element::StartVoice(context, event);
    StartVoiceOnInserts(context, event);
}

void BasicSynthElement::NoteOn(RenderContext& context, const Event& event)
{
    Element::NoteOn(context, event);
    if (HoldsInserts())
        ForEachInsertTried(*this, [&](ProcessingElement& effect) { effect.NoteOn(context, event); });
}

void BasicSynthElement::NoteOff(RenderContext& context, const Event& event)
{
    Element::NoteOff(context, event);
    NoteOffOnInserts(context, event);
}

void BasicSynthElement::StartVoiceOnInserts(RenderContext& context, const Event& event)
{
    if (HoldsInserts())
        ForEachInsertTried(*this, [&](ProcessingElement& effect) { effect.StartVoice(context, event); });
}

void BasicSynthElement::NoteOffOnInserts(RenderContext& context, const Event& event)
{
    if (HoldsInserts())
        ForEachInsertTried(*this, [&](ProcessingElement& effect) { effect.NoteOff(context, event); });
}

void BasicSynthElement::StartVoiceOnBusRouters(RenderContext& context, const Event& event)
{
    // StartVoice above does not include the routers, so a caller that wants them started has to
    // call this as well.
    for (BusRouter* router : busRouters)
        router->StartVoice(context, event);
}

// ---- Element operations
// ---------------------------------------------------------------------------------------------

void BasicSynthElement::SetParent(Element* newParent)
{
    // The base comes first, so that GetParent already gives the new parent when the flag and the
    // epoch change.
    ProcessingElement::SetParent(newParent);
    // A dynamic_cast of null gives null, so detaching clears the flag. A move from one synth
    // parent to another leaves the flag as it is, and SetSynthFlag then moves no epoch; that is
    // why the call below stands on its own.
    SetSynthFlag(SynthElementFlag::parentIsSynthElement,
                 dynamic_cast<BasicSynthElement*>(newParent) != nullptr);
    // Another parent, another chain of mutes and solos.
    MoveVoicePlanEpoch();
}

ParameterId BasicSynthElement::GetParameterId(const char* parameterName) const
{
    const ParameterId id = ProcessingElement::GetParameterId(parameterName);
    // "Volume" is a second name for Gain, tried only when the base finds nothing under it. The
    // null test comes before the string_view, which must not be built from null.
    if (id == 0 && parameterName != nullptr && std::string_view(parameterName) == "Volume")
        return ProcessingElement::GetParameterId("Gain");
    return id;
}

void BasicSynthElement::PostLoad()
{
    // Copied first: a child's PostLoad may add or drop children of its own parent's list.
    const ElementList owned = GetOwnedChildren();
    // Event processors are left out here and follow in the loop after, so that their PostLoad runs
    // when the other children have finished theirs.
    for (const ElementPtr& child : owned)
        if (dynamic_cast<EventProcessor*>(child.get()) == nullptr)
            child->PostLoad();
    for (EventProcessor* processor : GetEventProcessors())
        processor->PostLoad();
    UpdateErrors();
}

void BasicSynthElement::ResetState()
{
    ProcessingElement::ResetState();
    for (BasicSynthElement* child : children)
        child->ResetState();
    ResetInserts();
    for (Element* aux : GetAuxEffects())
        aux->ResetState();
    for (BusRouter* router : busRouters)
        router->ResetState();
}

void BasicSynthElement::PrepareSecondState()
{
    ProcessingElement::PrepareSecondState();
    // Read after the base has run and handed on unchanged, so that children, inserts, aux effects
    // and routers are prepared with one block size and rate.
    const std::uint16_t blockSize = GetMaxBlockSize();
    const float rate = GetSampleRate();
    for (BasicSynthElement* child : children)
        child->Prepare(blockSize, rate);
    PrepareInserts(blockSize, rate);
    for (Element* aux : GetAuxEffects())
        aux->Prepare(blockSize, rate);
    for (BusRouter* router : busRouters)
        router->Prepare(blockSize, rate);
    // There may be no inner bus; one that exists has to hold the full block that the inserts now
    // work with.
    if (innerBus != nullptr)
        innerBus->SetNumFrames(blockSize);
    monitor.Resize();
}
} // namespace vyr
