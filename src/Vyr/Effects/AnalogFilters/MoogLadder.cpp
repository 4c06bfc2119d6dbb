/*
 * Runs a four-stage ladder filter with saturating stages over each channel. Process raises a block
 * to a working rate of two to four times the host rate, lets one of three solvers work on it in
 * place and brings the result back down. Setters and note events store values and set the changed
 * flag, which makes the next block recompute feCoefficient; the other solver inputs are derived
 * afresh for every block. Prepare has to run before a state can filter, because it creates the
 * stages and oversamplers. When these or the scratch buffer cannot be had, the input passes
 * unchanged.
 */
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"

#include "Vyr/DSP/RationalTanh.h"
#include "Vyr/DSP/SampleHoldOversampling.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Registry ids common to all ladder elements, 0 until RegisterParameters has filled them.
struct LadderIds
{
    ParameterId voltageRef = 0;
    ParameterId resonanceTrim = 0;
    ParameterId gainCompensation = 0;
    ParameterId algorithm = 0;
    ParameterId oversampling = 0;
    ParameterId oversamplingType = 0;
};
LadderIds ids;
std::once_flag registered;

// A label's position is the stored parameter value, so the order has to agree with the solver
// constants below and with the switch in Process.
constexpr std::array<const char*, 3> kAlgorithmLabels{"Exp-FE-Zero", "Exp-FE-Local", "Linear Implicit"};
constexpr std::array<const char*, 2> kOversamplingTypeLabels{"Simple", "Precise"};
constexpr std::int32_t kExpFeZero = 0;
constexpr std::int32_t kExpFeLocal = 1;
constexpr std::int32_t kLinearImplicit = 2;
constexpr std::int32_t kPrecise = 1;

/** 1 / 0.052 V, the transistors' thermal scale, and the scale itself. */
constexpr float kPerThermal = 19.230768f;
constexpr float kThermal = 0.052f;
/** 0.104 / (2 pi): the linear-implicit output's scale against its cutoff term. */
constexpr float kImplicitOutputScale = 0.016552113f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
/** The half-band oversamplers' pass-band edge and stop-band attenuation. */
constexpr double kPassbandHz = 20000.0;
constexpr double kStopbandDb = 78.0;
/** The lowest cutoff: a zero or negative one would divide by zero in the implicit solver. */
constexpr float kLowestCutoff = 0.01f;
/** Above this a bare typed voltage is read as millivolts. */
constexpr float kLargestBareVolts = 5.0f;

/** The parameter values one block runs with, clamped to their ranges (stored values may lie outside). */
struct LadderBlock
{
    float k; // feedback gain
    float c; // compensation term
    float voltageRef;
};

LadderBlock BlockValues(const MoogLadderState& state) noexcept
{
    // Each comparison is written so that a NaN falls to the lower limit.
    const float q = state.q > 0.0f ? std::min(state.q, 1.0f) : 0.0f;
    const float trim = state.resonanceTrim > 0.0f ? std::min(state.resonanceTrim, 0.5f) : 0.0f;
    const float compensation = state.gainCompensation > 0.0f ? std::min(state.gainCompensation, 1.0f) : 0.0f;
    // The lower limit of 0.01 keeps the solvers' divisions by the reference voltage finite.
    const float voltage = state.voltageRef > 0.01f ? std::min(state.voltageRef, 1.0f) : 0.01f;
    // A resonance of 1 gives a feedback gain of 4, the classic point of self-oscillation for four
    // equal stages, and a trim of 0.5 raises it to 6. The compensation term is the same product
    // without the trim: resonance 0.5 with full compensation gives 2, which the solvers apply as a
    // gain of 3.
    return {4.0f * q * (1.0f + trim), 4.0f * q * compensation, voltage};
}

// Explicit solver with one fixed step size: each stage moves by g times the difference between the
// saturated value before it and its own. The caller passes feCoefficient as g.
void SolveExpFeZero(float* x, std::uint32_t n, LadderStages& st, const LadderBlock& b, float g) noexcept
{
    const float inputScale = kPerThermal * (1.0f + b.c) * b.voltageRef;
    // Undoes the input scale apart from the compensation gain. With a reference of 0.1 V and no
    // compensation a sample of 1 enters as 1.92 and is multiplied by 0.52 on the way out, so small
    // signals keep their level when there is no feedback.
    const float outputScale = kThermal / b.voltageRef;
    float s0 = st.s0, s1 = st.s1, s2 = st.s2, s3 = st.s3;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float u = x[i] * inputScale - b.k * s3;
        // All four saturated values are taken before any stage moves, so each stage sees its
        // neighbour as it was at the previous sample.
        const float t0 = dsp::RationalTanh(s0), t1 = dsp::RationalTanh(s1);
        const float t2 = dsp::RationalTanh(s2), t3 = dsp::RationalTanh(s3);
        // The output is read from the last stage before it advances, which puts the current input
        // at least one working sample behind.
        x[i] = t3 * outputScale;
        s0 += g * (dsp::RationalTanh(u) - t0);
        s1 += g * (t0 - t1);
        s2 += g * (t1 - t2);
        s3 += g * (t2 - t3);
    }
    st = {s0, s1, s2, s3};
}

// Explicit solver whose step size depends on each stage's own level. The caller passes a negative
// w, which makes the expm1 terms decay factors less 1.
void SolveExpFeLocal(float* x, std::uint32_t n, LadderStages& st, const LadderBlock& b, float w) noexcept
{
    const float inputScale = kPerThermal * (1.0f + b.c) * b.voltageRef;
    const float outputScale = kThermal / b.voltageRef;
    float s0 = st.s0, s1 = st.s1, s2 = st.s2, s3 = st.s3;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float u = x[i] * inputScale - b.k * s3;
        const float t0 = dsp::RationalTanh(s0), t1 = dsp::RationalTanh(s1);
        const float t2 = dsp::RationalTanh(s2), t3 = dsp::RationalTanh(s3);
        x[i] = t3 * outputScale;
        // expm1 keeps its precision for the small arguments of low cutoffs, where exp(x) - 1 would
        // lose digits. For 1000 Hz at a working rate of 96000, w is -0.0654; with a ratio of 1
        // this gives e = -0.0633, so the stage covers 6.3% of the way to its target.
        const float e0 = std::expm1(w * dsp::RationalTanhRatio(s0));
        const float e1 = std::expm1(w * dsp::RationalTanhRatio(s1));
        const float e2 = std::expm1(w * dsp::RationalTanhRatio(s2));
        const float e3 = std::expm1(w * dsp::RationalTanhRatio(s3));
        const float n0 = s0 + e0 * (s0 - dsp::RationalTanh(u));
        const float n1 = s1 + e1 * (s1 - t0);
        const float n2 = s2 + e2 * (s2 - t1);
        const float n3 = s3 + e3 * (s3 - t2);
        s0 = n0;
        s1 = n1;
        s2 = n2;
        s3 = n3;
    }
    st = {s0, s1, s2, s3};
}

// Solves the four stages and their feedback together for each sample, without iterating. The
// saturation is frozen at the previous state as one gain per stage, which turns the step into a
// linear system with a closed solution. fn is the cutoff as a fraction of the working rate and has
// to be above 0, because m divides by it.
void SolveLinearImplicit(float* x, std::uint32_t n, LadderStages& st, const LadderBlock& b, float fn) noexcept
{
    const float a = kPi * fn;
    // The compensation cancels out here and is applied in m instead, so it raises the output
    // without driving the stages harder. The two explicit solvers apply it to the input.
    const float r = (1.0f + b.c) * kPerThermal * (b.voltageRef / (1.0f + b.c));
    const float m = (1.0f + b.c) / (fn * b.voltageRef);
    const float outputScale = kImplicitOutputScale * m;
    const float twoPiFn = kTwoPi * fn;
    float s0 = st.s0, s1 = st.s1, s2 = st.s2, s3 = st.s3;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float t = x[i] * r;
        // The feedback from the previous sample serves only to choose the gain of the input's
        // saturation.
        const float e = t - b.k * s3;
        const float a0 = a * dsp::RationalTanhRatio(s0);
        const float a1 = a * dsp::RationalTanhRatio(s1);
        const float a2 = a * dsp::RationalTanhRatio(s2);
        const float tr3 = dsp::RationalTanhRatio(s3);
        const float a3 = a * tr3;
        const float g = a * dsp::RationalTanhRatio(e);
        const float h = g * b.k;
        const float d = twoPiFn * tr3;
        // y0 to y3 are the new stage values as they would be without the feedback of the new
        // sample; the old feedback is already in the h * s3 term. The input t enters once while
        // the feedback counts at both ends of the step, so the stages run at half level, which the
        // 0.104 in the output scale makes up for.
        const float y0 = (g * t + (1.0f - a0) * s0 - h * s3) / (1.0f + a0);
        const float y1 = (a0 * (y0 + s0) + (1.0f - a1) * s1) / (1.0f + a1);
        const float y2 = (a1 * (y1 + s1) + (1.0f - a2) * s2) / (1.0f + a2);
        const float y3 = (a2 * (y2 + s2) + (1.0f - a3) * s3) / (1.0f + a3);
        // p0 to p3 tell how far each stage falls per unit of new feedback, each built from the one
        // before it.
        const float p0 = 1.0f / (1.0f + a0);
        const float p1 = p0 * a0 / (1.0f + a1);
        const float p2 = p1 * a1 / (1.0f + a2);
        const float p3 = p2 * a2 / (1.0f + a3);
        // The new last stage has to satisfy s3 = y3 - p3 * h * s3, hence s3 = y3 / (1 + h * p3). z
        // is h times that value, and the four lines below subtract its share from each stage.
        const float z = h * y3 / (1.0f + h * p3);
        s0 = y0 - p0 * z;
        s1 = y1 - p1 * z;
        s2 = y2 - p2 * z;
        s3 = y3 - p3 * z;
        // The cutoff in d cancels against the one in m, so the output level does not depend on fn.
        // The ratio in d still belongs to the old s3, in keeping with the frozen gains.
        x[i] = s3 * d * outputScale;
    }
    st = {s0, s1, s2, s3};
}

ParameterId RegisterPercent(const char* name, const char* displayName, float maximum)
{
    // The default is 0, so both parameters registered this way have no effect until they are set.
    ParameterDescription<float> description(name, ParameterRange{0.0f, maximum},
                                            ParameterUnit::PercentNormalized, nullptr, 0.0f);
    description.displayName = displayName;
    description.ownerType = "MoogLadder";
    return ParameterRegistry::Instance().Register(description);
}

ParameterDescription<std::int32_t> MakeIntDescription(const char* name, std::int32_t defaultValue,
                                                      IntParameterRange range)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range);
    description.ownerType = "MoogLadder";
    return description;
}

/** A number before a unit that was cut out; false when it does not read. */
bool ReadNumber(const String& text, float scale, float& value)
{
    bool ok = false;
    const float read = text.ToFloat(&ok);
    // On failure the caller's value keeps what it held.
    if (ok)
        value = read * scale;
    return ok;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

MoogLadderState::MoogLadderState(const MoogLadderState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), stages(PoolAllocator<LadderStages>(pool)),
      upsamplers(PoolAllocator<OversamplerStage>(pool)), downsamplers(PoolAllocator<OversamplerStage>(pool)),
      freq(other.freq), q(other.q), resonanceTrim(other.resonanceTrim),
      gainCompensation(other.gainCompensation), voltageRef(other.voltageRef), keyTracking(other.keyTracking),
      algorithm(other.algorithm), oversampling(other.oversampling), oversamplingType(other.oversamplingType)
{
}

ElementState* MoogLadderState::Clone(MemoryPool& pool) const
{
    // The clone carries the parameter values but no stages or oversamplers, and its note is not
    // copied. Until Prepare has run on it, Process finds no channel to filter.
    return new (pool) MoogLadderState(*this, &pool);
}

void MoogLadderState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    try
    {
        // The stages are reserved whole, so that Reset can follow a bus that gains channels.
        stages.reserve(kMaxChannels);
        // The oversamplers are sized for the present channels only, unlike the stages. They limit
        // the number of channels filtered until the next Prepare.
        upsamplers.resize(channels);
        downsamplers.resize(channels);
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
        upsamplers.clear();
        downsamplers.clear();
    }
    // The design needs a real sample rate, and the test for empty protects the access to the first
    // element and the begin() + 1 below.
    if (!upsamplers.empty() && sampleRate > 0.0f)
    {
        // Every channel's oversamplers, both ways, share one design.
        upsamplers[0].Design(OversamplerStage::GuardedEdge(kPassbandHz, sampleRate), kStopbandDb);
        std::fill(upsamplers.begin() + 1, upsamplers.end(), upsamplers[0]);
        std::fill(downsamplers.begin(), downsamplers.end(), upsamplers[0]);
    }
    Reset();
    // Has to follow the base class's Prepare, since the coefficient depends on the sample rate.
    UpdateCoefficient();
}

void MoogLadderState::Reset()
{
    for (OversamplerStage& stage : upsamplers)
        stage.Reset();
    for (OversamplerStage& stage : downsamplers)
        stage.Reset();
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Clearing first matters: resize alone would keep the existing stages with their old contents.
    stages.clear();
    // Staying within the capacity means no allocation takes place here, and none of the stages
    // exist if Prepare could not reserve them.
    stages.resize(std::min(wanted, stages.capacity()));
}

std::int32_t MoogLadderState::PreciseOctaves() const noexcept
{
    if (std::clamp(oversamplingType, 0, 1) != kPrecise)
        return 0;
    // The half-band path can only double, so a stored 3 is rounded up to two octaves. 0 is
    // reserved for the simple type.
    return std::clamp(oversampling, 2, 4) <= 2 ? 1 : 2;
}

std::int32_t MoogLadderState::Factor() const noexcept
{
    const std::int32_t octaves = PreciseOctaves();
    // A stored oversampling of 3 runs at 3 times the rate in the simple type but at 4 times in the
    // precise one.
    return octaves > 0 ? 1 << octaves : std::clamp(oversampling, 2, 4);
}

float MoogLadderState::Cutoff() const noexcept
{
    float cutoff = KeyTrackedCutoff(freq, keyTracking, static_cast<float>(note));
    // The negated comparison also catches a NaN.
    if (!(cutoff > kLowestCutoff))
        cutoff = kLowestCutoff;
    // The limit is half the host rate, not half the higher working rate: 24000 Hz at 48000 even
    // with fourfold oversampling.
    return std::min(cutoff, 0.5f * GetSampleRate());
}

void MoogLadderState::UpdateCoefficient() noexcept
{
    // Process computes the working rate with the same expression; the two must stay alike, or the
    // solvers would be tuned differently.
    const float workingRate = std::trunc(GetSampleRate() * static_cast<float>(Factor()));
    float f = freq > kLowestCutoff ? freq : kLowestCutoff;
    f = std::min(f, 0.5f * GetSampleRate());
    // The step that matches an exponential decay over one working sample. 1000 Hz at 48000 with a
    // factor of 2 gives 1 - exp(-0.0654), about 0.0633. A rate of 0 gives 0, which leaves the
    // stages where they are.
    feCoefficient = workingRate > 0.0f ? 1.0f - std::exp(-kTwoPi * f / workingRate) : 0.0f;
    changed = false;
}

// ---- Element ----------------------------------------------------------------------------------------------

void MoogLadder::RegisterParameters()
{
    // Runs once per process however many elements are built, and the constructor relies on the ids
    // being filled when it returns.
    std::call_once(
        registered,
        []
        {
            FilterParameters::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            const ParameterRange voltageRange{0.01f, 1.0f};
            ParameterDescription<float> voltage("VoltageRef", voltageRange, ParameterUnit::Generic,
                                                std::make_shared<LogMapper>(voltageRange, 0.0f), 0.1f);
            voltage.displayName = "Reference Voltage";
            voltage.ownerType = "MoogLadder";
            voltage.valueToText = &MoogLadder::FormatVoltage;
            voltage.textToValue = &MoogLadder::ParseVoltage;
            ids.voltageRef = registry.Register(voltage);
            ids.resonanceTrim = RegisterPercent("ResonanceTrim", "Resonance Trim", 0.5f);
            ids.gainCompensation = RegisterPercent("GainCompensation", "Gain Compensation", 1.0f);

            // The default of 2 selects the linear implicit solver.
            ParameterDescription<std::int32_t> algorithm = MakeIntDescription("Algorithm", 2, {0, 2});
            MakeEnumEntries(algorithm, kAlgorithmLabels.data(),
                            static_cast<std::int32_t>(kAlgorithmLabels.size()));
            ids.algorithm = registry.Register(algorithm);

            ParameterDescription<std::int32_t> oversampling = MakeIntDescription("Oversampling", 2, {2, 4});
            ids.oversampling = registry.Register(oversampling);

            // Labelled, but not an option list.
            ParameterDescription<std::int32_t> type = MakeIntDescription("OversamplingType", 0, {0, 1});
            type.valueToText = [](ParameterOwner*, const std::int32_t& value)
            {
                // A value outside the labels is shown as a plain number instead of indexing past
                // the array.
                if (value < 0 || value >= static_cast<std::int32_t>(kOversamplingTypeLabels.size()))
                    return String::FromInt(value);
                return String(kOversamplingTypeLabels[static_cast<std::size_t>(value)]);
            };
            ids.oversamplingType = registry.Register(type);
        });
}

ParameterId MoogLadder::GetVoltageRefId() noexcept
{
    return ids.voltageRef;
}
ParameterId MoogLadder::GetResonanceTrimId() noexcept
{
    return ids.resonanceTrim;
}
ParameterId MoogLadder::GetGainCompensationId() noexcept
{
    return ids.gainCompensation;
}
ParameterId MoogLadder::GetAlgorithmId() noexcept
{
    return ids.algorithm;
}
ParameterId MoogLadder::GetOversamplingId() noexcept
{
    return ids.oversampling;
}
ParameterId MoogLadder::GetOversamplingTypeId() noexcept
{
    return ids.oversamplingType;
}

String MoogLadder::FormatVoltage(ParameterOwner*, const float& value)
{
    // Values that are not finite take this branch because converting them to int below would be
    // undefined.
    if (value >= 1.0f || !std::isfinite(value))
        return String("%1 V").Arg(value, 2);
    // The conversion cuts off the fraction: 0.0157 reads "15 mV".
    return String("%1 mV").Arg(static_cast<int>(value * 1000.0f));
}

bool MoogLadder::ParseVoltage(ParameterOwner*, const String& text, float& value)
{
    if (text.IndexOf("mV", 0, false))
        return ReadNumber(text.Replace(String("mV"), String(), true), 0.001f, value);
    if (text.IndexOf("V", 0, false))
        return ReadNumber(text.Replace(String("V"), String(), true), 1.0f, value);
    float bare = 0.0f;
    if (!ReadNumber(text, 1.0f, bare))
        return false;
    value = bare > kLargestBareVolts ? bare * 0.001f : bare;
    return true;
}

MoogLadder::MoogLadder(const String& elementName) : BasicProcessingElement("MoogLadder", elementName)
{
    // Has to precede the bindings, which copy the ids.
    RegisterParameters();
    SetDisplayType("Ladder");
    SetStates(new MoogLadderState(this), new MoogLadderState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Ties a registry id to a getter and setter pair of this class; bindInt does the same for
    // whole numbers.
    auto bindFloat = [&](ParameterId id, float (MoogLadder::*get)(MoogLadderState*) const,
                         void (MoogLadder::*set)(MoogLadderState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    auto bindInt = [&](ParameterId id, std::int32_t (MoogLadder::*get)(MoogLadderState*) const,
                       void (MoogLadder::*set)(MoogLadderState*, std::int32_t))
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, get, set)); };
    bindFloat(FilterParameters::FreqId(), &MoogLadder::GetFreq, &MoogLadder::SetFreq);
    bindFloat(FilterParameters::QId(), &MoogLadder::GetQ, &MoogLadder::SetQ);
    bindFloat(FilterParameters::KeyTrackingId(), &MoogLadder::GetKeyTracking, &MoogLadder::SetKeyTracking);
    bindFloat(ids.voltageRef, &MoogLadder::GetVoltageRef, &MoogLadder::SetVoltageRef);
    bindFloat(ids.resonanceTrim, &MoogLadder::GetResonanceTrim, &MoogLadder::SetResonanceTrim);
    bindFloat(ids.gainCompensation, &MoogLadder::GetGainCompensation, &MoogLadder::SetGainCompensation);
    bindInt(ids.algorithm, &MoogLadder::GetAlgorithm, &MoogLadder::SetAlgorithm);
    bindInt(ids.oversampling, &MoogLadder::GetOversampling, &MoogLadder::SetOversampling);
    bindInt(ids.oversamplingType, &MoogLadder::GetOversamplingType, &MoogLadder::SetOversamplingType);
    AddParameterInfos(std::move(infos));
    // The position in the list is the generic number, so VoltageRef is the fourth entry and has
    // index 3. Reordering changes what an existing generic id refers to, and the algorithm has no
    // number here.
    SetGenericIdTable({FilterParameters::FreqId(), FilterParameters::QId(), FilterParameters::KeyTrackingId(),
                       ids.voltageRef, ids.resonanceTrim, ids.gainCompensation, ids.oversampling,
                       ids.oversamplingType});
}

void MoogLadder::SetFreq(MoogLadderState* s, float value)
{
    // Values are stored unclamped and limited where they are used. The flag guards feCoefficient
    // only; resonance, trim and compensation are read again for every block.
    s->freq = value;
    s->changed = true;
}
void MoogLadder::SetQ(MoogLadderState* s, float value)
{
    s->q = value;
    s->changed = true;
}
void MoogLadder::SetKeyTracking(MoogLadderState* s, float value)
{
    s->keyTracking = value;
    s->changed = true;
}
void MoogLadder::SetResonanceTrim(MoogLadderState* s, float value)
{
    s->resonanceTrim = value;
    s->changed = true;
}
void MoogLadder::SetGainCompensation(MoogLadderState* s, float value)
{
    s->gainCompensation = value;
    s->changed = true;
}
void MoogLadder::SetOversampling(MoogLadderState* s, std::int32_t value)
{
    s->oversampling = value;
    s->changed = true;
}
void MoogLadder::SetOversamplingType(MoogLadderState* s, std::int32_t value)
{
    s->oversamplingType = value;
    s->changed = true;
}

ParameterId MoogLadder::GetParameterId(const char* parameterName) const
{
    // An id of 0 means the element has no such parameter of its own, and the shared filter names
    // are tried next.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void MoogLadder::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<MoogLadderState*>(context.GetElementState(*this));
    // The context may have no state for this element, in which case the note is ignored.
    if (state == nullptr)
        return;
    state->note = event.data1;
    // Cutoff reads the note in each block.
    state->changed = true;
}

void MoogLadder::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void MoogLadder::NoteOn(RenderContext& context, const Event& event)
{
    // Storing the note here too lets a voice that is already sounding follow a new key.
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t MoogLadder::GetTailLength(RenderContext&)
{
    // One second, expressed in samples.
    return static_cast<std::int32_t>(GetSampleRate());
}

void MoogLadder::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool& silent)
{
    // The stages can go on ringing after the input has stopped, so the output is never reported as
    // silent.
    silent = false;
    auto& state = static_cast<MoogLadderState&>(base);
    // Must come before the solvers run, as the first one reads feCoefficient.
    if (state.changed)
        state.UpdateCoefficient();
    const std::int32_t octaves = state.PreciseOctaves();
    const auto factor = static_cast<std::uint32_t>(state.Factor());
    const float workingRate = std::trunc(state.GetSampleRate() * static_cast<float>(factor));
    // Leaves the input as it is for a rate of 0 or NaN, before anything is divided by it.
    if (!(workingRate > 0.0f))
        return;
    // Stages and oversamplers exist for the channels at Prepare; a bus that gained channels since passes the
    // others unchanged.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(
        {state.stages.size(), state.upsamplers.size(), static_cast<std::size_t>(GetChannelCount())}));
    // The block's length at the working rate: 512 frames at a factor of 4 need 2048 floats.
    const std::uint32_t n = frames * factor;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    // One buffer serves all channels in turn, since each fills it completely before its solver
    // reads it.
    float* work = pool.AllocateArray<float>(n);
    if (work == nullptr)
        return;

    // Gains and cutoff are worked out once, so they stay constant within a block and are equal for
    // all channels.
    const LadderBlock values = BlockValues(state);
    const float cutoff = state.Cutoff();
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        // The precise type goes through the half-band stages, while the simple one repeats each
        // sample factor times.
        if (octaves > 0)
            state.upsamplers[c].Upsample(work, x, static_cast<std::int32_t>(frames), octaves);
        else
            HoldEachSample(x, frames, factor, work);

        LadderStages& stages = state.stages[c];
        // The stored algorithm is not clamped, so the default branch can be reached.
        switch (state.algorithm)
        {
        case kExpFeZero:
            SolveExpFeZero(work, n, stages, values, state.feCoefficient);
            break;
        case kExpFeLocal:
            // The sign is negative because the solver uses this value directly as an exponent of
            // decay.
            SolveExpFeLocal(work, n, stages, values, -kTwoPi * cutoff / workingRate);
            break;
        case kLinearImplicit:
            // 1000 Hz at a working rate of 96000 is passed as about 0.0104.
            SolveLinearImplicit(work, n, stages, values, cutoff / workingRate);
            break;
        default:
            // An unknown solver: only the way up and down.
            break;
        }

        // The way down has to pair with the way up chosen above, on the same number of octaves, to
        // return exactly frames samples to the channel.
        if (octaves > 0)
            state.downsamplers[c].Downsample(x, work, static_cast<std::int32_t>(frames), octaves);
        else
            AverageEachRun(work, frames, factor, x);
    }
}
} // namespace vyr
