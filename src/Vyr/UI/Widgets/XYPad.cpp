/*
 * Turns mouse positions into a point of the unit square and draws a handle there. MoveTo and
 * GetHandleCentre are inverse mappings over the same GetPadArea, so a change to one needs the
 * matching change in the other. Painting and hit testing both start from the handle centre, which
 * keeps the clickable area under the drawn handle.
 */
#include "Vyr/UI/Widgets/XYPad.h"

#include <cmath>

namespace vyr
{
namespace
{
float LimitUnit(float value)
{
    // Not a number fails every comparison and would pass through jlimit unchanged, so it is tested
    // first.
    return std::isnan(value) ? 0.0f : juce::jlimit(0.0f, 1.0f, value);
}
} // namespace

void XYPad::SetValue(const juce::Point<float>& point, bool notify)
{
    padValue = {LimitUnit(point.x), LimitUnit(point.y)};
    // The value is stored before the call, so a callback that asks GetValue sees the new point. An
    // unset onChange is skipped, as calling it would throw.
    if (notify && onChange)
        onChange(padValue);
    repaint();
}

void XYPad::SetHandleImage(const juce::Image& image)
{
    handleImage = image;
    repaint();
}

juce::Point<int> XYPad::GetHandleImageSize() const
{
    // A null image has no property set to read.
    if (!handleImage.isValid())
        return {};
    // A scale below 1 counts as 1, which also rules out a division by zero.
    const int scale = std::max(1, static_cast<int>(handleImage.getProperties()->getWithDefault("__ScaleFactor", 1)));
    return {handleImage.getWidth() / scale, handleImage.getHeight() / scale};
}

juce::Rectangle<int> XYPad::GetPadArea() const
{
    int insetX = handleRadius, insetY = handleRadius;
    if (handleImage.isValid())
    {
        const juce::Point<int> size = GetHandleImageSize();
        // Rounded up so that odd sizes stay inside: an image 15 wide insets by 8.
        insetX = (size.x + 1) / 2;
        insetY = (size.y + 1) / 2;
    }
    return getLocalBounds().reduced(insetX, insetY);
}

juce::Point<float> XYPad::GetHandleCentre() const
{
    const juce::Rectangle<float> area = GetPadArea().toFloat();
    // y is flipped because component coordinates grow downwards. With the radius 3 circle in a 100
    // x 100 pad the area runs from 3 to 97, and the value (0.5, 0.25) lies at (50, 73.5).
    return {area.getX() + area.getWidth() * padValue.x,
            area.getY() + area.getHeight() - area.getHeight() * padValue.y};
}

void XYPad::MoveTo(const juce::MouseEvent& event)
{
    // Applies to drags as well as presses, since both come through here.
    if (event.mods.isAltDown() && event.mods.isLeftButtonDown())
        return;
    const juce::Rectangle<int> area = GetPadArea();
    // A drag that leaves the pad area sticks to its edge: with an area from 3 to 97, x = -5
    // becomes 3 and gives 0.
    const float x = juce::jlimit(static_cast<float>(area.getX()), static_cast<float>(area.getRight()),
                                 event.position.x);
    const float y = juce::jlimit(static_cast<float>(area.getY()), static_cast<float>(area.getBottom()),
                                 event.position.y);
    // A component no larger than the handle leaves an area of size 0, which gives 0 instead of a
    // division by zero.
    const float valueX = area.getWidth() > 0 ? (x - static_cast<float>(area.getX())) / static_cast<float>(area.getWidth())
                                             : 0.0f;
    const float valueY = area.getHeight() > 0
                             ? (static_cast<float>(area.getBottom()) - y) / static_cast<float>(area.getHeight())
                             : 0.0f;
    padValue = {LimitUnit(valueX), LimitUnit(valueY)};
    if (onChange)
        onChange(padValue);
    repaint();
}

void XYPad::mouseDown(const juce::MouseEvent& event)
{
    MoveTo(event);
}

void XYPad::mouseDrag(const juce::MouseEvent& event)
{
    MoveTo(event);
}

bool XYPad::hitTest(int x, int y)
{
    if (!handleHitTestOnly)
        return juce::Component::hitTest(x, y);
    const juce::Point<float> centre = GetHandleCentre();
    float w = 2.0f * static_cast<float>(handleRadius), h = w;
    if (handleImage.isValid())
    {
        const juce::Point<int> size = GetHandleImageSize();
        w = static_cast<float>(size.x);
        h = static_cast<float>(size.y);
    }
    const float left = centre.x - w / 2.0f, top = centre.y - h / 2.0f;
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // The target is the handle's bounding box, even for the circle, with the right and bottom
    // edges excluded.
    return left <= px && px < left + w && top <= py && py < top + h;
}

void XYPad::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.fillAll(findColour(backgroundColourId, true));
    }
    const juce::Point<float> centre = GetHandleCentre();
    if (handleImage.isValid())
    {
        const juce::Point<float> size = GetHandleImageSize().toFloat();
        // Drawn at the logical size, so a 64-pixel image with scale 2 covers 32 x 32.
        g.drawImage(handleImage,
                    juce::Rectangle<float>(size.x, size.y).withCentre(centre),
                    juce::RectanglePlacement::stretchToFit, false);
        return;
    }
    const float r = static_cast<float>(handleRadius);
    g.setColour(findColour(handleColourId, true));
    g.fillEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
}
} // namespace vyr
