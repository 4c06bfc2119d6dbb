#pragma once

#include "Tessorin/UI/SoundBankDescription.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class Button;
class ImageDisplay;
} // namespace vyr

namespace tzr
{
/*  The pictures of a sound bank's description, one at a time over a gradient of its background colour,
    stepped with "<" and ">" (present for two or more), starting on the last. The list is never empty.

    Threads: message thread. */
class SoundImageDisplay : public juce::Component, public juce::Button::Listener
{
  public:
    explicit SoundImageDisplay(std::vector<SoundImageEntry> entries);
    ~SoundImageDisplay() override;

    int GetIndex() const noexcept { return index; }
    vyr::ImageDisplay* GetPicture() const noexcept { return picture.get(); }
    vyr::Button* GetPreviousButton() const noexcept { return previousButton.get(); }
    vyr::Button* GetNextButton() const noexcept { return nextButton.get(); }

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

  private:
    void ShowPicture();

    std::vector<SoundImageEntry> entries;
    int index = 0;
    juce::DropShadowEffect shadow;
    std::unique_ptr<vyr::ImageDisplay> picture;
    std::unique_ptr<vyr::Button> previousButton;
    std::unique_ptr<vyr::Button> nextButton;
};

/** A bank's own picture over a gradient of its (transparent) background. Threads: message thread. */
class SoundbankImageDisplay : public juce::Component
{
  public:
    explicit SoundbankImageDisplay(const vyr::Path& picturePath);
    ~SoundbankImageDisplay() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

  private:
    juce::Colour background{0x00ffffffu};
    juce::DropShadowEffect shadow;
    std::unique_ptr<vyr::ImageDisplay> picture;
};
} // namespace tzr
