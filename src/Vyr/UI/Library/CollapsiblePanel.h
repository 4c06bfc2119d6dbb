#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vyr
{
/** The picture of a panel's title bar; without one, the title text. */
class TitlePanelSvg : public juce::Component
{
  public:
    /** picturePath is relative to "$Resource/"; empty or unreadable leaves the text. */
    TitlePanelSvg(const juce::String& title, const juce::String& picturePath);

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<juce::Drawable> drawable;
};

/** A component with a 30-pixel title bar whose (invisible) button opens and closes it; starts open.
    Subclasses place their content below the title bar and hide it when closed. Message thread. */
class Panel : public juce::Component, public juce::SettableTooltipClient
{
  public:
    static constexpr int kTitleHeight = 30;

    Panel(const juce::String& title, const juce::String& closedPicture, const juce::String& openPicture);

    bool IsOpen() const { return titleButton.getToggleState(); }
    virtual int getPreferredHeight(int width);
    virtual void openStateChanged();
    void resized() override;

    std::function<void()> onOpenStateChanged;
    juce::TextButton titleButton;
    TitlePanelSvg closedTitle;
    TitlePanelSvg openTitle;

  protected:
    /** The title bar's height: 30, or the panel's height when it is lower. */
    int TitleHeight() const { return std::min(getHeight(), kTitleHeight); }

  private:
    void ShowTitleForState();
};
} // namespace vyr
