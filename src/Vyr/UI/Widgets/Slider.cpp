/*
 * Draws a slider in one of five modes and adds a value bubble and an in-place text editor to it.
 * Setters choose a mode and store its pictures; paint then turns the current value into a frame
 * index or a proportion of the track. The bubble and the editor are held through safe pointers but
 * deleted here, by ClosePopup and CloseEditor. Mouse events open and close the bubble,
 * valueChanged refreshes its text, and a double-click opens the editor, whose text goes back into
 * the value through ApplyTypedText. For two-value styles that path relies on mouseDown having
 * stored the pressed thumb.
 */
#include "Vyr/UI/Widgets/Slider.h"

#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr const char* kImageScaleFactorKey = "__ScaleFactor";
constexpr double kVelocitySensitivity = 0.1;
constexpr int kMinEditorWidth = 80;
constexpr float kLabelFontHeight = 12.0f;

int ImageScaleOf(const juce::Image& image)
{
    // A null image has no property set, and a missing property converts to 0; callers raise the
    // result to at least 1 before dividing by it.
    const juce::NamedValueSet* properties = image.getProperties();
    return properties != nullptr ? static_cast<int>((*properties)[kImageScaleFactorKey]) : 0;
}
} // namespace

Slider::Slider(juce::Slider::SliderStyle style, bool popup) : juce::Slider("vyr::Slider"), popupEnabled(popup)
{
    setSliderStyle(style);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // Sets the speed of velocity dragging and lets Ctrl, Alt or Command switch to it during a
    // drag; the call does not turn that mode on by itself.
    setVelocityModeParameters(kVelocitySensitivity, 1, 0.0, true,
                              juce::ModifierKeys::ctrlAltCommandModifiers);
}

Slider::~Slider()
{
    // The bubble keeps a reference to this slider and the editor keeps it as a listener, so
    // neither may outlive it.
    ClosePopup();
    CloseEditor();
}

bool Slider::SetFilmstripImage(const juce::Image& image, std::optional<int> frames,
                               std::optional<int> orientation)
{
    if (!image.isValid())
        return false;
    const int scale = std::max(ImageScaleOf(image), 1);
    int w = image.getWidth() / scale;
    int h = image.getHeight() / scale;
    // A strip smaller than its scale or without frames would divide by zero when drawn: refused whole.
    if (w <= 0 || h <= 0 || (frames.has_value() && *frames <= 0))
        return false;
    const int newOrientation = orientation.value_or(w <= h ? 1 : 0);
    int newFrames = 0;
    if (frames.has_value())
    {
        // Example: a 128 x 12800 strip with scale 2 counts as 64 x 6400 here, so 100 stacked
        // frames give a 64 x 64 slider.
        newFrames = *frames;
        if (newOrientation == 1)
            h /= newFrames;
        else if (newOrientation == 0)
            w /= newFrames;
    }
    else
    {
        // Without a count the frames are square: a logical 64 x 640 strip gives 10 frames and a 64
        // x 64 slider.
        newFrames = std::max(w, h) / std::min(w, h);
        w = h = std::min(w, h);
    }
    // More frames than logical pixels along the strip give a side of 0. The check stands before
    // the first member is written, so a refused image leaves the slider as it was.
    if (w <= 0 || h <= 0)
        return false;
    drawMode = Mode::Filmstrip;
    sliderImage = image;
    filmstripOrientation = newOrientation;
    numFrames = newFrames;
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setSize(w, h);
    repaint();
    return true;
}

void Slider::SetLabelStyle()
{
    drawMode = Mode::LabelOnly;
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // The label shows the value all the time; with the flag cleared, OpenPopup adds no bubble to
    // it.
    popupEnabled = false;
    if (valueLabel == nullptr)
    {
        valueLabel = std::make_unique<juce::Label>();
        valueLabel->setFont(juce::Font(kLabelFontHeight));
        valueLabel->setJustificationType(juce::Justification::centred);
        // The label covers the whole slider, so it must let presses through or the slider would
        // get no drags.
        valueLabel->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*valueLabel);
        valueLabel->setBounds(getLocalBounds());
    }
    valueLabel->setText(getTextFromValue(getValue()), juce::dontSendNotification);
}

void Slider::SetThumbImage(const juce::Image& image)
{
    // The filmstrip and thumb modes share this image. An invalid one is stored too, and paint then
    // leaves out the strip or thumb.
    sliderImage = image;
    if (image.isValid())
        drawMode = Mode::ThumbImage;
    repaint();
}

void Slider::SetBackgroundImage(const juce::Image& image)
{
    // Painted in the thumb-image mode only; setting it does not change the mode.
    backgroundImage = image;
    repaint();
}

void Slider::SetDrawables(const String& thumbPath, const String& backgroundPath,
                          juce::Slider::SliderStyle style)
{
    setSliderStyle(style);
    // Dropped first, so that an empty path leaves no background from an earlier call.
    backgroundDrawable.reset();
    if (!backgroundPath.IsEmpty())
        backgroundDrawable = DrawableCache::Instance().GetDrawable(backgroundPath);
    thumbDrawable = DrawableCache::Instance().GetDrawable(thumbPath);
    drawMode = Mode::Drawables;
    repaint();
}

void Slider::UpdatePopup()
{
    if (VyrSliderPopupDisplayComponent* bubble = popupBubble.getComponent())
    {
        bubble->UpdateText(getTextFromValue(getValue()));
        bubble->repaint();
    }
}

void Slider::OpenPopup()
{
    if (!isEnabled() || !popupEnabled)
        return;
    ClosePopup();
    auto* bubble = new VyrSliderPopupDisplayComponent(*this, true);
    popupBubble = bubble;
    // The window takes neither clicks nor keys, so both stay with the slider and its editor.
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                         juce::ComponentPeer::windowIgnoresMouseClicks |
                         juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble->setVisible(true);
    // Comes after addToDesktop because UpdateText also places the bubble, and without a parent it
    // works from screen coordinates.
    bubble->UpdateText(getTextFromValue(getValue()));
    bubble->repaint();
}

void Slider::ClosePopup()
{
    // Deleting null does nothing, so this may be called with no bubble open. A bubble destroyed
    // elsewhere has already cleared the safe pointer.
    delete popupBubble.getComponent();
    popupBubble = nullptr;
}

void Slider::mouseEnter(const juce::MouseEvent& event)
{
    juce::Slider::mouseEnter(event);
    OpenPopup();
}

void Slider::mouseExit(const juce::MouseEvent& event)
{
    juce::Slider::mouseExit(event);
    ClosePopup();
}

void Slider::mouseUp(const juce::MouseEvent& event)
{
    juce::Slider::mouseUp(event);
    // Closes the bubble even if the pointer is still over the slider; the next press or entry
    // opens a new one.
    ClosePopup();
}

int Slider::GetFrameIndex()
{
    if (drawMode != Mode::Filmstrip || numFrames <= 0)
        return -1;
    const double proportion = valueToProportionOfLength(getValue());
    // The full value would land one past the last frame: with 10 frames, proportion 0.5 gives
    // frame 5, and 1.0 gives 10, clamped to 9.
    return std::clamp(static_cast<int>(proportion * numFrames), 0, numFrames - 1);
}

void Slider::paint(juce::Graphics& g)
{
    switch (drawMode)
    {
    case Mode::Standard:
        juce::Slider::paint(g);
        break;
    case Mode::Filmstrip:
    {
        if (!sliderImage.isValid() || numFrames <= 0)
            break;
        const int index = GetFrameIndex();
        int sx = 0, sy = 0, fw = 0, fh = 0;
        if (filmstripOrientation == 0)
        {
            fw = sliderImage.getWidth() / numFrames;
            fh = sliderImage.getHeight();
            // Multiplying before dividing spreads a remainder over the strip: with 1003 pixels and
            // 10 frames, frame 9 starts at 902, not at 900.
            sx = index * sliderImage.getWidth() / numFrames;
        }
        else if (filmstripOrientation == 1)
        {
            fw = sliderImage.getWidth();
            fh = sliderImage.getHeight() / numFrames;
            sy = index * sliderImage.getHeight() / numFrames;
        }
        const int dx = getWidth() > fw ? (getWidth() - fw) / 2 : 0;
        const int dy = getHeight() > fh ? (getHeight() - fh) / 2 : 0;
        // The source is in image pixels and the target in slider units, so a 128-pixel frame of a
        // scale 2 strip shrinks to a 64-unit slider. A slider larger than the frame shows it
        // centred and not enlarged.
        g.drawImage(sliderImage, dx, dy, std::min(getWidth(), fw), std::min(getHeight(), fh), sx, sy, fw, fh);
        break;
    }
    case Mode::ThumbImage:
        PaintThumbImage(g, static_cast<float>(valueToProportionOfLength(getValue())));
        break;
    case Mode::Drawables:
        PaintDrawables(g, static_cast<float>(valueToProportionOfLength(getValue())));
        break;
    case Mode::LabelOnly:
        // The label is a child component and paints itself.
        break;
    }
}

void Slider::PaintThumbImage(juce::Graphics& g, float proportion)
{
    const juce::RectanglePlacement placement(juce::RectanglePlacement::centred |
                                             juce::RectanglePlacement::onlyReduceInSize);
    const int w = getWidth();
    const int h = getHeight();
    if (backgroundImage.isValid())
        g.drawImageWithin(backgroundImage, 0, 0, w, h, placement);
    if (!sliderImage.isValid())
        return;
    const auto scale = static_cast<float>(std::max(ImageScaleOf(sliderImage), 1));
    const juce::Slider::SliderStyle style = getSliderStyle();
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
    {
        const float thumbWidth = static_cast<float>(sliderImage.getWidth()) / scale;
        // The thumb travels over the free width only: 200 wide with a 20 wide thumb gives x = 90
        // at proportion 0.5 and 180 at 1.0.
        const auto x = static_cast<int>(proportion * (static_cast<float>(w) - thumbWidth));
        g.drawImageWithin(sliderImage, x, 0, static_cast<int>(thumbWidth), h, placement);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        const float thumbHeight = static_cast<float>(sliderImage.getHeight()) / scale;
        const float free = static_cast<float>(h) - thumbHeight;
        // The thumb rises as the value grows.
        const auto y = static_cast<int>(free - static_cast<float>(static_cast<int>(proportion * free)));
        g.drawImageWithin(sliderImage, 0, y, w, static_cast<int>(thumbHeight), placement);
    }
}

void Slider::PaintDrawables(juce::Graphics& g, float proportion)
{
    const float opacity = isEnabled() ? 1.0f : 0.5f;
    const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
    if (backgroundDrawable != nullptr)
        backgroundDrawable->drawWithin(g, bounds, juce::RectanglePlacement::stretchToFit, opacity);
    if (thumbDrawable == nullptr)
        return;
    const juce::Rectangle<float> db = thumbDrawable->getDrawableBounds();
    const bool vertical = getSliderStyle() == juce::Slider::LinearVertical;
    const juce::RectanglePlacement placement(
        vertical ? juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom
                 : juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    juce::AffineTransform transform = placement.getTransformToFit(db, bounds);
    // The fit puts the thumb at the left or bottom end, and the shift then moves it along. A 20 x
    // 20 thumb in a 200 x 20 slider moves 180 * 0.5 = 90 to the right at half; the vertical shift
    // is negative, which is upwards.
    transform = vertical ? transform.translated(0.0f, proportion * (db.getHeight() - bounds.getHeight()))
                         : transform.translated(proportion * (bounds.getWidth() - db.getWidth()), 0.0f);
    thumbDrawable->draw(g, opacity, transform);
}

void Slider::resized()
{
    juce::Slider::resized();
    if (valueLabel != nullptr)
        valueLabel->setBounds(0, 0, getWidth(), getHeight());
}

void Slider::valueChanged()
{
    if (valueLabel != nullptr)
        valueLabel->setText(getTextFromValue(getValue()), juce::dontSendNotification);
    UpdatePopup();
}

void Slider::mouseDown(const juce::MouseEvent& event)
{
    juce::Slider::mouseDown(event);
    // Read after the base class has picked the thumb, and kept because the editor needs it once
    // the drag is over: 1 is the minimum thumb, 2 the maximum.
    lastDraggedThumb = getThumbBeingDragged();
    if (popupBubble == nullptr)
        OpenPopup();
}

void Slider::mouseDoubleClick(const juce::MouseEvent& event)
{
    juce::Slider::mouseDoubleClick(event);
    if (!isEnabled())
        return;
    double shown = getValue();
    const SliderStyle style = getSliderStyle();
    if (style == TwoValueHorizontal || style == TwoValueVertical)
        shown = lastDraggedThumb == 2 ? getMaxValue() : lastDraggedThumb == 1 ? getMinValue() : 0.0;

    // An editor still open at this point goes without its text being applied.
    CloseEditor();
    auto* editor = new juce::TextEditor("EditTextBox");
    inPlaceEditor = editor;
    editor->addListener(this);
    editor->setMultiLine(false, false);
    editor->setJustification(juce::Justification::centred);
    editor->setSelectAllWhenFocused(true);
    editor->setKeyboardType(juce::TextInputTarget::numericKeyboard);
    // While a component is modal, input outside it is blocked, so the editor must be its child to
    // be usable.
    juce::Component* parent = juce::Component::getCurrentlyModalComponent(0);
    if (parent != nullptr)
    {
        parent->addAndMakeVisible(editor);
    }
    else
    {
        parent = getTopLevelComponent();
        parent->addAndMakeVisible(editor);
        // The top-level component does not share a scale set on the slider or on parents in
        // between, so the editor gets it as its own transform.
        editor->setTransform(
            juce::AffineTransform::scale(juce::Component::getApproximateScaleFactorForComponent(this)));
    }
    editor->setText(getTextFromValue(shown), false);
    // The size is measured from the text, so setText has to come first; short values still get the
    // minimum width.
    editor->setSize(std::max(kMinEditorWidth, editor->getTextWidth()), editor->getTextHeight());
    editor->setCentrePosition(parent->getLocalPoint(this, getLocalBounds().getCentre()));
    editor->grabKeyboardFocus();
}

void Slider::inputAttemptWhenModal()
{
    if (inPlaceEditor != nullptr)
        textEditorEscapeKeyPressed(*inPlaceEditor);
}

void Slider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    CloseEditor();
}

void Slider::textEditorFocusLost(juce::TextEditor&)
{
    ApplyTypedText();
}

void Slider::textEditorReturnKeyPressed(juce::TextEditor&)
{
    ApplyTypedText();
}

void Slider::ApplyTypedText()
{
    // Return, lost focus and closing can follow one another for the same editor; once it is
    // closed, later calls end here and the value is set once.
    if (inPlaceEditor == nullptr)
        return;
    const double value = getValueFromText(inPlaceEditor->getText());
    const SliderStyle style = getSliderStyle();
    if (style == TwoValueHorizontal || style == TwoValueVertical)
    {
        // Without nudging, the other thumb stays put and limits the value: with a range of 20 to
        // 80, typing 10 for the maximum gives 20. If neither thumb was pressed, the text is
        // dropped.
        if (lastDraggedThumb == 2)
            setMaxValue(value, juce::sendNotificationAsync, false);
        else if (lastDraggedThumb == 1)
            setMinValue(value, juce::sendNotificationAsync, false);
    }
    else
    {
        setValue(value, juce::sendNotificationAsync);
    }
    CloseEditor();
}

void Slider::CloseEditor()
{
    if (juce::TextEditor* editor = inPlaceEditor.getComponent())
    {
        // Cleared before the delete, so that a focus loss caused by deleting the editor finds
        // nothing to apply.
        inPlaceEditor = nullptr;
        editor->removeListener(this);
        delete editor;
    }
}
} // namespace vyr
