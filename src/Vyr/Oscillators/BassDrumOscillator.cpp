/*
 * Plays a bass-drum voice by running a simulated circuit and a tone network sample by sample, then
 * scaling the block by a gain looked up for the note. OnFirstRender settles the starting charges,
 * pulse amplitude and tone matrices; UpdatePitch turns the note into the circuit's pitch ratio and
 * the output gain; Render steps both networks and copies the latest voice's charges back to the
 * element. Those stored charges, the latest note id and the live-voice count are shared by the
 * element's voices, and a voice's own state holds the rest. Parameter setters just store values,
 * which reach the matrices at the next rebuild.
 */
#include "Vyr/Oscillators/BassDrumOscillator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
using BassDrumOsc = BassDrumOscillator;

// Holds zeros until RegisterBassDrumParameters has run, so an id read earlier comes out as 0.
std::array<ParameterId, BassDrumOsc::kParameterCount> bassDrumIds{};
std::once_flag bassDrumIdsRegistered;

/** 1/440. */
constexpr float kBassDrumOneOver440 = 0.0022727272f;
/** The pulse amplitudes of Soft, Normal and Punchy. */
constexpr float kPulseAmplitudes[3] = {3.0f, 6.0f, 9.0f};
/** Ten seconds of sound at most. */
constexpr float kLongestVoiceSeconds = 10.0f;
/** The semitones the Classic pitch may lie from BaseNote, and the absolute notes of the Extended mode. */
constexpr float kClassicLow = -12.0f;
// Inclusive: a note exactly 24 above stays there, which is why the Classic tables have 24 + 12 + 1
// = 37 entries.
constexpr float kClassicHigh = 24.0f;
constexpr float kExtendedLow = 24.0f;
constexpr float kExtendedHigh = 48.0f;
/** The note at which the Extended mode plays the circuit at its natural pitch. */
constexpr float kExtendedNaturalNote = 31.085f;
/** How far the circuit's pitch may be taken (semitones): beyond it the time base would degenerate. */
constexpr float kPitchLimit = 60.0f;

// Gain tables in dB (the gain is 10^(-value / 20)), Classic by pulse for s = -12 to 24.
constexpr float kClassicGains[3][37] = {
    {-11.94f, -11.74f, -11.44f, -11.05f, -10.59f, -10.10f, -9.60f, -9.13f, -8.72f, -8.39f, -8.16f, -8.02f, -7.96f,
     -7.90f,  -7.74f,  -7.37f,  -6.76f,  -6.04f,  -5.42f,  -5.14f, -5.45f, -6.46f, -6.19f, -5.95f, -5.72f, -5.52f,
     -5.34f,  -5.19f,  -5.08f,  -4.99f,  -4.94f,  -3.58f,  -4.55f, -5.03f, -5.16f, -5.33f, -5.54f},
    {-12.33f, -11.84f, -11.22f, -10.51f, -9.76f, -9.02f, -8.34f, -7.75f, -7.28f, -6.95f, -6.77f, -6.74f, -6.48f,
     -6.06f,  -5.67f,  -5.30f,  -4.96f,  -4.20f, -3.36f, -2.97f, -3.30f, -3.32f, -3.04f, -2.78f, -2.53f, -2.31f,
     -2.12f,  -1.94f,  -1.80f,  -1.68f,  -1.59f, -0.87f, -1.50f, -1.51f, -1.55f, -1.63f, -1.73f},
    {-10.73f, -10.32f, -9.92f, -9.51f, -8.71f, -7.82f, -7.03f, -6.39f, -5.90f, -5.57f, -5.11f, -4.68f, -4.25f,
     -3.83f,  -3.46f,  -3.08f, -2.71f, -2.34f, -1.49f, -1.05f, -1.33f, -1.02f, -0.73f, -0.46f, -0.20f, 0.0f,
     0.0f,    0.0f,    0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f}};
/** Extended, every pulse, for s = 24 to 48. */
constexpr float kExtendedGains[25] = {-8.59f, -8.02f, -7.49f, -7.02f, -6.65f, -6.40f, -6.26f, -6.21f, -6.18f,
                                      -6.06f, -5.71f, -5.07f, -4.31f, -3.60f, -3.24f, -3.44f, -4.58f, -5.68f,
                                      -5.43f, -5.20f, -4.99f, -3.51f, -2.60f, -3.51f, -4.44f};
/** Cents subtracted from the Punchy pulse's Extended pitch, for s = 24 to 48. */
constexpr float kPunchyCorrection[25] = {5.35f, 0.36f, -1.62f, -1.34f, 0.52f,   3.40f, 0.50f,  4.35f, 2.31f,
                                         0.33f, 3.11f, 0.12f,  0.91f,  0.36f,   164.83f, 2.40f, 0.52f, 0.07f,
                                         0.50f, 1.38f, 2.31f,  197.76f, 196.45f, 0.12f, 0.91f};

/** s brought into [low, high] by whole steps of `octave` semitones, as adding or subtracting them one at a time
    would, without looping (a stored offset can be huge). */
float Wrapped(float s, float low, float high, float octave, bool highInclusive) noexcept
{
    // NaN or infinity would otherwise survive the arithmetic below and end up as a table index.
    if (!std::isfinite(s))
        return low;
    // ceil gives the fewest steps that reach low: s = -30 with low = -12 and octave = 12 gives
    // ceil(1.5) = 2 steps, so -6.
    if (s < low)
        s += octave * std::ceil((low - s) / octave);
    // The two step counts differ just at the upper edge. Inclusive, s = 36 with high = 24 and
    // octave = 12 takes ceil(1) = 1 step and rests on 24. Exclusive, s = 48 with high = 48 and
    // octave = 24 takes floor(0) + 1 = 1 step down to 24, where ceil would have taken none.
    if (highInclusive ? s > high : s >= high)
        s -= octave * (highInclusive ? std::ceil((s - high) / octave) : std::floor((s - high) / octave) + 1.0f);
    return s;
}

// The sign is inverted, so the negative table entries amplify: -6 gives 10^0.3, about 2, and 0
// gives 1.
float TableGain(float dB) noexcept
{
    return std::pow(10.0f, -dB / 20.0f);
}

// Fills bassDrumIds slot by slot under the Parameter enum. The registered names and the shown ones
// cross over: "Mode" is the pulse choice, while the parameter shown as "Mode" is registered as
// "Play".
void RegisterBassDrumParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    {
        const ParameterRange range{0.0f, 1.0f};
        ParameterDescription<float> decay("Decay", range, ParameterUnit::PercentNormalized, nullptr, 0.8f);
        decay.SetMapper(std::make_shared<CurveMapper>(range, CurvePoint{0.5f, 0.8f}));
        bassDrumIds[BassDrumOsc::kDecay] = registry.Register(decay);
    }
    {
        ParameterDescription<float> tone("Tone", ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized, nullptr,
                                         1.0f);
        bassDrumIds[BassDrumOsc::kTone] = registry.Register(tone);
    }
    {
        ParameterDescription<std::int32_t> pulse("Mode", 1, IntParameterRange{0, 2});
        pulse.displayName = "Pulse";
        for (const auto& [value, label] : {std::pair{0, "Soft"}, std::pair{1, "Normal"}, std::pair{2, "Punchy"}})
            pulse.entries.push_back({value, String(label)});
        pulse.setupEnum();
        bassDrumIds[BassDrumOsc::kPulse] = registry.Register(pulse);
    }
    {
        ParameterDescription<bool> trueTrigger("Legato", false);
        trueTrigger.displayName = "True Trigger";
        bassDrumIds[BassDrumOsc::kTrueTrigger] = registry.Register(trueTrigger);
    }
    {
        ParameterDescription<std::int32_t> play("Play", 0, IntParameterRange{0, 1});
        play.displayName = "Mode";
        for (const auto& [value, label] : {std::pair{0, "Classic"}, std::pair{1, "Extended"}})
            play.entries.push_back({value, String(label)});
        play.setupEnum();
        bassDrumIds[BassDrumOsc::kPlay] = registry.Register(play);
    }
}

// SetPulse stores its value unchecked, and the result indexes kPulseAmplitudes and the rows of
// kClassicGains, so it is clamped at each use.
std::int32_t PulseOf(const BassDrumOscillatorState& state) noexcept
{
    return std::clamp(state.pulseIndex, 0, 2);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

BassDrumOscillatorState::BassDrumOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}

// A copy starts with counted false even when its source was counted: it has not added itself to
// liveVoiceCount, and its destructor must not take away a place it never took.
BassDrumOscillatorState::BassDrumOscillatorState(const BassDrumOscillatorState& other) noexcept
    : OscillatorState(other), sampleCounter(other.sampleCounter), pulseIndex(other.pulseIndex),
      trueTrigger(other.trueTrigger), playMode(other.playMode), savedDecay(other.savedDecay),
      savedTrueTrigger(other.savedTrueTrigger), circuit(other.circuit), toneStage(other.toneStage),
      outputGain(other.outputGain), counted(false)
{
}

BassDrumOscillatorState::~BassDrumOscillatorState()
{
    // Only voices that joined the count leave it: a snapshot that never rendered must not push it below
    // zero, which would keep True Trigger from ever starting from rest again.
    if (counted)
        if (auto* owner = static_cast<BassDrumOscillator*>(GetOwner()))
            --owner->liveVoiceCount;
}

void BassDrumOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // Read after the base class has taken the new rate. Without a usable rate the networks are
    // built for 44100, so their matrices are never derived from zero.
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    circuit.fs = rate;
    circuit.UpdateMatrices();
    toneStage.fs = rate;
    toneStage.UpdateMatrices();
    // A zero counter also tells UpdatePitch to set the gain at once instead of ramping to it.
    sampleCounter = 0;
}

// Changes circuit.d without rebuilding the matrices; the next UpdatePitch does that. A mode that
// is neither Extended nor Classic is stored and changes nothing else.
void BassDrumOscillatorState::SetPlayMode(std::int32_t mode) noexcept
{
    playMode = mode;
    if (mode == BassDrumOscillator::kExtended)
    {
        // Both values have to be saved before the lines below overwrite them.
        savedTrueTrigger = trueTrigger ? 1.0f : 0.0f;
        savedDecay = GetDecay();
        trueTrigger = false;
        circuit.d = BassDrumOscillator::kExtendedDecay;
    }
    else if (mode == BassDrumOscillator::kClassic)
    {
        trueTrigger = savedTrueTrigger != 0.0f;
        // SetDecay undoes the scaling of GetDecay: a saved 0.8 gives d = 0.008 * 0.8 + 0.001 =
        // 0.0074.
        SetDecay(savedDecay);
    }
}

void BassDrumOscillatorState::OnFirstRender(RenderContext& context)
{
    auto* owner = static_cast<BassDrumOscillator*>(GetOwner());
    if (owner != nullptr)
    {
        if (trueTrigger)
        {
            // With no voice alive there is nothing to continue, so the drum starts from rest. This
            // test must come before the count is raised below, or the new voice would count itself
            // and the charges would never be cleared.
            if (owner->liveVoiceCount == 0)
                owner->storedCharges.fill(0.0f);
            for (int k = 0; k < 4; ++k)
                circuit.x(k) = owner->storedCharges[static_cast<std::size_t>(k)];
        }
        // Makes this voice the one whose charges Render keeps; older voices that still sound stop
        // updating them.
        if (const VoiceContext* voice = context.GetCurrentVoice())
            owner->lastVoiceId = voice->GetNoteId();
        ++owner->liveVoiceCount;
        // Pairs the increment above with the decrement in the destructor.
        counted = true;
    }
    sampleCounter = 0;
    // The amplitude is fixed here for the whole voice; a pulse change while it sounds leaves A
    // alone.
    circuit.A = kPulseAmplitudes[PulseOf(*this)];
    // SetTone stores the value without touching the matrices, so this rebuild brings the voice's
    // Tone into effect.
    toneStage.UpdateMatrices();
}

// ---- Element ----------------------------------------------------------------------------------------------

void BassDrumOscillator::RegisterParameters()
{
    // The constructor comes through here as well, so registration may be requested repeatedly and
    // from several threads, yet runs once.
    std::call_once(bassDrumIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterBassDrumParameters();
                   });
}

ParameterId BassDrumOscillator::GetParameterId(Parameter parameter) noexcept
{
    return parameter < kParameterCount ? bassDrumIds[parameter] : 0;
}

// For example x = 6.5 in kExtendedGains lies halfway between -6.26 and -6.21 and gives -6.235.
float BassDrumOscillator::ReadTable(const float* entries, int count, float x) noexcept
{
    const float last = static_cast<float>(count - 1);
    // Written so that NaN fails the comparison and reads entry 0 like a negative x.
    x = x > 0.0f ? std::min(x, last) : 0.0f;
    const auto i = static_cast<int>(std::floor(x));
    // On the last entry there is no right-hand neighbour to blend with; entries[i + 1] would lie
    // past the table.
    if (i >= count - 1)
        return entries[count - 1];
    const float weight = x - static_cast<float>(i);
    return entries[i] + (entries[i + 1] - entries[i]) * weight;
}

BassDrumOscillator::BassDrumOscillator(const String& elementName) : Oscillator("BassDrumOscillator", elementName)
{
    // Has to come first: the parameter infos below take their ids from bassDrumIds.
    RegisterParameters();
    SetDisplayType("8o8 Bass Drum");
    SetStates(new State(this), new State(this));
    using O = BassDrumOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(bassDrumIds[kDecay], this, &O::GetDecay, &O::SetDecay));
    infos.push_back(std::make_unique<ParameterInfo<float>>(bassDrumIds[kTone], this, &O::GetTone, &O::SetTone));
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(bassDrumIds[kPulse], this, &O::GetPulse, &O::SetPulse));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(bassDrumIds[kTrueTrigger], this, &O::GetTrueTrigger,
                                                          &O::SetTrueTrigger));
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(bassDrumIds[kPlay], this, &O::GetPlay, &O::SetPlay));
    AddParameterInfos(std::move(infos));
}

BassDrumOscillator::~BassDrumOscillator() = default;

ParameterId BassDrumOscillator::ResolveParameterId(ParameterId id) const
{
    // The generic index is used directly as a Parameter value, so reordering that enum would
    // change what "Param0" to "Param4" address.
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < kParameterCount)
        return bassDrumIds[index];
    return id;
}

int BassDrumOscillator::GetNumChannels() const
{
    return 1;
}

void BassDrumOscillator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

void BassDrumOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                     float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    // state.pitch is taken out of the note here and added to g after the wrap, so it shifts the
    // tuning without itself being folded by octaves.
    const float tracked = GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    const std::int32_t pulse = PulseOf(state);
    float g = 0.0f;
    float gain = 1.0f;
    if (state.playMode == kExtended)
    {
        // With BaseNote 60, note 62, full tracking and no offsets, s = 62 wraps by 24 to 38, and g
        // = 38 - 31.085 = 6.915 semitones.
        const float s = Wrapped(pitchOffset + static_cast<float>(GetBaseNote()) + tracked, kExtendedLow,
                                kExtendedHigh, 24.0f, false);
        gain = TableGain(ReadTable(kExtendedGains, 25, s - kExtendedLow));
        // The table is in cents, hence the factor 0.01 below: at s = 38 the entry 164.83 lowers g
        // by about 1.65 semitones.
        const float correction = pulse == 2 ? ReadTable(kPunchyCorrection, 25, s - kExtendedLow) : 0.0f;
        g = s - kExtendedNaturalNote + state.pitch - 0.01f * correction;
    }
    else
    {
        // The same note 62 over BaseNote 60 gives s = 2 here, which reads entry 14 of the pulse's
        // row.
        const float s = Wrapped(pitchOffset + tracked, kClassicLow, kClassicHigh, 12.0f, true);
        gain = TableGain(ReadTable(kClassicGains[pulse], 37, s - kClassicLow));
        g = s + state.pitch;
    }
    // The limit of 60 semitones keeps 2^(g / 12) between 1/32 and 32. A g that is not finite plays
    // at the natural pitch.
    g = std::isfinite(g) ? std::clamp(g, -kPitchLimit, kPitchLimit) : 0.0f;
    // The reference pitch is taken relative to 440, so g = 12 at a reference of 440 gives r of
    // about 2.
    state.circuit.r = std::exp2(g / 12.0f) * context.GetReferencePitch() * kBassDrumOneOver440;
    state.circuit.UpdateMatrices();
    // Before the first sample there is no earlier level to glide from, and a ramp would blur the
    // attack. Later changes glide so that a moving pitch does not make the level jump.
    if (state.sampleCounter == 0)
        state.outputGain.SetImmediate(gain);
    else
        state.outputGain.SetTarget(32, gain);
}

std::uint32_t BassDrumOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                         float* const* channels)
{
    auto& state = static_cast<State&>(base);
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(pool);
    // Without an output channel the samples go to scratch memory, so the circuit, the counter and
    // the stored charges still advance.
    float* out = GetRenderChannelCount() > 0 ? channels[0] : pool.AllocateArray<float>(frames);
    if (out == nullptr)
        return frames;
    BassDrumCircuit& circuit = state.circuit;
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : circuit.fs;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // Time is derived from the counter instead of being summed, so rounding errors do not
        // build up over a long voice: sample 441 at 44100 is 0.01 seconds.
        circuit.t = static_cast<float>(state.sampleCounter) / rate;
        circuit.Step();
        // dx is a change per sample, so fs / r turns it into a rate in the circuit's own scaled
        // time. It is read after Step, which has just refreshed dx and w; w(4) is pulse b, the
        // first entry after the four charges.
        const float u =
            static_cast<float>(0.35 * static_cast<double>(1000000.0f * circuit.fs * circuit.dx(1) / circuit.r + circuit.w(4)));
        out[i] = state.toneStage.Step(u);
        ++state.sampleCounter;
    }
    // The moving gain's values from the block's scratch memory: a voice's own arena is not given back until
    // the voice ends, so taking them there every block would grow it without bound.
    if (state.outputGain.IsRamping())
    {
        float* gains = pool.AllocateArray<float>(frames);
        if (gains != nullptr)
        {
            state.outputGain.Render(gains, frames);
            VecMulInPlace(frames, gains, out);
        }
    }
    else
    {
        VecScaleInPlace(frames, out, state.outputGain.GetValue());
    }
    // The note id check keeps an older, still ringing voice from overwriting the charges the next
    // True Trigger voice takes over.
    if (const VoiceContext* voice = context.GetCurrentVoice(); voice != nullptr && voice->GetNoteId() == lastVoiceId)
        for (int k = 0; k < 4; ++k)
            storedCharges[static_cast<std::size_t>(k)] = circuit.x(k);
    // Tested once per block, so the voice ends with the block that passes the limit, and that
    // block is still returned in full.
    if (static_cast<float>(state.sampleCounter) > kLongestVoiceSeconds * rate)
        FinishVoice(context, state);
    return frames;
}
} // namespace vyr
