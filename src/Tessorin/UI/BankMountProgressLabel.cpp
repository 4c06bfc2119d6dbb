/*
 * A timer polls the counts source, and each reading decides both whether the label shows and what
 * it says.
 */
#include "Tessorin/UI/BankMountProgressLabel.h"

namespace tzr
{
namespace
{
constexpr int kBankProgressRefreshHz = 4;
} // namespace

BankMountProgressLabel::BankMountProgressLabel(CountsSource source) : counts(std::move(source))
{
    setName("BankMountProgress");
    setJustificationType(juce::Justification::centredLeft);
    // Gives the right state at once instead of after the first tick, 250 ms later.
    Refresh();
    startTimerHz(kBankProgressRefreshHz);
}

BankMountProgressLabel::~BankMountProgressLabel()
{
    stopTimer();
}

juce::String BankMountProgressLabel::FormatProgress(int done, int found)
{
    return "Mounting sound banks: " + juce::String(done) + " of " + juce::String(found);
}

void BankMountProgressLabel::Refresh()
{
    // An empty source counts as no mounting; calling an empty std::function would throw.
    const std::optional<std::pair<int, int>> now = counts ? counts() : std::nullopt;
    setVisible(now.has_value());
    setText(now ? FormatProgress(now->first, now->second) : juce::String(), juce::dontSendNotification);
}
} // namespace tzr
