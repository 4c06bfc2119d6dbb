/*
 * Plays a cosine whose phase has been bent. StartVoice finds a voice's start phase, UpdatePitch
 * turns its note into a phase increment, and Render steps the phase, folds and bends it, takes the
 * cosine and brings an oversampled result down to the output rate. The parameter setters store
 * values already converted for this work, and GetShapeTerms derives a block's constants from them.
 * Render uses the increment and the oversampling that the last UpdatePitch left in the state, so a
 * pitch update has to come before it.
 */
#include "Vyr/Oscillators/PdOscillator.h"

#include "Vyr/DSP/PolySinCos.h"
#include "Vyr/Oscillators/PdOscillatorShaping.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/RandomSource.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
PdOscillator::ParameterIds pdIds;
std::once_flag pdRegistered;

// Tells GetFloatField and SetFloatField which value is meant, as one pair of accessors serves all
// the float parameters. kPdScale has no case of its own and lands in the default branch, so a new
// tag needs a case in both switches or it would read and write the scale.
enum PdField : std::uint16_t
{
    kPdSymmetry, kPdShape, kPdSwing, kPdInflexion, kPdDepth, kPdFuzz, kPdScale
};

constexpr double kPdPassbandHz = 20000.0;
constexpr double kPdStopbandDb = 78.0;
/** Below this curvature (Symmetry 0 leaves 1e-6) the series of expm1 to the fourth power is exact to double
    precision over the curve's whole input, 0 to 1: the next term is below 1e-18 of the value. */
constexpr double kPdSeriesCurve = 1e-4;

ParameterId AddPdFloat(const char* name, const char* display, ParameterRange range, float defaultValue)
{
    ParameterDescription<float> description(name, range, ParameterUnit::PercentNormalized, nullptr, defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State --------------------------------------------------------------------------------------------------------

void PdOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // A rate of 0 or less becomes 44100 Hz, the same fallback as in UpdatePitch, so the filter and
    // the increment assume one rate.
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    // The filter is designed only when the rate differs from the last one; preparing again at the
    // same rate keeps the design and just resets it.
    if (designedRate != rate)
    {
        oversampler.Design(OversamplerStage::GuardedEdge(kPdPassbandHz, rate), kPdStopbandDb);
        designedRate = rate;
    }
    else
        oversampler.Reset();
}

void PdOscillatorState::OnFirstRender(RenderContext&)
{
    // The cast holds because PdOscillator's constructor makes its states with itself as the owner.
    static_cast<PdOscillator*>(GetOwner())->StartVoice(*this);
}

// Works out once per block what would otherwise cost divisions and an expm1 for each sample. The
// terms are a snapshot: a parameter set afterwards shows only in the next call's result.
PdOscillatorState::ShapeTerms PdOscillatorState::GetShapeTerms() const noexcept
{
    ShapeTerms terms{};
    // Keeps the divisor off zero at Fuzz 0. The step is then so fine that Fold shifts a position
    // by only about 1e-12.
    terms.foldDivisor = static_cast<double>(fuzz) + 1e-12;
    terms.foldReciprocal = 1.0 / terms.foldDivisor;
    // Near Inflexion 0 the rate becomes huge and the depth, divided by it, all but vanishes: a
    // stored depth of 6 gives about 0.000001. At Inflexion 1 the same 6 gives about 0.95.
    terms.wobbleRate = pdshaping::kTwoPi / (static_cast<double>(inflexion) + 1e-6);
    terms.wobbleDepth = inflexionDepth / terms.wobbleRate;
    // expm1(0) is 0, so without the offset Symmetry 0 would make the next line divide by zero.
    terms.curve = static_cast<double>(symmetryCurve) + 1e-6;
    terms.curveDivisor = 1.0 / std::expm1(terms.curve);
    terms.nearlyLinear = terms.curve < kPdSeriesCurve;
    terms.strength = shapeStrength;
    terms.inverse = shape < 0.0f;
    // S-curve: the saturation's value at l = 0; inverse curve: its slope factor.
    terms.saturation = terms.strength / (-1.0 - terms.strength);
    // SetFloatField stores a strength above 0 even for Shape 0, so saturation is not 0 and this
    // stays finite: about 5000 at Shape 0 and about 0.5 at Shape 1.
    terms.saturationScale = 1.0 / (-2.0 * terms.saturation);
    terms.inverseSlope = -terms.strength / (terms.strength + 1.0);
    terms.scale = scale;
    return terms;
}

// The whole curve for a single point. Render does the same steps in runs, so a change to one has
// to be made in the other.
double PdOscillatorState::Shape(const ShapeTerms& t, double x) noexcept
{
    const double y = Fold(t, x);
    return ShapeFolded(t, y, PolySin(t.wobbleRate * y));
}

double PdOscillatorState::Fold(const ShapeTerms& t, double x) noexcept
{
    // Adds to x its remainder over the divisor, then wraps the sum into 0 to 1. With Fuzz 0.25, x
    // = 0.3 gives 0.6 - 1 * 0.25 = 0.35. With Fuzz 1, x = 0.3 gives 0.6, so the cycle is run
    // through twice.
    double y = 2.0 * x - pdshaping::Floor(x * t.foldReciprocal) * t.foldDivisor;
    y -= pdshaping::Floor(y);
    return y;
}

double PdOscillatorState::ShapeFolded(const ShapeTerms& t, double y, double wobble) noexcept
{
    using pdshaping::ShapeFoldedAs;
    // Turns two run-time flags into template arguments, nearlyLinear first and inverse second.
    // Both are bool, so swapping them would still compile and pick the wrong curve.
    if (t.nearlyLinear)
        return t.inverse ? ShapeFoldedAs<true, true>(t, y, wobble) : ShapeFoldedAs<true, false>(t, y, wobble);
    return t.inverse ? ShapeFoldedAs<false, true>(t, y, wobble) : ShapeFoldedAs<false, false>(t, y, wobble);
}

// ---- Registration and construction -----------------------------------------------------------------------------

void PdOscillator::RegisterParameters()
{
    std::call_once(pdRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       ParameterIds& id = pdIds;
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       id.symmetry = AddPdFloat("Symmetry", nullptr, {0.0f, 1.0f}, 0.0f);
                       id.shape = AddPdFloat("Shape", nullptr, {-1.0f, 1.0f}, 0.0f);
                       id.swing = AddPdFloat("Swing", nullptr, {0.0f, 1.0f}, 0.0f);
                       id.inflexion = AddPdFloat("Inflexion", nullptr, {0.0f, 1.0f}, 0.0f);
                       id.depth = AddPdFloat("Depth", "Inflexion depth", {0.0f, 1.0f}, 0.2f);
                       ParameterDescription<bool> randomStart("Random", false);
                       randomStart.displayName = "Random phase start";
                       id.random = registry.Register(randomStart);
                       ParameterDescription<std::int32_t> factor("Oversampling", 0, IntParameterRange{0, 4},
                                                                ParameterUnit::Generic, false, true);
                       factor.valueToText = [](ParameterOwner*, const std::int32_t& value)
                       { return PdOscillator::OversamplingText(value); };
                       factor.SetFlag(ParameterFlag::modulatable, false);
                       id.oversampling = registry.Register(factor);
                       id.fuzz = AddPdFloat("Fuzz", nullptr, {0.0f, 1.0f}, 0.0f);
                       id.scale = AddPdFloat("Scale", nullptr, {0.0f, 1.0f}, 1.0f);
                   });
}

const PdOscillator::ParameterIds& PdOscillator::GetParameterIds() noexcept
{
    return pdIds;
}

String PdOscillator::OversamplingText(std::int32_t value)
{
    // Shows the factor, not the stored exponent: 0 gives "None", 1 gives "2x", 2 gives "4x".
    if (value <= 0)
        return String("None");
    return String("%1x").Arg(1 << std::min(value, OversamplerStage::kStages));
}

PdOscillator::PdOscillator(const String& elementName) : Oscillator("PdOscillator", elementName)
{
    // Must come before pdIds is read below, or the infos would be bound to ids that have not been
    // registered.
    RegisterParameters();
    SetDisplayType("Phase Shaper");
    // Random starts differ from run to run and between instances (the generator's own seed); tests set it.
    SetStates(new State(this), new State(this));
    using Self = PdOscillator;
    const ParameterIds& id = pdIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const std::pair<ParameterId, PdField> floats[] = {{id.symmetry, kPdSymmetry}, {id.shape, kPdShape},
                                                      {id.swing, kPdSwing},       {id.inflexion, kPdInflexion},
                                                      {id.depth, kPdDepth}};
    for (const auto& [parameter, field] : floats)
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatField,
                                                               &Self::SetFloatField, static_cast<std::uint16_t>(field)));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(id.random, this, &Self::GetRandom, &Self::SetRandom));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id.oversampling, this, &Self::GetOversamplingValue,
                                                                  &Self::SetOversamplingValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(id.fuzz, this, &Self::GetFloatField, &Self::SetFloatField,
                                                           std::uint16_t{kPdFuzz}));
    infos.push_back(std::make_unique<ParameterInfo<float>>(id.scale, this, &Self::GetFloatField, &Self::SetFloatField,
                                                           std::uint16_t{kPdScale}));
    AddParameterInfos(std::move(infos));
}

void PdOscillator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    // There may be no prototype state. When there is one, it gets the current block size and rate,
    // which also designs its oversampler.
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

// ---- Parameters ---------------------------------------------------------------------------------------------------

float PdOscillator::GetFloatField(State* state, std::uint16_t field) const
{
    switch (field)
    {
    // Each case undoes the conversion in SetFloatField, so the two switches must change together.
    // Symmetry 0.5 is stored as 3, Swing 0.25 as 1.25, Depth 0.2 as 6 and Scale 0 as 0.5.
    case kPdSymmetry: return state->symmetryCurve / 6.0f;
    case kPdShape: return state->shape;
    case kPdSwing: return state->swingSplit - 1.0f;
    case kPdInflexion: return state->inflexion;
    case kPdDepth: return state->inflexionDepth / 30.0f;
    case kPdFuzz: return state->fuzz;
    default: return 2.0f * state->scale - 1.0f;
    }
}

void PdOscillator::SetFloatField(State* state, std::uint16_t field, float value)
{
    // std::clamp lets NaN through, and it would then spread through the phase curve. A value that
    // is not finite leaves the old setting in place.
    if (!std::isfinite(value))
        return;
    switch (field)
    {
    case kPdSymmetry: state->symmetryCurve = 6.0f * std::clamp(value, 0.0f, 1.0f); break;
    case kPdShape:
    {
        state->shape = std::clamp(value, -1.0f, 1.0f);
        const double magnitude = std::abs(static_cast<double>(state->shape));
        // Only the size of Shape counts here; its sign is read later as the inverse flag. The
        // strength rises steeply, from about 0.0001 at 0 through 0.82 at 0.5 to 98 at 1, where the
        // divisor is still 0.0101.
        state->shapeStrength = static_cast<float>((0.0001 + 0.99 * magnitude) / (1.0001 - 0.99 * magnitude));
        break;
    }
    case kPdSwing: state->swingSplit = 1.0f + std::clamp(value, 0.0f, 1.0f); break;
    case kPdInflexion: state->inflexion = std::clamp(value, 0.0f, 1.0f); break;
    case kPdDepth: state->inflexionDepth = 30.0f * std::clamp(value, 0.0f, 1.0f); break;
    case kPdFuzz: state->fuzz = std::clamp(value, 0.0f, 1.0f); break;
    default: state->scale = 0.5f + 0.5f * std::clamp(value, 0.0f, 1.0f); break;
    }
}

void PdOscillator::SetOversamplingValue(std::int32_t value)
{
    oversampling.store(std::clamp(value, 0, OversamplerStage::kStages), std::memory_order_relaxed);
}

ParameterId PdOscillator::ResolveParameterId(ParameterId id) const
{
    const ParameterIds& p = pdIds;
    // Not the order of registration: Fuzz stands before Random and Oversampling here, so index 5
    // resolves to Fuzz. An index past the end returns the id unchanged.
    const ParameterId order[] = {p.symmetry, p.shape,  p.swing,        p.inflexion, p.depth,
                                 p.fuzz,     p.random, p.oversampling, p.scale};
    const auto index = Element::GetGenericIds().GetIndex(id);
    return index < std::size(order) ? order[index] : id;
}

// ---- Voices --------------------------------------------------------------------------------------------------------

void PdOscillator::StartVoice(State& state) noexcept
{
    // Halves the interval 0 to 1 in search of the point where the curve reaches 0.75, which works
    // only while the curve does not fall. Ten halvings bring the interval below 0.001, so the loop
    // is bounded. If the curve stays under 0.75, u ends just below 1.
    double lo = 0.0;
    double hi = 1.0;
    double u = 0.5;
    double v = state.Shape(u);
    while (std::abs(v - 0.75) > 0.001 && hi - lo > 0.001)
    {
        (v >= 0.75 ? hi : lo) = u;
        u = (lo + hi) * 0.5;
        v = state.Shape(u);
    }
    state.startPhase = static_cast<float>(u * state.swingSplit);
    if (state.randomStart)
    {
        // The factor is 2 to the power -31, so an integer of 2 to the power 30 adds 0.5. The loop
        // then takes off whole units: 1.7 becomes 0.7.
        state.startPhase += static_cast<float>(random.NextInt()) * 0x1p-31f;
        while (state.startPhase > 1.0f)
            state.startPhase -= 1.0f;
    }
}

void PdOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    // At full tracking state.pitch cancels out, leaving pitchOffset + 60 + notePitch - base note.
    // At no tracking the note drops out instead.
    const float p = pitchOffset + state.pitch + 60.0f +
                    GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    // Each voice renders at the factor its increment was worked out for: a change reaches a sounding voice
    // with its next pitch update, never half of it.
    state.oversampling = GetOversampling();
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    // p = 69 makes the exponent 0 and gives the reference pitch; 81 gives twice that. The step is
    // per oversampled sample: 440 Hz at 44100 Hz with a factor of 4 is 440 / 176400, about 0.0025.
    state.increment = context.GetReferencePitch() * 0.99999994f * std::exp2(p / 12.0f - 5.75f) /
                      (static_cast<float>(1 << state.oversampling) * rate);
}

std::uint32_t PdOscillator::Render(RenderContext&, OscillatorState& base, std::uint32_t frames,
                                   float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::int32_t octaves = std::clamp(state.oversampling, 0, OversamplerStage::kStages);
    const std::uint32_t m = frames << octaves;
    const double e = state.swingSplit;
    const pdshaping::Swing swing{e, 1.0 / e, 1.0 / (2.0 - e)};
    const PdOscillatorState::ShapeTerms terms = state.GetShapeTerms();
    const double start = state.startPhase;
    const double increment = state.increment;
    double phase = state.phase;
    // The shaping in passes over runs of samples, each the same operations as Shape: one sample's chain
    // (fold, sine, curves, cosine) is long, and only in passes of their own do the samples' steps run side by
    // side, four to a vector. The phases alone go one after another. An oversampled run is brought down at
    // once: 256 samples (5 KiB on the stack) give the decimator 16 outputs a call at 16 times the rate, where
    // 64 left the setting up of its stages a large part of its time.
    constexpr std::uint32_t kRun = 256;
    // Makes each full run divide evenly by every factor, so n >> octaves loses no samples.
    static_assert(kRun % (1u << OversamplerStage::kStages) == 0);
    // Takes the folded positions, then the bent phase that the cosine reads.
    double folded[kRun];
    // The run's phases, then the wobble's sines.
    double wobble[kRun];
    float high[kRun];
    for (std::uint32_t done = 0; done < m; done += kRun)
    {
        const std::uint32_t n = std::min(kRun, m - done);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The start is added for each sample and never stored in state.phase, which holds only
            // the distance travelled.
            wobble[i] = start + phase;
            phase += increment;
        }
        pdshaping::FoldRun(terms, swing, wobble, folded, n);
        PolySinScaled(wobble, folded, terms.wobbleRate, n);
        pdshaping::ShapeRun(terms, folded, wobble, n);
        // Without oversampling the cosine goes straight to the output; otherwise it goes to a
        // buffer that the decimator reads.
        float* out = octaves == 0 ? channels[0] + done : high;
        PolyCosToFloat(out, folded, n);
        // m and each run are whole multiples of the factor.
        if (octaves > 0)
            state.oversampler.Downsample(channels[0] + (done >> octaves), high, static_cast<std::int32_t>(n >> octaves),
                                         octaves);
    }
    state.phase = phase;
    return frames;
}
} // namespace vyr
