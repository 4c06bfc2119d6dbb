/*
 * Turns durations, grid times, beat positions and ratios into the short texts the envelope editor
 * shows. The functions keep no state; each picks a unit and a number of decimals from the size of
 * its input, and FormatTimeLabel also from the zoom.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewText.h"

#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <cmath>

namespace vyr::MultiEnvelopeViewText
{
String FormatDuration(float duration, bool beatMode)
{
    if (beatMode)
        return TempoDivisionName(TempoDivisionFromBeats(duration));
    // Written as a negated comparison so that NaN ends here together with zero and negative
    // durations.
    if (!(duration > 0.0f))
        return String("0 s");
    // From here each range keeps about three significant digits: 0.00123 s reads 1.23 ms, 0.0456 s
    // reads 45.6 ms.
    if (duration < 0.00001f)
        return String("%1 us").Arg(duration * 1.0e6f, 2);
    if (duration < 0.0001f)
        return String("%1 us").Arg(duration * 1.0e6f, 1);
    if (duration < 0.001f)
        return String("%1 us").Arg(duration * 1.0e6f, 0);
    if (duration < 0.01f)
        return String("%1 ms").Arg(duration * 1.0e3f, 2);
    if (duration < 0.1f)
        return String("%1 ms").Arg(duration * 1.0e3f, 1);
    if (duration < 1.0f)
        return String("%1 ms").Arg(duration * 1.0e3f, 0);
    return String("%1 s").Arg(duration, 2);
}

String FormatTimeLabel(double time, double secondsPerPixel, double gridStep)
{
    // An upper bound on the decimals: a grid step of 0.1 allows one, of 0.01 two, and a deep zoom
    // does the same whatever the grid.
    int decimals = 0;
    if (gridStep <= 0.01 || secondsPerPixel < 0.000001)
        decimals = 2;
    else if (gridStep <= 0.1 || secondsPerPixel < 0.0001)
        decimals = 1;
    const char* format = nullptr;
    double value = time;
    if (time >= 1.0 || time == 0.0)
        format = "%1 s";
    else if (time >= 0.001)
        format = "%1 ms", value = time * 1000.0;
    else if (time >= 0.000001)
        format = "%1 us", value = time * 1000000.0;
    else
        return String("");
    // Drops a decimal while the last digit after rounding is 0: 1.5 with two decimals gives 150,
    // so one is dropped; then 15 ends in 5 and the label is 1.5 s.
    while (decimals > 0 && std::fmod(std::floor(value * std::pow(10.0, decimals) + 0.5), 10.0) == 0.0)
        --decimals;
    return String(format).Arg(value, decimals);
}

String FormatBeatLabel(double beats)
{
    // A bar is four beats here: 5.25 beats is bar 1, beat 1 and sixteenth 1 counted from 0, shown
    // as 2.2.2.
    const double bar = std::floor(beats / 4.0);
    const double rest = beats - 4.0 * bar;
    const double beat = std::floor(rest);
    const double sixteenth = std::floor((rest - beat) * 4.0 + 0.5);
    return String("%1.%2.%3")
        .Arg(static_cast<int>(bar) + 1)
        .Arg(static_cast<int>(beat) + 1)
        .Arg(static_cast<int>(sixteenth) + 1);
}

String FormatPercent(float value)
{
    return String("%1%").Arg(value * 100.0f, 2);
}
} // namespace vyr::MultiEnvelopeViewText
