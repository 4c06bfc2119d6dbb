/*
 * Renders a wavefolding voice at twice the output rate and decimates it to one channel. Prepare
 * sets the folder's cells and the decimator, UpdatePitch sets the phase step for the doubled rate,
 * and Render reads both along with the controls. The parameter setters keep foldNormaliser in step
 * with Symmetry and Timbre. Render divides by that field, which starts at 0, so a state has to be
 * prepared before it is rendered.
 */
#include "Vyr/Oscillators/BuchlaOscillator.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// Zero until RegisterParameters has filled them; the constructor registers first and then reads
// them.
BuchlaOscillator::ParameterIds buchlaIds;
std::once_flag buchlaRegistered;
constexpr const char* kBuchlaType = "BuchlaOscillator";

// Tags handed to ParameterInfo, so that three float parameters can share one getter and one
// setter.
enum BuchlaField : std::uint16_t
{
    kBuchlaSymmetry, kBuchlaTimbre, kBuchlaOrder
};

/** The decimator's design: pass band to 20 kHz (held below half the rate), 78 dB stop band. */
constexpr double kBuchlaPassbandHz = 20000.0;
constexpr double kBuchlaStopbandDb = 78.0;

ParameterId AddBuchlaFloat(const char* name)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                            nullptr, 0.0f);
    description.ownerType = kBuchlaType;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State --------------------------------------------------------------------------------------------------------

void BuchlaOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // A rate that is zero, negative or NaN becomes 44100. UpdatePitch falls back to the same
    // figure, so pitch and filter design agree.
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    // Replacing the whole folder drops anything left from earlier use before the cells are set.
    folder = WavefolderCircuit{};
    folder.rate = rate;
    folder.threshold1 = 0.6f;
    folder.threshold2 = 2.994f;
    folder.threshold3 = 5.46f;
    folder.threshold4 = 1.8f;
    folder.threshold5 = 4.08f;
    folder.gain1 = 0.8333334f;
    folder.gain2 = 0.3767766f;
    folder.gain3 = 0.2828854f;
    folder.gain4 = 0.5743243f;
    folder.gain5 = 0.2673364f;
    // The rest value whatever the controls: their setters work it out again at their next change.
    foldNormaliser = kRestNormaliser;
    // A voice is cloned from a prepared prototype: its decimator only needs clearing.
    if (designedRate != rate)
    {
        oversampler.Design(OversamplerStage::GuardedEdge(kBuchlaPassbandHz, rate), kBuchlaStopbandDb);
        // Remembered after the fallback, so the next Prepare at an equal rate skips the design and
        // just resets.
        designedRate = rate;
    }
    else
        oversampler.Reset();
}

// ---- Registration and construction -----------------------------------------------------------------------------

void BuchlaOscillator::RegisterParameters()
{
    std::call_once(buchlaRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       buchlaIds.symmetry = AddBuchlaFloat("Symmetry");
                       buchlaIds.timbre = AddBuchlaFloat("Timbre");
                       buchlaIds.order = AddBuchlaFloat("Order");
                       ParameterDescription<bool> sine("SineType", false);
                       sine.displayName = "Easel Sine";
                       sine.ownerType = kBuchlaType;
                       buchlaIds.sineType = ParameterRegistry::Instance().Register(sine);
                   });
}

const BuchlaOscillator::ParameterIds& BuchlaOscillator::GetParameterIds() noexcept
{
    return buchlaIds;
}

float BuchlaOscillator::FoldNormaliser(float symmetry, float timbre) noexcept
{
    // The same drive as in Render. With a source peak of 1, c is the largest folder input: 0.5
    // with both controls at 0, 2 x 10 = 20 with both at 1.
    const float a = 9.5f * timbre + 0.5f;
    const auto c = static_cast<float>(static_cast<double>(symmetry + 1.0f) * a);
    // The three lines meet at their borders, near 2.995 and 3.753, so the level does not jump as a
    // control moves. At rest c = 0.5 gives 4.9906135 x 0.5 = 2.4953067, which is kRestNormaliser.
    // For controls within 0 to 1 the result stays well above 0, as a divisor must.
    if (c < 0.60012f)
        return 4.9906135f * c;
    if (c <= 9.739484f)
        return 0.08290933f * c + 2.9452114f;
    return 1.6710188f * c - 12.522155f;
}

BuchlaOscillator::BuchlaOscillator(const String& elementName) : Oscillator(kBuchlaType, elementName)
{
    RegisterParameters();
    SetDisplayType("Buchla Complex Oscillator");
    // Two separate states: the live one and the prototype that PrepareSecondState prepares.
    SetStates(new State(this), new State(this));
    using Self = BuchlaOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (const auto& [id, field] : {std::pair{buchlaIds.symmetry, kBuchlaSymmetry},
                                    std::pair{buchlaIds.timbre, kBuchlaTimbre}, std::pair{buchlaIds.order, kBuchlaOrder}})
        infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, &Self::GetFloatField, &Self::SetFloatField,
                                                               static_cast<std::uint16_t>(field)));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(buchlaIds.sineType, this, &Self::GetEasel, &Self::SetEasel));
    AddParameterInfos(std::move(infos));
}

void BuchlaOscillator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

float BuchlaOscillator::GetFloatField(State* state, std::uint16_t field) const
{
    return field == kBuchlaSymmetry ? state->symmetry : (field == kBuchlaTimbre ? state->timbre : state->order);
}

void BuchlaOscillator::SetFloatField(State* state, std::uint16_t field, float value)
{
    // Tested before the clamp because std::clamp lets NaN through; the old value then stays in
    // force.
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    // Order fades after the folder and has no part in its input level, so the normaliser is left
    // alone.
    if (field == kBuchlaOrder)
    {
        state->order = value;
        return;
    }
    (field == kBuchlaSymmetry ? state->symmetry : state->timbre) = value;
    state->foldNormaliser = FoldNormaliser(state->symmetry, state->timbre);
}

ParameterId BuchlaOscillator::ResolveParameterId(ParameterId id) const
{
    // The array position is the generic index: 0 is Symmetry and 3 the sine type. Reordering it
    // would point generic ids at other controls; ids beyond the table come back unchanged.
    const ParameterId order[] = {buchlaIds.symmetry, buchlaIds.timbre, buchlaIds.order, buchlaIds.sineType};
    const auto index = Element::GetGenericIds().GetIndex(id);
    return index < std::size(order) ? order[index] : id;
}

// ---- Voices --------------------------------------------------------------------------------------------------------

void BuchlaOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                   float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float v = state.pitch;
    // With note tracking at 1 the state's pitch cancels out and the key decides; at 0 the key
    // drops out and 60 plus the state's pitch remains.
    const float note = pitchOffset + (v + 60.0f) + GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + v));
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    // Note 69 makes the exponent 69 / 12 - 5.75 = 0 and so gives the reference pitch. The division
    // by 2 x rate matches Render's two steps per frame: 440 Hz at 44100 is about 0.00499 cycles.
    state.phaseIncrement =
        context.GetReferencePitch() * 0.99999994f * std::exp2(note / 12.0f - 5.75f) / (2.0f * rate);
}

std::uint32_t BuchlaOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                       float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::uint32_t m = 2 * frames;
    MemoryPool& scratch = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(scratch);
    float* sine = scratch.AllocateArray<float>(m);
    float* saw = scratch.AllocateArray<float>(m);
    float* shape = scratch.AllocateArray<float>(m);
    float* triangle = scratch.AllocateArray<float>(m);
    // Leaves before any phase has moved and reports 0 frames.
    if (sine == nullptr || saw == nullptr || shape == nullptr || triangle == nullptr)
        return 0;
    const double symmetry = state.symmetry;
    const double increment = state.phaseIncrement;
    for (std::uint32_t i = 0; i < m; ++i)
    {
        const double s = std::sin(2.0 * M_PI * state.sinePhase);
        sine[i] = static_cast<float>(s);
        // The mean of two neighbouring saw values: phases 0.5 and 0.6 give 0.1. At the wrap this
        // puts a middle value into the jump.
        saw[i] = static_cast<float>(state.sawPhase + state.previousSawPhase - 1.0);
        state.previousSawPhase = state.sawPhase;
        // Averaged like the saw, so both lag by half a step. With Symmetry 0.6 an average of 0.2
        // passes unchanged, while 0.5 folds to 0.6 - 0.5 = 0.1.
        const double o = (state.previousSine + s) * 0.5;
        // The averaged sine folded back at +-Symmetry / 2.
        shape[i] = static_cast<float>(std::abs(o) < symmetry * 0.5 ? o : (o > 0.0 ? symmetry : -symmetry) - o);
        state.previousSine = s;
        // Phase 0.25 gives 0 on the way up, so the start values put the triangle in step with a
        // sine starting at phase 0.
        triangle[i] = static_cast<float>(1.0 - 4.0 * std::abs(state.trianglePhase - 0.5));
        // Taking off the floor keeps the phase within one cycle even for a step above 1.
        state.sinePhase = state.sinePhase + increment - std::floor(state.sinePhase + increment);
        state.sawPhase = state.sawPhase + increment - std::floor(state.sawPhase + increment);
        state.trianglePhase = state.trianglePhase + increment - std::floor(state.trianglePhase + increment);
    }
    const float sym = state.symmetry;
    const float timbre = state.timbre;
    const float order = state.order;
    const float drive = 9.5f * timbre + 0.5f;
    // The buffers are reused in place: shape, then the source in `sine`, the mix in `saw`, the drive in
    // `triangle`.
    for (std::uint32_t i = 0; i < m; ++i)
    {
        // The order of these writes matters: the saw is read here before the mix replaces it, and
        // the triangle feeds the source before the drive replaces it.
        shape[i] = sym * shape[i] + (1.0f - sym) * saw[i];
        const float source =
            state.easelSine ? static_cast<float>(std::tanh(2.0 * triangle[i] - 0.4)) : sine[i];
        sine[i] = source;
        saw[i] = timbre * shape[i] + (1.0f - timbre) * source;
        triangle[i] = (source + sym) * drive;
    }
    state.folder.Process(triangle, m);
    // One reciprocal serves the block, as the controls do not change within it.
    const float inverse = 1.0f / state.foldNormaliser;
    for (std::uint32_t i = 0; i < m; ++i)
        triangle[i] = (1.0f - order) * (triangle[i] * inverse) + order * saw[i];
    state.oversampler.Downsample(channels[0], triangle, static_cast<std::int32_t>(frames), 1);
    return frames;
}
} // namespace vyr
