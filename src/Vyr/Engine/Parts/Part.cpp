/*
 * Filters incoming events by port, channel, activation, key and velocity, and keeps one child
 * program that can be swapped, or put aside for an audition. Settings are atomics, clamped when
 * stored. The program slot changes under the element's lock, which event delivery takes part in
 * and rendering merely tries. A swap detaches the old program and attaches the new one under the
 * lock, then signals the change and releases parked references outside it. The held-note counts
 * tie the filter steps together: they let a note-off through after the ranges or the activation
 * have changed.
 */
#include "Vyr/Engine/Parts/Part.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Utils/ReferencePark.h"

#include <tinyxml2.h>

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
// The ids are 0 until RegisterPartParameters fills them. The constructor binds its getters and
// setters by these ids, so registration has to come before the first part.
struct PartIds
{
    ParameterId midiInput = 0;
    ParameterId midiChannel = 0;
    ParameterId lowKey = 0;
    ParameterId highKey = 0;
    ParameterId lowVelocity = 0;
    ParameterId highVelocity = 0;
    ParameterId lowKeyFade = 0;
    ParameterId highKeyFade = 0;
    ParameterId lowVelocityFade = 0;
    ParameterId highVelocityFade = 0;
    ParameterId restrictKeyRange = 0;
    ParameterId restrictVelocityRange = 0;
    ParameterId streaming = 0;
};

PartIds partIds;
// Makes repeated registration harmless: a second caller, also on another thread, waits until the
// ids are filled and then does nothing.
std::once_flag partIdsRegistered;

// The ranges the setters keep to, whoever calls them. Input port 128 matches no port that the host has.
constexpr IntParameterRange kInputRange{-1, 128};
constexpr IntParameterRange kChannelRange{-1, 15};
constexpr IntParameterRange kPartKeyRange{0, 127};
// Starts at 1 because MIDI treats a note-on with velocity 0 as a note-off.
constexpr IntParameterRange kVelocityRange{1, 127};
constexpr IntParameterRange kFadeRange{0, 127};

// The controllers an inactive part still lets through: the sustain pedal, all sounds off, all notes off,
// so that nothing started while it was active is left hanging.
constexpr std::int32_t kSustainPedal = 64;
constexpr std::int32_t kAllSoundsOff = 120;
constexpr std::int32_t kAllNotesOff = 123;

/** Held note-ons of one key are counted up to this; more are not told apart. */
constexpr std::uint8_t kMaxHeldCount = 255;

constexpr std::int32_t kControllerCentre = 64;
constexpr std::int32_t kControllerTop = 127;

/** A controller's 0..127 as a pan: 0 hard left, the centre value 64 that hosts and General MIDI files send
    exactly in the middle, 127 hard right. The two halves differ in steps (64 below the centre, 63 above), so
    the curve has one point per controller value, its last doubled as a loaded curve's is. */
ControlSignalMapper* MakePanControllerMapper()
{
    std::vector<float> points;
    for (std::int32_t value = 0; value <= kControllerTop; ++value)
    {
        // Controller 32 gives -32/64 = -0.5 and 127 gives 63/63 = 1. Dividing by 64 on both sides
        // would stop short of hard right, at about 0.984.
        const std::int32_t steps =
            value < kControllerCentre ? kControllerCentre : kControllerTop - kControllerCentre;
        points.push_back(static_cast<float>(value - kControllerCentre) / static_cast<float>(steps));
    }
    points.push_back(points.back());
    // Returned as a bare pointer; AddDefaultConnection passes it on to AddMapper.
    auto* mapper = new ControlSignalMapper(String("MIDI Pan"));
    mapper->SetCurve(std::move(points));
    return mapper;
}

ParameterId RegisterInt(const char* name, std::int32_t defaultValue, IntParameterRange range,
                        ParameterUnit unit = ParameterUnit::Generic)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, unit, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    description.widgetKind = ParameterWidget::Spinner;
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterBool(const char* name, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return ParameterRegistry::Instance().Register(description);
}

// The defaults of the ranges and fades match what the constructor stores: keys 0..127, velocities
// 1..127, no fade. Change both places together, or a new part no longer starts at its declared
// defaults.
void RegisterPartParameters()
{
    partIds.midiInput = RegisterInt("MidiInput", 0, kInputRange);
    partIds.midiChannel = RegisterInt("MidiChannel", 0, kChannelRange);
    partIds.lowKey = RegisterInt("LowKey", kPartKeyRange.min, kPartKeyRange, ParameterUnit::MidiKey);
    partIds.highKey = RegisterInt("HighKey", kPartKeyRange.max, kPartKeyRange, ParameterUnit::MidiKey);
    partIds.lowVelocity = RegisterInt("LowVelocity", kVelocityRange.min, kVelocityRange);
    partIds.highVelocity = RegisterInt("HighVelocity", kVelocityRange.max, kVelocityRange);
    partIds.lowKeyFade = RegisterInt("LowKeyFade", 0, kFadeRange);
    partIds.highKeyFade = RegisterInt("HighKeyFade", 0, kFadeRange);
    partIds.lowVelocityFade = RegisterInt("LowVelocityFade", 0, kFadeRange);
    partIds.highVelocityFade = RegisterInt("HighVelocityFade", 0, kFadeRange);
    partIds.restrictKeyRange = RegisterBool("RestrictKeyRange", false);
    partIds.restrictVelocityRange = RegisterBool("RestrictVelocityRange", false);
    partIds.streaming = RegisterBool("Streaming", true);
}

// Relies on the order of EventType: whatever lies from NoteOff to PitchBend is subject to the
// part's filter. A type inserted between them would be filtered too.
bool IsChannelMessage(EventType type) noexcept
{
    const auto code = static_cast<std::int32_t>(type);
    return code >= static_cast<std::int32_t>(EventType::NoteOff) &&
           code <= static_cast<std::int32_t>(EventType::PitchBend);
}

bool Matches(std::int32_t wanted, std::int32_t given) noexcept
{
    // -1 on either side stands for "any".
    return wanted < 0 || given < 0 || wanted == given;
}
} // namespace

void Part::RegisterParameters()
{
    std::call_once(partIdsRegistered,
                   []
                   {
                       BasicSynthElement::RegisterParameters();
                       RegisterPartParameters();
                   });
}

ParameterId Part::GetMidiInputId() noexcept
{
    return partIds.midiInput;
}
ParameterId Part::GetMidiChannelId() noexcept
{
    return partIds.midiChannel;
}
ParameterId Part::GetLowKeyId() noexcept
{
    return partIds.lowKey;
}
ParameterId Part::GetHighKeyId() noexcept
{
    return partIds.highKey;
}
ParameterId Part::GetLowVelocityId() noexcept
{
    return partIds.lowVelocity;
}
ParameterId Part::GetHighVelocityId() noexcept
{
    return partIds.highVelocity;
}
ParameterId Part::GetLowKeyFadeId() noexcept
{
    return partIds.lowKeyFade;
}
ParameterId Part::GetHighKeyFadeId() noexcept
{
    return partIds.highKeyFade;
}
ParameterId Part::GetLowVelocityFadeId() noexcept
{
    return partIds.lowVelocityFade;
}
ParameterId Part::GetHighVelocityFadeId() noexcept
{
    return partIds.highVelocityFade;
}
ParameterId Part::GetRestrictKeyRangeId() noexcept
{
    return partIds.restrictKeyRange;
}
ParameterId Part::GetRestrictVelocityRangeId() noexcept
{
    return partIds.restrictVelocityRange;
}
ParameterId Part::GetStreamingId() noexcept
{
    return partIds.streaming;
}

// ---- Construction
// -------------------------------------------------------------------------------------------

Part::Part(std::int32_t input, std::int32_t channel, bool defaultConnections)
    : SynthSoloElement("Part", String()), midiInput(std::clamp(input, kInputRange.min, kInputRange.max)),
      midiChannel(std::clamp(channel, kChannelRange.min, kChannelRange.max))
{
    RegisterSynthElementTypes();
    ReservePendingEvents(kPendingRingCapacity);
    SetFiltersQueuedEvents(true);
    // Written directly rather than through StoreRange, from the same constants that it clamps to.
    range[kLowKey] = kPartKeyRange.min;
    range[kHighKey] = kPartKeyRange.max;
    range[kLowVelocity] = kVelocityRange.min;
    range[kHighVelocity] = kVelocityRange.max;
    for (RangeSlot fade : {kLowKeyFade, kHighKeyFade, kLowVelocityFade, kHighVelocityFade})
        range[fade] = 0;

    using Self = Part;
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    const auto bindInt = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, getter, setter)); };
    const auto bindBool = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<bool>>(id, this, getter, setter)); };
    // Each id gets a getter and setter pair, so a write to the MidiInput parameter, for instance,
    // is clamped just as a direct call to SetMidiInput is.
    bindInt(partIds.midiInput, &Self::GetMidiInput, &Self::SetMidiInput);
    bindInt(partIds.midiChannel, &Self::GetMidiChannel, &Self::SetMidiChannel);
    bindInt(partIds.lowKey, &Self::GetLowKey, &Self::SetLowKey);
    bindInt(partIds.highKey, &Self::GetHighKey, &Self::SetHighKey);
    bindInt(partIds.lowVelocity, &Self::GetLowVelocity, &Self::SetLowVelocity);
    bindInt(partIds.highVelocity, &Self::GetHighVelocity, &Self::SetHighVelocity);
    bindInt(partIds.lowKeyFade, &Self::GetLowKeyFade, &Self::SetLowKeyFade);
    bindInt(partIds.highKeyFade, &Self::GetHighKeyFade, &Self::SetHighKeyFade);
    bindInt(partIds.lowVelocityFade, &Self::GetLowVelocityFade, &Self::SetLowVelocityFade);
    bindInt(partIds.highVelocityFade, &Self::GetHighVelocityFade, &Self::SetHighVelocityFade);
    bindBool(partIds.restrictKeyRange, &Self::GetRestrictKeyRange, &Self::SetRestrictKeyRange);
    bindBool(partIds.restrictVelocityRange, &Self::GetRestrictVelocityRange, &Self::SetRestrictVelocityRange);
    bindBool(partIds.streaming, &Self::IsStreaming, &Self::SetStreaming);
    // The part's own bindings are moved out here, so nothing may be added to the list after this
    // call.
    BindCommonParameters(SynthElementParameter::all, std::move(own));
    // The part filters every event (input, activation, ranges), with or without a transposition.
    SetFiltersEvents(true);

    if (defaultConnections)
    {
        // In MIDI, controller 7 is channel volume and 11 is expression; both act on the gain.
        // Controller 10 is pan.
        AddDefaultConnection(7, GetGainId());
        AddDefaultConnection(11, GetGainId());
        // A controller's 0..1 added to the pan as it stands could only pan right of centre.
        AddDefaultConnection(10, GetPanId(), &MakePanControllerMapper);
    }
}

Part::~Part()
{
    // A program held elsewhere outlives the part: it must not point back at it.
    if (program != nullptr)
        program->SetPart(nullptr);
    // The cast also gives null for an empty slot, so that case needs no check of its own.
    if (auto* saved = dynamic_cast<Program*>(savedProgram.get()))
        saved->SetPart(nullptr);
}

// Connects a MIDI controller to one of the part's parameters. Without a makeMapper function the
// request names no mapper.
void Part::AddDefaultConnection(int controller, ParameterId target, ControlSignalMapper* (*makeMapper)())
{
    const String source = SynthBuiltInSources::MidiControllerSourceName(controller);
    // Without MIDI sources in the build the connection could never bind: none is made.
    if (FindControlSignalSource(source, true) == nullptr)
        return;
    ModulationRequest request;
    request.parameterId = target;
    request.source = source;
    // The mapper first: the connection finds it when it binds.
    if (makeMapper != nullptr)
    {
        ControlSignalMapper* mapper = makeMapper();
        // The request refers to the mapper by name, not by pointer, so this name has to be the one
        // the mapper is added under.
        request.mapper = mapper->GetName().Get();
        AddMapper(mapper);
    }
    AddConnection(request, false);
}

// ---- Settings
// -----------------------------------------------------------------------------------------------

void Part::SetMidiInput(std::int32_t port)
{
    // Relaxed order is enough, as the port is a single value that no other data depends on. Port
    // 200 is stored as 128.
    midiInput.store(std::clamp(port, kInputRange.min, kInputRange.max), std::memory_order_relaxed);
}

void Part::SetMidiChannel(std::int32_t channel)
{
    // Any negative number becomes -1, which matches all channels, while 16 and above become 15.
    midiChannel.store(std::clamp(channel, kChannelRange.min, kChannelRange.max), std::memory_order_relaxed);
}

// The slot decides the limits: a velocity of 0 is stored as 1, but a fade of 0 stays 0. Low and
// high are clamped separately and not compared with each other.
void Part::StoreRange(RangeSlot slot, std::int32_t value)
{
    IntParameterRange limits = kFadeRange;
    if (slot == kLowKey || slot == kHighKey)
        limits = kPartKeyRange;
    else if (slot == kLowVelocity || slot == kHighVelocity)
        limits = kVelocityRange;
    range[slot].store(std::clamp(value, limits.min, limits.max), std::memory_order_relaxed);
}

bool Part::HasFades() const noexcept
{
    // The restriction switches play no part here: a fade counts even while its range is not
    // enforced.
    return GetLowKeyFade() > 0 || GetHighKeyFade() > 0 || GetLowVelocityFade() > 0 ||
           GetHighVelocityFade() > 0;
}

// ---- Program slot
// ---------------------------------------------------------------------------------------------

ElementPtr Part::DetachProgram()
{
    // The caller holds the lock. An empty slot gives null, which SetTemporaryProgram may also put
    // aside.
    if (program == nullptr)
        return nullptr;
    Program* leaving = std::exchange(program, nullptr);
    // Its notes' note-offs go to the next program now: no voice of it may sound on, also when it comes back
    // (an audition ends).
    leaving->SilenceLayers();
    // Taken before RemoveChild, since the tree's reference may be the last one. The caller decides
    // when the program goes by how long it keeps the returned pointer.
    ElementPtr keeper = leaving->GetSharedPointer();
    leaving->SetPart(nullptr);
    RemoveChild(leaving);
    UpdateSoloState();
    return keeper;
}

void Part::AttachProgram(Program* newProgram)
{
    // Null leaves the slot empty. The caller holds the lock and has detached the former program,
    // as this method does not remove one.
    if (newProgram == nullptr)
        return;
    newProgram->SetName(String(kProgramName));
    AddChild(newProgram);
    program = newProgram;
    program->SetPart(this);
    UpdateSoloState();
}

void Part::SetProgram(Program* newProgram)
{
    ElementPtr leaving;
    ElementPtr leavingSaved;
    {
        ScopedRecursiveLock guard(lock);
        // Kept alive until the lock is released: a program can be large to destroy.
        leaving = DetachProgram();
        // Setting a program also ends an audition: the one put aside is dropped, and a later
        // RestoreSavedProgram does nothing.
        leavingSaved = std::exchange(savedProgram, nullptr);
        hasSavedProgram = false;
        AttachProgram(newProgram);
    }
    // Sent after the guard is released, so listeners do not run inside this lock scope. The old
    // program still exists meanwhile, because the local pointers go at the end of the method.
    ProgramChanged.Emit(this, program);
    // The audio thread renders the program under the lock, so it has left the old one: what it parked goes
    // while that program is whole, not as survivors of its teardown.
    ReleaseParkedReferences();
}

void Part::SetTemporaryProgram(Program* newProgram)
{
    ElementPtr leaving;
    {
        ScopedRecursiveLock guard(lock);
        // The first audition puts the current program aside and later ones replace just the
        // temporary one. With A in the slot, auditioning B and then C saves A and drops B, so that
        // restoring brings back A.
        if (!hasSavedProgram)
        {
            savedProgram = DetachProgram();
            // A flag of its own, because the saved pointer is null when the slot was empty.
            // Restoring must then empty the slot again.
            hasSavedProgram = true;
        }
        else
        {
            leaving = DetachProgram();
        }
        AttachProgram(newProgram);
    }
    ProgramChanged.Emit(this, program);
    ReleaseParkedReferences();
}

void Part::RestoreSavedProgram()
{
    ElementPtr leaving;
    {
        ScopedRecursiveLock guard(lock);
        // Without an audition nothing changes and no signal is sent.
        if (!hasSavedProgram)
            return;
        // The local pointer keeps the program alive between leaving the saved slot and becoming a
        // child again.
        ElementPtr restored = std::exchange(savedProgram, nullptr);
        hasSavedProgram = false;
        leaving = DetachProgram();
        // The saved pointer comes from DetachProgram, so it is a Program or null, and the static
        // cast holds.
        AttachProgram(static_cast<Program*>(restored.get()));
    }
    ProgramChanged.Emit(this, program);
    ReleaseParkedReferences();
}

// Keeps the auditioned program for good. The slot itself does not change, so ProgramChanged is not
// sent.
void Part::DiscardSavedProgram()
{
    ElementPtr leaving;
    {
        ScopedRecursiveLock guard(lock);
        leaving = std::exchange(savedProgram, nullptr);
        hasSavedProgram = false;
    }
    ReleaseParkedReferences();
}

// ---- Events
// ---------------------------------------------------------------------------------------------------

void Part::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count, std::uint32_t frames)
{
    // The base class gets the events and count that the callback receives, not the ones passed to
    // this method, so it plays just what is handed over under the lock.
    parking.ReceiveUnderLock(lock, context, events, count,
                             [&](const Event* taken, std::size_t takenCount)
                             { SynthSoloElement::ReceiveEvents(context, taken, takenCount, frames); });
}

void Part::Process(RenderContext& context, std::uint32_t frames)
{
    // A loader swapping the program holds the lock: the whole part, its sources included, sits the block out.
    ScopedRecursiveTryLock guard(lock);
    if (guard.IsLocked())
        SynthSoloElement::Process(context, frames);
}

// Returning true lets the event through. The order matters: input first, then activation and
// ranges, and the base filter last, so that notes for other inputs never touch the held-note
// counts.
bool Part::FilterEvent(RenderContext& context, Event& event)
{
    if (event.type == EventType::LayerActivation)
    {
        // An activation meant for another layer passes on; one meant for this part is used up
        // here.
        if (event.layerActivation.layer != this)
            return true;
        SetActivated(event.data1 != 0);
        return false;
    }
    if (!IsChannelMessage(event.type))
        return true;
    if (!PassesInput(event))
        return false;
    const bool passes = IsActivated() ? PassesNote(event) : PassesWhileInactive(event);
    if (!passes)
        return false;
    // These controllers end the notes, so no note-offs are owed any more. Counts left standing
    // would let later note-offs through that the range or the inactive state should stop.
    if (event.type == EventType::Controller && (event.data1 == kAllSoundsOff || event.data1 == kAllNotesOff))
        ForgetHeldNotes(event.channel);
    // The base filter can change the event, so held notes are counted before it, by the key as it
    // came in. A note-on and its note-off then find the same slot.
    return SynthSoloElement::FilterEvent(context, event);
}

bool Part::PassesInput(const Event& event) const noexcept
{
    // An event without a port, given as -1, matches every setting, also input 128. With port 0 and
    // channel 2 set, an event on port 0 and channel 3 is dropped.
    return Matches(GetMidiInput(), event.port) && Matches(GetMidiChannel(), event.channel);
}

bool Part::HeldSlot(const Event& event, std::size_t& slot) noexcept
{
    if (event.channel < -1 || event.channel > 15 || event.data1 < 0 || event.data1 > 127)
        return false;
    // There are 128 slots per channel, with the first row for events without a channel (-1).
    // Channel 0, key 60 gives 128 + 60 = 188; the highest slot is 16 * 128 + 127 = 2175.
    slot = static_cast<std::size_t>(event.channel + 1) * 128 + static_cast<std::size_t>(event.data1);
    return true;
}

bool Part::KeyInRange(std::int32_t key) const noexcept
{
    // Both ends belong to the range. With low 60 and high 50 no key is inside, so a restricted
    // part lets no new notes in.
    return key >= GetLowKey() && key <= GetHighKey();
}

bool Part::VelocityInRange(std::int32_t velocity) const noexcept
{
    return velocity >= GetLowVelocity() && velocity <= GetHighVelocity();
}

bool Part::PassesNote(Event& event) noexcept
{
    if (!event.IsNote())
        return true;
    std::size_t slot = 0;
    const bool tracked = HeldSlot(event, slot);
    // Ranges are checked before counting, so a rejected note-on leaves no count behind.
    if (event.IsNoteOn())
    {
        if (GetRestrictKeyRange() && !KeyInRange(event.data1))
            return false;
        if (GetRestrictVelocityRange() && !VelocityInRange(event.data2))
            return false;
        // Stops at 255, as a wrap to 0 would lose track of all the held notes of that key.
        if (tracked && heldNotes[slot] < kMaxHeldCount)
            ++heldNotes[slot];
        return true;
    }
    // A note the part let through always gets its note-off, whatever the ranges are now.
    if (tracked && heldNotes[slot] > 0)
    {
        // If key 60 was let in and the range is then narrowed to 72..84, its count of 1 still
        // brings the note-off here.
        --heldNotes[slot];
        return true;
    }
    // A note-off without a count follows the key range alone. Its velocity is that of the release
    // and says nothing about whether the note-on was let through.
    return !GetRestrictKeyRange() || KeyInRange(event.data1);
}

bool Part::PassesWhileInactive(const Event& event) noexcept
{
    if (event.type == EventType::Controller)
        return event.data1 == kSustainPedal || event.data1 == kAllSoundsOff || event.data1 == kAllNotesOff;
    // New notes are dropped and not counted, so their note-offs find a count of 0 below and are
    // dropped as well.
    if (!event.IsNoteOff())
        return false;
    std::size_t slot = 0;
    if (!HeldSlot(event, slot) || heldNotes[slot] == 0)
        return false;
    // The same counts as in PassesNote: a note begun while the part was active gets its note-off
    // once, and a surplus one is stopped.
    --heldNotes[slot];
    return true;
}

void Part::ForgetHeldNotes(std::int32_t channel) noexcept
{
    // No channel means all of them, including the row for events without a channel.
    if (channel < 0)
    {
        heldNotes.fill(0);
        return;
    }
    // Without this check the row would lie past the end of the counts.
    if (channel > 15)
        return;
    // Channel 3 clears slots 512 to 639. Notes that came without a channel are in row 0 and keep
    // their counts.
    const auto first = heldNotes.begin() + (channel + 1) * 128;
    std::fill(first, first + 128, std::uint8_t{0});
}

void Part::HandleEvent(RenderContext& context, const Event& event)
{
    SynthSoloElement::HandleEvent(context, event);
    // The time is the running sample count plus the offset in the block: 48000 and 64 give 48064.
    midiState.ProcessEvent(context.GetRunningSampleCount() + context.GetSubBlockOffset(), event);
}

// ---- Element operations
// -------------------------------------------------------------------------------------------

float Part::GetTotalTuning() const
{
    return GetOwnTuning() + GetTuningAbove();
}

ControlSignalSource* Part::FindControlSignalSource(const String& path, bool create)
{
    // The part's own MIDI sources come first; other paths go to the base class, with the same
    // create flag.
    if (ControlSignalSource* source =
            SynthBuiltInSources::FindOrCreate(*this, path, create, {SynthBuiltInSources::Family::Midi}))
        return source;
    return SynthSoloElement::FindControlSignalSource(path, create);
}

void Part::GetControlSignalSourceNames(std::vector<String>& names)
{
    SynthBuiltInSources::AppendMidiSourceNames(names);
}

void Part::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    // The base class appends the part's node without returning it. Comparing the last child before
    // and after shows whether one was added; otherwise the program would be written into an
    // earlier sibling.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    SynthSoloElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;
    // The current program only: one put aside for an audition is not part of the multi.
    if (program != nullptr && program->IsSavedWithParent())
        program->SaveState(node, context);
}

bool Part::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    // A missing node leaves the part and its program as they are.
    if (node == nullptr)
        return false;
    // A failure here does not stop the program from loading, but it is still what the method
    // returns.
    bool result = SynthSoloElement::LoadState(node, context, documentFormat);
    const tinyxml2::XMLElement* programNode = node->FirstChildElement(kProgramName);
    if (programNode == nullptr)
    {
        // A document without a program empties the slot, and SetProgram also drops one put aside.
        SetProgram(nullptr);
        return result;
    }
    // This pointer keeps the new program alive until SetProgram makes it a child.
    const ElementPtr made = ElementFactory::Instance().Create(String(programNode->Name()));
    auto* loaded = dynamic_cast<Program*>(made.get());
    // Loaded before it is attached, so the slot never holds a half-loaded program and this method
    // does not hold the lock while reading. A failed load, or an element that is not a Program,
    // empties the slot.
    if (loaded == nullptr || !loaded->LoadState(programNode, context, documentFormat))
    {
        SetProgram(nullptr);
        return false;
    }
    SetProgram(loaded);
    return result;
}
} // namespace vyr
