#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
/*  The texts of the envelope editor: the value message shown while a duration is dragged and the grid's
    labels. Threads: any. */
namespace MultiEnvelopeViewText
{
/** In beat mode the name of the tempo division the duration reaches; else the time in s, ms or us. */
String FormatDuration(float duration, bool beatMode);
/** A time-grid label with the decimals the zoom needs, trailing zeros dropped; empty below 1 us. */
String FormatTimeLabel(double time, double secondsPerPixel, double gridStep);
/** bar.beat.sixteenth, each counted from 1, of a time in beats. */
String FormatBeatLabel(double beats);
/** "%1%" of the value in percent, 2 decimals. */
String FormatPercent(float value);
} // namespace MultiEnvelopeViewText
} // namespace vyr
