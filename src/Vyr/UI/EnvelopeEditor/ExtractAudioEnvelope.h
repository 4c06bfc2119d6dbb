#pragma once

#include "Vyr/UI/EnvelopeEditor/EnvelopeCurveWriter.h"
#include "Vyr/Utils/String.h"

#include <optional>

namespace vyr
{
class Element;
class Path;

/** The pitch statistics behind a "PitchMod" curve: reference (median) note and range in semitones. */
struct PitchModRange
{
    int low = 0;
    int median = 0;
    int high = 127;
    int range = 48;
};
/** From a pitch track's MIDI note numbers. */
PitchModRange MeasurePitchModRange(const std::vector<float>& notes);
/** "Reference Pitch is ... semitones", as the information box shows it. */
String FormatPitchModMessage(const PitchModRange& range, std::size_t trackPoints);

/** The curve of a sample by "RMS", "Peak", "Brightness" or "PitchMod", in beats and looped whole when the
    sample has a tempo and whole bars; nothing for another method. pitchMessage receives the information
    text of "PitchMod". Threads: message thread (reads the whole file). */
std::optional<ExtractedEnvelopeCurve> ComputeAudioEnvelope(const Path& samplePath, const String& method,
                                                           String* pitchMessage = nullptr);

/** Computes the curve and writes it into target (a multi-point envelope, or each envelope a proxy stands
    for); "PitchMod" also shows its information box. A curve without points writes nothing. */
void ExtractAudioEnvelope(Element* target, const Path& samplePath, const String& method);
} // namespace vyr
