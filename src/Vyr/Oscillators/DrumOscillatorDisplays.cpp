/*
 * Turns drum parameter values into display text, typed frequencies back into hertz, and knob
 * travel into a modulation rate and back. The text functions keep no state, and the mix text takes
 * its figures from the gain function that rendering also uses, so display and sound follow one
 * curve. The knob mapper asks the element for the modulation type at each call, so Map and Unmap
 * undo each other only while that type stays the same.
 */
#include "Vyr/Oscillators/DrumOscillatorDisplays.h"

#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/NoteNames.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** 1/440. */
constexpr float kOneOver440 = 0.0022727272f;
constexpr float kMaxRate = 20000.0f;

/** g^3.5 as g g g sqrt(g). */
float PowerThreeAndAHalf(float g) noexcept
{
    return g * g * g * std::sqrt(g);
}
} // namespace

// Expects mix in 0 to 1, since outside it the root is taken of a negative number. At 0.25 the
// noise gets 0.5^3.5 = 0.088, about -21 dB; at 0.5 both gains are 1, so the two halves join
// without a step.
void DrumMixGains(float mix, float& tone, float& noise) noexcept
{
    if (mix < 0.5f)
    {
        tone = 1.0f;
        noise = PowerThreeAndAHalf(2.0f * mix);
    }
    else
    {
        tone = PowerThreeAndAHalf(2.0f - 2.0f * mix);
        noise = 1.0f;
    }
}

String DrumMixText(float mix)
{
    float tone = 0.0f;
    float noise = 0.0f;
    DrumMixGains(mix, tone, noise);
    return String("OSC: %1 dB / NOISE: %2 dB").Arg(GainToDecibels(tone), 2).Arg(GainToDecibels(noise), 2);
}

String DrumFrequencyText(float hertz)
{
    String text = hertz >= 1000.0f ? String("%1 kHz").Arg(hertz / 1000.0f, 2) : String("%1 Hz").Arg(hertz, 1);
    const float n = 12.0f * std::log2(hertz * kOneOver440) + 69.0f;
    // Truncated toward zero, as the note test has always been made (NaN and infinities fail it).
    if (!(n > -1.0f && n < 128.0f))
        return text;
    const float nearest = std::floor(n + 0.5f);
    // 1000 Hz gives n = 83.21, so nearest is 83 and the rest is +21 cents.
    const auto cents = static_cast<int>((n - nearest) * 100.0f);
    const String centsText = cents >= 0 ? String("+%1").Arg(cents) : String("%1").Arg(cents);
    return text + String(" (%1 %2 cents)").Arg(GetNoteName(static_cast<unsigned>(nearest), true)).Arg(centsText);
}

bool DrumFrequencyFromText(const String& text, float& hertz)
{
    bool ok = false;
    // The number is tried first, so "60" means 60 Hz and not note 60. hertz keeps its value when
    // neither reading succeeds.
    const float number = text.ToFloat(&ok);
    if (ok)
    {
        hertz = number;
        return true;
    }
    int note = 0;
    if (!ParseNoteName(text.Trim(), note, 3))
        return false;
    // Note 69 gives 69 / 12 - 5.75 = 0, hence 440 Hz.
    hertz = 440.0f * std::exp2(static_cast<float>(note) / 12.0f - 5.75f);
    return true;
}

String DrumPitchModAmountText(float semitones)
{
    return String("%1 sm").Arg(semitones, 2);
}

String DrumPitchModRateText(std::int32_t type, float rate)
{
    if (type != 0)
        return rate > 1000.0f ? String("%1 kHz").Arg(rate / 1000.0f, 2) : String("%1 Hz").Arg(rate, 2);
    // Keeps the division below away from zero. A rate of 5 Hz then shows as "200.00 ms".
    if (rate <= 0.0f)
        return String("0 Hz");
    const float t = 1.0f / rate;
    if (t > 1000.0f)
        return String("%1 Hz").Arg(rate, 4);
    if (t > 1.0f)
        return String("%1 s").Arg(t, 2);
    return String("%1 ms").Arg(1000.0f * t, 2);
}

// The curve mappers are built from the range members, so the ranges must stay declared before them
// in the class.
PitchModRateUIMapper::PitchModRateUIMapper(ParameterRange range, ParameterId typeId) noexcept
    : ParameterMapper(range), typeId_(typeId), glide_(glideRange_, CurvePoint{0.5f, 1.0f}),
      sine_(sineRange_, CurvePoint{0.5f, 100.0f}), noise_(noiseRange_, CurvePoint{0.5f, 1000.0f})
{
}

std::int32_t PitchModRateUIMapper::TypeOf(const ParameterOwner* element) const
{
    return element != nullptr ? element->GetParameterValue<std::int32_t>(typeId_) : 0;
}

void PitchModRateUIMapper::Map(const ParameterOwner* element, float& value) const
{
    switch (TypeOf(element))
    {
    case 0:
    {
        float t = value;
        glide_.Map(element, t);
        // Long glides are low rates: 10 s becomes 0.1 Hz, 0.00005 s becomes 20000 Hz.
        value = std::clamp(1.0f / t, 0.0f, kMaxRate);
        break;
    }
    case 1:
        sine_.Map(element, value);
        value = std::clamp(value, 0.0f, kMaxRate);
        break;
    case 2:
        noise_.Map(element, value);
        value = std::clamp(value, 0.0f, kMaxRate);
        break;
    default:
        break;
    }
}

void PitchModRateUIMapper::Unmap(const ParameterOwner* element, float& value) const
{
    switch (TypeOf(element))
    {
    case 0:
    {
        // The lower bound of 0.1 Hz matches the longest glide, 10 s, and keeps a stored rate of 0
        // from dividing by zero.
        float t = 1.0f / std::clamp(value, 0.1f, kMaxRate);
        t = std::clamp(t, glideRange_.min, glideRange_.max);
        glide_.Unmap(element, t);
        value = t;
        break;
    }
    case 1:
        value = std::clamp(value, 0.0f, 2000.0f);
        sine_.Unmap(element, value);
        break;
    case 2:
        value = std::clamp(value, 0.0f, kMaxRate);
        noise_.Unmap(element, value);
        break;
    default:
        break;
    }
}
} // namespace vyr
