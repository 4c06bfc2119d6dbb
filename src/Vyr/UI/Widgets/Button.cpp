/*
 * Draws a push or toggle button in one of several display modes: styled text, a tick box,
 * recoloured drawables, separate bitmaps per state or frames of one strip. The content setters
 * store what to show, choose the mode and, for pictures, also set the button's size. On painting,
 * paintButton switches on displayMode and goes on to DrawText, GetDrawableFor or PaintBitmap,
 * which gets its picture from GetBitmapFor. Click handling stays with JUCE's TextButton, which is
 * passed only plain left clicks.
 */
#include "Vyr/UI/Widgets/Button.h"

#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ButtonTextLayout.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The colour laid over a pressed (or toggled-on) button in mode 0. */
constexpr int kPressedOverlayColourId = 0x13000;
/** Drawables fit into the button without ever being enlarged: centred, only reduced. */
const juce::RectanglePlacement kBitmapPlacement(juce::RectanglePlacement::centred |
                                                juce::RectanglePlacement::onlyReduceInSize);
constexpr float kDisabledDrawableOpacity = 0.25f;
constexpr float kDisabledTextAlpha = 0.5f;

int ImageScale(const juce::Image& image)
{
    // An invalid image has no property set to read, so this check comes first. The lower limit of
    // 1 below keeps SizeToBitmaps from dividing by zero.
    if (!image.isValid())
        return 1;
    const int scale = static_cast<int>(image.getProperties()->getWithDefault(ImageScaleFactorKey, 1));
    return std::max(1, scale);
}

void Recolour(juce::Drawable* drawable, juce::Colour colour)
{
    // Only black is replaced: parts in other colours keep them, and a drawing already recoloured
    // no longer reacts to a second call.
    if (drawable != nullptr)
        drawable->replaceColour(juce::Colours::black, colour);
}

std::unique_ptr<juce::Drawable> LoadOrCopy(const String& path, const juce::Drawable* normal)
{
    if (!path.IsEmpty())
        return DrawableCache::Instance().GetDrawable(path);
    return normal != nullptr ? normal->createCopy() : nullptr;
}
} // namespace

bool IsPlainLeftClick(const juce::ModifierKeys& mods) noexcept
{
    // Ctrl is excluded as well, so a Ctrl click, like a right click, does not press the button.
    return mods.isLeftButtonDown() && !mods.isRightButtonDown() && !mods.isCtrlDown();
}

Button::Button(const juce::String& name, const juce::String& tooltip) : juce::TextButton(name, tooltip)
{
    setWantsKeyboardFocus(false);
    // SetText also switches to text mode, so a button without a name keeps its initial mode.
    if (name.isNotEmpty())
        SetText(String(name));
}

Button::~Button() = default;

void Button::SetText(const String& newText)
{
    displayMode = text;
    buttonText = newText;
    setButtonText(juce::String::fromUTF8(newText.IsNull() ? "" : newText.CStr()));
    repaint();
}

void Button::SetDisplayMode(int mode)
{
    displayMode = mode;
    repaint();
}

void Button::SetFont(const juce::Font& font)
{
    ownFont = font;
    useOwnFont = true;
}

void Button::SetImages(const Images& images, bool drawBackground)
{
    normalDrawable = DrawableCache::Instance().GetDrawable(images.normal);
    // Copies of the drawing as loaded, before the normal one is recoloured.
    onDrawable = LoadOrCopy(images.on, normalDrawable.get());
    overDrawable = LoadOrCopy(images.over, normalDrawable.get());
    Recolour(normalDrawable.get(), images.colour);
    // The on drawing falls back to the normal colour. The over drawing has no such fallback:
    // without overColour it keeps the colours it was loaded with.
    Recolour(onDrawable.get(), images.onColour.value_or(images.colour));
    if (images.overColour.has_value())
        Recolour(overDrawable.get(), *images.overColour);
    border = images.border;
    placement = images.placement;
    displayMode = drawBackground ? drawablesOnBackground : drawables;
    setSize(images.width, images.height);
    repaint();
}

void Button::LoadBitmapImages(const String& offPath, const String& onPath)
{
    offImage = DrawableCache::Instance().GetImage(offPath, true);
    onImage = DrawableCache::Instance().GetImage(onPath, true);
    displayMode = twoImages;
    SizeToBitmaps();
}

void Button::SetBitmapImages(const juce::Image& off, const juce::Image& on)
{
    offImage = off;
    onImage = on;
    displayMode = twoImages;
    SizeToBitmaps();
}

void Button::SetBitmapImages(const juce::Image& off, const juce::Image& on, const juce::Image& overOff)
{
    offImage = off;
    onImage = on;
    overOffImage = overOff;
    displayMode = threeImages;
    SizeToBitmaps();
}

void Button::SetBitmapImages(const juce::Image& off, const juce::Image& on, const juce::Image& overOff,
                             const juce::Image& overOn)
{
    offImage = off;
    onImage = on;
    overOffImage = overOff;
    overOnImage = overOn;
    displayMode = fourImages;
    SizeToBitmaps();
}

void Button::SizeToBitmaps()
{
    // High-density variants lay out at their logical size.
    const int scale = ImageScale(offImage);
    // The larger of the two images counts on each axis, so the button keeps its size when the
    // state changes. The over images are not considered, and the scale is the off image's: two 64
    // by 64 images with a scale of 2 give a 32 by 32 button.
    const int width =
        std::max(offImage.isValid() ? offImage.getWidth() : 0, onImage.isValid() ? onImage.getWidth() : 0);
    const int height =
        std::max(offImage.isValid() ? offImage.getHeight() : 0, onImage.isValid() ? onImage.getHeight() : 0);
    setSize(width / scale, height / scale);
    repaint();
}

void Button::mouseDown(const juce::MouseEvent& event)
{
    if (IsPlainLeftClick(event.mods))
        juce::TextButton::mouseDown(event);
}

void Button::mouseUp(const juce::MouseEvent& event)
{
    // On release JUCE still reports the mouse button that was let go, so the test from mouseDown
    // works here too.
    if (IsPlainLeftClick(event.mods))
        juce::TextButton::mouseUp(event);
}

juce::Colour Button::GetBackgroundColour(bool pressed) const
{
    return findColour(getToggleState() || pressed ? juce::TextButton::buttonOnColourId
                                                  : juce::TextButton::buttonColourId);
}

const juce::Drawable* Button::GetDrawableFor(bool highlighted, bool pressed) const
{
    // On and pressed are tested before hover, so a switched-on button shows no hover drawing.
    if (getToggleState() || pressed)
        return onDrawable.get();
    if (highlighted)
        return overDrawable.get();
    return normalDrawable.get();
}

juce::Image Button::GetBitmapFor(bool highlighted, bool pressed, int& frameIndex) const
{
    const bool on = getToggleState();
    frameIndex = 0;
    switch (displayMode)
    {
    case offImageWithOverlay:
        return offImage;
    case twoImages:
        return on || pressed ? onImage : offImage;
    case threeImages:
        // Hover is tested before the toggle state, so a switched-on button under the mouse shows
        // overOffImage; this set has no separate hover picture for on.
        if (pressed)
            return onImage;
        if (highlighted)
            return overOffImage;
        return on ? onImage : offImage;
    case fourImages:
        // The order matters, as each test assumes the earlier ones failed. Pressing a switched-on
        // button shows onImage, while pressing a switched-off one under the mouse shows
        // overOnImage.
        if (on && pressed)
            return onImage;
        if (on && highlighted)
            return overOnImage;
        if (on)
            return onImage;
        if (pressed && highlighted)
            return overOnImage;
        if (pressed)
            return onImage;
        return highlighted ? overOffImage : offImage;
    case twoFrameStrip:
        frameIndex = on || pressed ? 1 : 0;
        return offImage;
    case threeFrameStrip:
        // Frame 1 serves both pressed and on, frame 2 hover; hover is tested before on and so
        // hides it.
        frameIndex = pressed ? 1 : highlighted ? 2 : on ? 1 : 0;
        return offImage;
    case fourFrameStrip:
        // On selects the second pair of frames and pressed the second frame of a pair: both
        // together give 2 + 1 = 3.
        frameIndex = 2 * (on ? 1 : 0) + (pressed ? 1 : 0);
        return offImage;
    default:
        return {};
    }
}

void Button::DrawText(juce::Graphics& g, bool highlighted, bool pressed, const juce::Font& font)
{
    getLookAndFeel().drawButtonBackground(g, *this, GetBackgroundColour(pressed), highlighted, pressed);
    const bool on = getToggleState() || pressed;
    g.setColour(findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(isEnabled() ? 1.0f : kDisabledTextAlpha));
    DrawButtonTextFitted(g, *this, font);
}

void Button::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    switch (displayMode)
    {
    case text:
    {
        // This font also serves when SetFont was never called but the look-and-feel is not a
        // VyrLookAndFeel.
        juce::Font font = ownFont;
        if (!useOwnFont)
            if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
                font = system->GetWidgetFont();
        DrawText(g, highlighted, pressed, font);
        return;
    }
    case toggle:
        if (auto* system = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
            system->DrawToggleButton(g, *this, highlighted, pressed);
        else
            getLookAndFeel().drawTickBox(g, *this, 0.0f, 0.0f, static_cast<float>(getWidth()),
                                         static_cast<float>(getHeight()), getToggleState(), isEnabled(),
                                         highlighted, pressed);
        return;
    case drawablesOnBackground:
        getLookAndFeel().drawButtonBackground(g, *this, GetBackgroundColour(pressed), highlighted, pressed);
        [[fallthrough]];
    case drawables:
        if (const juce::Drawable* drawable = GetDrawableFor(highlighted, pressed))
        {
            const juce::Rectangle<float> area(static_cast<float>(border.getLeft()),
                                              static_cast<float>(border.getTop()),
                                              static_cast<float>(getWidth() - border.getLeftAndRight()),
                                              static_cast<float>(getHeight() - border.getTopAndBottom()));
            drawable->drawWithin(g, area, placement, isEnabled() ? 1.0f : kDisabledDrawableOpacity);
        }
        return;
    default:
        PaintBitmap(g, highlighted, pressed);
        return;
    }
}

void Button::PaintBitmap(juce::Graphics& g, bool highlighted, bool pressed)
{
    // Graphics draws images with the opacity of its current colour, so an opaque one is set first.
    g.setColour(juce::Colours::black);
    int frame = 0;
    const juce::Image image = GetBitmapFor(highlighted, pressed, frame);
    if (image.isValid())
    {
        const int w = image.getWidth();
        int frameHeight = image.getHeight();
        // Depends on how the display modes are numbered: the strip modes must be 7, 8 and 9 for
        // the divisor to come out as 2, 3 and 4 frames.
        if (displayMode >= twoFrameStrip)
            frameHeight /= displayMode - 5;
        // In a four-frame strip 128 pixels high each frame has 32 rows, so frame 3 starts at row
        // 96.
        const int sourceY = frame * frameHeight;
        const int sourceHeight = std::min(image.getHeight() - sourceY, frameHeight);
        const juce::Rectangle<float> placed = kBitmapPlacement.appliedTo(
            juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(sourceHeight)),
            getLocalBounds().toFloat());
        if (placed.getWidth() > 0.0f && placed.getHeight() > 0.0f && sourceHeight > 0)
            g.drawImage(image, juce::roundToInt(placed.getX()), juce::roundToInt(placed.getY()),
                        juce::roundToInt(placed.getWidth()), juce::roundToInt(placed.getHeight()), 0, sourceY,
                        w, sourceHeight, false);
    }
    // A button that toggles on click keeps the overlay for as long as it is on; any other shows it
    // only while pressed.
    if (displayMode == offImageWithOverlay && (getClickingTogglesState() ? getToggleState() : pressed))
    {
        // JUCE asserts when asked for a colour id that nobody has set, so both sources are checked
        // first. withAlpha replaces the colour's own alpha, which leaves the overlay half
        // transparent whatever was specified.
        const bool known = isColourSpecified(kPressedOverlayColourId) ||
                           getLookAndFeel().isColourSpecified(kPressedOverlayColourId);
        g.fillAll((known ? findColour(kPressedOverlayColourId) : juce::Colours::black).withAlpha(0.5f));
    }
}
} // namespace vyr
