/*
 * Registers the frequency, resonance and key-tracking parameters that filters share, converts
 * frequencies to and from text, and computes the tracked cutoff. Registration fills one file-wide
 * set of ids, which the getters read without a lock, so it must have finished before other threads
 * ask for them; until then they return 0. The text functions and the cutoff function work from
 * their arguments and constants alone.
 */
#include "Vyr/Effects/Filters/FilterParameters.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/NoteNames.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct SharedFilterIds
{
    ParameterId freq = 0;
    ParameterId q = 0;
    ParameterId keyTracking = 0;
};
SharedFilterIds ids;
std::once_flag registered;

constexpr float kMinFreq = 20.0f;
constexpr float kMaxFreq = 20000.0f;
/** Middle C: the note at which key tracking leaves the cutoff alone. */
constexpr float kTrackingCentre = 60.0f;
/** 1/440 and 1/12 as the single-precision constants the display and the tracking use. */
constexpr float kPerA4 = 0.0022727272f;
constexpr float kPerSemitone = 0.083333336f;
/** Middle C is "C3": typed note names use that octave numbering. */
constexpr int kOctaveOfMiddleC = 3;

/** The number before a unit that was cut out, scaled; false when it does not read. */
bool ReadScaled(const String& number, float scale, float& value)
{
    // `value` is written only after a successful read, so a failed attempt leaves the caller's
    // number as it was.
    bool ok = false;
    const float read = number.ToFloat(&ok);
    if (!ok)
        return false;
    value = read * scale;
    return true;
}
} // namespace

void FilterParameters::RegisterParameters()
{
    std::call_once(
        registered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            const ParameterRange freqRange{kMinFreq, kMaxFreq};
            ParameterDescription<float> freq("Freq", freqRange, ParameterUnit::Hertz,
                                             std::make_shared<LogMapper>(freqRange, 0.0f), 1000.0f);
            freq.valueToText = &FilterParameters::FreqToText;
            freq.textToValue = &FilterParameters::TextToFreq;
            ids.freq = registry.Register(freq);

            ParameterDescription<float> q("Q", ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                          nullptr, 0.0f);
            q.displayName = "Resonance";
            ids.q = registry.Register(q);

            ParameterDescription<float> tracking("KeyTracking", ParameterRange{0.0f, 1.0f},
                                                 ParameterUnit::PercentNormalized, nullptr, 0.0f);
            tracking.displayName = "Key Tracking";
            tracking.helpText =
                "Filter key tracking relative to C3. if C4 is played with KeyTracking at 100%, the "
                "filter freq will be one octave higher than the parameters value. Tune the filter "
                "freq to C3 for the filter freq to follow the note's frequency";
            ids.keyTracking = registry.Register(tracking);
        });
}

ParameterId FilterParameters::FreqId() noexcept
{
    return ids.freq;
}
ParameterId FilterParameters::QId() noexcept
{
    return ids.q;
}
// The comparison is exact, so "q" gives 0. "KeyTracking" gives 0 too and has to be asked for
// through its own getter.
ParameterId FilterParameters::SharedIdOf(const char* parameterName) noexcept
{
    if (parameterName == nullptr)
        return 0;
    if (std::strcmp(parameterName, "Q") == 0)
        return QId();
    if (std::strcmp(parameterName, "Freq") == 0)
        return FreqId();
    return 0;
}
ParameterId FilterParameters::KeyTrackingId() noexcept
{
    return ids.keyTracking;
}

String FilterParameters::FreqToText(ParameterOwner*, const float& value)
{
    String text = value >= 1000.0f ? String("%1 kHz").Arg(value * 0.001f, 2) : String("%1 Hz").Arg(value, 1);
    // Counts twelve semitones per octave from 440 Hz, which is note 69: 880 Hz gives log2(2) x 12
    // + 69 = 81.
    const float note = std::log2(value * kPerA4) * 12.0f + 69.0f;
    // Shown while the note, truncated, lies in 0..127 (a value of 0 or below, or NaN, has no note).
    if (note > -1.0f && note < 128.0f)
    {
        // A note of -0.7 passes the test above but rounds to -1, so it is raised to 0 before the
        // unsigned cast.
        const float nearest = std::floor(note + 0.5f);
        text +=
            String(" (%1)").Arg(GetNoteName(static_cast<unsigned>(nearest < 0.0f ? 0.0f : nearest), true));
    }
    return text;
}

bool FilterParameters::TextToFreq(ParameterOwner*, const String& text, float& value)
{
    float read = 0.0f;
    bool ok = false;
    // "kHz" is looked for first, because such text also contains "Hz" and "k". The parameter's
    // range is not applied here: "50k" gives 50 x 1000 = 50000.
    if (text.IndexOf("kHz", 0, false))
        ok = ReadScaled(text.Replace(String("kHz"), String(), true), 1000.0f, read);
    else if (text.IndexOf("Hz", 0, false))
        ok = ReadScaled(text.Replace(String("Hz"), String(), true), 1.0f, read);
    else if (text.IndexOf("k", 0, false))
        ok = ReadScaled(text.Replace(String("k"), String(), true), 1000.0f, read);
    else
        ok = ReadScaled(text, 1.0f, read);
    // A note name is tried only once the text has failed to read as a number.
    if (!ok)
    {
        int note = 0;
        if (!ParseNoteName(text.Trim(), note, kOctaveOfMiddleC))
            return false;
        // The inverse of the law in FreqToText: note 69 gives 69 / 12 - 5.75 = 0 and so 440 Hz,
        // note 81 gives 880 Hz.
        read = 440.0f * std::exp2(static_cast<float>(note) / 12.0f - 5.75f);
    }
    value = read;
    return true;
}

float KeyTrackedCutoff(float freq, float keyTracking, float note) noexcept
{
    // With freq 1000, full tracking and note 72 the exponent is 1 and the result 2000 Hz; half
    // tracking gives about 1414 Hz. The result is not limited to the parameter's range.
    return freq * std::exp2(keyTracking * kPerSemitone * (note - kTrackingCentre));
}
} // namespace vyr
