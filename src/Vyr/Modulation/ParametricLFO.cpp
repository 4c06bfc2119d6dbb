/*
 * Renders a low-frequency oscillator as one value per sub-block, from a phase counted in cycles
 * and wrapped at 2 so that swing can tell the two cycles of a pair apart. RegisterParameters fills
 * an id table shared by the instances and has to run before a constructor binds those ids. Setters
 * store raw values in a State; RenderControl clamps the wave settings, continues or restarts the
 * phase, samples ComputeWave and keeps the phase for the next block. A restart takes the phase
 * from the song position in Song mode and sets it to 0 in the others.
 */
#include "Vyr/Modulation/ParametricLFO.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace vyr
{
namespace
{
ParametricLFO::ParameterIds parametricLFOIds;
std::once_flag parametricLFOIdsRegistered;

const char* const kParametricLFOOwnerType = "ParametricLFO";
constexpr std::uint32_t kStep = ProcessingElement::kSubBlockSize;
constexpr float kMaxFreq = 50.0f;

/** A stored value within its parameter's range (documents may hold any); NaN gives the fallback. */
float Within(float value, float low, float high, float fallback) noexcept
{
    // Infinities take the fallback too, not the nearer limit: a shape of +infinity plays as 0, not
    // 1.
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

ParameterId RegisterOwned(ParameterDescription<float> description)
{
    description.ownerType = kParametricLFOOwnerType;
    return lfo::Register(description);
}
} // namespace

void ParametricLFO::RegisterParameters()
{
    std::call_once(
        parametricLFOIdsRegistered,
        []
        {
            using namespace lfo;
            ProcessingElement::RegisterParameters();
            const ParameterRange range{0.0f, kMaxFreq};
            ParameterDescription<float> freq("Freq", range, ParameterUnit::SyncHertz,
                                             std::make_shared<SyncLogMapper>(range, 0.1f), 0.5f);
            freq.displayName = "Frequency";
            const auto display = std::make_shared<LogMapper>(range, 0.17f);
            freq.normalisingMapper = display;
            freq.sourceMapper = display;
            parametricLFOIds.freq = RegisterOwned(freq);
            parametricLFOIds.phase = RegisterOwned(MakePlainDescription("Phase", "Phase", -1.0f, 1.0f, 0.0f));
            parametricLFOIds.depth = RegisterOwned(MakeDepthDescription(false));
            const auto unit = ParameterUnit::PercentNormalized;
            parametricLFOIds.shape = RegisterOwned(MakePlainDescription("Shape", "Shape", -1.0f, 1.0f, 0.0f, unit));
            parametricLFOIds.pulseWidth =
                RegisterOwned(MakePlainDescription("PulseWidth", "Pulse Width", 0.0f, 1.0f, 0.5f, unit));
            parametricLFOIds.symmetry =
                RegisterOwned(MakePlainDescription("Symmetry", "Symmetry", -1.0f, 1.0f, 0.0f, unit));
            parametricLFOIds.swing = RegisterOwned(MakePlainDescription("Swing", "Swing", 0.0f, 2.0f, 0.0f, unit));
            // RegisterOwned takes float descriptions only, so the flag and the trigger mode get
            // their owner type by hand.
            auto bipolarFlag = MakeFlagDescription("Bipolar", true);
            bipolarFlag.ownerType = kParametricLFOOwnerType;
            parametricLFOIds.bipolar = Register(bipolarFlag);
            auto retrigger = MakeTriggerModeDescription("Retrigger", 4);
            retrigger.ownerType = kParametricLFOOwnerType;
            parametricLFOIds.retrigger = Register(retrigger);
        });
}

const ParametricLFO::ParameterIds& ParametricLFO::GetParameterIds() noexcept
{
    return parametricLFOIds;
}

// Swing bends time within the pair, symmetry turns one cycle into a magnitude from 0 at the crest
// to 1 at the trough, pulse width puts the zero crossing at t, and shape bends both halves with a
// power. With default settings this is a triangle starting at zero: a = 0.25 gives 0.99, 0.5 gives
// 0 and 0.75 gives -0.99. Arguments must already be in range.
float ParametricLFO::ComputeWave(float a, float phaseOffset, float shape, float symmetry, float pulseWidth,
                                 float swing) noexcept
{
    // Where the warped ramp reaches one half, that is where the wave crosses zero.
    const auto k =
        static_cast<float>(2.4 * std::tan(3.141592653589793 * static_cast<double>(pulseWidth - 0.5f)));
    // At a pulse width of 0.5, k is 0 and the exponential warp would divide by zero, so near it
    // the straight line with t = 0.5 stays. A width of 0.75 gives k = 2.4 and t of about 0.75;
    // 0.25 gives k = -2.4 and t of about 0.25.
    float e = 0.0f;
    float t = 0.5f;
    const bool falling = k < -0.0001f;
    const bool rising = k > 0.0001f;
    if (falling)
    {
        e = std::exp(k);
        t = std::log(0.5f * e + 0.5f) / k;
    }
    else if (rising)
    {
        // Uses exp(-k) because k grows huge towards a width of 1, where exp(k) would overflow.
        e = std::exp(-k);
        t = std::log(0.5f * e + 0.5f) / k + 1.0f;
    }

    float h = std::fmod(2.0f * a, 4.0f) * 0.5f - 1.0f;
    // Moves the start of the second cycle to h = s. Swing 1 gives s = 1/3, so the first cycle
    // lasts 1.33 and the second 0.67; the limit of 2 keeps 1 - s above zero.
    const float s = swing * 0.33333334f;
    if (s != 0.0f)
        h = s < h ? (h - s) / (1.0f - s) : (h - s) / (1.0f + s);

    // The first term makes the wave start at its zero crossing for symmetries above -1. Adding 4
    // cancels the lowest 2 * (-1 - 1), so fmod never sees a negative value.
    const float m = std::fmod((1.0f + symmetry) * (1.0f - t) + 4.0f + 2.0f * (h - phaseOffset), 2.0f);
    const float q = m - 1.0f;
    // The part of q below symmetry is stretched to -1..0 and the rest to 0..1: at symmetry 0.5, q
    // = -0.25 gives -0.5 and q = 0.75 gives 0.5. At either extreme one part has no width and its
    // division would be by zero, hence the single ramps.
    float o = q;
    if (symmetry < -0.999999f)
        o = m * 0.5f;
    else if (symmetry > 0.999999f)
        o = m * 0.5f - 1.0f;
    else if (symmetry != 0.0f)
        o = symmetry <= q ? (q - symmetry) / (1.0f - symmetry) : (q - symmetry) / (1.0f + symmetry);
    const float magnitude = std::fabs(o);
    const float u = 0.005f + 0.99f * magnitude;
    // Shape 0 gives p = 1, straight flanks. Towards 1, p goes to infinity and the powers to 0, a
    // square; towards -1, p goes to 0 and only narrow spikes remain.
    const float p = std::pow((shape + 1.0f) / (1.0f - shape), 1.41f);

    if (falling)
    {
        // The halves meet at u = t, where both power bases are 1 and the result is 0.
        const float v = std::exp(k * u);
        return u > t ? std::pow(2.0f * (v - e) / (1.0f - e), p) - 1.0f
                     : 1.0f - std::pow((2.0f * v - 2.0f) / (e - 1.0f), p);
    }
    if (rising)
    {
        // The exponent is (u - 1) * k, never positive, matching the e taken from -k.
        const float v = std::exp((0.99f * magnitude - 0.995f) * k);
        return u > t ? std::pow((2.0f * v - 2.0f) / (e - 1.0f), p) - 1.0f
                     : 1.0f - std::pow(2.0f * (v - e) / (1.0f - e), p);
    }
    return u > 0.5f ? std::pow(1.99f - 1.98f * magnitude, p) - 1.0f : 1.0f - std::pow(2.0f * u, p);
}

ParametricLFO::ParametricLFO(const String& elementName)
    : TriggeredSource("ParametricLFO", elementName, LfoTriggerMode::Song)
{
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(parametricLFOIds.freq, &ParametricLFO::GetFreq, &ParametricLFO::SetFreq);
    bind(parametricLFOIds.phase, &ParametricLFO::GetPhase, &ParametricLFO::SetPhase);
    // These setters only store the value; unlike Freq and Phase they never restart a Song-mode
    // run.
    bind(parametricLFOIds.depth, &ParametricLFO::Get<&State::depth>, &ParametricLFO::Set<&State::depth>);
    bind(parametricLFOIds.shape, &ParametricLFO::Get<&State::shape>, &ParametricLFO::Set<&State::shape>);
    bind(parametricLFOIds.pulseWidth, &ParametricLFO::Get<&State::pulseWidth>, &ParametricLFO::Set<&State::pulseWidth>);
    bind(parametricLFOIds.symmetry, &ParametricLFO::Get<&State::symmetry>, &ParametricLFO::Set<&State::symmetry>);
    bind(parametricLFOIds.swing, &ParametricLFO::Get<&State::swing>, &ParametricLFO::Set<&State::swing>);
    infos.push_back(std::make_unique<ParameterInfo<bool>>(parametricLFOIds.bipolar, this, &ParametricLFO::GetBipolar,
                                                          &ParametricLFO::SetBipolar));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        parametricLFOIds.retrigger, this, &ParametricLFO::GetTriggerMode, &ParametricLFO::SetTriggerMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &ParametricLFO::GetSyncValue,
                                                          &ParametricLFO::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(
        {parametricLFOIds.freq, parametricLFOIds.phase, parametricLFOIds.shape, parametricLFOIds.pulseWidth, parametricLFOIds.symmetry, parametricLFOIds.swing, parametricLFOIds.depth, parametricLFOIds.bipolar});
}

ParametricLFO::~ParametricLFO()
{
    // Runs while the object is still a whole ParametricLFO, before the base destructors.
    ReleaseVoiceStates();
}

void ParametricLFO::SetParent(Element* newParent)
{
    TriggeredSource::SetParent(newParent);
    // Looked up here, once: the Song-mode render asks at every block.
    parentIsKeygroup = dynamic_cast<Keygroup*>(newParent) != nullptr;
}

void ParametricLFO::SetSyncToHost(bool on)
{
    // Without this return a repeated call would convert an already converted rate again.
    if (on == syncToHost)
        return;
    syncToHost = on;
    auto* prototype = static_cast<State*>(GetPrototypeState());
    prototype->freq =
        lfo::ConvertSyncedFreq(on, lastTempo, prototype->freq, std::numeric_limits<float>::max());
    EmitParameterChanged(*this, parametricLFOIds.freq);
}

void ParametricLFO::SetFreq(State* state, float value)
{
    // In Song mode the phase is the song position divided by the cycle length, so a new rate needs
    // it worked out afresh; other modes run on from their current phase.
    state->freq = value;
    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
        RestartLiveState();
}

void ParametricLFO::SetPhase(State* state, float value)
{
    state->phaseOffset = value;
    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
        RestartLiveState();
}

void ParametricLFO::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                  std::uint32_t frames, bool)
{
    auto& state = static_cast<State&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    // Leaves the phase and any pending restart untouched.
    if (out == nullptr)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);
    const float fs = GetSampleRate();
    // Stored before the rate and cycle are worked out from it; SetSyncToHost also converts with
    // this value.
    lastTempo = context.tempo;
    // A rate that is not finite and positive (a synced length of 0) stands still.
    const float hertz = syncToHost ? lfo::SyncedRate(lastTempo, state.freq) : lfo::UsableRate(state.freq);

    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
    {
        // Other Song-mode blocks just continue the phase by the rate.
        if (state.restartPending || context.positionJump || parentIsKeygroup)
        {
            // Beats per cycle: 0.5 Hz at 120 beats per minute gives 2 / 0.5 = 4, so beat 10 is 2.5
            // cycles in and the phase becomes 0.5.
            const double cycle = syncToHost
                                     ? static_cast<double>(state.freq)
                                     : static_cast<double>(static_cast<float>(static_cast<double>(lastTempo) *
                                                                              (1.0 / 60.0) / state.freq));
            const double position = lfo::SongPositionAt(context, state, fs);
            const auto cycles = static_cast<float>(position / cycle);
            // Before the song's start, or with no cycle at all, the phase still lands within the pair.
            const float wrapped = std::isfinite(cycles) ? std::fmod(cycles, 2.0f) : 0.0f;
            // fmod keeps the sign, so -0.5 cycles becomes 1.5.
            state.phase = wrapped < 0.0f ? wrapped + 2.0f : wrapped;
            state.restartPending = false;
        }
    }
    else if (state.restartPending)
    {
        state.phase = 0.0f;
        state.restartPending = false;
    }

    const float increment = fs > 0.0f ? hertz / fs : 0.0f;
    const float offset = Within(state.phaseOffset, -1.0f, 1.0f, 0.0f);
    const float shape = Within(state.shape, -1.0f, 1.0f, 0.0f);
    const float symmetry = Within(state.symmetry, -1.0f, 1.0f, 0.0f);
    const float pulseWidth = Within(state.pulseWidth, 0.0f, 1.0f, 0.5f);
    const float swing = Within(state.swing, 0.0f, 2.0f, 0.0f);
    // Rounds up, and the loop below also writes the end point: with a step of 32, 100 frames give
    // n = 4 and five values, so the output block needs room for n + 1.
    const std::uint32_t n = (frames + kStep - 1) / kStep;
    for (std::uint32_t i = 0; i <= n; ++i)
    {
        // The 32 must agree with kStep, or the values would be taken at the wrong times.
        float value = ComputeWave(state.phase + 32.0f * increment * static_cast<float>(i), offset, shape,
                                  symmetry, pulseWidth, swing);
        // Shifted before depth is applied, so a unipolar wave scales from zero.
        if (!bipolar)
            value = 0.5f * value + 0.5f;
        out[i] = value * state.depth;
    }
    // Advances by the real frame count, not the rounded-up steps, so the next block joins on
    // exactly.
    const float advanced = std::fmod(increment * static_cast<float>(frames) + state.phase, 2.0f);
    state.phase = std::isfinite(advanced) ? advanced : 0.0f;
}
} // namespace vyr
