#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class CpuLoadMeter;
}

namespace tzr
{
/*  Shows how much of each block's duration the processor's rendering takes: the meter's smoothed load as a
    percentage with one decimal ("CPU 3.2%"), read a few times a second.

    Threads: message thread; the meter is written by the audio thread and read here without locking. */
class LoadMeterLabel : public juce::Label, private juce::Timer
{
  public:
    /** The meter must outlive the label. */
    explicit LoadMeterLabel(const vyr::CpuLoadMeter& meter);
    ~LoadMeterLabel() override;

    /** The text for a load (1.0: rendering takes as long as the block lasts). */
    static juce::String FormatLoad(double load);
    /** Reads the meter now. */
    void Refresh();

  private:
    void timerCallback() override { Refresh(); }

    const vyr::CpuLoadMeter& meter;
};
} // namespace tzr
