// The multi-point envelope element: its parameter descriptions, the points, loop and release edited on the
// prototype, the settings that convert points (tempo sync, polarity) or change how voices share the run
// (trigger mode), the bindings' accessors with the live re-timing of a running step, and its XML additions.
// The run itself is in MultiPointEnvelopeRender.cpp.
#include "Vyr/Modulation/MultiPointEnvelope.h"

#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/EnvelopeConstants.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Utils/LevelMaths.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace vyr
{
namespace
{
/** Points, loop and settings are edited on the prototype without a parameter change a voice would see:
    when the edit is done, values held at rest are checked in full again. */
struct HoldMovedAfterEdit
{
    // Used as a local at the top of each editing method: the work happens in the destructor, so it
    // also covers early returns and comes after the last write to the prototype.
    HoldMovedAfterEdit() = default;
    // Not copyable, so one edit moves the hold count once.
    HoldMovedAfterEdit(const HoldMovedAfterEdit&) = delete;
    HoldMovedAfterEdit& operator=(const HoldMovedAfterEdit&) = delete;
    ~HoldMovedAfterEdit() { MoveModulationHoldEpoch(); }
};

// Filled once by RegisterDescriptions and only read afterwards; until then the ids are zero, so
// nothing may bind a parameter before registration has run.
MultiPointEnvelope::ParameterIds ids;
std::once_flag idsRegistered;

const char* const kOwnerType = "MultiPointEnvelope";
const char* const kCompatibilityAttribute = "ShouldFakeHalvaneReleaseTriggerBug";
// Only the first steps can be modulated: the holders of 128 steps would cost every element a holder each.
constexpr std::uint32_t kModulatableSteps = 6;
// Shape of the step times' sliders: most of the travel goes to short times.
constexpr float kStepTimeShape = 0.9f;
using envelope::kBeatMinutesPerSecond;
using envelope::kMaxSpeed;
using envelope::kMinSpeed;
using envelope::kSecondsPerBeatMinute;

// Passes the type name through unchanged. It is wrapped around the base constructor's argument so
// that registration has happened before the base is built and before the constructor body reads
// ids.
const String& Registered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

// Builds one step's description: index 3 with "StepTime%1" gives "StepTime3". Steps 0 to 5 are
// modulatable and the later ones are not. The default of 0 matches what the getters return for a
// step that has no point.
ParameterDescription<float> StepDescription(const char* nameTemplate, std::uint32_t index,
                                            ParameterRange range, ParameterUnit unit,
                                            std::shared_ptr<ParameterMapper> mapper)
{
    ParameterDescription<float> description(String(nameTemplate).Arg(index), range, unit, std::move(mapper),
                                            0.0f);
    description.ownerType = kOwnerType;
    // The generic step values are not written as parameters.
    description.SetFlag(ParameterFlag::serialize, false);
    description.SetFlag(ParameterFlag::modulatable, index < kModulatableSteps);
    return description;
}

void RegisterDescriptions()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    const ParameterRange unitRange{0.0f, 1.0f};
    ParameterDescription<float> amount("VelocityAmount", unitRange, ParameterUnit::PercentNormalized, nullptr,
                                       0.0f);
    amount.displayName = "Velocity Amount";
    amount.ownerType = kOwnerType;
    amount.SetFlag(ParameterFlag::modulatable, false);
    // The second figure is how far below full level the softest velocity lands.
    amount.valueToText = [](ParameterOwner*, const float& value)
    {
        // An amount of 0.25 leaves a gain of 0.75 at the bottom, and that is the figure converted.
        // At an amount of 1 nothing is left, so the floor of 1e-20 keeps zero out of the
        // conversion.
        const float below = -GainToDecibels(std::max(1.0f - value, 1e-20f));
        return String("%1% (%2dB)").Arg(100.0f * value, 1).Arg(below, 1);
    };
    ids.velocityAmount = registry.Register(amount);

    ParameterDescription<float> sensitivity("VelocitySens", ParameterRange{-1.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, nullptr, 0.75f);
    sensitivity.displayName = "Velocity Sensitivity";
    sensitivity.ownerType = kOwnerType;
    sensitivity.SetFlag(ParameterFlag::modulatable, false);
    ids.velocitySensitivity = registry.Register(sensitivity);

    ParameterDescription<std::int32_t> retrigger("Retrigger", MultiPointEnvelope::kRetrigger,
                                                 IntParameterRange{0, 2}, ParameterUnit::Generic, false,
                                                 true);
    retrigger.displayName = "Trigger Mode";
    retrigger.ownerType = kOwnerType;
    // The numbers are the values of TriggerMode and reach SetTriggerMode unchanged, so the entries
    // and the enum have to be changed together.
    retrigger.entries = {{0, String("No Retrigger")}, {1, String("Retrigger")}, {2, String("Legato")}};
    retrigger.setupEnum();
    retrigger.SetFlag(ParameterFlag::modulatable, false);
    ids.retrigger = registry.Register(retrigger);

    ParameterDescription<std::int32_t> numSteps(
        "NumSteps", 1, IntParameterRange{1, static_cast<std::int32_t>(MultiPointEnvelope::kMaxPoints)},
        ParameterUnit::Generic, true);
    numSteps.ownerType = kOwnerType;
    numSteps.SetFlag(ParameterFlag::serialize, false);
    numSteps.SetFlag(ParameterFlag::modulatable, false);
    ids.numSteps = registry.Register(numSteps);

    const ParameterRange timeRange{0.0f, 20.0f};
    // One mapper object is shared by the descriptions of all the step times.
    const auto timeMapper = std::make_shared<CurveMapper>(timeRange, kStepTimeShape);
    // Times, levels and curves are registered in three separate passes, so the ids of one kind
    // follow each other. Merging the loops would change the registration order that ParameterIds
    // documents.
    for (std::uint32_t i = 0; i < MultiPointEnvelope::kMaxPoints; ++i)
    {
        auto description =
            StepDescription("StepTime%1", i, timeRange, ParameterUnit::SyncSeconds, timeMapper);
        ids.stepTime[i] = registry.Register(description);
    }
    for (std::uint32_t i = 0; i < MultiPointEnvelope::kMaxPoints; ++i)
    {
        auto description = StepDescription("StepLevel%1", i, unitRange, ParameterUnit::Generic, nullptr);
        ids.stepLevel[i] = registry.Register(description);
    }
    for (std::uint32_t i = 0; i < MultiPointEnvelope::kMaxPoints; ++i)
    {
        auto description =
            StepDescription("StepCurve%1", i, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Generic, nullptr);
        ids.stepCurve[i] = registry.Register(description);
    }

    const ParameterRange speedRange{kMinSpeed, kMaxSpeed};
    ParameterDescription<float> speed("Speed", speedRange, ParameterUnit::Generic,
                                      std::make_shared<CurveMapper>(speedRange, CurvePoint{0.5f, 1.0f}),
                                      1.0f);
    speed.ownerType = kOwnerType;
    ids.speed = registry.Register(speed);

    ParameterDescription<float> smooth("Smooth", unitRange, ParameterUnit::Seconds, nullptr, 0.0f);
    smooth.ownerType = kOwnerType;
    const auto smoothDisplay = std::make_shared<CurveMapper>(unitRange, CurvePoint{0.5f, 0.1f});
    smooth.normalisingMapper = smoothDisplay;
    smooth.sourceMapper = smoothDisplay;
    ids.smooth = registry.Register(smooth);

    ParameterDescription<bool> bipolar("Bipolar", false, false, true);
    bipolar.ownerType = kOwnerType;
    bipolar.SetFlag(ParameterFlag::modulatable, false);
    bipolar.SetFlag(ParameterFlag::immediate, true);
    ids.bipolar = registry.Register(bipolar);

    ParameterDescription<bool> noteOffRetrigger("NoteOffRetrigger", false, false, true);
    noteOffRetrigger.displayName = "Note Off Retrigger";
    noteOffRetrigger.ownerType = kOwnerType;
    noteOffRetrigger.SetFlag(ParameterFlag::modulatable, false);
    ids.noteOffRetrigger = registry.Register(noteOffRetrigger);
}

// An unchecked cast: it relies on the constructor installing only MultiPointEnvelopeState objects.
// The pointer must not be null, so callers that take the live state test it first.
MultiPointEnvelopeState& AsEnvelopeState(ElementState* state)
{
    return *static_cast<MultiPointEnvelopeState*>(state);
}
} // namespace

void MultiPointEnvelope::RegisterParameters()
{
    // A second caller arriving during registration waits for it to finish, so ids is complete for
    // whoever returns from here.
    std::call_once(idsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterDescriptions();
                   });
}

const MultiPointEnvelope::ParameterIds& MultiPointEnvelope::GetParameterIds() noexcept
{
    return ids;
}

// Gives the exponent e for which 0.5^e equals 0.5 - 0.5 * curve. A curve of 0 gives 1, a straight
// line; 0.75 gives log2(8) = 3; -1 gives 0. At exactly 1 the logarithm is of zero and the exponent
// is infinite, which std::pow turns into 0 for a base below 1 and 1 for a base of 1.
float MultiPointEnvelope::CurveExponent(float curve) noexcept
{
    // -1/ln 2 in single precision, as the stored exponents were computed.
    return std::log(0.5f - 0.5f * curve) * -1.442695f;
}

float MultiPointEnvelope::VelocityGain(float velocity, float amount, float sensitivity) noexcept
{
    // NaN has to be tested first because std::clamp would hand it on; it counts as full velocity.
    const float v = std::isnan(velocity) ? 1.0f : std::clamp(velocity, 0.0f, 1.0f);
    // The amount blends the curved velocity with a constant 1. With velocity 0.5, sensitivity 0.75
    // and amount 0.4 the exponent is 3, so the gain is 0.125 * 0.4 + 0.6 = 0.65. Amount 0 gives 1
    // whatever the velocity.
    return std::pow(v, CurveExponent(sensitivity)) * amount + (1.0f - amount);
}

MultiPointEnvelope::MultiPointEnvelope(const String& typeName, const String& elementName)
    : ControlSignalSource(Registered(typeName), elementName, kUnipolar)
{
    // Opens only on the message thread; elsewhere reports are dropped until some element opens it there.
    PositionSignal::Channel::Open();
    // The base shows its live state; replacing the states moves that to the new live state.
    SetStates(new MultiPointEnvelopeState(this), new MultiPointEnvelopeState(this));
    SetMayRest();

    // Only the settings that need no points are bound here. Step parameters wait for
    // BindStepParameters, because a subclass decides how many there are.
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.velocityAmount, this,
                                                           &MultiPointEnvelope::GetVelocityAmount,
                                                           &MultiPointEnvelope::SetVelocityAmount));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.velocitySensitivity, this,
                                                           &MultiPointEnvelope::GetVelocitySensitivity,
                                                           &MultiPointEnvelope::SetVelocitySensitivity));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.retrigger, this,
                                                                  &MultiPointEnvelope::GetTriggerModeValue,
                                                                  &MultiPointEnvelope::SetTriggerModeValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.noteOffRetrigger, this,
                                                          &MultiPointEnvelope::GetNoteOffRetriggerValue,
                                                          &MultiPointEnvelope::SetNoteOffRetriggerValue));
    AddParameterInfos(std::move(infos));
}

MultiPointEnvelope::~MultiPointEnvelope()
{
    // The states reach back into this class when they go, so they go while it is whole.
    ReleaseVoiceStates();
    // A state that goes away calls InvalidatePosition, which writes positionValid. Left to the
    // base destructor, the states would write to a member that has already been destroyed.
    SetStates(nullptr, nullptr);
}

void MultiPointEnvelope::BindStepParameters(std::uint32_t count)
{
    // The id arrays have kMaxPoints entries, so a larger count would read past their end.
    count = std::min(count, kMaxPoints);
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The index is stored with each binding and handed back to the accessor, which lets one getter
    // and setter pair serve every step.
    const auto bind = [&](ParameterId id, auto getter, auto setter, std::uint32_t index)
    {
        const ParameterDescription<float>* description = registry.FindFloat(ResolveParameterId(id));
        infos.push_back(std::make_unique<ParameterInfo<float>>(description, this, getter, setter, index));
    };
    for (std::uint32_t i = 0; i < count; ++i)
    {
        bind(ids.stepTime[i], &MultiPointEnvelope::GetStepTime, &MultiPointEnvelope::SetStepTime, i);
        bind(ids.stepLevel[i], &MultiPointEnvelope::GetStepLevel, &MultiPointEnvelope::SetStepLevel, i);
        bind(ids.stepCurve[i], &MultiPointEnvelope::GetStepCurve, &MultiPointEnvelope::SetStepCurve, i);
    }
    AddParameterInfos(std::move(infos));
}

// ---- Editing ----------------------------------------------------------------------------------------------
bool MultiPointEnvelope::AddPoint(float time, float level, float curve)
{
    const HoldMovedAfterEdit moved;
    // Step values are addressed by index and ignored when the point does not exist. Pending ones
    // are therefore taken in before the new index becomes valid, or an old write could land on the
    // new point.
    ApplyPendingParameters();
    if (!Prototype().points.Append(EnvelopePoint{time, level, curve}))
        return false;
    PointsChanged.Emit();
    return true;
}

bool MultiPointEnvelope::InsertPoint(std::int32_t index, float time, float level, float curve)
{
    const HoldMovedAfterEdit moved;
    // Pending step values belong to the numbering before the insertion; applied afterwards, those
    // at or behind the new point would reach the wrong step.
    ApplyPendingParameters();
    MultiPointEnvelopeState& state = Prototype();
    // Checked before anything is shifted, so a refused insertion leaves points, loop and release
    // step as they were and sends no signal.
    if (state.points.Size() >= kMaxPoints)
        return false;
    // Where the point really goes: an index past the end appends.
    const auto at = static_cast<std::int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(index, 0)), state.points.Size()));
    // With three points, an index of 7 becomes 3 and appends, and -2 becomes 0. The shifts below
    // use this corrected position, not the caller's index.
    state.points.Insert(static_cast<std::uint32_t>(at), EnvelopePoint{time, level, curve});
    if (state.loopOn)
    {
        // Each end moves only if the new point lands at or before it. For a loop from 1 to 2,
        // inserting at 1 gives 2 to 3, inserting at 2 gives 1 to 3 with the new point inside, and
        // inserting at 3 changes nothing. When both ends move, the signal goes out twice, the
        // first time with the end not yet moved.
        if (state.loopStart >= at)
        {
            ++state.loopStart;
            LoopChanged.Emit();
        }
        if (state.loopEnd >= at)
        {
            ++state.loopEnd;
            LoopChanged.Emit();
        }
        // While a loop is on, the release step is tied to the step after the loop's end and
        // replaces whatever index was stored: an end moved from 2 to 3 gives release step 4.
        if (state.releaseOn)
            state.releaseStep = state.loopEnd + 1;
    }
    else if (state.releaseOn && state.releaseStep >= at)
    {
        // Without a loop the release step moves on its own, so it keeps naming the same point.
        ++state.releaseStep;
    }
    PointsChanged.Emit();
    return true;
}

void MultiPointEnvelope::RemovePoint(std::int32_t index)
{
    const HoldMovedAfterEdit moved;
    // As for an insertion, pending values have to reach their points while the old numbering still
    // holds.
    ApplyPendingParameters();
    MultiPointEnvelopeState& state = Prototype();
    if (!state.points.Contains(index))
        return;
    state.points.Erase(static_cast<std::uint32_t>(index));
    // Lowers an index at or behind the removed point by one and tells whether it changed. Removing
    // point 1 turns a loop from 1 to 3 into 0 to 2, and a release step of 4 into 3. An index of 0
    // stays, so no index becomes negative through a removal.
    const auto pullBack = [index](std::int32_t& value)
    {
        if (value < index || value == 0)
            return false;
        --value;
        return true;
    };
    if (state.loopOn)
    {
        if (pullBack(state.loopStart))
            LoopChanged.Emit();
        if (pullBack(state.loopEnd))
            LoopChanged.Emit();
    }
    if (state.releaseOn)
        pullBack(state.releaseStep);
    PointsChanged.Emit();
}

void MultiPointEnvelope::ClearPoints()
{
    const HoldMovedAfterEdit moved;
    // Loop and release keep their switches and indices; only the points go.
    Prototype().points.Clear();
    PointsChanged.Emit();
}

std::int32_t MultiPointEnvelope::GetNumPoints() const noexcept
{
    return static_cast<std::int32_t>(Prototype().points.Size());
}

const EnvelopePointList& MultiPointEnvelope::GetPoints() const noexcept
{
    return Prototype().points;
}

void MultiPointEnvelope::SetLoopStart(std::int32_t index)
{
    const HoldMovedAfterEdit moved;
    MultiPointEnvelopeState& state = Prototype();
    // Setting either end switches the loop on, while the other end keeps the index it last held. A
    // caller that wants a particular loop therefore sets both.
    state.loopOn = true;
    state.loopStart = index;
    LoopChanged.Emit();
}

void MultiPointEnvelope::SetLoopEnd(std::int32_t index)
{
    const HoldMovedAfterEdit moved;
    MultiPointEnvelopeState& state = Prototype();
    state.loopOn = true;
    state.loopEnd = index;
    LoopChanged.Emit();
}

std::optional<std::int32_t> MultiPointEnvelope::GetLoopStart() const noexcept
{
    const MultiPointEnvelopeState& state = Prototype();
    // The stored index outlives a loop that is switched off, so the switch decides whether there
    // is a value to report.
    return state.loopOn ? std::optional<std::int32_t>(state.loopStart) : std::nullopt;
}

std::optional<std::int32_t> MultiPointEnvelope::GetLoopEnd() const noexcept
{
    const MultiPointEnvelopeState& state = Prototype();
    return state.loopOn ? std::optional<std::int32_t>(state.loopEnd) : std::nullopt;
}

bool MultiPointEnvelope::HasLoop() const noexcept
{
    return Prototype().loopOn;
}

void MultiPointEnvelope::ClearLoopAndRelease()
{
    const HoldMovedAfterEdit moved;
    MultiPointEnvelopeState& state = Prototype();
    // Only the switches are cleared. The indices stay in the state and count again as soon as a
    // switch is turned back on.
    state.loopOn = false;
    state.releaseOn = false;
    LoopChanged.Emit();
}

void MultiPointEnvelope::SetReleaseStep(std::int32_t index, bool enabled)
{
    const HoldMovedAfterEdit moved;
    MultiPointEnvelopeState& state = Prototype();
    state.releaseOn = enabled;
    // Stored even when the release is disabled, though GetReleaseStep then reports nothing.
    state.releaseStep = index;
}

std::optional<std::int32_t> MultiPointEnvelope::GetReleaseStep() const noexcept
{
    const MultiPointEnvelopeState& state = Prototype();
    return state.releaseOn ? std::optional<std::int32_t>(state.releaseStep) : std::nullopt;
}

// ---- Settings ---------------------------------------------------------------------------------------------
void MultiPointEnvelope::SetTempoSync(bool on)
{
    const HoldMovedAfterEdit moved;
    // Converting is not repeatable: a second pass in the same direction would scale the times
    // again.
    if (on == tempoSync)
        return;
    // Read once, because a render may store a new tempo meanwhile and both states must be
    // converted by the same figure. GetTempo keeps to positive tempos, so the division below has a
    // usable divisor.
    const float bpm = GetTempo();
    // The states of voices already playing are not converted here.
    for (ElementState* stateBase : {GetPrototypeState(), GetLiveState()})
    {
        if (stateBase == nullptr)
            continue;
        EnvelopePointList& points = AsEnvelopeState(stateBase).points;
        for (std::uint32_t i = 0; i < points.Size(); ++i)
        {
            // Half a second at 120 beats per minute becomes one beat, and one beat becomes half a
            // second again. The time is written directly, without SetStepTime, so no running step
            // is re-timed by the change of unit.
            float& time = points[i].time;
            time = on ? time * kBeatMinutesPerSecond * bpm : time * kSecondsPerBeatMinute / bpm;
        }
    }
    tempoSync = on;
}

void MultiPointEnvelope::SetBipolar(bool on)
{
    const HoldMovedAfterEdit moved;
    const bool wasOn = bipolar;
    bipolar = on;
    // Connections invert, map and scale the output by the source's polarity.
    SetPolarity(on ? kBipolar : kUnipolar);
    // The polarity above is set on every call, but levels are mapped only on a real change:
    // mapping 0.5 to bipolar gives 0, and mapping it once more would give -1.
    if (on == wasOn)
        return;
    MultiPointEnvelopeState& state = Prototype();
    for (std::uint32_t i = 0; i < state.points.Size(); ++i)
    {
        const float level = state.points[i].level;
        // A level of 0.25 becomes -0.5, and -0.5 becomes 0.25 on the way back. The prototype never
        // counts as running, so SetStepLevel only stores the value here.
        SetStepLevel(&state, i, on ? 2.0f * level - 1.0f : level * 0.5f + 0.5f);
        // Announced under the resolved id, the same one BindStepParameters bound, so listeners to
        // a subclass's own parameter name are told.
        EmitParameterChanged(*this, ResolveParameterId(ids.stepLevel[i]));
    }
}

void MultiPointEnvelope::SetTriggerMode(std::int32_t mode)
{
    const HoldMovedAfterEdit moved;
    triggerMode =
        std::clamp(mode, static_cast<std::int32_t>(kNoRetrigger), static_cast<std::int32_t>(kLegato));
    // Voices get runs of their own only in kRetrigger; the other two modes share one run.
    SetActive(triggerMode == kRetrigger);
    if (ElementState* live = GetLiveState())
    {
        MultiPointEnvelopeState& state = AsEnvelopeState(live);
        // No voice starts the run in kNoRetrigger, so this request is what sets it going. There is
        // no test for an unchanged mode: setting kNoRetrigger again asks for another run.
        state.restartPending = triggerMode == kNoRetrigger;
        // Voices counted under the earlier mode are forgotten, so Legato begins counting from
        // none.
        state.heldVoiceCount = 0;
    }
}

// ---- Accessors --------------------------------------------------------------------------------------------
bool MultiPointEnvelope::IsRunningState(const ElementState* state) const noexcept
{
    // Decides whether a setter must also re-time a ramp. The prototype is ruled out because it
    // only serves as the pattern for voices, and a state at kStageEnd has no ramp left to change.
    return IsPrepared() && state != GetPrototypeState() &&
           static_cast<const MultiPointEnvelopeState*>(state)->GetStage() !=
               ControlSignalSourceState::kStageEnd;
}

float MultiPointEnvelope::GetStepTime(ElementState* stateBase, std::uint32_t index) const
{
    const EnvelopePointList& points = AsEnvelopeState(stateBase).points;
    // A parameter may be bound for a step whose point has since been removed, so a missing point
    // reads as 0.
    return index < points.Size() ? points[index].time : 0.0f;
}

void MultiPointEnvelope::SetStepTime(ElementState* stateBase, std::uint32_t index, float value)
{
    MultiPointEnvelopeState& state = AsEnvelopeState(stateBase);
    // Equal values leave a running ramp alone: voice starts and modulation write the same value again.
    if (index >= state.points.Size() || state.points[index].time == value)
        return;
    // Stored before the re-timing, which is given only the state and has to find the new value
    // there. Other steps need nothing more, since no ramp of theirs is running.
    state.points[index].time = value;
    if (index == state.step && IsRunningState(stateBase))
        RetimeCurrentStep(state);
}

float MultiPointEnvelope::GetStepLevel(ElementState* stateBase, std::uint32_t index) const
{
    const EnvelopePointList& points = AsEnvelopeState(stateBase).points;
    return index < points.Size() ? points[index].level : 0.0f;
}

void MultiPointEnvelope::SetStepLevel(ElementState* stateBase, std::uint32_t index, float value)
{
    MultiPointEnvelopeState& state = AsEnvelopeState(stateBase);
    if (index >= state.points.Size() || state.points[index].level == value)
        return;
    // For the current step the level is where the running ramp is heading, so the ramp has to be
    // rebuilt towards it.
    state.points[index].level = value;
    if (index == state.step && IsRunningState(stateBase))
        RetimeCurrentStep(state);
}

float MultiPointEnvelope::GetStepCurve(ElementState* stateBase, std::uint32_t index) const
{
    const EnvelopePointList& points = AsEnvelopeState(stateBase).points;
    return index < points.Size() ? points[index].curve : 0.0f;
}

void MultiPointEnvelope::SetStepCurve(ElementState* stateBase, std::uint32_t index, float value)
{
    // A running ramp keeps its shape; the curve applies from the step's next start.
    EnvelopePointList& points = AsEnvelopeState(stateBase).points;
    // No test for an equal value is needed, as storing the curve disturbs no running ramp.
    if (index < points.Size())
        points[index].curve = value;
}

float MultiPointEnvelope::GetSpeed(ElementState* stateBase) const
{
    return AsEnvelopeState(stateBase).speed;
}

void MultiPointEnvelope::SetSpeed(ElementState* stateBase, float value)
{
    MultiPointEnvelopeState& state = AsEnvelopeState(stateBase);
    const float before = state.speed;
    // An unchanged speed must not restart the curve, for the reason given in SetStepTime.
    if (before == value)
        return;
    if (IsRunningState(stateBase))
    {
        // What is left of the step shrinks as the speed grows: with 1000 samples left, going from
        // a used speed of 1 to 2 leaves 500. Both figures pass through UsedSpeed, so the ratio
        // matches the speeds actually applied.
        state.remaining *= static_cast<double>(envelope::UsedSpeed(before)) /
                           static_cast<double>(envelope::UsedSpeed(value));
        // Has to follow the scaling, because the new curve is laid over the remaining samples,
        // from the value reached so far.
        RestartCurve(state);
    }
    // Also stored for the prototype and for finished states, where there was nothing to re-time.
    state.speed = value;
}

float MultiPointEnvelope::GetSmooth(ElementState* stateBase) const
{
    return AsEnvelopeState(stateBase).smooth;
}

void MultiPointEnvelope::SetSmooth(ElementState* stateBase, float value)
{
    AsEnvelopeState(stateBase).smooth = value;
}

float MultiPointEnvelope::GetVelocityAmount(ElementState* stateBase) const
{
    return AsEnvelopeState(stateBase).velocityAmount;
}

void MultiPointEnvelope::SetVelocityAmount(ElementState* stateBase, float value)
{
    // Only stored: a run is scaled by the velocity gain of its start, so the ramp in progress
    // needs no change.
    AsEnvelopeState(stateBase).velocityAmount = value;
}

float MultiPointEnvelope::GetVelocitySensitivity(ElementState* stateBase) const
{
    return AsEnvelopeState(stateBase).velocitySensitivity;
}

void MultiPointEnvelope::SetVelocitySensitivity(ElementState* stateBase, float value)
{
    AsEnvelopeState(stateBase).velocitySensitivity = value;
}

std::int32_t MultiPointEnvelope::GetNumSteps(ElementState*) const
{
    // The state is ignored and the prototype's count given, which can differ from that of a
    // running voice that has not yet taken in an edit.
    return GetNumPoints();
}

// ---- XML --------------------------------------------------------------------------------------------------
bool MultiPointEnvelope::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                   int documentFormat)
{
    const bool loaded = ControlSignalSource::LoadState(node, context, documentFormat);
    // Sent whether or not the load succeeded; the result goes to the caller alone.
    Loaded.Emit();
    return loaded;
}

void MultiPointEnvelope::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    ControlSignalSource::SaveAttributes(node, version);
    // Written only when the setting is on, because loading looks for the attribute's presence and
    // never at its value.
    if (node != nullptr && releaseTriggerCompatibility)
        node->SetAttribute(kCompatibilityAttribute, 1);
}

bool MultiPointEnvelope::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = ControlSignalSource::LoadAttributes(node, version);
    if (version == -1 || (node != nullptr && node->Attribute(kCompatibilityAttribute) != nullptr))
        releaseTriggerCompatibility = true;
    // The shared run may be part way through the points it had before loading, so it is asked to
    // start again. There may be no live state, in which case nothing is running to restart.
    if (ElementState* live = GetLiveState())
        AsEnvelopeState(live).restartPending = true;
    return loaded;
}
} // namespace vyr
