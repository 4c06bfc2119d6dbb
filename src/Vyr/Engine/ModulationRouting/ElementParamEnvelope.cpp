/*
 * Works out what one parameter of a target element is worth during a block: its own value,
 * combined with a value pushed to the voice and moved by the connections filed on it. Evaluate is
 * the centre: it refreshes the stored base when the target's revision has moved, then tries the
 * cheap ways (a value at rest, a lone connection's lines) before the general loop over the
 * connections. Modulation works on positions, which are mapped back to parameter values at the
 * end. Results go into an ElementParamEnvelopeState, one per voice besides the holder's own two.
 * Whatever changes the connection lists moves the routing epoch, which ends the use of the state
 * pointers and checks kept under the old count.
 */
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeRest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/ModulationRouting/SlotLines.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Engine/Parameters/ParameterModulationType.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tinyxml2.h>

namespace vyr
{
namespace
{
// Packs the value kind and the way values are made into one byte. A float is clamped only when its
// description is bounded and gets a value per sample only at modulation resolution 1; an int or a
// bool is clamped regardless and stays at slot rate. The active bit is not set here:
// UpdateActiveFlag keeps it.
std::uint8_t MakeFlags(const ParameterInfoBase& binding)
{
    const ParameterDescriptionBase& base = binding.GetDescriptionBase();
    switch (binding.GetType())
    {
    case ParameterType::Float:
    {
        const auto& description = static_cast<const ParameterDescription<float>&>(base);
        std::uint8_t flags = ElementParamEnvelope::kKindFloat;
        if (description.IsBounded())
            flags |= ElementParamEnvelope::kClamp;
        // Without this bit a block's values come one per slot, with a closing one, instead of one
        // per sample.
        if (description.modulationResolution == 1)
            flags |= ElementParamEnvelope::kAudioRate;
        return flags;
    }
    case ParameterType::Int:
        return ElementParamEnvelope::kKindInt | ElementParamEnvelope::kClamp;
    // Bool lands here too. Create has refused the remaining types before a holder is built.
    default:
        return ElementParamEnvelope::kKindBool | ElementParamEnvelope::kClamp;
    }
}

// The type object belongs to the parameter's description, so the pointer returned is borrowed.
// With null, Evaluate stops at the unmodulated value even when connections are filed.
const ParameterModulationType* ModulationTypeOf(const ParameterInfoBase& binding)
{
    const ParameterDescriptionBase& base = binding.GetDescriptionBase();
    switch (binding.GetType())
    {
    case ParameterType::Float:
        return static_cast<const ParameterDescription<float>&>(base).modulationType.get();
    case ParameterType::Int:
        return static_cast<const ParameterDescription<std::int32_t>&>(base).modulationType.get();
    case ParameterType::Bool:
        return static_cast<const ParameterDescription<bool>&>(base).modulationType.get();
    default:
        return nullptr;
    }
}

/** A float parameter's mapper when it changes values; null for the identity (gains, pans), which the render
    path skips instead of calling. */
const ParameterMapper* ValueMapperOf(const ParameterInfoBase& binding)
{
    // The cast below holds for float descriptions alone, so the type is tested first.
    if (binding.GetType() != ParameterType::Float)
        return nullptr;
    const auto& description = static_cast<const ParameterDescription<float>&>(binding.GetDescriptionBase());
    const ParameterMapper* mapper = description.mapper.get();
    return description.HasRange() && mapper != nullptr && !mapper->IsIdentity() ? mapper : nullptr;
}

// Decides how a pushed value joins the base: with a base of 0.5 and a pushed 2, a multiplicative
// parameter gives 1.0 and any other gives 2.5.
bool IsMultiplicative(const ParameterInfoBase& binding)
{
    const ParameterDescriptionBase& base = binding.GetDescriptionBase();
    switch (binding.GetType())
    {
    case ParameterType::Float:
        return static_cast<const ParameterDescription<float>&>(base).multiplicative == 1;
    case ParameterType::Int:
        return static_cast<const ParameterDescription<std::int32_t>&>(base).multiplicative == 1;
    case ParameterType::Bool:
        return static_cast<const ParameterDescription<bool>&>(base).multiplicative == 1;
    default:
        return false;
    }
}
} // namespace

// Returns null for a parameter that is not float, int or bool; the helpers above cast the
// description by these three types. The new holder is handed over as a raw pointer that nothing
// here keeps, so the caller has to take it.
ElementParamEnvelope* ElementParamEnvelope::Create(Element& target, ParameterInfoBase& binding)
{
    const ParameterType type = binding.GetType();
    if (type != ParameterType::Float && type != ParameterType::Int && type != ParameterType::Bool)
        return nullptr;
    return new ElementParamEnvelope(target, binding);
}

// The int test in rangelessInt comes before the cast and short-circuits it, so a float's or bool's
// description is not read as an int's.
ElementParamEnvelope::ElementParamEnvelope(Element& targetElement, ParameterInfoBase& targetBinding)
    : Element("ElementParamEnvelope", ">" + targetBinding.GetDescriptionBase().name), target(&targetElement),
      binding(&targetBinding), modulationType(ModulationTypeOf(targetBinding)),
      valueMapper(ValueMapperOf(targetBinding)), multiplies(IsMultiplicative(targetBinding)),
      rangelessInt(targetBinding.GetType() == ParameterType::Int &&
                   !static_cast<const ParameterDescription<std::int32_t>&>(targetBinding.GetDescriptionBase())
                        .HasRange()),
      flags(MakeFlags(targetBinding))
{
    // Needs the flags and the modulation type, so it runs in the body, once the initialiser list
    // has set both.
    RefreshMapper();
    const ParameterDescriptionBase& description = targetBinding.GetDescriptionBase();
    keepsWrittenValues = !description.IsElementHeld();
    // Lets a voice start without this holder's state; MakeDeferredVoiceState then builds it when
    // it is first asked for.
    startsLate = !description.IsElementHeld() && !description.IsReadOnly();
    SetStates(new ElementParamEnvelopeState(this), new ElementParamEnvelopeState(this));
}

ElementParamEnvelope::~ElementParamEnvelope() = default;

// Has to run again whenever the description's mapper is replaced, since both the pointer and the
// choice of drawing lines follow from it.
void ElementParamEnvelope::RefreshMapper() noexcept
{
    // The description owns its mapper: one it replaced is gone, so the holder never keeps the old one.
    valueMapper = ValueMapperOf(*binding);
    // Lines can be drawn straight into the values only where a position is the value: a float with
    // no clamp and no mapper, wanted per sample, whose type scales by a factor. A clamp would bend
    // a line at its limits and a mapper would curve it, so those parameters take the general way.
    drawsFactorLines = GetValueKind() == kKindFloat && IsAudioRate() && (flags & kClamp) == 0 &&
                       valueMapper == nullptr && modulationType != nullptr &&
                       modulationType->MultipliesByFactor();
}

ParameterId ElementParamEnvelope::GetTargetParameterId() const noexcept
{
    return binding->GetId();
}

// ---- Values
// -------------------------------------------------------------------------------------------------

namespace
{
constexpr std::uint32_t kElementParamEnvelopeSlot = detail::kSlotLineLength;

/** A normalised position held to 0..1; NaN counts as 0. */
float ClampPosition(float position) noexcept
{
    // std::clamp hands a NaN back unchanged, as its comparisons are all false, hence the separate
    // test.
    return std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
}
} // namespace

// Turns a parameter value into the position that connections work on; FromPosition goes the other
// way. A ranged int from 10 to 20 with value 15 gives 0.5. Nothing is clamped here, so a value
// outside the range gives a position outside 0..1.
float ElementParamEnvelope::ToPosition(float value) const
{
    switch (GetValueKind())
    {
    case kKindInt:
    {
        const auto& description =
            static_cast<const ParameterDescription<std::int32_t>&>(binding->GetDescriptionBase());
        // An int without a range has no scale to be placed on: it serves as its own position.
        if (!description.HasRange())
            return value;
        // An empty or reversed range gives 0, which also keeps the division from meeting a zero
        // width.
        return description.max > description.min ? (value - static_cast<float>(description.min)) /
                                                       static_cast<float>(description.max - description.min)
                                                 : 0.0f;
    }
    case kKindFloat:
        // The mapper converts the local copy in place, and that copy is what is returned.
        if (valueMapper != nullptr)
            valueMapper->Unmap(target, value);
        return value;
    default:
        return value;
    }
}

// The int result is not rounded: position 0.25 in a range of 0 to 10 gives 2.5. A bool likewise
// comes back as a number between 0 and 1, not as a decision.
float ElementParamEnvelope::FromPosition(float position) const
{
    switch (GetValueKind())
    {
    case kKindInt:
    {
        const auto& description =
            static_cast<const ParameterDescription<std::int32_t>&>(binding->GetDescriptionBase());
        // Leaves before the clamp, although an int carries kClamp: holding a rangeless value to
        // 0..1 would destroy it.
        if (!description.HasRange())
            return position;
        return static_cast<float>(description.min) +
               static_cast<float>(description.max - description.min) * ClampPosition(position);
    }
    case kKindFloat:
        // Clamped before mapping, so that a bounded parameter's mapper is given positions within
        // 0..1.
        if ((flags & kClamp) != 0)
            position = ClampPosition(position);
        if (valueMapper != nullptr)
            valueMapper->Map(target, position);
        return position;
    default:
        return ClampPosition(position);
    }
}

// Converts in place and gives what FromPosition would for each value. Floats are done in two
// passes over the block, the clamp and then the mapper, so that the mapper is called once per
// block rather than once per value.
void ElementParamEnvelope::FromPositions(float* values, std::uint32_t count) const
{
    if (GetValueKind() != kKindFloat)
    {
        for (std::uint32_t k = 0; k < count; ++k)
            values[k] = FromPosition(values[k]);
        return;
    }
    if ((flags & kClamp) != 0)
        for (std::uint32_t k = 0; k < count; ++k)
            values[k] = ClampPosition(values[k]);
    if (valueMapper != nullptr)
        valueMapper->MapBlock(target, values, count);
}

// T has to be the binding's own type, because the cast is unchecked; ReadBaseOfKind picks it from
// the kind flags. An element other than the target is asked through the parameter's id.
template <typename T> T ElementParamEnvelope::ReadValue(const Element& element) const
{
    // The target's own value through the binding the holder was made for, without a look-up by id.
    if (&element == target)
        return static_cast<const ParameterInfo<T>&>(*binding).GetValue(element);
    return element.GetParameterValue<T>(binding->GetId());
}

// Pairs a value with its position so that the mapper need not run again for each block. For an int
// of 15 in 10 to 20 the pair is {15, 0.5}; a bool's value is its own position.
ElementParamEnvelope::Base ElementParamEnvelope::BaseOf(float value) const
{
    switch (GetValueKind())
    {
    case kKindBool:
        return {value, value};
    case kKindInt:
    {
        const auto& description =
            static_cast<const ParameterDescription<std::int32_t>&>(binding->GetDescriptionBase());
        // The scaled copy is 0 for an empty range; evaluation then works on the value itself.
        return {value, description.HasRange() ? ToPosition(value) : 0.0f};
    }
    default:
        return {value, ToPosition(value)};
    }
}

// Calls read once, with the C++ type that belongs to the kind, and turns the answer into a float:
// true becomes 1, false 0. ReadBase and ReadStartBase share it and differ only in where the value
// comes from.
template <class Read> ElementParamEnvelope::Base ElementParamEnvelope::ReadBaseOfKind(Read&& read) const
{
    switch (GetValueKind())
    {
    case kKindBool:
        return BaseOf(read.template operator()<bool>() ? 1.0f : 0.0f);
    case kKindInt:
        return BaseOf(static_cast<float>(read.template operator()<std::int32_t>()));
    default:
        return BaseOf(read.template operator()<float>());
    }
}

ElementParamEnvelope::Base ElementParamEnvelope::ReadBase(Element& element) const
{
    return ReadBaseOfKind([&]<class T>() { return ReadValue<T>(element); });
}

// Reads from a state of the target rather than from the target itself, for a holder whose voice
// state is made after the voice's start.
ElementParamEnvelope::Base ElementParamEnvelope::ReadStartBase(ElementState& targetState) const
{
    // The getter over the voice's copy is what ReadValue asked of the prototype when the voice started.
    return ReadBaseOfKind(
        [&]<class T>() { return static_cast<const ParameterInfo<T>&>(*binding).InvokeGetter(&targetState); });
}

// The rest marks and line stamps were derived from the previous base, so they are cleared along
// with it; left standing, they could keep a block on the old value. The pushed value is not
// touched and goes on applying to the new base.
void ElementParamEnvelope::StampBase(ElementParamEnvelopeState& state, const Base& base, std::uint16_t revision)
{
    state.baseValue = base.value;
    state.basePosition = base.position;
    state.initialised = true;
    state.atRest = false;
    state.restWritten = false;
    state.holdStamp = 0;
    state.linesHoldStamp = 0;
    // Evaluate compares this with the target state's revision and reads the base anew only when
    // they differ.
    state.SetRevision(revision);
}

void ElementParamEnvelope::InitValue(ElementParamEnvelopeState& state, Element& element)
{
    StampBase(state, ReadBase(element), element.GetStateRevision());
}

void ElementParamEnvelope::InitOwnStates(Element& element)
{
    // A held base is older than the value read now.
    baseHeld.store(false, std::memory_order_relaxed);
    auto* prototypeState = static_cast<ElementParamEnvelopeState*>(GetPrototypeState());
    auto* liveState = static_cast<ElementParamEnvelopeState*>(GetLiveState());
    // Asked before the read, which would be wasted with no state to stamp.
    if (prototypeState == nullptr && liveState == nullptr)
        return;
    // One read of the value for both: the getter and the mapper are the costly part.
    const Base base = ReadBase(element);
    const std::uint16_t revision = element.GetStateRevision();
    if (prototypeState != nullptr)
        StampBase(*prototypeState, base, revision);
    if (liveState != nullptr)
        StampBase(*liveState, base, revision);
}

// Leaves a new base for a later TakeHeldBase instead of writing to the states here. The flag is
// stored last, with release, so that whoever sees it by acquire also sees the value and the
// revision. There is one place for it: a second hold before the take replaces the first.
void ElementParamEnvelope::HoldBase(float value, const Element& element) noexcept
{
    heldValue.store(value, std::memory_order_relaxed);
    heldRevision.store(element.GetStateRevision(), std::memory_order_relaxed);
    baseHeld.store(true, std::memory_order_release);
}

// Stamps the prototype and the live state only; states already copied into voices keep their own
// base.
void ElementParamEnvelope::TakeHeldBase()
{
    if (!baseHeld.load(std::memory_order_acquire))
        return;
    // Lowered before the value is read: lowering it afterwards could wipe out the flag of a hold
    // made in the meantime.
    baseHeld.store(false, std::memory_order_relaxed);
    const Base base = BaseOf(heldValue.load(std::memory_order_relaxed));
    const std::uint16_t revision = heldRevision.load(std::memory_order_relaxed);
    if (auto* prototypeState = static_cast<ElementParamEnvelopeState*>(GetPrototypeState()))
        StampBase(*prototypeState, base, revision);
    if (auto* liveState = static_cast<ElementParamEnvelopeState*>(GetLiveState()))
        StampBase(*liveState, base, revision);
}

// Leaves the block's result in the state: hasValue false when nothing had to be made, otherwise
// one constant value or an array with its count. The cheapest answers are tried first, and a
// refused one falls through to the next. The unmodulated value is written before any connection is
// looked at, so each early return after that leaves a complete result.
void ElementParamEnvelope::Evaluate(RenderContext& context, std::uint32_t frames,
                                    ElementParamEnvelopeState& state, ElementState* targetState)
{
    // The relaxed load is just a cheap test for each block; TakeHeldBase loads the flag again with
    // acquire before it reads what was held.
    if (baseHeld.load(std::memory_order_relaxed)) [[unlikely]]
        TakeHeldBase();
    // Without a target state there is no revision to compare, so the stored base is taken as
    // current.
    const bool revisionMoved = targetState != nullptr && targetState->GetRevision() != state.GetRevision();
    // Cleared for every evaluation and raised again by DrawsLoneConnection alone, so a block that
    // goes another way does not pass as one whose lines can be drawn on.
    state.linesKeepable = false;
    // A value at rest lasts while the base value does: no new one taken in, no pushed one.
    const bool wasAtRest = state.atRest && !revisionMoved && state.initialised && !state.valuePushed;
    // Remembered in wasAtRest first, then dropped; the value has to earn the mark again in
    // KeepsRestOfLoneConnection or NoteRest.
    state.atRest = false;
    if (wasAtRest && IsActive() && modulationType != nullptr && additive.size() == 1 &&
        KeepsRestOfLoneConnection(context, frames, state))
        return;
    // No additive connection, no new base and no new push: no value is made. A push made earlier
    // does not count here, as valuePushed is lowered once it has been evaluated.
    if (!IsActive() && !revisionMoved && !state.valuePushed)
    {
        state.hasValue = false;
        return;
    }
    if (revisionMoved || !state.initialised)
        InitValue(state, *target);
    // Only the news of the push ends here. hasPushedValue stays set, so later evaluations go on
    // combining the pushed value with the base.
    state.valuePushed = false;

    // The parameter's own value with a voice's pushed one; connections move it in normalised units.
    float base = state.baseValue;
    float basePosition = state.basePosition;
    // The push is combined in the parameter's own units and only then turned into a position,
    // because a mapper need not be linear: adding the push to the position would give another
    // result.
    if (state.hasPushedValue)
    {
        base = multiplies ? base * state.pushedValue : base + state.pushedValue;
        basePosition = ToPosition(base);
    }
    else if (rangelessInt)
    {
        // BaseOf stores position 0 for an int without a range, so the value itself stands in. With
        // a pushed value, ToPosition above already returns the value as it is.
        basePosition = base;
    }
    // The unmodulated value as a constant answer; the connection code overwrites it only where it
    // makes something else.
    state.hasValue = true;
    state.constant = true;
    state.value = base;
    state.values = nullptr;
    state.count = 0;

    if (!IsActive() || modulationType == nullptr)
        return;
    // A refusal here is no failure: the same block is then evaluated by the general loop.
    if (drawsFactorLines && additive.size() == 1 && DrawsLoneConnection(context, frames, state, basePosition))
        return;
    EvaluateConnections(context, frames, state, basePosition);
}

// Out of line, as the general loop below: a value at rest outside a voice's state is the rarer case.
__attribute__((noinline)) bool
ElementParamEnvelope::KeepsRestOfLoneConnection(RenderContext& context, std::uint32_t frames,
                                                ElementParamEnvelopeState& state)
{
    // Most blocks of a value at rest (a glide that has arrived): the value stays, nothing else is made.
    if (!StaysAtRest(context, frames, state, 0))
        return false;
    // state.value is left as the last full evaluation wrote it. The other fields are set again,
    // and the rest mark, which Evaluate has just dropped, is restored for the next block.
    state.hasValue = true;
    state.constant = true;
    state.values = nullptr;
    state.count = 0;
    state.atRest = true;
    return true;
}

// Inlined into Evaluate, its one caller: most evaluations in a voice are a gain's lines.
__attribute__((always_inline)) inline bool
ElementParamEnvelope::DrawsLoneConnection(RenderContext& context, std::uint32_t frames,
                                          ElementParamEnvelopeState& state, float basePosition)
{
    // Whatever the lines would not be drawn for, known before anything is updated, goes the general way
    // untouched. Past the update, a refusal leaves the general way only steps that repeat without effect:
    // the connection's update (no holder of its own is active) and a voice's source already rendered.
    SignalConnection& connection = *additive.front();
    ControlSignalSource* source = connection.GetSource();
    // linesEpoch equal to this count means the checks below passed under the present routing and
    // the connection's and source's states were kept, so neither is repeated. The count is read
    // once, so that every comparison in this block uses the same one.
    const std::uint32_t epoch = ModulationRoutingEpoch();
    // The connection's and the source's settings checked here move the routing count when they change.
    const bool fit = state.linesEpoch == epoch;
    if (!fit &&
        (source == nullptr || !connection.GetActiveModulationHolders().empty() || connection.IsInverted() ||
         connection.MayMap() || source->GetPolarity() != ControlSignalSource::kUnipolar))
        return false;
    // The kept pointers are used only under the count they were stored at; under another one the
    // states are looked up again.
    const bool kept = fit || state.keptEpoch == epoch;
    ElementState* connectionState = kept ? state.keptConnectionState : StateOf(context, connection);
    UpdateElementForBlock(connection, context, frames, connectionState);
    // Asked after the update, which may change the connection's state. The general loop skips a
    // bypassed connection, leaving the unmodulated value.
    if (SignalConnection::IsBypassed(connectionState))
        return false;
    auto* sourceState =
        kept ? state.keptSourceState : static_cast<ControlSignalSourceState*>(StateOf(context, *source));
    // A shared source notes each read by a voice: it is read once, the general way.
    if (sourceState == nullptr || sourceState == source->GetLiveState())
        return false;
    if (!kept)
        KeepStates(state, connectionState, sourceState);
    // KeepStates may have declined, or the count may have moved since it was read above. The
    // checks are marked as passed only if the states were kept under this very count, because the
    // next block would use those pointers without a look-up.
    if (!fit && state.keptEpoch == epoch)
        state.linesEpoch = epoch;
    // The source has to be rendered before its values are tested or read: each render replaces the
    // buffer.
    source->EnsureOutput(context, frames, sourceState);
    const bool drawn =
        sourceState->GetControlValues() != nullptr &&
        DrawFactorLines(context, frames, state, basePosition, SignalConnection::GetRatio(connectionState),
                        connection, *source, *sourceState);
    // Drawn from the states kept for the lines, they may be drawn the same way while the hold stamp stands.
    state.linesKeepable = drawn && state.linesEpoch == epoch;
    return drawn;
}

// Runs the connections in list order over one array of positions, so each works on what the ones
// before it left. When the array ends up varying it becomes the state's values, without a copy
// where one value per slot is enough.
__attribute__((noinline)) void ElementParamEnvelope::EvaluateConnections(RenderContext& context,
                                                                         std::uint32_t frames,
                                                                         ElementParamEnvelopeState& state,
                                                                         float basePosition)
{
    const ParameterModulationType* type = modulationType;
    // One value for the start of each slot, a part slot counting as whole, and one for the end of
    // the range. With slots of 32 samples, 64 frames need 3 values and 65 need 4.
    const std::uint32_t count = (frames + kElementParamEnvelopeSlot - 1) / kElementParamEnvelopeSlot + 1;
    // Made for the first connection that applies its type: a gain's lone connection draws its lines without.
    float* positions = nullptr;
    // While scalar stays true the positions are one number, held in the first element; modulated
    // tells whether a connection changed anything. Both are handed to each Apply and decide below
    // how the result is finished.
    bool scalar = true;
    bool modulated = false;

    for (SignalConnection* connection : additive)
    {
        ControlSignalSource* source = connection->GetSource();
        if (source == nullptr)
            continue;
        ElementState* connectionState = StateOf(context, *connection);
        // Comes before the bypass test and the ratio, so that both are read from the connection's
        // state as updated for this block.
        UpdateElementForBlock(*connection, context, frames, connectionState);
        if (SignalConnection::IsBypassed(connectionState))
            continue;
        auto* sourceState = static_cast<ControlSignalSourceState*>(StateOf(context, *source));
        if (sourceState == nullptr)
            continue;
        source->EnsureOutput(context, frames, sourceState);
        if (sourceState->GetControlValues() == nullptr)
            continue;

        // Starts as a single number, which also remains the answer when the ratio's own holder has
        // no usable array below.
        float ratioValue = SignalConnection::GetRatio(connectionState);
        const float* ratio = &ratioValue;
        bool ratioIsScalar = true;
        // A ratio without connections of its own never moves within the block.
        ElementParamEnvelope* ratioHolder = connection->GetRatioHolder();
        if (ratioHolder != nullptr && ratioHolder->IsActive())
        {
            const auto* ratioState = static_cast<ElementParamEnvelopeState*>(StateOf(context, *ratioHolder));
            // The ratio is read slot by slot alongside the positions, so an array with fewer than
            // count values would be read past its end. In that case the single ratio above is
            // used.
            if (ratioState != nullptr && ratioState->hasValue && !ratioState->constant &&
                ratioState->values != nullptr && ratioState->count >= count)
            {
                ratio = ratioState->values;
                ratioIsScalar = false;
            }
        }
        // Lines are only for a connection that is alone: they start from basePosition and would
        // ignore what other connections did to the positions.
        if (drawsFactorLines && ratioIsScalar && additive.size() == 1 &&
            DrawFactorLines(context, frames, state, basePosition, ratioValue, *connection, *source,
                            *sourceState))
            return;
        if (positions == nullptr)
        {
            positions = context.GetScratchPool().AllocateArray<float>(count);
            // With no scratch memory the block keeps the unmodulated constant that Evaluate has
            // already written; no connection has been applied at this point.
            if (positions == nullptr)
                return;
            // Only the first element is seeded, which is the one that counts while the positions
            // are scalar.
            positions[0] = basePosition;
        }
        type->Apply(context, positions, *connection, ratio, ratioIsScalar, scalar, modulated, count,
                    connection->GetMapper(), *source, *sourceState);
    }

    // Untouched by its connections, the parameter keeps its exact value (no trip through the mapper).
    if (modulated && scalar)
        state.value = FromPosition(positions[0]);
    else if (modulated)
        FinishVaryingValues(context, frames, state, positions, count);
    // A varying result is not at rest: FinishVaryingValues has lowered constant by now.
    if (additive.size() == 1 && state.constant)
        NoteRest(context, state);
}

// Inlined into both of its callers: most blocks of a voice's gain take this way.
__attribute__((always_inline)) inline bool
ElementParamEnvelope::DrawFactorLines(RenderContext& context, std::uint32_t frames,
                                      ElementParamEnvelopeState& state, float basePosition, float ratio,
                                      const SignalConnection& connection, const ControlSignalSource& source,
                                      const ControlSignalSourceState& sourceState) const
{
    // Anything the type would leave alone or read otherwise (a constant source, an inversion, a mapper,
    // another polarity, no room) goes its own way.
    if (frames == 0 || ratio == 0.0f || std::isnan(ratio) || sourceState.IsOutputConstant() ||
        connection.IsInverted() || (connection.MayMap() && connection.GetMapper() != nullptr) ||
        source.GetPolarity() != ControlSignalSource::kUnipolar)
        return false;
    // Starts at the context's current sub-block, not necessarily at the first value of the buffer.
    const float* sourceValues = sourceState.GetOutputBlock(context);
    if (sourceValues == nullptr)
        return false;
    // The clamped ratio goes into the points and into the stored scaling alike, so that a later
    // block drawing on from that scaling continues the same lines.
    const float r = MultiplicativeParameterModulation::ClampRatio(ratio);
    const float floor = MultiplicativeParameterModulation::FactorFloor(r);
    const detail::ScaledSlotPoints points{sourceValues, basePosition, r, floor};
    // A voice's own source keeps its values through the voice's render, where the reader comes.
    if (!detail::WriteFactorLines(context, frames, state, points,
                                  state.linesDrawnByReader && &sourceState != source.GetLiveState()))
        return false;
    // The scaling the blocks drawing the lines on under the stamp take again (KeepsDrawingLines); the
    // reader's lines have it already.
    state.lines.base = basePosition;
    state.lines.ratio = r;
    state.lines.floor = floor;
    return true;
}

// Marks a constant result as lasting and stores what it was made from: the source's mark, the
// ratio and the inversion. Evaluate consults the mark at the next block, before it does any other
// work.
void ElementParamEnvelope::NoteRest(RenderContext& context, ElementParamEnvelopeState& state) const
{
    SignalConnection& connection = *additive.front();
    ControlSignalSource* source = connection.GetSource();
    ElementParamEnvelope* ratioHolder = connection.GetRatioHolder();
    // An active holder on the ratio could move the result while the source itself stands still.
    if (source == nullptr || !source->MayRest() || (ratioHolder != nullptr && ratioHolder->IsActive()))
        return;
    const ElementState* connectionState = StateOf(context, connection);
    const auto* sourceState = static_cast<const ControlSignalSourceState*>(StateOf(context, *source));
    std::uint32_t mark = 0;
    // A mapper's own settings may move what it makes of a value at rest: only an unmapped value rests.
    if (sourceState == nullptr || sourceState->GetControlValues() == nullptr || connection.MayMap() ||
        SignalConnection::IsBypassed(connectionState) || !source->IsAtRest(*sourceState, mark))
        return;
    state.atRest = true;
    state.restMark = mark;
    state.restRatio = SignalConnection::GetRatio(connectionState);
    state.restInverted = connection.IsInverted();
    KeepStates(state, connectionState, sourceState);
}

// The pointers are borrowed, not owned, and stand only for the routing count stored with them;
// code that uses them has to compare the count first.
void ElementParamEnvelope::KeepStates(ElementParamEnvelopeState& state, const ElementState* connectionState,
                                      const ControlSignalSourceState* sourceState) const noexcept
{
    // The live holder state serves every voice: what it found belongs to the voice of the moment only.
    if (&state == GetLiveState() || connectionState == nullptr || sourceState == nullptr)
        return;
    state.keptEpoch = ModulationRoutingEpoch();
    // The const is dropped because a later block updates the connection's state and renders the
    // source's through these pointers.
    state.keptConnectionState = const_cast<ElementState*>(connectionState);
    state.keptSourceState = const_cast<ControlSignalSourceState*>(sourceState);
}

// Takes the finished positions to parameter values and publishes them. The arrays come from the
// context's scratch pool and are borrowed by the state, so they last no longer than that memory
// does.
void ElementParamEnvelope::FinishVaryingValues(RenderContext& context, std::uint32_t frames,
                                               ElementParamEnvelopeState& state, float* positions,
                                               std::uint32_t count)
{
    state.constant = false;
    if (IsAudioRate() && frames > 0)
    {
        // One value per sample, moving in a straight line from each sub-block's value to the next one's.
        float* perSample = context.GetScratchPool().AllocateArray<float>(detail::SlotLineRoom(frames));
        // Without room for a value per sample, the block falls through to one value per slot. A
        // reader must therefore go by state.count, not by the audio-rate flag.
        if (perSample != nullptr)
        {
            // The straight lines are drawn between positions and mapped afterwards, so each sample
            // follows the mapper's curve. Mapping the slot values first would cut straight across
            // it.
            detail::WriteSlotLines(positions, perSample, frames);
            // A gain's values are its positions (no clamp, the identity mapping): nothing to map.
            if (GetValueKind() != kKindFloat || (flags & kClamp) != 0 || valueMapper != nullptr)
                FromPositions(perSample, frames);
            state.values = perSample;
            state.count = frames;
            // The last sample's value, not the end point after it, which belongs to the start of
            // what follows.
            state.value = perSample[frames - 1];
            return;
        }
    }
    // Converted in place: the positions array itself becomes the state's values, closing value
    // included.
    FromPositions(positions, count);
    state.values = positions;
    state.count = count;
    state.value = positions[count - 1];
}

// Stores a voice's own offset or factor for the parameter; the base is untouched and the two are
// combined in Evaluate.
void ElementParamEnvelope::SetValue(ElementParamEnvelopeState& state, bool relative, bool immediate,
                                    ElementState* ownerState, float value)
{
    // A relative push builds on the one before: 2 and then 3 make 5, or 6 where the parameter
    // multiplies. With nothing pushed yet there is nothing to build on, and the value is taken as
    // it is.
    if (relative && state.hasPushedValue)
        value = multiplies ? state.pushedValue * value : state.pushedValue + value;
    state.pushedValue = value;
    state.hasPushedValue = true;
    // Makes the next evaluation produce a value even when no connection is active and the base has
    // not moved.
    state.valuePushed = true;
    state.pushedImmediate = immediate;
    if (ownerState != nullptr)
        ownerState->SetFlag(ElementState::kRefreshAll, true);
}

// ---- Voices
// -----------------------------------------------------------------------------------------------------

void ElementParamEnvelope::StartVoice(RenderContext& context, const Event& event, int offset)
{
    // Element::StartVoice, keeping the state it made or found instead of looking it up again.
    ElementState* own = StartVoiceState(context);
    StartModulationVoices(context, event, 0, own);
    // StartVoiceState may give nothing back; the state is then looked up in the context. Either
    // way it is stamped with the target's value as it is now, not with the one the prototype
    // carried.
    if (auto* state =
            static_cast<ElementParamEnvelopeState*>(own != nullptr ? own : context.GetElementState(*this)))
        InitValue(*state, *target);
    // Only the additive list receives the voice's events, here and in NoteOn and NoteOff;
    // SetActive reaches both lists.
    for (SignalConnection* connection : additive)
        connection->StartVoice(context, event, offset);
}

// Finds the voice's state or makes the one its start left out. May return null: when the target
// does not start its holders late, has no state in the voice, or there is no room.
ElementParamEnvelopeState* ElementParamEnvelope::VoiceState(VoiceContext& voice)
{
    ElementState* found = voice.FindElementState(*this);
    return static_cast<ElementParamEnvelopeState*>(found != nullptr ? found : MakeDeferredVoiceState(voice));
}

ElementState* ElementParamEnvelope::MakeDeferredVoiceState(VoiceContext& voice)
{
    // Both sides must agree: this holder may start late, and the target's state in this voice says
    // that its holders do. Otherwise a missing state is reported as missing.
    ElementState* targetState = startsLate ? voice.FindElementState(*target) : nullptr;
    if (targetState == nullptr || !targetState->HasFlag(ElementState::kHoldersStartLate))
        return nullptr;
    // StartVoice's state: the prototype's copy, where the start would have put it, with InitValue's stamp.
    MemoryPool& pool = KeepsVoiceStateAside() ? voice.GetSideArena() : voice.GetArena();
    auto* state = static_cast<ElementParamEnvelopeState*>(MakeStateSnapshot(pool));
    if (state == nullptr)
        return nullptr;
    // Stamped with the revision of the very state the value was read from, so the first evaluation
    // against that state does not take it for outdated.
    StampBase(*state, ReadStartBase(*targetState), targetState->GetRevision());
    // Until the voice accepts the state nobody else owns it, so a refusal has to destroy it here.
    if (!voice.AddUnfiledElementState(*this, state))
    {
        MemoryPool::Destroy(state);
        return nullptr;
    }
    return state;
}

void ElementParamEnvelope::NoteOn(RenderContext& context, const Event& event)
{
    for (SignalConnection* connection : additive)
        connection->NoteOn(context, event);
}

void ElementParamEnvelope::NoteOff(RenderContext& context, const Event& event)
{
    for (SignalConnection* connection : additive)
        connection->NoteOff(context, event);
}

void ElementParamEnvelope::SetActive(bool perVoiceActive)
{
    Element::SetActive(perVoiceActive);
    for (SignalConnection* connection : additive)
        connection->SetActive(perVoiceActive);
    for (SignalConnection* connection : multiplicative)
        connection->SetActive(perVoiceActive);
}

// ---- Connections
// ------------------------------------------------------------------------------------------------

SignalConnection* ElementParamEnvelope::AddConnection(const String& connectionName, const String& sourcePath,
                                                      std::uint32_t mode, float ratio, bool saved, bool lock,
                                                      const String& mapperName, bool inverted,
                                                      bool reportMissingSource)
{
    // The connection belongs to the holder from AdoptChild on, and the pointer returned is
    // borrowed. It is filed last, with its source resolved and its block size known, because
    // filing is what makes evaluations see it.
    auto* connection =
        new SignalConnection(connectionName, this, sourcePath, mode, ratio, saved, mapperName, inverted);
    AdoptChild(connection);
    connection->ResolveSource(lock, reportMissingSource);
    if (IsPrepared())
        connection->Prepare(GetMaxBlockSize(), GetSampleRate());
    FileConnection(connection, mode);
    return connection;
}

// Mode 0 files the connection as additive, any other mode as multiplicative. The active state is
// noted before the list grows, as ListsChanged needs the old one to recognise a change.
void ElementParamEnvelope::FileConnection(SignalConnection* connection, std::uint32_t mode)
{
    const bool wasActive = IsActive();
    (mode == 0 ? additive : multiplicative).push_back(connection);
    ListsChanged(wasActive);
}

// The additive list alone decides: a holder with nothing but multiplicative connections counts as
// inactive, and Evaluate skips its connections.
void ElementParamEnvelope::UpdateActiveFlag()
{
    flags = additive.empty() ? flags & ~kActive : flags | kActive;
}

// To be called after each change of the two lists, with the active state from before it. The epoch
// is moved on both sides of the update, so that states and checks kept under an earlier count are
// looked up again.
void ElementParamEnvelope::ListsChanged(bool wasActive)
{
    MoveModulationRoutingEpoch();
    UpdateActiveFlag();
    target->UpdateActiveModulation(this);
    // Again after the flag and the owner's list: a reader that kept them at the count moved before takes them
    // in anew.
    MoveModulationRoutingEpoch();
    // The holder has just lost its last additive connection. From now on Evaluate makes no value
    // for it unless the base or a push is new, so the target is told that there are changes to
    // take in.
    if (wasActive && !IsActive())
    {
        // The next update evaluates every holder once, so the unmodulated value returns to the states.
        target->RaiseParametersChanged();
        target->RaiseValuesPending();
    }
}

// Takes the connection off the lists but does not destroy it; DisconnectSource does that
// afterwards.
void ElementParamEnvelope::RemoveConnection(SignalConnection* connection)
{
    const bool wasActive = IsActive();
    std::erase(additive, connection);
    std::erase(multiplicative, connection);
    ListsChanged(wasActive);
}

// The order matters: the source is detached and the lists cleared while the connection still
// exists, and ownership is given up last, as that may free it. Callers must not use the pointer
// afterwards.
void ElementParamEnvelope::DisconnectSource(SignalConnection* connection)
{
    if (connection == nullptr)
        return;
    connection->DetachSource();
    RemoveConnection(connection);
    RemoveOwnedChild(connection);
}

// With all false, only the saved connections go and the unsaved ones stay.
void ElementParamEnvelope::RemoveConnections(bool all)
{
    // Collected first, because DisconnectSource erases from the lists being walked and would
    // invalidate the iteration.
    std::vector<SignalConnection*> doomed;
    for (const auto* list : {&additive, &multiplicative})
        for (SignalConnection* connection : *list)
            if (all || connection->IsSaved())
                doomed.push_back(connection);
    for (SignalConnection* connection : doomed)
        DisconnectSource(connection);
}

void ElementParamEnvelope::RemoveDanglingConnections()
{
    // Also collected first, since each removal changes the list of owned children. The children
    // are searched rather than the two lists, and the cast passes over any child that is not a
    // connection.
    std::vector<SignalConnection*> dangling;
    for (const ElementPtr& child : GetOwnedChildren())
        if (auto* connection = dynamic_cast<SignalConnection*>(child.get());
            connection != nullptr && connection->GetSource() == nullptr)
            dangling.push_back(connection);
    for (SignalConnection* connection : dangling)
        DisconnectSource(connection);
}

// Writes the saved connections, the additive ones first. With a source filter set, a connection is
// written only if its source's path contains the filter text, so one without a source is left out.
void ElementParamEnvelope::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const String& filter = context.connectionSourceFilter;
    for (const auto* list : {&additive, &multiplicative})
    {
        for (SignalConnection* connection : *list)
        {
            if (!connection->IsSaved())
                continue;
            if (filter.IsNotEmpty() && (connection->GetSource() == nullptr ||
                                        !connection->GetSource()->GetPath().IndexOf(filter).has_value()))
                continue;
            connection->SaveState(parentNode, context);
        }
    }
}

// Returns false with nothing changed when the node is missing or does not load. A source that
// cannot be found is no failure: the connection is filed all the same, and
// RemoveDanglingConnections can pick it out later.
bool ElementParamEnvelope::LoadConnectionXml(const tinyxml2::XMLElement* node,
                                             const ElementLoadContext& context, int documentFormat)
{
    if (node == nullptr)
        return false;
    const std::uint32_t mode = SignalConnection::ReadMode(node);
    // Held by the ElementPtr until it has loaded, so the early return below releases it without
    // the holder having known it.
    ElementPtr made(new SignalConnection(String(), this, String(), mode, 1.0f, true, String(), false));
    auto* connection = static_cast<SignalConnection*>(made.get());
    if (!connection->LoadState(node, context, documentFormat))
        return false;
    // A node that gives no name gets one made by the target, before the connection joins the owned
    // children.
    if (connection->GetName().Get().IsEmpty())
        connection->SetName(target->MakeConnectionName(GetTargetParameterId()));
    // The raw pointer is used from here on, so the steps below do not depend on what the insertion
    // leaves in made.
    InsertOwnedChild(made);
    connection->ResolveSource(false, false);
    if (IsPrepared())
        connection->Prepare(GetMaxBlockSize(), GetSampleRate());
    // Last, as in AddConnection: the connection is resolved and prepared before the lists show it
    // to an evaluation.
    FileConnection(connection, mode);
    return true;
}
} // namespace vyr
