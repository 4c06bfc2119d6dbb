#include "Tessorin/UI/LoadMeterLabel.h"

#include "Vyr/FileSystem/CpuLoadMeter.h"

namespace tzr
{
namespace
{
/** Often enough to follow the smoothed value, whose time constant is about half a second. */
constexpr int kRefreshHz = 4;
} // namespace

LoadMeterLabel::LoadMeterLabel(const vyr::CpuLoadMeter& loadMeter) : meter(loadMeter)
{
    setName("LoadMeter");
    setJustificationType(juce::Justification::centredRight);
    Refresh();
    startTimerHz(kRefreshHz);
}

LoadMeterLabel::~LoadMeterLabel()
{
    stopTimer();
}

juce::String LoadMeterLabel::FormatLoad(double load)
{
    // Locale-free: the host's locale must not turn the point into a comma.
    return "CPU " + juce::String(load * 100.0, 1) + "%";
}

void LoadMeterLabel::Refresh()
{
    setText(FormatLoad(meter.GetLoad()), juce::dontSendNotification);
}
} // namespace tzr
