/*
 * Renders a bounded random walk as a control signal: one value per sub-block, plus one for the end
 * of the block. The constructor binds the ids filled by RegisterParameters to the getters and
 * setters. RenderControl applies a pending restart, then calls State::NextValue once per step,
 * which draws from the state's seed, moves the position, folds it into range with Reflect and lets
 * the glide follow. Position, seed and glide stay in the state, so the walk carries on from one
 * block to the next.
 */
#include "Vyr/Modulation/Drunk.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
Drunk::ParameterIds drunkIds;
std::once_flag drunkIdsRegistered;

constexpr std::uint32_t kDrunkStep = ProcessingElement::kSubBlockSize;
// Documents may hold any step and rate; the walk is defined for 0.1 to 1000.
constexpr float kMinSpeed = 0.1f;
constexpr float kMaxSpeed = 1000.0f;

// NaN and infinity take the fallback, because std::clamp would let NaN through. The lower bound
// also keeps the rate above zero where NextValue divides by it.
float Clamped(float value, float fallback) noexcept
{
    return std::isfinite(value) ? std::clamp(value, kMinSpeed, kMaxSpeed) : fallback;
}

/** Folds x back into [low, 1] off both ends, flipping the direction at every reflection. */
float Reflect(float x, float low, float& direction) noexcept
{
    // A step is at most 1000 units per second over 32 frames at any usual rate: a few folds at most, but a
    // bound keeps a bad rate from looping for long.
    for (int fold = 0; fold < 64 && (x < low || x > 1.0f); ++fold)
    {
        if (x < low)
        {
            // Mirrors at the lower end: with low -1, an x of -1.25 becomes -0.75. The result can
            // lie above 1, which the next test folds in the same pass.
            x = std::fabs(x - low) + low;
            direction = -direction;
        }
        if (x > 1.0f)
        {
            x = 1.0f - std::fabs(x - 1.0f);
            direction = -direction;
        }
    }
    // Catches an x that is still outside after 64 folds.
    return std::clamp(x, low, 1.0f);
}
} // namespace

// The seed starts at 0 and stays so for a state without an owner. The walk still moves then,
// because the generator adds a constant at every draw.
Drunk::State::State(const State& other) noexcept
    : TriggeredSourceState(other), initialValue(other.initialValue), rate(other.rate), step(other.step),
      direction(1.0f), position(other.position), bias(other.bias), glide(other.glide.GetValue()), seed(0)
{
    // Clones built in one clock tick once walked alike, so chord notes moved together: each clone draws.
    if (auto* owner = static_cast<Drunk*>(other.GetOwner()))
        seed = owner->GetRandom().NextSeed();
}

float Drunk::State::NextValue(std::uint32_t m, float fs, bool bipolarRange) noexcept
{
    // The 64-bit product wraps by design. Scaled by 2^-63, r runs from 0 to 2, so with bias 0.5
    // the test below passes for r from 0.5 up, three draws in four.
    seed = seed * 1664525u + 1013904223u;
    const float r = static_cast<float>(seed) * 1.0842022e-19f;
    // The turn holds for this step alone; the stored direction changes only when Reflect folds.
    const float sign = bias - 1.0f + r >= 0.0f ? direction : -direction;
    const float speed = Clamped(step, 4.0f);
    // At 48000 Hz with step 4, 32 frames move the position by 32 * 4 / 48000, about 0.0027.
    float x = (static_cast<float>(m) * speed) * sign / fs + position;
    x = Reflect(x, bipolarRange ? -1.0f : 0.0f, direction);
    position = x;
    // Rate 100 at 48000 Hz gives a glide of 480 frames, aimed anew at every step. The length is
    // never below m, so at high rates the glide arrives within the step.
    auto length = static_cast<std::uint32_t>(fs / Clamped(rate, 100.0f));
    if (length <= m)
        length = m;
    glide.SetTarget(static_cast<int>(length), x);
    return glide.Advance(static_cast<int>(m));
}

void Drunk::RegisterParameters()
{
    std::call_once(
        drunkIdsRegistered,
        []
        {
            using namespace lfo;
            ProcessingElement::RegisterParameters();
            drunkIds.initialValue =
                Register(MakePlainDescription("InitialValue", "Initial Value", -1.0f, 1.0f, 0.0f));
            drunkIds.bias = Register(MakePlainDescription("Bias", "Bias", -1.0f, 1.0f, 0.0f));
            drunkIds.step = Register(MakeRateDescription("Step", "Bandwidth", kMinSpeed, kMaxSpeed, 4.0f, 0.0f));
            drunkIds.rate = Register(MakeRateDescription("Rate", "Smooth", kMinSpeed, kMaxSpeed, 100.0f, 0.0f));
            drunkIds.triggerMode = Register(MakeTriggerModeDescription("TriggerMode", 3));
            drunkIds.bipolar = Register(MakeFlagDescription("Bipolar", true));
        });
}

const Drunk::ParameterIds& Drunk::GetParameterIds() noexcept
{
    return drunkIds;
}

Drunk::Drunk(const String& elementName) : TriggeredSource("Drunk", elementName, LfoTriggerMode::Legato)
{
    SetStates(new State(this, random.NextSeed()), new State(this, random.NextSeed()));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(drunkIds.initialValue, this, &Drunk::GetInitialValue,
                                                           &Drunk::SetInitialValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(drunkIds.bias, this, &Drunk::GetBias, &Drunk::SetBias));
    infos.push_back(std::make_unique<ParameterInfo<float>>(drunkIds.step, this, &Drunk::GetStep, &Drunk::SetStep));
    infos.push_back(std::make_unique<ParameterInfo<float>>(drunkIds.rate, this, &Drunk::GetRate, &Drunk::SetRate));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        drunkIds.triggerMode, this, &Drunk::GetTriggerMode, &Drunk::SetTriggerMode));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(drunkIds.bipolar, this, &Drunk::GetBipolar, &Drunk::SetBipolar));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({drunkIds.initialValue, drunkIds.step, drunkIds.rate, drunkIds.bias, drunkIds.bipolar, drunkIds.triggerMode});
}

Drunk::~Drunk()
{
    // Voices let go of their clones here, while the Drunk part of their owner still exists.
    ReleaseVoiceStates();
}

void Drunk::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase, std::uint32_t frames,
                          bool)
{
    auto& state = static_cast<State&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    // Zero frames must stop here: the end value below reads out[i - 1].
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);
    const float fs = GetSampleRate();
    if (!(fs > 0.0f))
        return;

    if (state.restartPending)
    {
        const float initial =
            std::isfinite(state.initialValue) ? std::clamp(state.initialValue, -1.0f, 1.0f) : 0.0f;
        // A unipolar walk can't start below 0, so an initial value of -0.5 starts at 0. The glide
        // is set at once, so that the output doesn't slide in from its old value.
        state.position = bipolar ? initial : std::max(initial, 0.0f);
        state.glide.SetImmediate(state.position);
        state.restartPending = false;
    }

    std::uint32_t i = 0;
    float v = state.glide.GetValue();
    for (std::uint32_t done = 0; done < frames; done += kDrunkStep, ++i)
    {
        const std::uint32_t m = std::min(frames - done, kDrunkStep);
        // Written before the walk moves: out[i] is the value at the start of step i.
        out[i] = state.glide.GetValue();
        v = state.NextValue(m, fs, bipolar);
        state.glide.SetTarget(static_cast<int>(m), v);
    }
    // The last piece's change, stretched to a full step.
    const std::uint32_t missing = (kDrunkStep - frames % kDrunkStep) % kDrunkStep;
    const float last = out[i - 1];
    // With 80 frames the last piece has 16, so its change is doubled. A line drawn over the full
    // 32 frames then passes through v at frame 16, where the block ends.
    out[i] = last + (v - last) * static_cast<float>(kDrunkStep) / static_cast<float>(kDrunkStep - missing);
}
} // namespace vyr
