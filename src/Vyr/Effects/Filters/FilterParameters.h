#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
class ParameterOwner;

/*  The three parameters every filter binds under the same ids: "Freq" (20 Hz to 20 kHz, logarithmic, shown
    with its nearest note), "Q" (shown as "Resonance", 0 to 1) and "KeyTracking" (0 to 1). Registered once per
    process, before any filter element's own descriptions. Threads: start-up for registration; the text
    functions on any thread but the audio thread (they allocate). */
class FilterParameters
{
  public:
    /** Registers the three descriptions, once per process (later calls do nothing). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId FreqId() noexcept;
    static ParameterId QId() noexcept;
    static ParameterId KeyTrackingId() noexcept;
    /** The id of "Freq" or "Q" by name, 0 for any other name: each filter answers these names itself,
        as the shared descriptions belong to no element type. */
    static ParameterId SharedIdOf(const char* parameterName) noexcept;

    /** "1.00 kHz (B4)", "440.0 Hz (A3)": kHz from 1000 up, then the nearest note while it lies in 0..127. */
    static String FreqToText(ParameterOwner* element, const float& value);
    /** "2k", "2 kHz", "2KHZ" and "2000" read as 2000; a note name ("A3") as its pitch (440). False, value
        untouched, for text that is neither. */
    static bool TextToFreq(ParameterOwner* element, const String& text, float& value);
};

/** The cutoff a key-tracking filter designs with: freq x 2^(keyTracking x (note - 60) / 12), in single
    precision. Note 60 (C3) leaves the cutoff where it is. Threads: any; no allocation. */
float KeyTrackedCutoff(float freq, float keyTracking, float note) noexcept;
} // namespace vyr
