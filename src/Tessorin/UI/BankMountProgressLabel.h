#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

namespace tzr
{
/*  Shows the sound banks mounted so far while the start-up mounting runs ("Mounting sound banks: 3 of 10"),
    read a few times a second; hidden when no mounting runs.

    Threads: message thread; the counts come from the mounting thread's atomics. */
class BankMountProgressLabel : public juce::Label, private juce::Timer
{
  public:
    /** Banks done and found while the mounting runs; nothing once it has ended or when none runs. */
    using CountsSource = std::function<std::optional<std::pair<int, int>>()>;

    explicit BankMountProgressLabel(CountsSource source);
    ~BankMountProgressLabel() override;

    static juce::String FormatProgress(int done, int found);
    /** Reads the counts now. */
    void Refresh();

  private:
    void timerCallback() override { Refresh(); }

    CountsSource counts;
};
} // namespace tzr
