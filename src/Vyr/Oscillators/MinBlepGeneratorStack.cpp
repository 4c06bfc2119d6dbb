/*
 * Runs a stack of oscillator cores as one voice, all on one base frequency, and mixes them by
 * their own gain and pan. Registration fills a table of parameter ids, which the constructor binds
 * to the shared field accessors through a packed index of generator and field. Loading and
 * parameter changes write into the state, StartVoice resets its cores, UpdatePitch hands them a
 * frequency and Render turns them into sound. Render order matters: the first generator records
 * the cycle ends that later ones may sync to. Documents in the legacy format, and older parameter
 * names, are translated to the same ids.
 */
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/LinearParameterMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/RandomSource.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/BlepOscillatorRender.h"
#include "Vyr/Oscillators/MinBlepGeneratorStackMix.h"
#include "Vyr/Utils/MemoryPool.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
using Stack = MinBlepGeneratorStack;
// Zero until RegisterParameters has run, and 0 also means "no such parameter" in the lookups
// below. Indexed by generator from 0, while the registered names count from 1:
// stackIds[2][Stack::Pwm] is the id of "Pwm3".
std::array<std::array<ParameterId, Stack::kFieldCount>, Stack::kGenerators> stackIds{};
std::once_flag stackRegistered;

/** Binding index: generator x 16 + field. */
constexpr std::uint16_t kStackStride = 16;
// The float just below 1; UpdatePitch multiplies the reference pitch by it.
constexpr float kStackReferenceScale = 0.99999994f;
constexpr float kStackOneTwelfth = 0.083333336f;
/** The generic parameters of each generator, in their order. */
constexpr Stack::Field kStackGenericOrder[Stack::kFieldCount] = {
    Stack::Waveform,   Stack::Pwm,        Stack::Gain,     Stack::Pan,         Stack::Pitch,
    Stack::Octave,     Stack::CoarseTune, Stack::FineTune, Stack::SyncMode,    Stack::FreeRunning,
    Stack::StartPhase, Stack::InvPhase,   Stack::Bypass};
/** Older names, in the order they are tried, and what they became. */
constexpr std::pair<const char*, Stack::Field> kStackLegacyNames[] = {
    {"GenPwm", Stack::Pwm},       {"GenGain", Stack::Gain},     {"GenPan", Stack::Pan},
    {"GenPitchMod", Stack::Pitch}, {"GenOctave", Stack::Octave}, {"GenCoarse", Stack::CoarseTune},
    {"GenFine", Stack::FineTune}};

// Registers one on/off parameter and returns the id that the caller stores in stackIds.
ParameterId AddStackSwitch(const String& name, const String& display, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// Registers one whole-number parameter with a default of 0, so the range given has to include 0.
ParameterId AddStackInt(const String& name, const String& display, IntParameterRange range, ParameterUnit unit)
{
    ParameterDescription<std::int32_t> description(name, 0, range);
    description.displayName = display;
    description.unit = unit;
    return ParameterRegistry::Instance().Register(description);
}

// Registers the fields of generator g, counted from 0, and stores their ids. The ranges given here
// are repeated as clamps in the field setters, so a change to one needs the same change in the
// other; gain and pan are the exceptions, being unbounded in both places.
void RegisterStackGenerator(std::size_t g)
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // Names and labels count from 1: g = 0 gives "Waveform1" and "Waveform 1".
    const int n = static_cast<int>(g + 1);
    auto name = [n](const char* pattern) { return String(pattern).Arg(n); };
    auto& id = stackIds[g];
    // Labelled from 1, as the waveforms count.
    ParameterDescription<std::int32_t> waveform(name("Waveform%1"), 4, IntParameterRange{1, 6});
    waveform.displayName = name("Waveform %1");
    const char* const labels[] = {"Saw", "Square", "Triangle", "Sine", "Noise", "Pulse"};
    for (int w = 0; w < 6; ++w)
        waveform.entries.push_back({w + 1, String(labels[w])});
    // Runs after the entries are filled in, so that it finds all six labels.
    waveform.setupEnum();
    id[Stack::Waveform] = registry.Register(waveform);
    ParameterDescription<float> pwm(name("Pwm%1"), ParameterRange{0.01f, 0.99f}, ParameterUnit::PercentNormalized,
                                    nullptr, 0.5f);
    pwm.displayName = name("Pwm %1");
    id[Stack::Pwm] = registry.Register(pwm);
    id[Stack::InvPhase] = AddStackSwitch(name("InvPhase%1"), name("Inverse Phase %1"), false);
    id[Stack::FreeRunning] = AddStackSwitch(name("FreeRunning%1"), name("Free Running %1"), false);
    ParameterDescription<float> start(name("StartPhase%1"), ParameterRange{0.0f, 1.0f},
                                      ParameterUnit::PercentNormalized, nullptr, 0.0f);
    start.displayName = name("Start Phase %1");
    id[Stack::StartPhase] = registry.Register(start);
    // On by default: a generator's bypass has to be switched off explicitly, as
    // LoadLegacyGenerators does for those it finds in a document.
    id[Stack::Bypass] = AddStackSwitch(name("Bypass%1"), name("Bypass %1"), true);
    id[Stack::Octave] = AddStackInt(name("Octave%1"), name("Octave %1"), IntParameterRange{-2, 2}, ParameterUnit::Generic);
    id[Stack::CoarseTune] =
        AddStackInt(name("CoarseTune%1"), name("Coarse Tune %1"), IntParameterRange{-12, 12}, ParameterUnit::SemiTones);
    id[Stack::FineTune] =
        AddStackInt(name("FineTune%1"), name("Fine Tune %1"), IntParameterRange{-100, 100}, ParameterUnit::Cents);
    id[Stack::SyncMode] = AddStackSwitch(name("SyncMode%1"), name("Sync Mode %1"), false);
    const ParameterRange gainRange{0.0f, 1.0f};
    ParameterDescription<float> gain(name("Gain%1"), gainRange, ParameterUnit::LinearGain,
                                     std::make_shared<DummyMapper>(gainRange), 1.0f, false, false, 1);
    gain.displayName = name("Gain %1");
    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    gain.multiplicative = 1;
    // Goes with SetFloatField, which stores a gain as it comes, so a modulated value may leave
    // 0..1.
    gain.SetFlag(ParameterFlag::bounded, false);
    id[Stack::Gain] = registry.Register(gain);
    const ParameterRange panRange{-1.0f, 1.0f};
    ParameterDescription<float> pan(name("Pan%1"), panRange, ParameterUnit::Pan,
                                    std::make_shared<DummyMapper>(panRange), 0.0f, false, false, 1);
    pan.displayName = name("Pan %1");
    pan.normalisingMapper = std::make_shared<LinearParameterMapper>(panRange);
    pan.SetFlag(ParameterFlag::bounded, false);
    id[Stack::Pan] = registry.Register(pan);
    // No range, as the oscillator's own Pitch: modulation is neither normalised nor clamped.
    ParameterDescription<float> pitch(name("Pitch%1"), ParameterRange{1.0f, 0.0f}, ParameterUnit::SemiTones,
                                      std::make_shared<DummyMapper>(), 0.0f);
    pitch.displayName = name("Pitch %1");
    // The soft limits do not hold the value: SetFloatField accepts up to 96 semitones either way.
    pitch.softMin = -48.0f;
    pitch.softMax = 48.0f;
    pitch.SetFlag(ParameterFlag::bounded, false);
    id[Stack::Pitch] = registry.Register(pitch);
}

/** An attribute as a number; missing or unreadable: 0. */
double StackAttribute(const tinyxml2::XMLElement* node, const char* name)
{
    // The query leaves the value alone when it fails, so this 0 is the result for a missing or
    // unreadable attribute.
    double value = 0.0;
    node->QueryDoubleAttribute(name, &value);
    // Infinity and NaN also become 0. A NaN would pass through the clamps of the callers and make
    // their casts to an integer undefined.
    return std::isfinite(value) ? value : 0.0;
}

// An attribute as a whole number, cut towards zero: "2.9" gives 2 and "-0.5" gives 0. The clamp
// comes before the cast because converting a double outside the range of int32 is undefined; 1e12
// becomes 1000000000.
std::int32_t StackIntAttribute(const tinyxml2::XMLElement* node, const char* name)
{
    return static_cast<std::int32_t>(std::clamp(std::trunc(StackAttribute(node, name)), -1.0e9, 1.0e9));
}
/** A generator's pan law factors at a pan that holds for the render: kept from block to block, its sine
    only when the pan moves. */
[[gnu::always_inline]] inline const MinBlepGeneratorStackState::MixSides&
HeldSides(MinBlepGeneratorStackState::MixSides& sides, float pan) noexcept
{
    // Written as a negated equality so that a NaN on either side counts as a move and the factors
    // are computed again.
    if (!(pan == sides.pan))
    {
        sides.pan = pan;
        stackmix::Sides(pan, sides.left, sides.right);
    }
    return sides;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------------

MinBlepGeneratorStackState::MinBlepGeneratorStackState(Element* owner) noexcept : OscillatorState(owner)
{
    // The first core alone is initialised with true, which makes it the master whose cycle ends
    // Render passes on.
    for (std::size_t g = 0; g < kGenerators; ++g)
        generators[g].Init(g == 0);
}

void MinBlepGeneratorStackState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    for (BlepOscillatorCore& core : generators)
        core.SetSampleRate(sampleRate);
}

void MinBlepGeneratorStackState::OnFirstRender(RenderContext&)
{
    // The cast holds because the stack creates its states with itself as owner.
    static_cast<MinBlepGeneratorStack*>(GetOwner())->StartVoice(*this);
}

// ---- Registration and construction -------------------------------------------------------------------------

void MinBlepGeneratorStack::RegisterParameters()
{
    // Concurrent first callers wait until the whole table is filled, so a constructor that returns
    // from here can read stackIds without a lock.
    std::call_once(stackRegistered,
                   []
                   {
                       // The base parameters are registered before those of the generators.
                       Oscillator::RegisterParameters();
                       for (std::size_t g = 0; g < kGenerators; ++g)
                           RegisterStackGenerator(g);
                   });
}

ParameterId MinBlepGeneratorStack::GetParameterIdOf(std::size_t generator, Field field) noexcept
{
    // Out-of-range arguments give 0 rather than reading past the table.
    return generator < kGenerators && field < kFieldCount ? stackIds[generator][field] : 0;
}

MinBlepGeneratorStack::MinBlepGeneratorStack(const String& elementName)
    : Oscillator("MinBlepGeneratorStack", elementName)
{
    // Comes before the binding loop below, which copies the ids out of stackIds.
    RegisterParameters();
    SetDisplayType("Analog Stack");
    // Random starts and noise differ from run to run and between instances; tests set the seed.
    SetRandomState(RandomSource().NextSeed());
    SetStates(new State(this), new State(this));
    using Self = MinBlepGeneratorStack;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t g = 0; g < kGenerators; ++g)
    {
        for (std::uint16_t f = 0; f < kFieldCount; ++f)
        {
            // The accessors undo this packing with / and %: generator 2, field 4 gives 36, and 36
            // / 16 = 2, 36 % 16 = 4. The stride must stay at least as large as the field count, or
            // the fields of neighbouring generators would share an index.
            const auto index = static_cast<std::uint16_t>(g * kStackStride + f);
            const ParameterId id = stackIds[g][f];
            // The field decides the value type, and so which pair of accessors is bound. A new
            // field that is not a float needs a case here, in its accessors and in the
            // registration.
            switch (f)
            {
            case Waveform:
            case Octave:
            case CoarseTune:
            case FineTune:
                infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, &Self::GetIntField,
                                                                              &Self::SetIntField, index));
                break;
            case InvPhase:
            case FreeRunning:
            case Bypass:
            case SyncMode:
                infos.push_back(
                    std::make_unique<ParameterInfo<bool>>(id, this, &Self::GetBoolField, &Self::SetBoolField, index));
                break;
            default:
            {
                auto info = std::make_unique<ParameterInfo<float>>(id, this, &Self::GetFloatField, &Self::SetFloatField,
                                                                   index);
                // Render reads gain and pan per sample through these plain pointers. They are
                // taken before info is moved from, and stay valid because moving a unique_ptr does
                // not move the object it owns.
                if (f == Gain)
                    gainInfos[g] = info.get();
                if (f == Pan)
                    panInfos[g] = info.get();
                infos.push_back(std::move(info));
                break;
            }
            }
        }
    }
    AddParameterInfos(std::move(infos));
}

// One seed drives both the random start phases and the noise words. The noise source gets it with
// some bits flipped, so the two generators do not start from the same number.
void MinBlepGeneratorStack::SetRandomState(std::uint64_t seed) noexcept
{
    randomState = seed;
    noiseSource.SetSeed(seed ^ 0x5DEECE66Dull);
}

// ---- Parameters ---------------------------------------------------------------------------------------------------

float MinBlepGeneratorStack::GetFloatField(State* state, std::uint16_t index) const
{
    // The modulo keeps the array access in range whatever index comes in.
    const std::size_t g = (index / kStackStride) % kGenerators;
    switch (index % kStackStride)
    {
    case Pwm: return state->generators[g].pendingPulseWidth;
    case StartPhase: return state->startPhases[g];
    case Gain: return state->gains[g];
    case Pan: return state->pans[g];
    // Reached by Pitch, the one float field without a case of its own; the setter below relies on
    // the same rule.
    default: return state->generators[g].pitchOffset;
    }
}

void MinBlepGeneratorStack::SetFloatField(State* state, std::uint16_t index, float value)
{
    // A NaN or infinity leaves the last good value in place. The clamps below would not stop a
    // NaN, since its comparisons are all false.
    if (!std::isfinite(value))
        return;
    const std::size_t g = (index / kStackStride) % kGenerators;
    switch (index % kStackStride)
    {
    case Pwm: state->generators[g].pendingPulseWidth = std::clamp(value, 0.01f, 0.99f); break;
    case StartPhase: state->startPhases[g] = std::clamp(value, 0.0f, 1.0f); break;
    // Gain and pan are not held to their ranges (envelopes multiply the gain); the mix clamps the pan.
    case Gain: state->gains[g] = value; break;
    case Pan: state->pans[g] = value; break;
    default: state->generators[g].pitchOffset = std::clamp(value, -96.0f, 96.0f); break;
    }
}

std::int32_t MinBlepGeneratorStack::GetIntField(State* state, std::uint16_t index) const
{
    const BlepOscillatorCore& core = state->generators[(index / kStackStride) % kGenerators];
    switch (index % kStackStride)
    {
    case Waveform: return core.waveform;
    case Octave: return core.octave;
    case CoarseTune: return core.coarse;
    // Fine tune is held as a float in the core but set in whole cents, so rounding gives back the
    // number that was stored.
    default: return static_cast<std::int32_t>(std::lround(core.fine));
    }
}

void MinBlepGeneratorStack::SetIntField(State* state, std::uint16_t index, std::int32_t value)
{
    BlepOscillatorCore& core = state->generators[(index / kStackStride) % kGenerators];
    switch (index % kStackStride)
    {
    case Waveform: core.waveform = std::clamp(value, 1, 6); break;
    case Octave: core.octave = std::clamp(value, -2, 2); break;
    case CoarseTune: core.coarse = std::clamp(value, -12, 12); break;
    default: core.fine = static_cast<float>(std::clamp(value, -100, 100)); break;
    }
}

bool MinBlepGeneratorStack::GetBoolField(State* state, std::uint16_t index) const
{
    const std::size_t g = (index / kStackStride) % kGenerators;
    switch (index % kStackStride)
    {
    case InvPhase: return state->generators[g].invert;
    case FreeRunning: return state->freeRunning[g];
    case Bypass: return state->bypassed[g];
    // SyncMode is the field left for the default, here and in SetBoolField.
    default: return state->generators[g].hardSync;
    }
}

void MinBlepGeneratorStack::SetBoolField(State* state, std::uint16_t index, bool value)
{
    const std::size_t g = (index / kStackStride) % kGenerators;
    switch (index % kStackStride)
    {
    case InvPhase: state->generators[g].invert = value; break;
    case FreeRunning: state->freeRunning[g] = value; break;
    case Bypass: state->bypassed[g] = value; break;
    default: state->generators[g].hardSync = value; break;
    }
}

// Maps a generic parameter id to the stack's own, generator by generator in the order of
// kStackGenericOrder. With the thirteen fields listed there, index 15 is generator 1, position 2,
// which is "Gain2". Other ids come back unchanged.
ParameterId MinBlepGeneratorStack::ResolveParameterId(ParameterId id) const
{
    const auto index = Element::GetGenericIds().GetIndex(id);
    if (index >= kGenerators * kFieldCount)
        return id;
    return stackIds[index / kFieldCount][kStackGenericOrder[index % kFieldCount]];
}

ParameterId MinBlepGeneratorStack::GetParameterId(const char* parameterName) const
{
    // Current names win; the older ones are tried only when the base finds nothing.
    const ParameterId own = Oscillator::GetParameterId(parameterName);
    if (own != 0 || parameterName == nullptr)
        return own;
    // The first matching prefix decides the result, and what follows it must be a generator number
    // from 0. "GenPwm2" is therefore the third generator, now called "Pwm3".
    for (const auto& [prefix, field] : kStackLegacyNames)
    {
        const std::size_t length = std::strlen(prefix);
        if (std::strncmp(parameterName, prefix, length) != 0)
            continue;
        const char* digits = parameterName + length;
        // A bare prefix, a non-digit or more than three digits gives 0. The length limit also
        // keeps the number well inside what atoi can convert.
        if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 3)
            return 0;
        const int number = std::atoi(digits);
        return number >= 0 && number < static_cast<int>(kGenerators) ? stackIds[number][field] : 0;
    }
    return 0;
}

// ---- Documents ---------------------------------------------------------------------------------------------------

bool MinBlepGeneratorStack::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                      int documentFormat)
{
    // Comes first, so that the values read from the legacy children are written over whatever the
    // base loaded.
    const bool result = Oscillator::LoadState(node, context, documentFormat);
    if (documentFormat == DocumentFormat::legacy && node != nullptr)
        LoadLegacyGenerators(node);
    return result;
}

// The children fill the generators in document order, and those beyond kGenerators are ignored.
// Absent attributes read as 0, so a child without "GenGain" is given a gain of 0. Free running and
// pitch are not touched here and keep what they had.
void MinBlepGeneratorStack::LoadLegacyGenerators(const tinyxml2::XMLElement* node)
{
    std::size_t g = 0;
    for (const tinyxml2::XMLElement* child = node->FirstChildElement("GenOscillator");
         child != nullptr && g < kGenerators; child = child->NextSiblingElement("GenOscillator"), ++g)
    {
        const auto& id = stackIds[g];
        SetParameter(id[Waveform], StackIntAttribute(child, "GenWaveForm"));
        SetParameter(id[Pwm], static_cast<float>(StackAttribute(child, "GenPwm")));
        SetParameter(id[Gain], static_cast<float>(StackAttribute(child, "GenGain")));
        SetParameter(id[Pan], static_cast<float>(StackAttribute(child, "GenPan")));
        SetParameter(id[Octave], StackIntAttribute(child, "GenOctave"));
        SetParameter(id[CoarseTune], StackIntAttribute(child, "GenCoarse"));
        // The attribute is a fraction of a semitone and the parameter is in cents: 0.07 becomes 7.
        // Adding 0.5 before the floor rounds to nearest, with halves going up, so 0.125 gives 13
        // and -0.125 gives -12.
        SetParameter(id[FineTune], static_cast<std::int32_t>(std::clamp(
                                       std::floor(StackAttribute(child, "GenFine") * 100.0 + 0.5), -1.0e9, 1.0e9)));
        SetParameter(id[SyncMode], StackIntAttribute(child, "GenSyncMode") > 0);
        SetParameter(id[StartPhase], 0.0f);
        SetParameter(id[InvPhase], StackIntAttribute(child, "GenInvPhase") > 0);
        SetParameter(id[Bypass], false);
    }
    // Continues from where the children ran out. Without this, generators that the document does
    // not mention could go on sounding; with no children at all, the whole stack is bypassed.
    for (; g < kGenerators; ++g)
        SetParameter(stackIds[g][Bypass], true);
}

// ---- Voices --------------------------------------------------------------------------------------------------------

void MinBlepGeneratorStack::StartVoice(State& state) noexcept
{
    // Bypassed generators are started too. One that is switched on during the voice then has a
    // reset core, and bypassing one does not shift the noise words that the others draw.
    for (std::size_t g = 0; g < kGenerators; ++g)
    {
        float start = state.startPhases[g];
        if (state.freeRunning[g])
        {
            // The random state advances only for free-running generators, so with a given seed the
            // start phases also depend on which generators have that switch on.
            randomState = randomState * 1664525u + 1013904223u;
            // Scales the 64-bit word to a fraction of a cycle, adds the set start phase and wraps
            // by dropping the whole part: 0.75 + 0.5 = 1.25 starts at 0.25.
            const double u = static_cast<double>(randomState) * 0x1p-64 + start;
            start = static_cast<float>(u - std::floor(u));
        }
        BlepOscillatorCore& core = state.generators[g];
        core.startPhase = start;
        core.Reset(static_cast<std::uint32_t>(noiseSource.NextInt()), static_cast<std::uint32_t>(noiseSource.NextInt()));
    }
}

void MinBlepGeneratorStack::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                        float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    // The distance from the base note, scaled by note tracking. At full tracking the state's pitch
    // cancels out of the total below; at zero tracking the note has no influence and the pitch
    // remains.
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    const float total = pitchOffset + state.pitch + 60.0f + tracked;
    // The 5.75 octaves are 69 semitones, so a total of 69 gives the reference pitch. With base
    // note 60, full tracking and no offset, note 69 gives exponent 0 and note 81 gives 1, twice
    // the frequency.
    const float hertz = context.GetReferencePitch() * kStackReferenceScale * std::exp2(total * kStackOneTwelfth - 5.75f);
    // All cores get the same base; octave, coarse, fine and pitch offset are kept per core.
    for (BlepOscillatorCore& core : state.generators)
        core.pendingBaseFrequency = hertz;
}

std::uint32_t MinBlepGeneratorStack::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                            float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::uint32_t channelCount = GetRenderChannelCount();
    MemoryPool& pool = context.GetScratchPool();
    // Gives back everything taken from the pool on any return. It is declared before the event
    // list, so that list is destroyed before the pool is rewound.
    MemoryPool::ScopedPosition restore(pool);
    float* left = channels[0];
    float* right = channelCount >= 2 ? channels[1] : nullptr;

    // The sounding generators and, while every gain and pan holds for this render (the usual case), their
    // factors: the generators then render side by side and one pass sums them into the channels.
    std::array<std::uint8_t, kGenerators> sounding;
    std::array<float, kGenerators> leftFactors;
    std::array<float, kGenerators> rightFactors;
    std::uint32_t count = 0;
    bool allHeld = true;
    for (std::size_t g = 0; g < kGenerators; ++g)
    {
        if (state.bypassed[g])
            continue;
        // After the first gain or pan that moves, the rest are not read here. The factors gathered
        // so far go unused, as MixGenerator reads gain and pan again for itself.
        if (allHeld)
        {
            const detail::PerSampleValue gain =
                detail::ReadPerSampleParameter(context, gainInfos[g], state.subBlockOffset, state.gains[g]);
            const detail::PerSampleValue pan =
                detail::ReadPerSampleParameter(context, panInfos[g], state.subBlockOffset, state.pans[g]);
            allHeld = gain.constant && pan.constant;
            if (allHeld)
            {
                const State::MixSides& sides = HeldSides(state.sides[g], pan.value);
                // Stored at count, not at g, so that the factors line up with the entries of
                // sounding.
                leftFactors[count] = sides.left * gain.value;
                rightFactors[count] = sides.right * gain.value;
            }
        }
        // Kept in ascending order, which puts generator 1 first whenever it sounds, ahead of those
        // that use its events.
        sounding[count++] = static_cast<std::uint8_t>(g);
    }
    // Rounded up to a multiple of four samples, so that each buffer begins a whole number of
    // four-float groups after the first: 61 frames give 64, and 64 stay 64.
    const std::uint32_t stride = (frames + 3u) & ~3u;
    // Null for a single generator, for a moving gain or pan, or when the pool has no room. The
    // line below then asks for a single buffer instead.
    float* apart = allHeld && count > 1 ? pool.AllocateArray<float>(static_cast<std::size_t>(stride) * count) : nullptr;
    float* scratch = apart != nullptr ? apart : pool.AllocateArray<float>(stride);
    // With nothing to play or no memory at all, the block is silent but still counts as fully
    // rendered, so the caller does not see a short block.
    if (count == 0 || scratch == nullptr)
    {
        for (std::uint32_t c = 0; c < channelCount; ++c)
            VecZero(frames, channels[c]);
        return frames;
    }

    // Generator 1, the master, records its cycle ends for the generators after it.
    BlepSyncEventList events(pool);
    // Both branches render in the order of sounding and share one event list. A bypassed generator
    // 1 is not rendered, so it records nothing for the others.
    if (apart != nullptr)
    {
        std::array<const float*, kGenerators> rendered;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            float* buffer = apart + static_cast<std::size_t>(stride) * k;
            RenderBlepOscillator(state.generators[sounding[k]], buffer, frames, events);
            rendered[k] = buffer;
        }
        stackmix::MixHeldAll(rendered.data(), leftFactors.data(), rightFactors.data(), count, left, right, frames);
    }
    else
    {
        // One generator at a time through the scratch buffer: the first written over the channels, the
        // others added, each by its gain and pan as they hold or move. (Held factors here: a lone generator,
        // or the pool refused room for all of them apart.)
        for (std::uint32_t k = 0; k < count; ++k)
        {
            const std::size_t g = sounding[k];
            RenderBlepOscillator(state.generators[g], scratch, frames, events);
            // The first generator overwrites the channels, which is why they are not cleared
            // beforehand; from the second on, the mix has to add.
            if (allHeld && k == 0)
                stackmix::MixHeld<false>(scratch, left, right, frames, leftFactors[k], rightFactors[k]);
            else if (allHeld)
                stackmix::MixHeld<true>(scratch, left, right, frames, leftFactors[k], rightFactors[k]);
            else if (k == 0)
                MixGenerator<false>(context, state, g, scratch, left, right, frames);
            else
                MixGenerator<true>(context, state, g, scratch, left, right, frames);
        }
    }
    // The mix fills the first two channels at most, so further ones are cleared here rather than
    // left with old samples.
    for (std::uint32_t c = 2; c < channelCount; ++c)
        VecZero(frames, channels[c]);
    return frames;
}

// Mixes one generator when at least one of the sounding generators has a moving gain or pan. This
// one's own values may still hold, so all the combinations are handled.
template <bool kAdd>
void MinBlepGeneratorStack::MixGenerator(RenderContext& context, State& state, std::size_t g, const float* x,
                                         float* left, float* right, std::uint32_t frames) noexcept
{
    const detail::PerSampleValue gain =
        detail::ReadPerSampleParameter(context, gainInfos[g], state.subBlockOffset, state.gains[g]);
    const detail::PerSampleValue pan =
        detail::ReadPerSampleParameter(context, panInfos[g], state.subBlockOffset, state.pans[g]);
    // A moving pan needs new side factors along the block, so the cached ones are bypassed. A null
    // gain curve tells the mix to use the single gain value.
    if (!pan.constant)
    {
        stackmix::MixMovingPan<kAdd>(x, pan.curve, gain.constant ? nullptr : gain.curve, gain.value, left, right,
                                     frames);
        return;
    }
    // The pan holds here, so its factors come from the cache and only the gain can still vary
    // within the block.
    const State::MixSides& sides = HeldSides(state.sides[g], pan.value);
    if (gain.constant)
        stackmix::MixHeld<kAdd>(x, left, right, frames, sides.left * gain.value, sides.right * gain.value);
    else
        stackmix::MixMovingGain<kAdd>(x, gain.curve, left, right, frames, sides.left, sides.right);
}
} // namespace vyr
