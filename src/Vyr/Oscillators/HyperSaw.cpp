/*
 * Renders a stack of up to 24 detuned saws per voice, with a slow random pitch drift for each saw,
 * and registers the parameters that shape it. Parameter setters clamp into the voice's state and,
 * where pitch depends on the field, call TuneSaws, which caches each active saw's offset and
 * increment. Pitch changes take the same route through UpdatePitch, so Render can start from saws
 * that are already tuned. StartVoice sets phases and reseeds the drifts, and is called from the
 * state's first-render hook. While modulation depth is above zero, Render retunes from the cached
 * offsets in chunks of at most 32 frames and steps the drift after each one.
 */
#include "Vyr/Oscillators/HyperSaw.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/RandomSource.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// Filled by RegisterHyperSawParameters under the once flag; the constructor runs the registration
// before it reads these ids.
HyperSaw::ParameterIds hyperSawIds;
std::once_flag hyperSawRegistered;

// These values travel through ParameterInfo as plain field numbers and come back to GetFloatField
// and SetFloatField. Both enums start at 0, so a field number has meaning only together with its
// own pair of accessors.
enum HyperSawFloat : std::uint16_t
{
    kSawDetune, kSawPanSpread, kSawDetuneCurve, kSawBlend, kSawPhaseSpread, kSawModSpeed, kSawModDepth
};
enum HyperSawInt : std::uint16_t
{
    kSawNumOscs, kSawStackMode
};

constexpr const char* kStackModeLabels[12] = {
    "Normal",           "Center -12",        "Center -24",        "Octave +12",
    "Octave +24",       "Ctr -12 / Oct +12", "Ctr -24 / Oct +12", "Ctr -12 / Oct +24",
    "Ctr -24 / Oct +24", "Fifth",            "Fifth / Ctr -12",   "Fifth / Ctr -24"};
/** Per stack mode: the centre's offset and the upper side's intervals f and g (semitones). */
constexpr float kStackCentre[12] = {0, -12, -24, 0, 0, -12, -24, -12, -24, 0, -12, -24};
// F and G apply to alternate upper saws, so "Octave +24" mixes 24 and 12 semitones and "Fifth"
// mixes 12 and 7. StackOffset decides which saw takes which.
constexpr float kStackUpperF[12] = {0, 0, 0, 12, 24, 12, 12, 24, 24, 12, 12, 12};
constexpr float kStackUpperG[12] = {0, 0, 0, 12, 12, 12, 12, 12, 12, 7, 7, 7};
/** Pair signs per pair count 1 to 12, the pairs' side from the first. */
constexpr const char* kPairSigns[13] = {"",        "+",         "-+",         "--+",         "+--+",
                                        "+---+",   "+-++-+",    "+-+-+-+",    "+-+--+-+",    "+-+-+-+-+",
                                        "+-+-+--+-+", "+-+-+-+-+-+", "+-+-+--+-+-+"};
constexpr double kHyperSawLevel = 1.6876938343048096;
// Multiplied by a negated natural logarithm, this gives -log2, which turns a wanted midpoint into
// a power-curve exponent.
constexpr float kInverseLn2 = 1.442695f;

/** 1 / sqrt(x) from the bit-level estimate and one Newton step. */
float FastInverseSqrt(float x) noexcept
{
    // The input must be positive and finite. The callers here pass values of at least 1, and one
    // Newton step leaves an error below about 0.2 percent.
    const float half = 0.5f * x;
    float y = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<std::uint32_t>(x) >> 1));
    return y * (1.5f - half * y * y);
}

ParameterId AddHyperSawFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                             float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddHyperSawInt(const char* name, const char* display, IntParameterRange range, std::int32_t defaultValue)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range);
    description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

void RegisterHyperSawParameters()
{
    HyperSaw::ParameterIds& id = hyperSawIds;
    ParameterRegistry& registry = ParameterRegistry::Instance();
    id.numOscs = AddHyperSawInt("NumOscs", "Num Oscs", IntParameterRange{1, 24}, 11);
    {
        ParameterDescription<std::int32_t> stack("StackMode", 0, IntParameterRange{0, 11});
        stack.displayName = "Stack Mode";
        stack.valueToText = [](ParameterOwner*, const std::int32_t& value) { return HyperSaw::StackModeText(value); };
        id.stackMode = registry.Register(stack);
    }
    {
        ParameterDescription<bool> track("DetuneKeyTrack", false);
        track.displayName = "Detune Key Track";
        id.detuneKeyTrack = registry.Register(track);
    }
    id.phaseSpread = AddHyperSawFloat("PhaseSpread", "Phase Spread", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
    {
        const ParameterRange range{0.0f, 100.0f};
        ParameterDescription<float> detune("Detune", range, ParameterUnit::Cents, nullptr, 20.0f);
        detune.displayName = "Detune";
        // Controls move logarithmically; modulation stays linear.
        detune.normalisingMapper = std::make_shared<LogMapper>(range, 5.0f);
        id.detune = registry.Register(detune);
    }
    id.panSpread = AddHyperSawFloat("PanSpread", "Pan Spread", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.detuneCurve =
        AddHyperSawFloat("DetuneCurve", "Detune Curve", {-1.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.33f);
    id.modDepth = AddHyperSawFloat("ModDepth", "Mod Depth", {0.0f, 50.0f}, ParameterUnit::Cents, 0.0f);
    id.modSpeed = AddHyperSawFloat("ModSpeed", "Mod Speed", {0.1f, 10.0f}, ParameterUnit::Hertz, 0.1f);
    id.blend = AddHyperSawFloat("Blend", "Blend", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.75f);
    ParameterDescription<std::int32_t> mode = MakeOptionListDescription("OscMode", "Osc Mode", 0, {"Clean", "Airy"});
    id.oscMode = registry.Register(mode);
}
} // namespace

// ---- Saws and drifts ----------------------------------------------------------------------------------------------

void HyperSawVoice::Tune(float hertz) noexcept
{
    // The increment is in cycles per sample. The scale undoes the shrinking of the squared-ramp
    // difference in Render, which is proportional to the increment, so a low note is as loud as a
    // high one.
    frequency = hertz;
    increment = hertz / sampleRate;
    // At half the rate and above the saw only aliases, and at the rate its scale turns infinite: it is muted.
    scale = increment > 0.0f && increment < 0.5f ? sampleRate / ((1.0f - increment) * 4.0f * hertz) : 0.0f;
}

std::uint32_t HyperSawDrift::NextRaw() noexcept
{
    // Schrage's method: 48271 x state mod (2^31 - 1) without overflow.
    constexpr std::int32_t kModulus = 2147483647;
    constexpr std::int32_t kQ = 44488;
    constexpr std::int32_t kR = 3399;
    // The state must lie in 1 to 2^31 - 2: zero maps to zero and the sequence would stay there.
    // StartVoice keeps to this.
    const auto x = static_cast<std::int32_t>(generatorState);
    // The modulus equals 48271 x 44488 + 3399. The first product is at most 48271 x 44487 =
    // 2147431977, which still fits in 31 bits; the difference can be negative, and one addition of
    // the modulus brings it back into range.
    std::int32_t next = 48271 * (x % kQ) - kR * (x / kQ);
    if (next < 0)
        next += kModulus;
    generatorState = static_cast<std::uint32_t>(next);
    return generatorState;
}

// Polar method: a random point in the unit disc yields two independent normal values. One is
// returned and the other kept in spare for the next call, unscaled, so mean and deviation apply
// when it is used.
float HyperSawDrift::NextGaussian() noexcept
{
    float g = 0.0f;
    if (hasSpare)
    {
        hasSpare = false;
        g = spare;
    }
    else
    {
        float u = 0.0f;
        float v = 0.0f;
        float s = 0.0f;
        do
        {
            u = static_cast<float>((NextRaw() - 1.0) * 0x1p-30 - 1.0);
            v = static_cast<float>((NextRaw() - 1.0) * 0x1p-30 - 1.0);
            // Points outside the disc are redrawn, and so is the exact centre, where log(s) / s is
            // undefined.
            s = u * u + v * v;
        } while (s > 1.0f || s == 0.0f);
        const float m = std::sqrt(-2.0f * std::log(s) / s);
        g = u * m;
        spare = v * m;
        hasSpare = true;
    }
    return g * deviation + mean;
}

void HyperSawDrift::Step(std::uint32_t frames) noexcept
{
    const float g = NextGaussian();
    // The pole follows the length of the step in seconds, so a short last chunk does not change
    // the drift speed. At 10 Hz, 48000 Hz and 32 frames, e is exp(-0.0419), about 0.959.
    const auto e = static_cast<float>(std::exp(-2.0 * M_PI * speed / (sampleRate / static_cast<double>(frames))));
    // Two one-pole lowpasses in series smooth the noise. The gain sqrt(1 - e^2) holds the first at
    // unit variance, and (1 - e^2) / sqrt(1 + e^2) does so for the second, whose input is already
    // correlated. The drift's long-term size is therefore independent of speed, and modulation
    // depth alone scales it.
    lowpass1 = e * lowpass1 + std::sqrt(std::max(0.0f, 1.0f - e * e)) * g;
    value = e * value + lowpass1 * (1.0f - e * e) * FastInverseSqrt(1.0f + e * e);
}

// ---- State -----------------------------------------------------------------------------------------------------------

void HyperSawState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // Tune and Step both divide by or into the rate, so a zero or negative one is replaced here.
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    for (HyperSawVoice& saw : saws)
        saw.sampleRate = rate;
    for (HyperSawDrift& drift : drifts)
        drift.sampleRate = rate;
}

void HyperSawState::OnFirstRender(RenderContext&)
{
    // The cast relies on the owner being a HyperSaw; the constructor creates its states with
    // itself as the argument.
    static_cast<HyperSaw*>(GetOwner())->StartVoice(*this);
}

// ---- Registration and construction -------------------------------------------------------------------------

void HyperSaw::RegisterParameters()
{
    // The base class's parameters go in first. The flag makes later constructions skip both steps.
    std::call_once(hyperSawRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterHyperSawParameters();
                   });
}

const HyperSaw::ParameterIds& HyperSaw::GetParameterIds() noexcept
{
    return hyperSawIds;
}

String HyperSaw::StackModeText(std::int32_t mode)
{
    // The clamp keeps an out-of-range mode inside the label table.
    return String(kStackModeLabels[std::clamp(mode, 0, 11)]);
}

HyperSaw::HyperSaw(const String& elementName) : Oscillator("HyperSaw", elementName)
{
    RegisterParameters();
    SetDisplayType("SupraSaw");
    // Phases and drifts differ from run to run and between instances; tests set the seed.
    SetRandomSeed(static_cast<std::uint32_t>(RandomSource().NextSeed()));
    SetStates(new State(this), new State(this));
    using Self = HyperSaw;
    const ParameterIds& id = hyperSawIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id.numOscs, this, &Self::GetIntField,
                                                                  &Self::SetIntField, std::uint16_t{kSawNumOscs}));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id.stackMode, this, &Self::GetIntField,
                                                                  &Self::SetIntField, std::uint16_t{kSawStackMode}));
    const std::pair<ParameterId, HyperSawFloat> floats[] = {
        {id.detune, kSawDetune},           {id.panSpread, kSawPanSpread}, {id.detuneCurve, kSawDetuneCurve},
        {id.blend, kSawBlend},             {id.phaseSpread, kSawPhaseSpread}, {id.modSpeed, kSawModSpeed},
        {id.modDepth, kSawModDepth}};
    for (const auto& [parameter, field] : floats)
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatField,
                                                               &Self::SetFloatField, static_cast<std::uint16_t>(field)));
    AddParameterInfos(std::move(infos));
}

void HyperSaw::SetRandomSeed(std::uint32_t seed) noexcept
{
    phaseGenerator.seed(seed);
    // Reduced to the modulus of the drift generator, because StartVoice derives generator states
    // from it.
    driftSeed = seed % 2147483647u;
}

// ---- Parameters -------------------------------------------------------------------------------------------------

float HyperSaw::GetFloatField(State* state, std::uint16_t field) const
{
    switch (field)
    {
    case kSawDetune: return state->detune;
    case kSawPanSpread: return state->panSpread;
    case kSawDetuneCurve: return state->detuneCurve;
    case kSawBlend: return state->blend;
    case kSawPhaseSpread: return state->phaseSpread;
    case kSawModSpeed: return state->modSpeed;
    // The default case stands for modulation depth, so a new float field needs its own case here
    // and in SetFloatField.
    default: return state->modDepth;
    }
}

void HyperSaw::SetFloatField(State* state, std::uint16_t field, float value)
{
    // std::clamp lets NaN through, and it would then spread into increments and phases. The
    // previous value is kept instead.
    if (!std::isfinite(value))
        return;
    // Cases that break affect pitch and fall to TuneSaws; those that return are read directly by
    // Render or StartVoice. Modulation depth must retune: once it is zero, Render stops tuning,
    // and the saws would otherwise stay at their last drifted pitch.
    switch (field)
    {
    case kSawDetune: state->detune = std::clamp(value, 0.0f, 100.0f); break;
    case kSawPanSpread: state->panSpread = std::clamp(value, 0.0f, 1.0f); return;
    case kSawDetuneCurve: state->detuneCurve = std::clamp(value, -1.0f, 1.0f); break;
    case kSawBlend: state->blend = std::clamp(value, 0.0f, 1.0f); return;
    case kSawPhaseSpread: state->phaseSpread = std::clamp(value, 0.0f, 1.0f); return;
    case kSawModSpeed: state->modSpeed = std::clamp(value, 0.1f, 10.0f); return;
    default: state->modDepth = std::clamp(value, 0.0f, 50.0f); break;
    }
    TuneSaws(*state);
}

std::int32_t HyperSaw::GetIntField(State* state, std::uint16_t field) const
{
    return field == kSawNumOscs ? state->numOscs : state->stackMode;
}

void HyperSaw::SetIntField(State* state, std::uint16_t field, std::int32_t value)
{
    if (field == kSawNumOscs)
        state->numOscs = std::clamp(value, 1, State::kMaxSaws);
    else
        state->stackMode = std::clamp(value, 0, 11);
    // Both fields change the offsets, and a higher count brings in saws that have not been tuned
    // for the current pitch.
    TuneSaws(*state);
}

ParameterId HyperSaw::ResolveParameterId(ParameterId id) const
{
    const ParameterIds& p = hyperSawIds;
    // The position in this list is the generic index: index 0 reaches NumOscs, index 1 Detune.
    // Reordering it redirects generic ids to other parameters; an index past the end leaves the id
    // as it was.
    const ParameterId order[] = {p.numOscs,     p.detune,   p.panSpread, p.detuneCurve, p.blend,
                                 p.phaseSpread, p.modSpeed, p.modDepth,  p.stackMode};
    const auto index = Element::GetGenericIds().GetIndex(id);
    return index < std::size(order) ? order[index] : id;
}

// ---- Tuning --------------------------------------------------------------------------------------------------------

float HyperSaw::PanSide(std::int32_t count, std::int32_t index) noexcept
{
    // Returns +1 for right, -1 for left and 0 for the lone centre saw of an odd count. The clamp
    // also keeps the pair count within the sign table.
    count = std::clamp(count, 1, State::kMaxSaws);
    const bool odd = (count & 1) != 0;
    if (odd && index == 0)
        return 0.0f;
    const std::int32_t pairs = odd ? (count - 1) / 2 : count / 2;
    // Even counts pair saws 2j - 2 and 2j - 1, odd counts 2j - 1 and 2j (j from 1).
    const std::int32_t pair = odd ? (index - 1) / 2 : index / 2;
    const float sign = kPairSigns[pairs][pair] == '+' ? 1.0f : -1.0f;
    const bool oddSaw = (index & 1) != 0;
    // The saw detuned upwards takes the pair's sign and its partner the opposite. With 4 saws the
    // signs are "-+", so saws 0 to 3 get +1, -1, -1, +1.
    return (odd ? !oddSaw : oddSaw) ? sign : -sign;
}

float HyperSaw::DetunedFrequency(const State& state, std::int32_t index, float base) noexcept
{
    // Gives the same pitch as TuneSaws, but computes the stack offset afresh and leaves the state
    // untouched.
    return std::exp2((StackOffset(state, index) + DriftOffset(state, index)) / 12.0f) * base;
}

float HyperSaw::DriftOffset(const State& state, std::int32_t index) noexcept
{
    if (!(state.modDepth > 0.0f))
        return 0.0f;
    const float d = state.drifts[static_cast<std::size_t>(index)].value;
    const float d2 = d * d;
    const float d4 = d2 * d2;
    // A soft limit of the drift to +-1: d (d^8 + 1)^(-1/8).
    return state.modDepth * 0.01f * d * FastInverseSqrt(std::sqrt(std::sqrt(d4 * d4 + 1.0f)));
}

float HyperSaw::StackOffset(const State& state, std::int32_t index) noexcept
{
    const std::int32_t count = std::clamp(state.numOscs, 1, State::kMaxSaws);
    const std::int32_t mode = std::clamp(state.stackMode, 0, 11);
    const float c = state.detune * 0.01f;
    // b is the share of the detune that a pair halfway out receives, since 0.5 to the power
    // -log2(b) is b. Curve 0 gives y = 1, an even spacing. Curve -1 gives y = 0, so each pair gets
    // the full detune; curve 1 makes y infinite, so just the outermost pair moves.
    const float b = 0.5f - 0.5f * state.detuneCurve;
    const float y = std::log(b) * -kInverseLn2;
    float e = 0.0f;
    const auto spread = [&](std::int32_t pair, std::int32_t pairs, bool down)
    {
        const float r = std::clamp(static_cast<float>(pair) / static_cast<float>(pairs), 0.0f, 1.0f);
        const float offset = std::pow(r, y) * c;
        return down ? -offset : offset;
    };
    if ((count & 1) != 0)
    {
        if (index == 0)
            e = kStackCentre[mode];
        else
        {
            // Odd counts: saw 0 is the centre, odd saws go down, even saws up. With 5 saws,
            // "Octave +24", detune 20 and curve 0, saw 2 lands at 0.1 + 12 = 12.1 semitones and
            // saw 4 at 0.2 + 24 = 24.2, while saws 1 and 3 stay at -0.1 and -0.2.
            e = spread((index - 1) / 2 + 1, (count - 1) / 2, (index & 1) != 0);
            if ((index & 1) == 0)
                e += index % 4 == 2 ? kStackUpperG[mode] : kStackUpperF[mode];
        }
    }
    else
    {
        // Even counts: even saws go down and odd saws up. Saws 0 and 1 form the centre, sharing
        // its offset while still being detuned as the innermost pair. The intervals start at saw 3
        // with F, then saw 5 takes G.
        e = spread(index / 2 + 1, count / 2, (index & 1) == 0);
        if (index < 2)
            e += kStackCentre[mode];
        else if ((index & 1) != 0)
            e += (index + 1) % 4 == 2 ? kStackUpperG[mode] : kStackUpperF[mode];
    }
    return e;
}

float HyperSaw::SawWeight(std::int32_t count, std::int32_t index, float blend) noexcept
{
    // An even count has two centre saws. As blend goes from 0 to 1, the centre weight falls from
    // about 0.998 to 0.444 and the side weight rises from about 0.044 to 0.591.
    const bool centre = index == 0 || (index == 1 && (count & 1) == 0);
    return centre ? -0.55366f * blend + 0.99785f : (-0.73764f * blend + 1.2841f) * blend + 0.044372f;
}

void HyperSaw::TuneSaws(State& state) noexcept
{
    // Pitch 69 gives 69 / 12 - 5.75 = 0 and thus 440 Hz.
    const float base = 440.0f * std::exp2(state.tunedPitch / 12.0f - 5.75f);
    const std::int32_t count = std::clamp(state.numOscs, 1, State::kMaxSaws);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        // Cached without the drift, so that Render can add a fresh drift to it without repeating
        // the logarithm and power of StackOffset.
        state.offsets[k] = StackOffset(state, i);
        state.saws[k].Tune(std::exp2((state.offsets[k] + DriftOffset(state, i)) / 12.0f) * base);
    }
}

// ---- Voices ----------------------------------------------------------------------------------------------------------

void HyperSaw::StartVoice(State& state) noexcept
{
    std::array<float, State::kMaxSaws> draws{};
    for (float& draw : draws)
        draw = static_cast<float>(phaseGenerator()) * 0x1p-32f;
    std::sort(draws.begin(), draws.end());
    // The exponent is -log2(1 - spread^2 / 2). A spread of 1 gives 1 and leaves the draws uniform;
    // a spread of 0 gives 0, so each draw becomes 1, wraps to phase 0 and the saws start aligned.
    // At 0.5 a draw of 0.5 becomes 0.875.
    const float exponent = std::log(1.0f - state.phaseSpread * state.phaseSpread * 0.5f) * -kInverseLn2;
    for (std::size_t k = 0; k < draws.size(); ++k)
    {
        // Stepping 7 places through the sorted draws gives neighbouring saws distant phases. Each
        // draw is used once as long as the array size is not a multiple of 7; with 24 the order
        // begins 0, 7, 14, 21, 4.
        const float a = std::clamp(draws[(7 * k) % draws.size()], 0.0f, 1.0f);
        HyperSawVoice& saw = state.saws[k];
        saw.phase = std::fmod(std::pow(a, exponent), 1.0f);
        // Both history values match the starting phase, so the first difference in Render is zero.
        // Stale or zero values would be magnified by the scale into a click, most strongly on low
        // notes.
        saw.parabola1 = saw.parabola2 = (2.0f * saw.phase - 1.0f) * (2.0f * saw.phase - 1.0f);
        HyperSawDrift& drift = state.drifts[k];
        drift.generatorState = static_cast<std::uint32_t>((driftSeed + k) % 2147483647u);
        // A zero state would never leave zero, and NextGaussian would then redraw for ever.
        if (drift.generatorState == 0)
            drift.generatorState = 1;
        drift.mean = 0.0f;
        drift.deviation = 1.0f;
        drift.hasSpare = false;
        drift.lowpass1 = drift.value = 0.0f;
    }
    // The next voice drifts differently.
    driftSeed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(driftSeed) * 48271u) % 2147483647u);
}

void HyperSaw::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<State&>(base);
    Oscillator::InitVoiceState(state, context);
    // Leaves the saws tuned for the new note, since UpdatePitch ends in TuneSaws.
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
}

void HyperSaw::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float v = state.pitch;
    // Tracking scales the distance from the base note. With base note 60, no offsets and note 69,
    // full tracking gives 69 and half tracking 64.5; with none, the note has no influence.
    const float p = pitchOffset + (v + 60.0f) +
                    (notePitch - (static_cast<float>(GetBaseNote()) + v)) * GetNoteTracking();
    // 0.0022727272 is 1 / 440, so a reference of 440 Hz leaves p unchanged and 432 Hz lowers it by
    // about 0.32 semitones.
    state.tunedPitch = 12.0f * std::log2(std::exp2(p / 12.0f - 5.75f) * context.GetReferencePitch() * 0.0022727272f) + 69.0f;
    TuneSaws(state);
}

std::uint32_t HyperSaw::Render(RenderContext&, OscillatorState& base, std::uint32_t frames, float* const* channels)
{
    auto& state = static_cast<State&>(base);
    float* left = channels[0];
    float* right = GetRenderChannelCount() > 1 ? channels[1] : nullptr;
    // The saws are added into the buffers, so these must start at zero.
    std::fill(left, left + frames, 0.0f);
    if (right != nullptr)
        std::fill(right, right + frames, 0.0f);
    const float baseHz = 440.0f * std::exp2(state.tunedPitch / 12.0f - 5.75f);
    const std::int32_t count = std::clamp(state.numOscs, 1, State::kMaxSaws);
    // Saws at different frequencies add in power, so dividing by the root of the count keeps
    // loudness roughly steady as saws are added.
    const double level = kHyperSawLevel / std::sqrt(static_cast<double>(count));
    for (std::int32_t i = 0; i < count; ++i)
    {
        HyperSawVoice& saw = state.saws[static_cast<std::size_t>(i)];
        // Equal-power pan of the saw's weight.
        const auto gain = static_cast<float>(SawWeight(count, i, state.blend) * level);
        const float pan = state.panSpread * PanSide(count, i);
        // The squares of the two gains add up to gain squared. Pan 0 gives both sides 0.707 of it,
        // and pan 1 gives the right side the whole.
        const float toLeft = std::sin(static_cast<float>(M_PI) * 0.25f * (1.0f - pan)) * gain;
        const float toRight = std::sin(static_cast<float>(M_PI) * 0.25f * (1.0f + pan)) * gain;
        // Works on local copies and writes them back at the end, so the next chunk or block
        // continues the waveform without a jump.
        const auto run = [&](std::uint32_t from, std::uint32_t to)
        {
            float phase = saw.phase;
            float p1 = saw.parabola1;
            float p2 = saw.parabola2;
            const float halfScale = 0.5f * saw.scale;
            const float increment = saw.increment;
            for (std::uint32_t n = from; n < to; ++n)
            {
                const float u = 2.0f * phase - 1.0f;
                const float square = u * u;
                // Differencing the squared ramp over two samples yields a saw with less aliasing
                // than the bare ramp. At increment 0.01 and phases 0.50, 0.51, 0.52 the squares
                // are 0, 0.0004 and 0.0016; 0.0016 times a half scale of 12.63 gives 0.0202, the
                // middle ramp value 0.02 divided by 0.99.
                const float out = (square - p2) * halfScale;
                p2 = p1;
                p1 = square;
                phase += increment;
                // A loop rather than a single subtraction, because a muted saw still advances and
                // its increment can exceed 1.
                while (phase >= 1.0f)
                    phase -= 1.0f;
                left[n] += out * toLeft;
                if (right != nullptr)
                    right[n] += out * toRight;
            }
            saw.phase = phase;
            saw.parabola1 = p1;
            saw.parabola2 = p2;
        };
        // Without modulation the increments from the last TuneSaws hold for the whole block, and
        // the drift stands still.
        if (state.modDepth <= 0.0f)
        {
            run(0, frames);
            continue;
        }
        HyperSawDrift& drift = state.drifts[static_cast<std::size_t>(i)];
        drift.speed = state.modSpeed;
        const float offset = state.offsets[static_cast<std::size_t>(i)];
        for (std::uint32_t from = 0; from < frames; from += 32)
        {
            const std::uint32_t to = std::min(frames, from + 32);
            // Tuning comes before the chunk and the drift step after it, so a new voice plays its
            // first chunk undrifted. A block of 100 frames runs as 32, 32, 32 and 4, and Step
            // receives the real length each time.
            saw.Tune(std::exp2((offset + DriftOffset(state, i)) / 12.0f) * baseHz);
            run(from, to);
            drift.Step(to - from);
        }
    }
    return frames;
}
} // namespace vyr
