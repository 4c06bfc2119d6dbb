/*
 * Paints description pictures with a drop shadow over a vertical gradient. In SoundImageDisplay,
 * index selects both the picture and the background colour; a click changes it, ShowPicture
 * rebuilds the child, and layout and repaint follow. SoundbankImageDisplay holds one fixed picture
 * and needs no stepping.
 */
#include "Tessorin/UI/SoundImageDisplay.h"

#include "Vyr/UI/Editors/ImageDisplay.h"
#include "Vyr/UI/Widgets/Button.h"

namespace tzr
{
namespace
{
juce::DropShadow PictureShadow()
{
    return juce::DropShadow(juce::Colour(0x80000000u), 5, {0, 0});
}

std::unique_ptr<vyr::Button> MakeStepButton(const char* text, juce::Button::Listener* listener)
{
    auto button = std::make_unique<vyr::Button>(juce::String(), juce::String());
    button->SetText(vyr::String(text));
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff808080u));
    button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff4169e1u));
    button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    button->addListener(listener);
    return button;
}
} // namespace

SoundImageDisplay::SoundImageDisplay(std::vector<SoundImageEntry> list) : entries(std::move(list))
{
    // The picture refers to this effect without owning it. The member is declared before the
    // picture, so it is destroyed after it.
    shadow.setShadowProperties(PictureShadow());
    // An empty list gives -1, for which ShowPicture creates nothing.
    index = static_cast<int>(entries.size()) - 1;
    ShowPicture();
    if (entries.size() >= 2)
    {
        previousButton = MakeStepButton("<", this);
        previousButton->setConnectedEdges(juce::Button::ConnectedOnRight);
        addAndMakeVisible(*previousButton);
        nextButton = MakeStepButton(">", this);
        nextButton->setConnectedEdges(juce::Button::ConnectedOnLeft);
        addAndMakeVisible(*nextButton);
    }
}

SoundImageDisplay::~SoundImageDisplay() = default;

void SoundImageDisplay::ShowPicture()
{
    // Deleting the old component also removes it from this parent, so pictures do not pile up
    // while stepping.
    picture.reset();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    picture = std::make_unique<vyr::ImageDisplay>(entries[static_cast<std::size_t>(index)].picture.ToString(), true);
    addAndMakeVisible(*picture, 0); // behind the buttons
    picture->setComponentEffect(&shadow);
}

void SoundImageDisplay::buttonClicked(juce::Button* button)
{
    const int count = static_cast<int>(entries.size());
    if (count == 0)
        return;
    if (button == nextButton.get())
        index = (index + 1) % count;
    else if (button == previousButton.get())
        index = (index + count - 1) % count;
    else
        return;
    ShowPicture();
    // The new picture has no bounds yet, and this component's size has not changed, so JUCE would
    // not call resized by itself. The repaint brings in the new entry's background.
    resized();
    repaint();
}

void SoundImageDisplay::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (picture != nullptr)
        picture->setBounds(0, 0, w, h);
    // The buttons meet at the centre line: at 200 by 150, "<" covers x 80 to 100 and ">" 100 to
    // 120, both from y 120.
    if (previousButton != nullptr)
        previousButton->setBounds(w / 2 - 20, h - 30, 20, 20);
    if (nextButton != nullptr)
        nextButton->setBounds(w / 2, h - 30, 20, 20);
}

void SoundImageDisplay::paint(juce::Graphics& g)
{
    // Without an entry there is no background colour to read below.
    if (entries.empty())
        return;
    const juce::Colour background = entries[static_cast<std::size_t>(std::max(index, 0))].background;
    g.setGradientFill(juce::ColourGradient(background.darker(0.4f), 0.0f, 0.0f, background, 0.0f,
                                           static_cast<float>(getHeight()), false));
    g.fillAll();
}

SoundbankImageDisplay::SoundbankImageDisplay(const vyr::Path& picturePath)
{
    shadow.setShadowProperties(PictureShadow());
    picture = std::make_unique<vyr::ImageDisplay>(picturePath.ToString(), true);
    addAndMakeVisible(*picture);
    picture->setComponentEffect(&shadow);
}

SoundbankImageDisplay::~SoundbankImageDisplay() = default;

void SoundbankImageDisplay::resized()
{
    // No null test is needed: the constructor creates the picture and nothing resets it.
    picture->setBounds(getLocalBounds());
}

void SoundbankImageDisplay::paint(juce::Graphics& g)
{
    // brighter and darker keep the alpha, so the initial transparent colour lets whatever lies
    // behind show through.
    g.setGradientFill(juce::ColourGradient(background.brighter(0.1f), 0.0f, 0.0f, background.darker(0.7f), 0.0f,
                                           static_cast<float>(getHeight()), false));
    g.fillAll();
}
} // namespace tzr
