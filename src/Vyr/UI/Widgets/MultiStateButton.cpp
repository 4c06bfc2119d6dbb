/*
 * Keeps a list of state names and an index into it, and moves the index by one step per click. A
 * click goes through SetState, which wraps the index and updates the text along with it. Painting
 * takes the strip frame from the same index, and draws nothing while the list is empty.
 */
#include "Vyr/UI/Widgets/MultiStateButton.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ButtonTextLayout.h"

namespace vyr
{
namespace
{
constexpr float kDisabledTextAlpha = 0.5f;
}

MultiStateButton::MultiStateButton() : juce::Button(juce::String()) {}

void MultiStateButton::AddState(const juce::String& name)
{
    stateNames.push_back(name);
    if (stateNames.size() == 1)
        setButtonText(name);
    repaint();
}

void MultiStateButton::ClearStates()
{
    stateNames.clear();
    stateIndex = 0;
    repaint();
}

void MultiStateButton::SetState(unsigned int index)
{
    if (stateNames.empty())
    {
        stateIndex = 0;
        return;
    }
    // The wrap brings a click on the last state back to the first: with 3 states, clicked passes 3
    // and 3 % 3 gives 0. The empty check above also keeps this from dividing by zero.
    stateIndex = index % GetNumStates();
    setButtonText(stateNames[stateIndex]);
    repaint();
}

void MultiStateButton::SetImage(const juce::Image& image)
{
    stateImage = image;
    repaint();
}

void MultiStateButton::clicked(const juce::ModifierKeys&)
{
    if (stateNames.empty())
        return;
    SetState(stateIndex + 1);
}

void MultiStateButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (stateNames.empty())
        return;
    if (stateImage.isValid())
    {
        // Integer division, so a strip 100 pixels high with 3 states gives frames of 33 rows and
        // the last row is not drawn.
        const int frameHeight = stateImage.getHeight() / static_cast<int>(GetNumStates());
        g.drawImage(stateImage, 0, 0, getWidth(), getHeight(), 0, static_cast<int>(stateIndex) * frameHeight,
                    stateImage.getWidth(), frameHeight, false);
        return;
    }
    getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted,
                                          down);
    juce::Font font(15.0f);
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        font = system->GetWidgetFont();
    g.setColour(findColour(juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(isEnabled() ? 1.0f : kDisabledTextAlpha));
    DrawButtonTextFitted(g, *this, font);
}
} // namespace vyr
