/*
 * Renders a control signal that mixes sine, triangle, saw, square and held noise at one shared
 * phase. Parameter setters store plain values in a State, and RenderControl turns them into
 * per-frame quantities through PrepareRender at the start of a block, then advances phase, fade-in
 * and smoothing in fixed steps. MixedValue computes the output for the current position and is
 * called after each advance. Restarts are requested through a flag and carried out by the next
 * render, so setters do not touch the running phase themselves.
 */
#include "Vyr/Modulation/MultiLFO.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Written inside the call_once below and read without a lock afterwards, so registration has to
// finish before the first reader, including the constructor that binds these ids.
MultiLFO::ParameterIds multiLFOIds;
std::once_flag multiLFOIdsRegistered;

// Frames covered by one control value; the render loop writes one value per step and a closing
// one.
constexpr std::uint32_t kMultiLFOStep = ProcessingElement::kSubBlockSize;
constexpr double kTwoPi = 6.283185307179586;

/** A stored value as the render uses it: within the parameter's range (documents may hold any). */
double Within(float value, float low, float high) noexcept
{
    // Infinity of either sign gives the low end, like NaN, and is not clamped to the nearer one: a
    // range of 0 to 1 turns +infinity into 0.
    return std::isfinite(value)
               ? std::clamp(static_cast<double>(value), static_cast<double>(low), static_cast<double>(high))
               : static_cast<double>(low);
}

/** acos(x) / 2 pi clamped to 0..1; a result that is not a number counts as 0. */
double Candidate(double x) noexcept
{
    // For x from -1 to 1 the result lies between 0 and 0.5; x = 0 gives 0.25. Outside that range
    // acos returns NaN, which would otherwise pass through std::clamp and spoil the peak.
    const double theta = std::acos(x) / kTwoPi;
    return std::isnan(theta) ? 0.0 : std::clamp(theta, 0.0, 1.0);
}
} // namespace

MultiLFO::State::State(Element* owner) : TriggeredSourceState(owner)
{
    // Gives the noise shape its values even if the state renders before a restart has drawn any.
    DrawNoise();
}

void MultiLFO::State::DrawNoise()
{
    // One value for each half of the cycle, which MixAt picks by phase. They come from the state's
    // own generator, so voices do not disturb each other's sequence.
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    noiseValues[0] = uniform(noise);
    noiseValues[1] = uniform(noise);
}

void MultiLFO::RegisterParameters()
{
    std::call_once(multiLFOIdsRegistered,
                   []
                   {
                       using namespace lfo;
                       // The base class's parameters come first, since the constructor also binds
                       // the host-sync id that belongs to it.
                       ProcessingElement::RegisterParameters();
                       // The five shape depths share one range, and a negative depth turns its
                       // shape upside down. All default to 0, so the mix of a new element is
                       // silent until one is raised.
                       const auto shapeDepth = [](const char* name, const char* displayName)
                       {
                           return Register(MakePlainDescription(name, displayName, -1.0f, 1.0f, 0.0f,
                                                                ParameterUnit::PercentNormalized));
                       };
                       multiLFOIds.sineDepth = shapeDepth("SineDepth", "Sine Depth");
                       multiLFOIds.triangleDepth = shapeDepth("TriangleDepth", "Triangle Depth");
                       multiLFOIds.sawDepth = shapeDepth("SawDepth", "Saw Depth");
                       multiLFOIds.squareDepth = shapeDepth("SquareDepth", "Square Depth");
                       multiLFOIds.noiseDepth = shapeDepth("NoiseDepth", "Noise Depth");
                       multiLFOIds.pulseWidth =
                           Register(MakePlainDescription("PulseWidth", "Pulse Width", 0.05f, 0.95f, 0.5f,
                                                         ParameterUnit::PercentNormalized));
                       multiLFOIds.riseTime = Register(MakeSecondsDescription("RiseTime", "Rise Time"));
                       multiLFOIds.freq = Register(MakeFrequencyDescription(kMaxFreq));
                       multiLFOIds.depth = Register(MakeDepthDescription(true));
                       multiLFOIds.phase = Register(MakePlainDescription("Phase", "Phase", 0.0f, 1.0f, 0.0f));
                       auto manual =
                           MakePlainDescription("ManualTrigger", "Manual Trigger", 0.0f, 1.0f, 0.0f);
                       // A momentary control: SetManualTrigger acts on its rising edge, so its
                       // position is not part of a saved document.
                       manual.SetFlag(ParameterFlag::serialize, false);
                       multiLFOIds.manualTrigger = Register(manual);
                       multiLFOIds.retrigger = Register(MakeTriggerModeDescription("Retrigger", 4));
                       multiLFOIds.bipolar = Register(MakeFlagDescription("Bipolar", true));
                       multiLFOIds.invert = Register(MakeFlagDescription("Invert", false));
                       multiLFOIds.normalize = Register(MakeFlagDescription("NormalizeOutput", true));
                       multiLFOIds.smooth = Register(MakeSmoothDescription());
                   });
}

const MultiLFO::ParameterIds& MultiLFO::GetParameterIds() noexcept
{
    return multiLFOIds;
}

// Expects a phase from 0 to 1 and does not limit the sum. At phase 0.25 with a pulse width of 0.5,
// sine and square are 1, triangle and saw are 0, and noise gives its first value.
double MultiLFO::MixAt(const Mix& mix, double a, const double noise[2]) noexcept
{
    const double sine = std::sin(kTwoPi * a);
    const double triangle = a < 0.5 ? 1.0 - 4.0 * a : 4.0 * a - 3.0;
    // Falls from 1 to -1 twice per cycle, jumping back up at 0.5, so it runs at double the rate of
    // the other shapes.
    const double saw = a < 0.5 ? 1.0 - 4.0 * a : 3.0 - 4.0 * a;
    const double square = a < mix.pulseWidth ? 1.0 : -1.0;
    const double held = a < 0.5 ? noise[0] : noise[1];
    return mix.sine * sine + mix.triangle * triangle + mix.saw * saw + mix.square * square + mix.noise * held;
}

// Samples the mix at a short list of phases and returns the largest magnitude found there. Noise
// is left out of the sampling and added afterwards with both signs, because its held values can
// lie anywhere between plus and minus its depth.
double MultiLFO::EstimatePeak(const Mix& mix) noexcept
{
    // A sine depth of 0 makes these divisions infinite or NaN. Candidate turns both into 0, so the
    // phases in the list stay valid.
    const double theta1 = Candidate((4.0 * mix.saw + 4.0 * mix.triangle) / (kTwoPi * mix.sine));
    const double theta2 = Candidate((4.0 * mix.saw - 4.0 * mix.triangle) / (kTwoPi * mix.sine));
    // Pairs such as 0.499 and 0.501 sit on either side of a jump, of the saw at half a cycle or of
    // the square at the pulse width, where one sample could miss the higher side.
    const double candidates[] = {0.0,
                                 1.0 - theta1,
                                 mix.pulseWidth - 0.001,
                                 mix.pulseWidth + 0.001,
                                 0.499,
                                 0.501,
                                 theta2,
                                 1.0 - theta2,
                                 0.999,
                                 0.0};
    Mix shapes = mix;
    shapes.noise = 0.0;
    const double none[2] = {0.0, 0.0};
    double peak = 0.0;
    for (const double h : candidates)
    {
        const double s = MixAt(shapes, h, none);
        // With a shape sum of 1 and a noise depth of -0.5 the two magnitudes are 0.5 and 1.5, so
        // the sign of the noise depth does not matter.
        peak = std::max({peak, std::fabs(s + mix.noise), std::fabs(s - mix.noise)});
    }
    return peak;
}

MultiLFO::MultiLFO(const String& elementName) : TriggeredSource("MultiLFO", elementName, LfoTriggerMode::Song)
{
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Covers the float parameters alone; the integer and boolean ones further down need a
    // ParameterInfo of their own type.
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(multiLFOIds.riseTime, &MultiLFO::Get<&State::riseTime>, &MultiLFO::Set<&State::riseTime>);
    bind(multiLFOIds.freq, &MultiLFO::GetFreq, &MultiLFO::SetFreq);
    bind(multiLFOIds.depth, &MultiLFO::Get<&State::depth>, &MultiLFO::Set<&State::depth>);
    bind(multiLFOIds.phase, &MultiLFO::GetPhase, &MultiLFO::SetPhase);
    bind(multiLFOIds.smooth, &MultiLFO::Get<&State::smooth>, &MultiLFO::Set<&State::smooth>);
    bind(multiLFOIds.sineDepth, &MultiLFO::Get<&State::sineDepth>, &MultiLFO::Set<&State::sineDepth>);
    bind(multiLFOIds.triangleDepth, &MultiLFO::Get<&State::triangleDepth>, &MultiLFO::Set<&State::triangleDepth>);
    bind(multiLFOIds.sawDepth, &MultiLFO::Get<&State::sawDepth>, &MultiLFO::Set<&State::sawDepth>);
    bind(multiLFOIds.squareDepth, &MultiLFO::Get<&State::squareDepth>, &MultiLFO::Set<&State::squareDepth>);
    bind(multiLFOIds.noiseDepth, &MultiLFO::Get<&State::noiseDepth>, &MultiLFO::Set<&State::noiseDepth>);
    bind(multiLFOIds.pulseWidth, &MultiLFO::Get<&State::pulseWidth>, &MultiLFO::Set<&State::pulseWidth>);
    bind(multiLFOIds.manualTrigger, &MultiLFO::GetManualTrigger, &MultiLFO::SetManualTrigger);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        multiLFOIds.retrigger, this, &MultiLFO::GetTriggerMode, &MultiLFO::SetTriggerMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &MultiLFO::GetSyncValue, &MultiLFO::SetSyncToHost));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(multiLFOIds.bipolar, this, &MultiLFO::GetBipolar,
                                                          &MultiLFO::SetBipolar));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(multiLFOIds.normalize, this, &MultiLFO::GetNormalize,
                                                          &MultiLFO::SetNormalize));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(multiLFOIds.invert, this, &MultiLFO::GetInvert, &MultiLFO::SetInvert));
    AddParameterInfos(std::move(infos));
    // The manual trigger and the host-sync switch are bound above but have no place in this table.
    SetGenericIdTable({multiLFOIds.freq, multiLFOIds.phase, multiLFOIds.depth, multiLFOIds.riseTime, multiLFOIds.smooth, multiLFOIds.sineDepth,
                       multiLFOIds.triangleDepth, multiLFOIds.squareDepth, multiLFOIds.sawDepth, multiLFOIds.noiseDepth, multiLFOIds.bipolar,
                       multiLFOIds.retrigger, multiLFOIds.pulseWidth, multiLFOIds.normalize, multiLFOIds.invert});
}

MultiLFO::~MultiLFO()
{
    // Done here, while the members of this class still exist; by the time a base destructor runs
    // they are gone.
    ReleaseVoiceStates();
}

void MultiLFO::SetSyncToHost(bool on)
{
    // The conversion must happen once per change: repeating it would convert a value that is
    // already in the new unit.
    if (on == syncToHost)
        return;
    syncToHost = on;
    auto* prototype = static_cast<State*>(GetPrototypeState());
    // The same number means a rate when sync is off and a length in beats when it is on, so it is
    // converted at the tempo of the latest render to keep the speed. Listeners are then told,
    // because the value changed without a call to SetFreq.
    prototype->freq = lfo::ConvertSyncedFreq(on, lastTempo, prototype->freq, kMaxFreq);
    EmitParameterChanged(*this, multiLFOIds.freq);
}

void MultiLFO::SetFreq(State* state, float value)
{
    state->freq = value;
    // In the other trigger modes a new rate needs no restart: PrepareRender picks it up at the
    // next block and the phase runs on.
    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
        RestartLiveState();
}

void MultiLFO::SetPhase(State* state, float value)
{
    state->phaseOffset = value;
    // The offset is read when a restart is carried out, so Song mode asks for one at once, while
    // the other modes apply the new offset at their next trigger.
    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
        RestartLiveState();
}

void MultiLFO::SetManualTrigger(State* state, float value)
{
    // Reacts to crossing 0.5 upwards: 0 to 1 restarts, 1 to 0.8 does not. The value is stored even
    // when the element is not prepared, so the next edge is judged against it.
    const bool rising = value > 0.5f && !(state->manualTrigger > 0.5f);
    state->manualTrigger = value;
    if (IsPrepared() && rising)
        state->restartPending = true;
}

// Needs lastTempo to be set for this block and has to run before MixedValue, which uses the mix,
// scaling and lengths computed here.
void MultiLFO::PrepareRender(State& state, float sampleRate) const noexcept
{
    // With sync on, the value is a length in beats: at tempo 120, a length of 0.5 gives 4 cycles
    // per second. A length of 0 divides to infinity, which the next statement turns into 0, so the
    // phase stands still.
    float f = syncToHost ? lastTempo * lfo::kMinutesPerSecond / state.freq : state.freq;
    // The rate is limited to the Freq range whichever way it is set (a short synced length, a document).
    f = std::isfinite(f) ? std::clamp(f, 0.0f, kMaxFreq) : 0.0f;
    // Cycles per frame: 2 Hz at 48000 Hz is 1/24000, so one cycle spans 24000 frames. The two
    // lengths below are in frames too.
    state.increment = static_cast<double>(f) / static_cast<double>(sampleRate);
    state.riseLength = static_cast<double>(sampleRate) * Within(state.riseTime, 0.0f, 10.0f);
    state.smoothingLength = static_cast<double>(sampleRate) * Within(state.smooth, 0.0f, 1.0f);
    state.mix.sine = Within(state.sineDepth, -1.0f, 1.0f);
    state.mix.triangle = Within(state.triangleDepth, -1.0f, 1.0f);
    state.mix.saw = Within(state.sawDepth, -1.0f, 1.0f);
    state.mix.square = Within(state.squareDepth, -1.0f, 1.0f);
    state.mix.noise = Within(state.noiseDepth, -1.0f, 1.0f);
    state.mix.pulseWidth = Within(state.pulseWidth, 0.05f, 0.95f);
    state.outputDepth = state.depth;
    state.normalize = normalize;
    state.bipolarOutput = bipolar;
    state.invert = invert;
    // Clearing the estimate forces a fresh one when normalizing is switched back on; otherwise an
    // unchanged mix would match the old one and keep the factor of 1.
    if (!normalize)
    {
        state.normalisation = 1.0;
        state.estimated = false;
    }
    else if (!state.estimated || !(state.mix == state.estimatedMix))
    {
        // Ten sines and two arc cosines: worth skipping while the depths stand still.
        const double peak = EstimatePeak(state.mix);
        // Scaling only ever reduces. Saw and square at depth 1 peak at 2 and get 0.5, while a
        // quiet mix with a peak of 0.4 keeps 1. A peak of 0 is therefore never divided by.
        state.normalisation = peak >= 1.0 ? 1.0 / peak : 1.0;
        state.estimatedMix = state.mix;
        state.estimated = true;
    }
}

float MultiLFO::MixedValue(State& state) const noexcept
{
    // The unsmoothed value is kept in the state even when smoothing is on, because the next step
    // in RenderControl moves the smoothed value towards it.
    state.raw = MixAt(state.mix, state.phase, state.noiseValues) * state.normalisation;
    double v = state.smoothingLength == 0.0 ? state.raw : state.smoothed;
    // Linear fade-in: 12000 frames into a rise of 24000 gives 0.5, and a rise time of 0 gives full
    // level at once.
    const double rise =
        state.riseLength > 0.0 && state.riseLength > state.elapsed ? state.elapsed / state.riseLength : 1.0;
    // Inverting comes before the shift to 0..1, so the result stays in that range: 0.8 becomes
    // -0.8 and then 0.1, the mirror of 0.9.
    if (state.invert)
        v = -v;
    if (!state.bipolarOutput)
        v = v * 0.5 + 0.5;
    // The fade multiplies the shifted value, so a unipolar output rises from 0 and not from its
    // midpoint of 0.5.
    return static_cast<float>(rise * v * state.outputDepth);
}

void MultiLFO::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                             std::uint32_t frames, bool)
{
    auto& state = static_cast<State&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);
    const float fs = GetSampleRate();
    // Written as a negated comparison so that NaN is refused along with 0 and negative rates,
    // which would make the increment meaningless.
    if (!(fs > 0.0f))
        return;
    // Stored before PrepareRender reads it, and kept for SetSyncToHost, which has no render
    // context to ask.
    lastTempo = context.tempo;
    PrepareRender(state, fs);

    if (state.restartPending)
    {
        state.phase = Within(state.phaseOffset, 0.0f, 1.0f);
        // Re-seeded from the element's generator, on the audio thread, so voices started together differ.
        state.noise.seed(static_cast<std::uint32_t>(random.NextInt()));
        state.DrawNoise();
        state.raw = 0.0;
        state.elapsed = 0.0;
        // Smoothing starts from 0, so with it switched on the output glides to the first value
        // instead of jumping there.
        state.smoothed = 0.0;
        state.restartPending = false;
        // The loop writes lastValue before it advances, so the value at the new phase has to be
        // ready here; otherwise the first output after a restart would be the old one.
        state.lastValue = MixedValue(state);
    }

    std::uint32_t k = 0;
    std::uint32_t m = kMultiLFOStep;
    for (std::uint32_t done = 0; done < frames; done += kMultiLFOStep, ++k)
    {
        m = std::min(frames - done, kMultiLFOStep);
        // Stores the value at the start of the step; the advance below prepares the value for its
        // end, which also opens the next step or the next block.
        out[k] = state.lastValue;
        const double p = state.increment * static_cast<double>(m) + state.phase;
        if (p >= 1.0)
        {
            // A phase of 0.95 plus 0.1 goes on at 0.05. The remainder, not a subtraction of 1, is
            // used because a fast rate with a long step can pass more than one cycle; noise is
            // still drawn once.
            state.phase = std::fmod(p, 1.0);
            state.DrawNoise();
        }
        else
            state.phase = p;
        state.elapsed += m;
        // Moves a fraction of the remaining distance: 48 frames of a 4800-frame length cover 1
        // percent. A length of 0 divides to infinity, which the limit turns into 1, so the
        // smoothed value then equals the raw one.
        state.smoothed +=
            (state.raw - state.smoothed) * std::min(static_cast<double>(m) / state.smoothingLength, 1.0);
        state.lastValue = MixedValue(state);
    }
    // There is at least one step, because zero frames returned early, so k - 1 is valid.
    const float last = out[k - 1];
    // The closing value stands a full step after the last one. If the last step had half the
    // frames and went from 0.2 to 0.3, the line is extended to 0.4, so a reader that interpolates
    // over whole steps gets the right slope. lastValue stays 0.3 for the next block. The output
    // block therefore needs room for one value more than there are steps.
    out[k] = last + (state.lastValue - last) * static_cast<float>(kMultiLFOStep) / static_cast<float>(m);
}
} // namespace vyr
