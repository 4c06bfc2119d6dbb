/*
 * Renders a voice from trains of squared-cosine pulses: each period of the fundamental starts a
 * burst of pulses at a formant rate, fading by a decay factor from one pulse to the next.
 * Registration fills vosimIds, the constructor binds those ids to fields of the states, and
 * rendering reads the fields. UpdatePitch leaves the fundamental in the state in hertz; Render
 * then has RenderVoice step one train or, with mode 1, a sum of trains gliding towards a row of
 * the phoneme table. Prepare has to come before rendering, as it sets the high-pass coefficient
 * and the starting formants.
 */
#include "Vyr/Oscillators/VosimOscillator.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
using VosimState = VosimOscillatorState;

/** The float parameters, in registration order, and the state fields they live in. */
constexpr std::array<double VosimState::*, 7> kVosimFloatFields{
    &VosimState::formant,  &VosimState::resonance, &VosimState::pulseWidth,  &VosimState::modRate,
    &VosimState::modDepth, &VosimState::morphTime, &VosimState::formantShift};
constexpr std::array<std::int32_t VosimState::*, 4> kVosimIntFields{&VosimState::modType, &VosimState::phoneme,
                                                                    &VosimState::numFormants, &VosimState::mode};
// Each value indexes both vosimIds.floats and kVosimFloatFields. An entry moved here has to move
// in the field table too, or a parameter would read and write another one's field.
enum VosimFloat : std::uint8_t
{
    kVosimFormant,
    kVosimResonance,
    kVosimPulseWidth,
    kVosimModRate,
    kVosimModDepth,
    kVosimMorphTime,
    kVosimFormantShift
};
// The same pairing for the integer parameters, with vosimIds.ints and kVosimIntFields.
enum VosimInt : std::uint8_t
{
    kVosimModType,
    kVosimPhonem,
    kVosimNumFormants,
    kVosimMode
};

// Ids by enumerator value, default-constructed until RegisterParameters has run.
struct VosimIds
{
    std::array<ParameterId, 7> floats{};
    std::array<ParameterId, 4> ints{};
};
VosimIds vosimIds;
std::once_flag vosimIdsRegistered;

// Phases are 32-bit fractions of a cycle: 2^32 stands for one whole turn, so unsigned addition
// wraps at the end of a cycle by itself.
constexpr double kVosimTwoToThe32 = 4294967296.0;
constexpr double kVosimTwoToMinus32 = 1.0 / 4294967296.0;
constexpr double kVosimTwoPi = 6.283185307179586;
/** The fastest rate a period or a pulse may take, cycles per sample: above it the train aliases to a wrong
    pitch, and at 1 the 32-bit increment wraps to 0 and the period never ends. */
constexpr double kVosimFastest = 0.5;
/** The slowest rate: one period in 2^32 samples (a 0 rate would never start another period). */
constexpr double kVosimSlowest = kVosimTwoToMinus32;
// Frames between two steps of the formant glide; within a chunk the formants stand still.
constexpr std::uint32_t kVosimMorphChunk = 64;
// The largest float below 1.
constexpr float kVosimReferenceScale = 0.99999994f;

// Each formant is {frequency in hertz, amplitude of the first pulse, decay factor from pulse to
// pulse}. The row order is the value of the phoneme parameter, so reordering the rows changes what
// a stored number selects.
constexpr std::array<VosimPhoneme, VosimOscillator::kPhonemes> kVosimPhonemes{{
    {"AA", {{{183, 0.03, 0.4}, {635, 1, 0.77}, {872, 0.06, 0.82}, {926, 0.06, 0.83}, {1163, 0.34, 0.86}}}},
    {"AE", {{{161, 0.07, 0.5}, {345, 0.15, 0.72}, {581, 1, 0.82}, {775, 0.07, 0.86}, {1604, 0.28, 0.93}}}},
    {"AO", {{{75, 0.03, 0.13}, {345, 0.04, 0.64}, {560, 1, 0.76}, {980, 0.41, 0.85}, {3714, 0.03, 0.96}}}},
    {"AW", {{{86, 0.12, 0.17}, {215, 0.15, 0.49}, {409, 0.19, 0.69}, {646, 1, 0.79}, {1443, 0.22, 0.9}}}},
    {"AX", {{{237, 0.06, 0.44}, {474, 1, 0.66}, {732, 0.04, 0.77}, {1130, 0.49, 0.84}, {1690, 0.03, 0.89}}}},
    {"AY", {{{334, 0.05, 0.66}, {517, 1, 0.77}, {700, 0.06, 0.82}, {872, 0.05, 0.85}, {1249, 0.23, 0.9}}}},
    {"EH", {{{517, 1, 0.65}, {1604, 0.33, 0.87}, {2444, 0.1, 0.91}, {3456, 0.03, 0.94}, {4005, 0.02, 0.95}}}},
    {"ER", {{{431, 1, 0.61}, {1238, 0.71, 0.84}, {1604, 0.28, 0.88}, {2035, 0.03, 0.9}, {3047, 0.04, 0.93}}}},
    {"EY", {{{75, 0.04, 0.14}, {172, 0.04, 0.43}, {431, 1, 0.71}, {1593, 0.34, 0.91}, {2207, 0.08, 0.94}}}},
    {"IY", {{{301, 1, 0.56}, {2056, 0.57, 0.92}, {2573, 0.25, 0.93}, {3391, 0.4, 0.95}, {3650, 0.21, 0.95}}}},
    {"OW", {{{215, 0.09, 0.49}, {495, 1, 0.73}, {743, 0.08, 0.81}, {1055, 0.27, 0.86}, {2885, 0.02, 0.95}}}},
    {"OY", {{{215, 0.14, 0.45}, {538, 1, 0.73}, {807, 0.09, 0.81}, {1034, 0.55, 0.85}, {3714, 0.04, 0.95}}}},
    {"UH", {{{409, 1, 0.67}, {732, 0.08, 0.8}, {1357, 0.28, 0.89}, {2272, 0.13, 0.93}, {3316, 0.09, 0.95}}}},
    {"UX", {{{108, 0.11, 0.22}, {355, 1, 0.63}, {1604, 0.43, 0.9}, {2315, 0.14, 0.93}, {3208, 0.1, 0.95}}}},
    {"Y", {{{75, 0.13, 0.26}, {312, 1, 0.72}, {721, 0.09, 0.87}, {1916, 0.34, 0.95}, {2196, 0.11, 0.95}}}},
}};

/** A non-negative double truncated, keeping the low 32 bits. */
std::uint32_t VosimPhase(double value) noexcept
{
    // The negated test also catches NaN, which fails every comparison and has no defined cast to
    // an integer.
    if (!(value >= 0.0))
        return 0;
    // As a double the literal is 2^64, the first value the 64-bit cast cannot hold. Below it the
    // narrowing works modulo 2^32: a phase rounded up to exactly 2^32 comes back as 0, the start
    // of the next cycle.
    if (value >= 18446744073709551615.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

// Clamps to low..high and turns NaN into low, which std::clamp would let through.
double VosimHeld(double value, double low, double high) noexcept
{
    if (!(value >= low))
        return low;
    return value <= high ? value : high;
}

// The setters store integers unchecked, so the table index is clamped where it is used.
std::int32_t PhonemeIndex(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, 0, static_cast<std::int32_t>(VosimOscillator::kPhonemes) - 1);
}

// Kept to 2..kTrains, which bounds the loops over the trains and the per-formant arrays.
std::int32_t FormantCount(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, 2, static_cast<std::int32_t>(VosimState::kTrains));
}

void RegisterVosimParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // A negative logOffset means a linear parameter; 0 is a valid offset and still installs the
    // logarithmic mapper.
    const auto addFloat = [&](VosimFloat field, const char* name, ParameterRange range, float value,
                              ParameterUnit unit, float logOffset)
    {
        ParameterDescription<float> description(name, range, unit, nullptr, value);
        if (logOffset >= 0.0f)
            description.SetLogMapper(range, logOffset);
        vosimIds.floats[field] = registry.Register(description);
    };
    // A null displayName leaves the description's own, and an empty label list leaves a plain
    // number without enum entries. Labels stand in value order from 0.
    const auto addInt = [&](VosimInt field, const char* name, const char* displayName, std::int32_t value,
                            IntParameterRange range, std::vector<const char*> labels)
    {
        ParameterDescription<std::int32_t> description(name, value, range);
        if (displayName != nullptr)
            description.displayName = displayName;
        if (!labels.empty())
            MakeEnumEntries(description, labels.data(), static_cast<std::int32_t>(labels.size()));
        vosimIds.ints[field] = registry.Register(description);
    };
    using U = ParameterUnit;
    addFloat(kVosimFormant, "Formant", {20.0f, 4000.0f}, 600.0f, U::Hertz, 0.0f);
    addFloat(kVosimResonance, "Resonance", {0.0f, 1.0f}, 0.8f, U::PercentNormalized, -1.0f);
    addFloat(kVosimPulseWidth, "PulseWidth", {0.0f, 1.0f}, 0.8f, U::PercentNormalized, -1.0f);
    addFloat(kVosimModRate, "ModRate", {4.0f, 15.0f}, 6.0f, U::Hertz, 0.0f);
    addFloat(kVosimModDepth, "ModDepth", {0.0f, 1200.0f}, 50.0f, U::Cents, 100.0f);
    addInt(kVosimModType, "ModType", "Mod Type", 1, {0, 1}, {"Noise", "Sine"});
    {
        std::vector<const char*> names;
        for (const VosimPhoneme& phoneme : kVosimPhonemes)
            names.push_back(phoneme.name);
        // 14 is the last index of the fifteen phoneme rows; a longer table needs a wider range
        // here.
        ParameterDescription<std::int32_t> description("Phonem", 0, IntParameterRange{0, 14});
        MakeEnumEntries(description, names.data(), static_cast<std::int32_t>(names.size()));
        // Above the table there is no label.
        description.valueToText = [](ParameterOwner*, const std::int32_t& value)
        {
            return value >= 0 && value < static_cast<std::int32_t>(VosimOscillator::kPhonemes)
                       ? String(kVosimPhonemes[static_cast<std::size_t>(value)].name)
                       : String();
        };
        vosimIds.ints[kVosimPhonem] = registry.Register(description);
    }
    addFloat(kVosimMorphTime, "MorphTime", {0.01f, 1.0f}, 0.1f, U::Seconds, 0.0f);
    addFloat(kVosimFormantShift, "FormantShift", {-12.0f, 12.0f}, 0.0f, U::SemiTones, -1.0f);
    addInt(kVosimNumFormants, "NumFormants", nullptr, 5, {2, 5}, {});
    addInt(kVosimMode, "Mode", nullptr, 0, {0, 1}, {"Formant", "Phonem"});
}
} // namespace

// ---- Pulse train ------------------------------------------------------------------------------------------

void VosimPulseTrain::Reset() noexcept
{
    // The increments, decay and fade values need no reset: periodStart makes the next call to Next
    // compute them before use. The zero periodPhase also keeps that call from dividing by an
    // increment left from earlier rendering.
    periodPhase = 0;
    pulsePhase = 0;
    vibratoPhase = 0;
    pulseIndex = 0;
    pulseCount = 1;
    lastPulseScale = 0.0;
    amplitude = 1.0;
    periodStart = true;
}

// Returns one sample and advances the phases by one frame. The arguments are read only at the
// start of a period, so a change made in mid-period is heard from the next one. Rates are in
// cycles per sample.
double VosimPulseTrain::Next(std::int32_t vibratoType, double baseRate, double formantRate, double decayFactor,
                             double width, double vibratoRate, double depthCents, double firstAmplitude,
                             RandomSource& random) noexcept
{
    if (periodStart)
    {
        // One modulation value holds for the whole period: the sine at the current vibrato phase,
        // or one random draw. The random source advances only for the noise type.
        const double m = vibratoType == 1
                             ? std::sin(kVosimTwoPi * static_cast<double>(vibratoPhase) * kVosimTwoToMinus32)
                             : static_cast<double>(random.NextInt()) * (1.0 / 1073741824.0) - 1.0;
        // Capped after the vibrato: a deep vibrato would otherwise push the period past half the rate.
        const double d = VosimHeld(baseRate * std::exp2(depthCents * m / 1200.0), kVosimSlowest, kVosimFastest);
        // At least the period's rate, so that a pulse is never longer than its period, and at most
        // half the sample rate.
        const double p = std::min(std::max(formantRate, d), kVosimFastest);
        // The vibrato phase moves once per period, by the vibrato cycles that the period lasts. At
        // 6 Hz vibrato and a 100 Hz period that is 0.06 of a cycle. Whole cycles are dropped
        // because they do not change the phase.
        const double cycles = vibratoRate / d;
        vibratoPhase += VosimPhase((cycles - std::floor(cycles)) * kVosimTwoToThe32 + 0.5);
        // The period's wrap fell between two samples, and periodPhase / periodIncrement is the
        // part of a sample since then. The pulse starts that far in, which keeps pitch finer than
        // whole samples: half a sample at p = 0.25 gives 0.125 of a cycle, or 2^29. This has to
        // run before periodIncrement is replaced, as the overshoot was made with the old one.
        if (periodPhase > 0 && periodIncrement > 0)
            pulsePhase = VosimPhase(static_cast<double>(periodPhase) * p * kVosimTwoToThe32 /
                                        static_cast<double>(periodIncrement) +
                                    0.5);
        // With d held to 2^-32..0.5 the increment lies in 1..2^31, so it is never 0 and the period
        // always ends.
        periodIncrement = VosimPhase(d * kVosimTwoToThe32 + 0.5);
        pulseIncrement = VosimPhase(p * kVosimTwoToThe32 + 0.5);
        pulseIndex = 0;
        amplitude = firstAmplitude;
        decay = decayFactor;
        // Pulses that fit into the open part of the period. With p / d = 6 and width 0.8, q is
        // 4.8: four pulses, the last scaled by 0.8. The fraction makes the burst length change
        // smoothly: as q reaches 5, a fifth pulse enters at scale 0 while the fourth is back at
        // full scale. Below 2 the first pulse sounds alone and unscaled.
        const double q = p * width / d;
        const double whole = std::floor(q);
        pulseCount = static_cast<std::uint64_t>(whole);
        lastPulseScale = q - whole;
    }
    // x runs from -0.5 to 0.5 over a pulse, and the polynomial in x squared approximates cos(pi
    // x). Its square is a hump that is near 0 at both ends and near 1 in the middle.
    const double x = static_cast<double>(pulsePhase) * kVosimTwoToMinus32 - 0.5;
    const double y = x * x;
    const double c = ((-1.2494461822090777 * y + 4.049090912771441) * y - 4.934464461449141) * y + 0.9999981156085662;
    const double sample = c * c * amplitude;

    const std::uint32_t period = periodPhase + periodIncrement;
    // A sum smaller than the phase before it means the 32-bit addition wrapped. The flag takes
    // effect on the next call, whose sample is the first of the new period.
    periodStart = period < periodPhase;
    periodPhase = period;
    const std::uint32_t pulse = pulsePhase + pulseIncrement;
    if (pulse < pulsePhase)
    {
        // The amplitude changes where the hump is close to 0, so the step between pulses makes no
        // click. With first amplitude 1, decay 0.5 and q = 3.4 the pulses reach 1, 0.5 and 0.25 x
        // 0.4 = 0.1, then silence until the next period.
        ++pulseIndex;
        if (pulseIndex < pulseCount)
        {
            amplitude *= decay;
            if (pulseIndex + 1 == pulseCount)
                amplitude *= lastPulseScale;
        }
        else
            amplitude = 0.0;
    }
    pulsePhase = pulse;
    return sample;
}

// ---- State ------------------------------------------------------------------------------------------------

void VosimOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    for (VosimPulseTrain& train : trains)
        train.Reset();
    dcBlocker.s = 0.0f;
    // Without a usable rate the filter coefficient and the formants keep their former values;
    // RenderVoice writes silence in that case.
    if (!(sampleRate > 0.0f))
        return;
    // High-pass corner at 10 Hz, given in cycles per sample. The pulses are never negative for a
    // positive amplitude, so their sum carries a constant offset that has to be removed.
    dcBlocker.c = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(10.0 / static_cast<double>(sampleRate)));
    const double shift = std::exp2(VosimHeld(formantShift, -12.0, 12.0) / 12.0);
    const VosimPhoneme& row = kVosimPhonemes[static_cast<std::size_t>(PhonemeIndex(phoneme))];
    // The formants start on the phoneme's values, so the first note does not glide in from
    // elsewhere. Frequencies are stored in cycles per sample and so depend on the sample rate.
    for (std::int32_t i = 0; i < FormantCount(numFormants); ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        formantFrequency[k] = row.formants[k][0] * shift / static_cast<double>(sampleRate);
        formantAmplitude[k] = row.formants[k][1];
        formantDecay[k] = row.formants[k][2];
    }
}

// Restarts the trains together and draws a new seed from the owning element. The gliding formants
// are left alone, so a voice goes on from where its last rendering put them.
void VosimOscillatorState::OnFirstRender(RenderContext&)
{
    for (VosimPulseTrain& train : trains)
        train.Reset();
    dcBlocker.s = 0.0f;
    random.SetSeed(static_cast<VosimOscillator*>(GetOwner())->GetSeedSource().NextSeed());
}

// ---- Element ----------------------------------------------------------------------------------------------

const std::array<VosimPhoneme, VosimOscillator::kPhonemes>& VosimOscillator::GetPhonemes() noexcept
{
    return kVosimPhonemes;
}

void VosimOscillator::RegisterParameters()
{
    // The base class's parameters are registered ahead of this element's, and both just once
    // however many oscillators are built.
    std::call_once(vosimIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterVosimParameters();
                   });
}

ParameterId VosimOscillator::GetFormantId() noexcept
{
    return vosimIds.floats[kVosimFormant];
}
ParameterId VosimOscillator::GetResonanceId() noexcept
{
    return vosimIds.floats[kVosimResonance];
}
ParameterId VosimOscillator::GetPulseWidthId() noexcept
{
    return vosimIds.floats[kVosimPulseWidth];
}
ParameterId VosimOscillator::GetModRateId() noexcept
{
    return vosimIds.floats[kVosimModRate];
}
ParameterId VosimOscillator::GetModDepthId() noexcept
{
    return vosimIds.floats[kVosimModDepth];
}
ParameterId VosimOscillator::GetModTypeId() noexcept
{
    return vosimIds.ints[kVosimModType];
}
ParameterId VosimOscillator::GetPhonemId() noexcept
{
    return vosimIds.ints[kVosimPhonem];
}
ParameterId VosimOscillator::GetMorphTimeId() noexcept
{
    return vosimIds.floats[kVosimMorphTime];
}
ParameterId VosimOscillator::GetFormantShiftId() noexcept
{
    return vosimIds.floats[kVosimFormantShift];
}
ParameterId VosimOscillator::GetNumFormantsId() noexcept
{
    return vosimIds.ints[kVosimNumFormants];
}
ParameterId VosimOscillator::GetModeId() noexcept
{
    return vosimIds.ints[kVosimMode];
}

VosimOscillator::VosimOscillator(const String& elementName) : Oscillator("VosimOscillator", elementName)
{
    // Has to come before the infos below, which are built from the registered ids.
    RegisterParameters();
    SetDisplayType("VOSIM");
    SetStates(new VosimState(this), new VosimState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // One getter and one setter serve all the float fields; f tells them which field is meant.
    for (std::uint8_t f = 0; f < kVosimFloatFields.size(); ++f)
        infos.push_back(std::make_unique<ParameterInfo<float>>(vosimIds.floats[f], this,
                                                               &VosimOscillator::GetFloatParameter,
                                                               &VosimOscillator::SetFloatParameter, f));
    for (std::uint8_t f = 0; f < kVosimIntFields.size(); ++f)
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            vosimIds.ints[f], this, &VosimOscillator::GetIntParameter, &VosimOscillator::SetIntParameter, f));
    AddParameterInfos(std::move(infos));
}

float VosimOscillator::GetFloatParameter(VosimState* state, std::uint8_t field) const
{
    return static_cast<float>(state->*kVosimFloatFields[field]);
}
void VosimOscillator::SetFloatParameter(VosimState* state, std::uint8_t field, float value)
{
    // Values are stored as given; the limits are applied where rendering reads them.
    state->*kVosimFloatFields[field] = static_cast<double>(value);
}
std::int32_t VosimOscillator::GetIntParameter(VosimState* state, std::uint8_t field) const
{
    return state->*kVosimIntFields[field];
}
void VosimOscillator::SetIntParameter(VosimState* state, std::uint8_t field, std::int32_t value)
{
    state->*kVosimIntFields[field] = value;
}

// Maps a generic id to this element's parameter by position, so the order of the array decides
// which one each generic slot controls. The first slot is the mode. An id that is not generic, or
// whose index is past the eleven, is returned unchanged.
ParameterId VosimOscillator::ResolveParameterId(ParameterId id) const
{
    const std::array<ParameterId, 11> order{
        vosimIds.ints[kVosimMode],        vosimIds.floats[kVosimFormant],   vosimIds.floats[kVosimResonance],
        vosimIds.floats[kVosimPulseWidth], vosimIds.ints[kVosimModType],    vosimIds.floats[kVosimModDepth],
        vosimIds.floats[kVosimModRate],   vosimIds.ints[kVosimPhonem],      vosimIds.floats[kVosimMorphTime],
        vosimIds.floats[kVosimFormantShift], vosimIds.ints[kVosimNumFormants]};
    const std::int32_t index = Element::GetGenericIds().GetIndex(id);
    return index >= 0 && index < static_cast<std::int32_t>(order.size()) ? order[static_cast<std::size_t>(index)]
                                                                         : id;
}

void VosimOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                  float pitchOffset)
{
    auto& state = static_cast<VosimState&>(base);
    // With full note tracking state.pitch cancels out and p is pitchOffset + 60 + notePitch - base
    // note; with none the note has no effect.
    const float p = pitchOffset + state.pitch + 60.0f +
                    GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    // 0.083333336 is 1/12 and 69 / 12 = 5.75, so p = 69 gives the reference pitch and each 12
    // above it doubles the frequency.
    state.fundamental = static_cast<double>(context.GetReferencePitch() * kVosimReferenceScale *
                                            std::exp2(p * 0.083333336f - 5.75f));
}

// The voice is mono: channel 0 is written and further channels are left untouched.
std::uint32_t VosimOscillator::Render(RenderContext&, OscillatorState& base, std::uint32_t frames,
                                      float* const* channels)
{
    if (GetRenderChannelCount() == 0)
        return frames;
    static_cast<VosimState&>(base).RenderVoice(channels[0], frames, static_cast<double>(GetSampleRate()));
    return frames;
}

void VosimOscillatorState::RenderVoice(float* out, std::uint32_t frames, double fs) noexcept
{
    // Also true for NaN. Everything below divides by fs.
    if (!(fs > 0.0))
    {
        std::fill_n(out, frames, 0.0f);
        return;
    }
    const double f0 = std::min(fundamental / fs, 0.5);
    const double width = VosimHeld(pulseWidth, 0.0, 1.0);
    const double vibratoRate = VosimHeld(modRate, 0.0, fs) / fs;
    const double depth = VosimHeld(modDepth, 0.0, 1200.0);
    const std::int32_t vibrato = modType;
    if (mode != 1)
    {
        const double formant = VosimHeld(formant, 0.0, fs) / fs;
        const double resonance = VosimHeld(resonance, 0.0, 1.0);
        VosimPulseTrain& train = trains[0];
        for (std::uint32_t k = 0; k < frames; ++k)
            out[k] = static_cast<float>(
                train.Next(vibrato, f0, formant, resonance, width, vibratoRate, depth, 1.0, random));
    }
    else
    {
        const std::int32_t count = FormantCount(numFormants);
        const VosimPhoneme& row = kVosimPhonemes[static_cast<std::size_t>(PhonemeIndex(phoneme))];
        const double shift = std::exp2(VosimHeld(formantShift, -12.0, 12.0) / 12.0);
        const double morphFrames = VosimHeld(morphTime, 0.01, 1.0) * fs;
        for (std::uint32_t start = 0; start < frames; start += kVosimMorphChunk)
        {
            const std::uint32_t m = std::min(kVosimMorphChunk, frames - start);
            // Share of the remaining distance covered by this chunk. A morph time of 0.1 s at
            // 48000 Hz is 4800 frames, so 64 frames cover 1/75, and about 63 % is done after the
            // full time. A short last chunk covers proportionally less, which keeps the glide
            // nearly independent of the block size. The cap stops an overshoot at very low sample
            // rates.
            const double a = std::min(static_cast<double>(m) / morphFrames, 1.0);
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                formantFrequency[k] += (row.formants[k][0] * shift / fs - formantFrequency[k]) * a;
                formantDecay[k] += (row.formants[k][2] - formantDecay[k]) * a;
                formantAmplitude[k] += (row.formants[k][1] - formantAmplitude[k]) * a;
            }
            for (std::uint32_t n = start; n < start + m; ++n)
            {
                float sum = 0.0f;
                for (std::int32_t i = 0; i < count; ++i)
                {
                    // The period depends on no formant value, so with sine vibrato trains started
                    // together stay in step. With noise each train makes its own draw from the
                    // shared source and their periods drift apart. Trains past count stand still
                    // and resume from there when the count rises.
                    const auto k = static_cast<std::size_t>(i);
                    sum += static_cast<float>(trains[k].Next(vibrato, f0, formantFrequency[k],
                                                                   formantDecay[k], width, vibratoRate, depth,
                                                                   formantAmplitude[k], random));
                }
                out[n] = sum;
            }
        }
    }
    // Filters in place, after the trains are summed, so one filter state serves both modes.
    dcBlocker.ProcessHighPass(out, out, frames);
}
} // namespace vyr
