// The flat style of JUCE's standard widgets.
#include "Vyr/UI/LookAndFeel/DrawingHelpers.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
// Shared state tint for the widgets below: focus raises the saturation by 30%, its absence lowers
// it by 10%. The highlight overlays 10% black on light colours and 10% white on dark ones, so it
// shows on either.
juce::Colour VyrLookAndFeel::GetStateColour(juce::Colour base, bool hasFocus, bool highlighted, bool)
{
    juce::Colour colour = base.withMultipliedSaturation(hasFocus ? 1.3f : 0.9f);
    return highlighted ? colour.contrasting(0.1f) : colour;
}

std::unique_ptr<juce::DropShadower> VyrLookAndFeel::createDropShadowerForComponent(juce::Component&)
{
    return std::make_unique<juce::DropShadower>(
        juce::DropShadow(juce::Colours::black.withAlpha(0.4f), 10, juce::Point<int>(0, 2)));
}

void VyrLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& background, bool highlighted, bool down)
{
    const bool enabled = button.isEnabled();
    const float thickness = !enabled ? 0.5f : (down || button.getToggleState()) ? 1.5f : 1.0f;
    // An outline is centred on its path, so insetting by half its thickness keeps it inside the
    // button. Sides joined to a neighbour are inset by 0.1 and drawn flat, so the two buttons
    // nearly touch. A free button 80 wide with thickness 1 gets a box 79 wide, or 79.4 when joined
    // on the right.
    const float half = thickness * 0.5f;
    const bool flatLeft = button.isConnectedOnLeft();
    const bool flatRight = button.isConnectedOnRight();
    const bool flatTop = button.isConnectedOnTop();
    const bool flatBottom = button.isConnectedOnBottom();
    const float left = flatLeft ? 0.1f : half;
    const float right = flatRight ? 0.1f : half;
    const float top = flatTop ? 0.1f : half;
    const float bottom = flatBottom ? 0.1f : half;
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());

    juce::Colour fill = GetStateColour(background, button.hasKeyboardFocus(true), highlighted, down);
    if (!enabled)
        fill = fill.withMultipliedAlpha(0.5f);
    DrawRoundedBox(g, fill, button.findColour(juce::ComboBox::outlineColourId), flatLeft, flatRight, flatTop,
                   left, top, w - left - right, h - top - bottom, thickness, ComputeCornerSize(w, h),
                   flatBottom);
}

// Forwards to the version that takes a plain juce::Button, so other button types can be drawn as
// toggles too.
void VyrLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                      bool down)
{
    DrawToggleButton(g, button, highlighted, down);
}

void VyrLookAndFeel::DrawToggleButton(juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    if (button.getButtonText().isEmpty())
    {
        // Without a label the tick box is centred and leaves a 1 pixel margin on the shorter side
        // until it reaches 20: an 18 by 18 button gives a 16 box at (1, 1).
        const int shorter = std::min(w, h);
        const float size = shorter < 22 ? static_cast<float>(shorter - 2) : 20.0f;
        drawTickBox(g, button, (static_cast<float>(w) - size) / 2.0f, (static_cast<float>(h) - size) / 2.0f,
                    size, size, button.getToggleState(), button.isEnabled(), highlighted, down);
        return;
    }
    // With a label the box stays at the left. In a wide button, height 24 gives a 20 box at (4,
    // 2), and the text starts at 25 with w - 27 left for it.
    const float size = static_cast<float>(std::min({w - 4, h - 4, 20}));
    drawTickBox(g, button, 4.0f, (static_cast<float>(h) - size) / 2.0f, size, size, button.getToggleState(),
                button.isEnabled(), highlighted, down);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(GetDefaultFont(std::min(0.8f * static_cast<float>(h), 15.0f)));
    // The opacity has to be set after the colour, since setColour replaces the whole fill and
    // would discard it.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    const int textX = static_cast<int>(size) + 5;
    g.drawFittedText(button.getButtonText(), textX, 4, w - textX - 2, h - 8, juce::Justification::centredLeft,
                     10);
}

void VyrLookAndFeel::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    const int h = button.getHeight();
    const juce::Font font = GetDefaultFont(std::min(0.6f * static_cast<float>(h), 12.0f));
    // The allowance for the tick box follows the height up to 24, plus 8 for gaps: a text
    // measuring 60 at height 24 gives a width of 92.
    const int width = font.getStringWidth(button.getButtonText()) + std::min(h, 24) + 8;
    button.setSize(width, h);
}

// The rectangle passed in is the space for box and tick together. The box takes 70% of the shorter
// side and sits flush left, centred vertically: an 18 by 18 space gives a 12.6 box, 2.7 below y.
void VyrLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                 float h, bool ticked, bool enabled, bool highlighted, bool down)
{
    const float box = 0.7f * std::min(w, h);
    const float boxY = y + (h - box) * 0.5f;
    const juce::Colour fill = GetStateColour(
        component.findColour(juce::TextButton::buttonColourId).withMultipliedAlpha(enabled ? 1.0f : 0.5f),
        true, highlighted, down);
    const float thickness = !enabled ? 0.3f : (highlighted || down) ? 1.1f : 0.5f;
    const auto truncated = static_cast<float>(static_cast<int>(box));
    DrawRoundedBox(g, fill, component.findColour(juce::ComboBox::outlineColourId), false, false, false, x,
                   boxY, box, box, thickness, ComputeCornerSize(truncated, truncated), false);
    if (!ticked)
        return;
    juce::Path tick;
    // The tick is laid out on a 9 by 9 grid and scaled to the full space, not to the box, so in a
    // square space it rises above the box's top edge. At 18 by 18 it runs through (3, 6), (6, 12)
    // and (12, 0), counted from x and y. JUCE applies the transform before stroking, so the line
    // stays 2.5 wide at other sizes.
    tick.startNewSubPath(1.5f, 3.0f);
    tick.lineTo(3.0f, 6.0f);
    tick.lineTo(6.0f, 0.0f);
    g.setColour(enabled ? juce::Colours::black : juce::Colour(0xff808080));
    g.strokePath(tick, juce::PathStrokeType(2.5f),
                 juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y));
}

juce::AlertWindow* VyrLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3,
                                                     juce::MessageBoxIconType iconType, int numButtons,
                                                     juce::Component* associatedComponent)
{
    juce::AlertWindow* window = juce::LookAndFeel_V2::createAlertWindow(
        title, message, button1, button2, button3, iconType, numButtons, associatedComponent);
    // Inside a host program the host's own windows could cover the alert, so it is kept on top
    // unless this is a standalone application.
    if (window != nullptr && !juce::JUCEApplicationBase::isStandaloneApp())
        window->setAlwaysOnTop(true);
    return window;
}

// Ignores the colour passed in and takes the triangle's from the look; the direction code is 2 for
// open and 1 for closed. drawPropertyPanelSectionHeader calls this too, so a change here shows in
// the property panels.
void VyrLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                              juce::Colour, bool isOpen, bool)
{
    const juce::Rectangle<int> box = area.toNearestInt();
    DrawDisclosureTriangle(g, static_cast<float>(box.getX()), static_cast<float>(box.getY()),
                           static_cast<float>(box.getWidth()), static_cast<float>(box.getHeight()),
                           isOpen ? 2 : 1, findColour(treeDisclosureColourId));
}

void VyrLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float corner = ComputeCornerSize(w, h);
    // A read-only editor keeps the unfocused outline even while it has the focus.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    if (focused)
    {
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle(0.0f, 0.0f, w, h, corner, 1.0f);
    }
    else
    {
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle(0.0f, 0.0f, w, h, corner, 0.5f);
    }
    g.setOpacity(1.0f);
    juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
    if (focused)
        shadow = shadow.withMultipliedAlpha(0.75f);
    // The 2 extra pixels of height push the lower bevel down: at height 24 it covers rows 23 to
    // 25, so one of its three rows falls inside the editor.
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow);
}

void VyrLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                const juce::Rectangle<float>& body)
{
    // withAlpha replaces whatever alpha the tooltip colours have. The body is drawn as a plain
    // rectangle, without a tip pointing at the target.
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId).withAlpha(0.9f));
    g.fillRect(body);
    g.setColour(findColour(juce::TooltipWindow::textColourId).withAlpha(0.4f));
    g.drawRect(body, 1.33f);
}

void VyrLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

void VyrLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                           juce::MenuBarComponent& bar)
{
    const juce::Colour top = findColour(menuBarBackgroundColourId).brighter(0.1f);
    const juce::Colour bottom = findColour(menuBarBackgroundColourId).darker(0.1f);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, static_cast<float>(height), false));
    g.fillRect(0, 0, width, height);
    // The light top line and dark bottom line that give the bar its raised look are left out when
    // it is disabled.
    if (bar.isEnabled())
    {
        g.setColour(juce::Colours::white.withAlpha(0.5f));
        g.fillRect(0, 0, width, 1);
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillRect(0, height - 1, width, 1);
    }
}

void VyrLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX,
                                  int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const bool enabled = box.isEnabled();
    const bool focus = box.hasKeyboardFocus(true);
    const float alpha = enabled ? 1.0f : 0.5f;
    const float corner = ComputeCornerSize(w, h);
    const juce::Colour fill =
        GetStateColour(box.findColour(juce::ComboBox::backgroundColourId), focus, false, down)
            .withMultipliedAlpha(alpha);
    DrawRoundedBox(g, fill, juce::Colours::transparentBlack, false, false, false, 0.0f, 0.0f, w, h, 0.0f,
                   corner, false);
    g.setColour(GetStateColour(box.findColour(juce::ComboBox::outlineColourId), focus, false, down)
                    .withMultipliedAlpha(alpha));
    g.drawRoundedRectangle(0.0f, 0.0f, w, h, corner, enabled && box.hasKeyboardFocus(false) ? 1.0f : 1.5f);

    if (!enabled || buttonW <= 0 || buttonH <= 0)
        return;
    const auto bw = static_cast<float>(buttonW);
    const auto bh = static_cast<float>(buttonH);
    const float x0 = static_cast<float>(buttonX) + 0.5f;
    const float y0 = static_cast<float>(buttonY) + 0.5f;
    juce::Path arrow;
    // The half width follows the button's height and the half height its width; floor puts the
    // corners on whole pixels. A button at (80, 0) sized 20 by 24 gives (85, 8), (95, 8) and the
    // tip at (90, 16).
    arrow.addTriangle(std::floor(x0 + bw / 2.0f - 0.2f * bh), std::floor(y0 + bh / 2.0f - 0.2f * bw),
                      std::floor(x0 + bw / 2.0f + 0.2f * bh), std::floor(y0 + bh / 2.0f - 0.2f * bw),
                      std::floor(x0 + bw / 2.0f), std::floor(y0 + bh / 2.0f + 0.2f * bw));
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrow);
}

juce::Font VyrLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return GetDefaultFont(std::min(0.85f * static_cast<float>(box.getHeight()), 15.0f));
}

// Half the shorter side, at most 7. drawLinearSlider sizes both track and thumb with it, so the
// two stay in step.
int VyrLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    return std::min({slider.getHeight() / 2, slider.getWidth() / 2, 7});
}

void VyrLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                      float minPos, float maxPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    const bool enabled = slider.isEnabled();

    // This style has no track or thumb: the fill from the left edge up to pos is the whole
    // display.
    if (style == juce::Slider::LinearBar)
    {
        const float corner = ComputeCornerSize(fh, fw);
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillRoundedRectangle(fx, fy, pos - fx, fh, corner);
        g.setColour(slider.findColour(juce::Slider::textBoxTextColourId).withMultipliedAlpha(0.5f));
        g.drawRoundedRectangle(fx, fy, pos - fx, fh, corner, 1.0f);
        return;
    }

    const auto r = static_cast<float>(getSliderThumbRadius(slider));
    const bool vertical = slider.isVertical();
    const float cx = fx + fw * 0.5f;
    const float cy = fy + fh * 0.5f;
    // The track sticks out by r at both ends, so a thumb centred on the first or last position
    // still lies on it. With x = 7, width 100 and r = 7 a horizontal track spans 0 to 114.
    juce::Rectangle<float> track = vertical ? juce::Rectangle<float>(cx - r, fy - r, 2.0f * r, fh + 2.0f * r)
                                            : juce::Rectangle<float>(fx - r, cy - r, fw + 2.0f * r, 2.0f * r);
    const juce::Colour trackColour = slider.findColour(juce::Slider::trackColourId);
    const juce::Colour shaded =
        trackColour.overlaidWith(juce::Colours::black.withAlpha(enabled ? 0.25f : 0.13f));
    const juce::Colour light = trackColour.overlaidWith(juce::Colour(0x14000000));
    g.setGradientFill(
        vertical ? juce::ColourGradient(shaded, track.getX(), 0.0f, light, track.getRight(), 0.0f, false)
                 : juce::ColourGradient(shaded, 0.0f, track.getY(), light, 0.0f, track.getBottom(), false));
    g.fillRoundedRectangle(track, r);
    g.setColour(juce::Colour(0x4c000000));
    g.drawRoundedRectangle(track, r, 1.0f);

    const juce::Colour thumb = GetStateColour(
        slider.findColour(juce::Slider::thumbColourId), slider.hasKeyboardFocus(false) && enabled,
        slider.isMouseOverOrDragging(), slider.isMouseButtonDown() && enabled);
    const float outline = enabled ? 1.0f : 0.5f;
    const bool twoOrThree =
        style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical ||
        style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    const bool threeValue =
        style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    // pos belongs to the single value or the middle one of three; two-value styles have no such
    // thumb and show just the pointers below.
    if (!twoOrThree || threeValue)
    {
        const float tx = vertical ? cx - r : pos - r;
        const float ty = vertical ? pos - r : cy - r;
        DrawRoundedBox(g, thumb, thumb.darker(0.4f), false, false, false, tx, ty, 2.0f * r, 2.0f * r, outline,
                       r, false);
    }
    if (!twoOrThree)
        return;
    if (vertical)
    {
        // The last argument counts quarter turns: 1 points right, 3 left. The minimum sits left of
        // the centre line and the maximum right of it, tips meeting at the line, so they can be
        // told apart when the values are equal. The clamps shift them inwards when the slider is
        // too narrow.
        juce::LookAndFeel_V2::drawGlassPointer(g, std::max(0.0f, cx - 2.0f * r), minPos - r, 2.0f * r, thumb,
                                               outline, 1);
        juce::LookAndFeel_V2::drawGlassPointer(g, std::min(fx + fw - 2.0f * r, cx),
                                               maxPos - std::min(0.4f * fw, r), 2.0f * r, thumb, outline, 3);
    }
    else
    {
        // The same arrangement on its side: 2 points down from above the centre line, 4 points up
        // from below it.
        juce::LookAndFeel_V2::drawGlassPointer(g, minPos - std::min(0.4f * fh, r),
                                               std::max(0.0f, cy - 2.0f * r), 2.0f * r, thumb, outline, 2);
        juce::LookAndFeel_V2::drawGlassPointer(g, maxPos - r, std::min(fy + fh - 2.0f * r, cy), 2.0f * r,
                                               thumb, outline, 4);
    }
}

void VyrLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const auto radius = static_cast<float>(std::min(width / 2, height / 2));
    // Leaving early for an empty area also protects the division by radius further down.
    if (radius <= 0.0f)
        return;
    const float centreX = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    const float centreY = static_cast<float>(y) + static_cast<float>(height) * 0.5f;
    const float ring = std::max(0.15f * radius, 1.0f);

    // Bipolar ranges fill from zero, others from their end nearest to it.
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // The origin has to lie inside the range before it is turned into a proportion. For an
    // unskewed -10 to 10 it is 0.5, so pos 0.75 fills 0.5 to 0.75 and pos 0.25 fills 0.25 to 0.5;
    // for 20 to 100 it is 0.
    const double originValue = minimum > 0.0 ? minimum : maximum < 0.0 ? maximum : 0.0;
    const auto origin = static_cast<float>(slider.valueToProportionOfLength(originValue));

    const bool enabled = slider.isEnabled();
    const juce::Colour fill =
        enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId) : juce::Colour(0x80808080);
    const juce::Colour outline =
        enabled ? slider.findColour(juce::Slider::rotarySliderOutlineColourId) : juce::Colour(0x80808080);

    // addPieSegment wants the hole as a share of the radius: radius 40 gives a ring of 6 and an
    // inner value of 0.85.
    const float inner = (radius - ring) / radius;
    juce::Path back;
    back.addPieSegment(centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius, startAngle, endAngle,
                       inner);
    g.setColour(outline.darker(1.0f));
    g.fillPath(back);
    const float from = startAngle + std::min(pos, origin) * (endAngle - startAngle);
    const float to = startAngle + std::max(pos, origin) * (endAngle - startAngle);
    juce::Path value;
    value.addPieSegment(centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius, from, to, inner);
    g.setColour(outline);
    g.fillPath(value);

    // One pixel is left between ring and knob. Radius 40 gives a knob of 33; radius 2 gives 0, and
    // then just the ring is shown.
    const float knob = radius - ring - 1.0f;
    if (knob <= 0.0f)
        return;
    const float top = centreY - knob;
    const float bottom = centreY + knob;
    const juce::Rectangle<float> circle(centreX - knob, top, 2.0f * knob, 2.0f * knob);
    // Two fades on the same circle, white from the top and black towards the bottom, leave a
    // bevelled rim around the cap drawn next.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(enabled ? 1.0f : 0.5f), 0.0f, top,
                                           juce::Colours::white.withAlpha(0.0f), 0.0f, bottom, false));
    g.fillEllipse(circle);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.0f), 0.0f, top,
                                           juce::Colours::black.withAlpha(enabled ? 1.0f : 0.5f), 0.0f,
                                           bottom, false));
    g.fillEllipse(circle);
    // The cap is smaller than the knob by one ring width: (33 - 6) / 33 is about 0.82, which makes
    // the inset 6 again. Very small knobs have no room for a cap, and the same scale then shrinks
    // the pointer to nothing.
    const float scale = (knob - ring) / knob;
    if (scale > 0.0f)
    {
        const float inset = knob * (1.0f - scale);
        g.setGradientFill(
            juce::ColourGradient(fill.brighter(0.2f), 0.0f, top, fill.darker(0.2f), 0.0f, bottom, false));
        g.fillEllipse(circle.reduced(inset));
    }
    const float pointerWidth = std::max(0.25f * knob, 2.0f);
    juce::Path pointer;
    pointer.addRoundedRectangle(-pointerWidth * 0.5f, -knob, pointerWidth, knob, 2.0f);
    // The pointer is built upright at the origin because rotation and scaling work about that
    // point; moving it to the centre has to come last. JUCE measures the angle clockwise from the
    // top.
    pointer.applyTransform(juce::AffineTransform::rotation(startAngle + pos * (endAngle - startAngle))
                               .scaled(std::max(scale, 0.0f))
                               .translated(centreX, centreY));
    g.setColour(fill.contrasting(0.5f));
    g.fillPath(pointer);
}

namespace
{
// Serves both measuring and drawing. The wrap width of 400 and the font have to be the same in
// both, or the text would not match its bounds.
juce::TextLayout LayOutVyrTooltip(const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    attributed.append(text, font, colour);
    juce::TextLayout layout;
    layout.createLayout(attributed, 400.0f);
    return layout;
}
} // namespace

juce::Rectangle<int> VyrLookAndFeel::getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    const juce::TextLayout layout = LayOutVyrTooltip(text, GetDefaultFont(15.0f), juce::Colours::black);
    const int w = static_cast<int>(layout.getWidth() + 15.0f);
    const int h = static_cast<int>(layout.getHeight() + 12.0f);
    // Opens the tip towards the middle of the parent area. In an area of 1000 by 800 at the
    // origin, a 120 by 30 tip for (900, 100) goes left to x = 768 and down to y = 106. Its size is
    // capped to the parent's first, so that constrainedWithin can fit it.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int>(x, y, std::min(w, parentArea.getWidth()), std::min(h, parentArea.getHeight()))
        .constrainedWithin(parentArea);
}

void VyrLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
    const juce::TextLayout layout =
        LayOutVyrTooltip(text, GetDefaultFont(15.0f), findColour(juce::TooltipWindow::textColourId));
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height)));
}

void VyrLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll(juce::Colour(0xff262626));
    g.setColour(juce::Colours::black);
    // The count covers visible columns, and getColumnPosition uses the same numbering; the divider
    // takes the last pixel of the column.
    for (int i = 0; i < header.getNumColumns(true); ++i)
    {
        const juce::Rectangle<int> column = header.getColumnPosition(i);
        g.fillRect(column.getRight() - 1, 0, 1, header.getHeight());
    }
}

void VyrLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                           const juce::String& name, int, int width, int height,
                                           bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseDown)
        g.fillAll(juce::Colour(0x8899aadd));
    else if (isMouseOver)
        g.fillAll(juce::Colour(0x5599aadd));

    const auto h = static_cast<float>(height);
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        const float x0 = static_cast<float>(width) - 4.0f - 0.625f * h;
        // k flips the triangle: 0.35 puts the base at 0.65 h and the tip at 0.35 h, pointing up
        // for forwards, and 0.65 turns it over. At width 100 and height 20 it spans 83.5 to 93.5
        // across.
        const float k = forwards ? 0.35f : 0.65f;
        juce::Path triangle;
        triangle.addTriangle(x0, h - k * h, x0 + 0.25f * h, k * h, x0 + 0.5f * h, h - k * h);
        g.setColour(juce::Colours::black);
        g.fillPath(triangle);
    }
    g.setColour(juce::Colour(0xffa6a6a6));
    g.setFont(GetDefaultFont(std::min(std::floor(0.7f * h), 15.0f)).boldened());
    g.drawFittedText(name, 2, 0, width - 4, height, juce::Justification::centredLeft, 1);
}

void VyrLookAndFeel::drawPropertyComponentBackground(juce::Graphics& g, int width, int height,
                                                     juce::PropertyComponent&)
{
    g.setColour(juce::Colour(0xffeeeeee));
    g.fillRect(0, 0, width, height);
}

void VyrLookAndFeel::drawPropertyComponentLabel(juce::Graphics& g, int, int height,
                                                juce::PropertyComponent& component)
{
    g.setColour(juce::Colour(0xffa6a6a6));
    if (!component.isEnabled())
        g.setOpacity(0.6f);
    g.setFont(GetDefaultFont(0.75f * static_cast<float>(std::min(height, 24))));
    // Asking for the content position keeps the label clear of the content if that layout changes:
    // with content at 85 the label spans 3 to 82.
    const juce::Rectangle<int> content = getPropertyComponentContentPosition(component);
    g.drawFittedText(component.getName(), 3, content.getY(), content.getX() - 6, content.getHeight(),
                     juce::Justification::centredRight, 1);
}

juce::Rectangle<int> VyrLookAndFeel::getPropertyComponentContentPosition(juce::PropertyComponent& component)
{
    // The left 85 pixels belong to the label, and one pixel stays free above and below: a 300 by
    // 25 component leaves 215 by 23 for the content.
    return {85, 1, component.getWidth() - 85, component.getHeight() - 2};
}
} // namespace vyr
