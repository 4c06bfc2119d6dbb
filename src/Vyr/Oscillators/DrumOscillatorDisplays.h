#pragma once

// What the drum oscillator shows and accepts: the texts of its values, the parser of its three frequencies
// (numbers in Hz or note names) and the knob mapping of PitchModRate, which sweeps a glide time for the
// Exponential modulation and a frequency for the other two, while the stored value is always a rate in Hz.
// Threads: wherever the user interface asks; they allocate (texts), the mapper does not.

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
class ParameterOwner;

/** The tone and noise gains of a Mix value: full tone below 0.5 with the noise at (2 Mix)^3.5, full noise
    from 0.5 on with the tone at (2 - 2 Mix)^3.5. */
void DrumMixGains(float mix, float& tone, float& noise) noexcept;

/** "OSC: %1 dB / NOISE: %2 dB". */
String DrumMixText(float mix);
/** "440.0 Hz (A3 +0 cents)", "1.00 kHz (B4 +21 cents)"; the note only for notes 0 to 127. */
String DrumFrequencyText(float hertz);
/** A number in Hz, else a note name ("A3" is 440 Hz). */
bool DrumFrequencyFromText(const String& text, float& hertz);
/** "%1 sm". */
String DrumPitchModAmountText(float semitones);
/** By the modulation type: a rate in Hz or kHz, or for type 0 the glide time 1 / rate. */
String DrumPitchModRateText(std::int32_t type, float rate);

/** The knob of PitchModRate: by the element's current PitchModType, a glide time of 0.00005 to 10 s (1 s at
    half travel) turned into its rate, or a rate of 0 to 2000 Hz (100 Hz at half travel) or 0 to 20000 Hz
    (1000 Hz at half travel). Without an element the type is its default, 0. */
class PitchModRateUIMapper : public ParameterMapper
{
  public:
    /** typeId: the PitchModType the mapping follows. */
    PitchModRateUIMapper(ParameterRange range, ParameterId typeId) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

  private:
    std::int32_t TypeOf(const ParameterOwner* element) const;

    ParameterId typeId_;
    ParameterRange glideRange_{0.00005f, 10.0f};
    ParameterRange sineRange_{0.0f, 2000.0f};
    ParameterRange noiseRange_{0.0f, 20000.0f};
    CurveMapper glide_;
    CurveMapper sine_;
    CurveMapper noise_;
};
} // namespace vyr
