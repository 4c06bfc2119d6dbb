// Tabs and property-panel section headers in the flat style.
#include "Vyr/UI/LookAndFeel/DrawingHelpers.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

namespace vyr
{
namespace
{
/** The tab's length and depth: a side tab lies across its bar. */
std::pair<float, float> TabLengthAndDepth(const juce::TabBarButton& button, juce::Rectangle<float> area)
{
    if (button.getTabbedButtonBar().isVertical())
        return {area.getHeight(), area.getWidth()};
    return {area.getWidth(), area.getHeight()};
}
} // namespace

// Whole-number division: a depth of 30 gives 7 + 1 = 8, and the 1 keeps some overlap even for
// depths below 4.
int VyrLookAndFeel::getTabButtonOverlap(int tabDepth)
{
    return tabDepth / 4 + 1;
}

juce::Font VyrLookAndFeel::getTabButtonFont(juce::TabBarButton&, float depth)
{
    return GetDefaultFont(0.6f * depth);
}

// Measures with the font that drawTabButtonText uses and adds three overlaps of slack. At depth 30
// that means a font height of 18 and the trimmed text's width plus 24.
int VyrLookAndFeel::getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth)
{
    const juce::Font font = getTabButtonFont(button, static_cast<float>(tabDepth));
    return font.getStringWidth(button.getButtonText().trim()) + 3 * getTabButtonOverlap(tabDepth);
}

// Builds the outline at the origin; drawTabButton moves it to the active area afterwards. The
// corner size comes from the area before the extra pixel is added.
void VyrLookAndFeel::createTabButtonShape(juce::TabBarButton& button, juce::Path& path, bool, bool)
{
    // The active area, reaching 1 pixel into the content so the front tab joins it.
    juce::Rectangle<float> shape = button.getActiveArea().toFloat().withZeroOrigin();
    switch (button.getTabbedButtonBar().getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtTop: shape.setHeight(shape.getHeight() + 1.0f); break;
    // setTop and setLeft keep the opposite edge in place, so these cases grow the shape by 1 pixel
    // towards negative coordinates instead of shifting it.
    case juce::TabbedButtonBar::TabsAtBottom: shape.setTop(-1.0f); break;
    case juce::TabbedButtonBar::TabsAtLeft: shape.setWidth(shape.getWidth() + 1.0f); break;
    case juce::TabbedButtonBar::TabsAtRight: shape.setLeft(-1.0f); break;
    }
    juce::Path square;
    square.addRectangle(shape);
    const juce::Rectangle<int> area = button.getActiveArea();
    path = square.createPathWithRoundedCorners(
        ComputeCornerSize(static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight())));
}

void VyrLookAndFeel::fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path,
                                        bool, bool)
{
    const juce::Colour colour = button.getTabBackgroundColour();
    const juce::Rectangle<float> bounds = path.getBounds();
    // The gradient runs from the top to the bottom of the path's bounds, on side bars too. Its
    // upper colour is forced opaque, and tabs behind the front one lose a tenth of their alpha
    // towards the bottom.
    g.setGradientFill(juce::ColourGradient(colour.brighter(0.2f).withAlpha(1.0f), 0.0f, bounds.getY(),
                                           button.isFrontTab() ? colour : colour.withMultipliedAlpha(0.9f), 0.0f,
                                           bounds.getBottom(), false));
    g.fillPath(path);
    g.setColour(colour.darker(0.4f).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void VyrLookAndFeel::drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool over, bool down)
{
    const juce::Rectangle<float> area = button.getTextArea().toFloat();
    const auto [length, depth] = TabLengthAndDepth(button, area);
    juce::Font font = getTabButtonFont(button, depth);
    font.setUnderline(button.hasKeyboardFocus(false));

    juce::AffineTransform transform;
    switch (button.getTabbedButtonBar().getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtLeft:
        // Turns the text a quarter anticlockwise and starts it at the area's bottom left, so it
        // reads upwards. For an area 30 wide and 100 high at the origin, the text box's corner
        // (100, 0) lands at (0, 0) and (0, 30) at (30, 100).
        transform = transform.rotated(juce::MathConstants<float>::pi * -0.5f).translated(area.getX(), area.getBottom());
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        // The opposite quarter turn, started from the top right corner, so the text reads
        // downwards.
        transform = transform.rotated(juce::MathConstants<float>::pi * 0.5f).translated(area.getRight(), area.getY());
        break;
    default: transform = transform.translated(area.getX(), area.getY()); break;
    }

    const float opacity = !button.isEnabled() ? 0.3f : (over || down ? 1.0f : 0.8f);
    g.setColour(button.getTabBackgroundColour().contrasting(1.0f).withMultipliedAlpha(opacity));
    g.setFont(font);
    // The transform is left on the graphics context, so whatever is drawn after this method would
    // be turned as well; drawTabButton therefore calls it last.
    g.addTransform(transform);
    g.drawFittedText(button.getButtonText().trim(), 0, 0, static_cast<int>(length), static_cast<int>(depth),
                     juce::Justification::centred, std::max(1, static_cast<int>(depth) / 12));
}

void VyrLookAndFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool over, bool down)
{
    juce::Path shape;
    createTabButtonShape(button, shape, over, down);
    const juce::Rectangle<int> area = button.getActiveArea();
    shape.applyTransform(juce::AffineTransform::translation(static_cast<float>(area.getX()),
                                                            static_cast<float>(area.getY())));
    // The shadow goes first so that the fill covers its inner part.
    juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 2, {0, 1}).drawForPath(g, shape);
    fillTabButtonShape(button, g, shape, over, down);
    drawTabButtonText(button, g, over, down);
}

void VyrLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    const bool vertical = bar.isVertical();
    const float band = 0.15f * static_cast<float>(vertical ? w : h);
    const juce::Colour shadow = juce::Colours::black.withAlpha(bar.isEnabled() ? 0.3f : 0.15f);
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    // The band lies along the edge the content is on, darkest at that edge.
    juce::ColourGradient gradient(shadow, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 0.0f, false);
    juce::Rectangle<float> shadowArea;
    juce::Rectangle<int> line;
    // The cases set just the points that differ from the origin, where both ends start. For tabs
    // at the top with h = 30 the band is 4.5 deep, so the gradient goes from full shadow at y = 30
    // to transparent at y = 25.5.
    switch (bar.getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtTop:
        gradient.point1 = {0.0f, fh};
        gradient.point2 = {0.0f, fh - band};
        shadowArea = {0.0f, fh - band, fw, band};
        line = {0, h - 1, w, 1};
        break;
    case juce::TabbedButtonBar::TabsAtBottom:
        gradient.point2 = {0.0f, band};
        shadowArea = {0.0f, 0.0f, fw, band};
        line = {0, 0, w, 1};
        break;
    case juce::TabbedButtonBar::TabsAtLeft:
        gradient.point1 = {fw, 0.0f};
        gradient.point2 = {fw - band, 0.0f};
        shadowArea = {fw - band, 0.0f, band, fh};
        line = {w - 1, 0, 1, h};
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        gradient.point2 = {band, 0.0f};
        shadowArea = {0.0f, 0.0f, band, fh};
        line = {0, 0, 1, h};
        break;
    }
    g.setGradientFill(gradient);
    // JUCE gradients keep their end colours past their end points, so the 2 extra pixels on the
    // band's inner side come out transparent.
    g.fillRect(shadowArea.expanded(2.0f));
    g.setColour(juce::Colour(0x80000000));
    g.fillRect(line);
}

juce::Button* VyrLookAndFeel::createTabBarExtrasButton()
{
    juce::Path circle;
    circle.addEllipse(0.0f, 0.0f, 100.0f, 100.0f);
    juce::DrawablePath background;
    background.setPath(circle);
    background.setFill(juce::Colour(0x99ffffff));

    // The plus is cut out of the circle: even-odd filling leaves its bars empty.
    juce::Path plus(circle);
    // The upright is split into two pieces around the crossbar: with even-odd filling an overlap
    // in the middle would count a third time and be filled again, leaving a blot in the plus.
    plus.addRectangle(22.0f, 43.0f, 56.0f, 14.0f);
    plus.addRectangle(43.0f, 22.0f, 14.0f, 21.0f);
    plus.addRectangle(43.0f, 57.0f, 14.0f, 21.0f);
    plus.setUsingNonZeroWinding(false);
    juce::DrawablePath sign;
    sign.setPath(plus);

    // Recolours the shared sign and returns a deep copy, so the second call does not change the
    // first image. A DrawableComposite deletes its children, which is why the copies are released
    // to it.
    const auto image = [&background, &sign](juce::Colour signColour)
    {
        sign.setFill(signColour);
        juce::DrawableComposite composite;
        composite.addAndMakeVisible(background.createCopy().release());
        composite.addAndMakeVisible(sign.createCopy().release());
        return composite.createCopy();
    };
    const std::unique_ptr<juce::Drawable> normal = image(juce::Colour(0x59000000));
    const std::unique_ptr<juce::Drawable> over = image(juce::Colour(0xcc000000));
    auto* button = new juce::DrawableButton("tabs", juce::DrawableButton::ImageFitted);
    // setImages copies the drawables, so normal and over may be destroyed on return; the button
    // itself passes to the caller.
    button->setImages(normal.get(), over.get());
    return button;
}

void VyrLookAndFeel::drawPropertyPanelSectionHeader(juce::Graphics& g, const juce::String& name, bool isOpen,
                                                    int width, int height)
{
    // At height 24 the triangle's box is 18 wide with 3 pixels around it, and the text starts at
    // 26.
    const int size = static_cast<int>(0.75f * static_cast<float>(height));
    const int indent = (height - size) / 2;
    drawTreeviewPlusMinusBox(g, juce::Rectangle<int>(indent, indent, size, size).toFloat(),
                             juce::Colours::transparentBlack, isOpen, false);
    const int textX = 2 * indent + size + 2;
    g.setColour(juce::Colours::black);
    g.setFont(GetDefaultFont(0.7f * static_cast<float>(height)).boldened());
    g.drawText(name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}
} // namespace vyr
