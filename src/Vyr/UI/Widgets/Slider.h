#pragma once

#include "Vyr/UI/Widgets/SliderPopupDisplay.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
/*  The system's slider: a juce::Slider that can also draw one frame of an image strip chosen by the value,
    a thumb image moved along a track, a thumb drawable over a background drawable, or nothing but a value
    label; it shows a bubble with the value text while hovered or held (when the popup is enabled), and that
   lets the user type a value into an in-place editor after a double-click. Texts and the value mapping are
   always asked of the virtual getTextFromValue and getValueFromText, so derived sliders decide them.

    Threads: message thread. */
class Slider : public juce::Slider, public juce::TextEditor::Listener
{
  public:
    enum class Mode
    {
        Standard,
        Filmstrip,
        ThumbImage,
        Drawables,
        LabelOnly,
    };

    /** Drag velocity mode moves a tenth as fast as JUCE's default. */
    Slider(juce::Slider::SliderStyle style, bool popupEnabled);
    ~Slider() override;

    /** An image strip of knob frames: numFrames frames along the orientation (0 side by side, 1 stacked),
        or square frames along the longer side when not given; the slider takes one logical frame's size.
        A null image, no frame, or an image smaller than its "__ScaleFactor" is refused: nothing changes
        and false is answered. */
    virtual bool SetFilmstripImage(const juce::Image& image, std::optional<int> numFrames = std::nullopt,
                                   std::optional<int> orientation = std::nullopt);
    /** A valid image becomes the thumb moved along the track (an invalid one keeps the mode). */
    void SetThumbImage(const juce::Image& image);
    /** Drawn behind the thumb image. */
    void SetBackgroundImage(const juce::Image& image);
    /** The thumb drawable moved by the value over the background drawable stretched to the slider (none for
        an empty path); missing or broken pictures draw nothing. */
    void SetDrawables(const String& thumbPath, const String& backgroundPath, juce::Slider::SliderStyle style);
    /** Draws nothing but a label with the value text; dragged up and down. */
    void SetLabelStyle();
    /** Gives the value text to the bubble when it shows. */
    void UpdatePopup();
    VyrSliderPopupDisplayComponent* GetPopupBubble() const noexcept { return popupBubble.getComponent(); }

    Mode GetMode() const noexcept { return drawMode; }
    int GetNumFrames() const noexcept { return numFrames; }
    /** The strip of the filmstrip mode or the thumb of the thumb-image mode. */
    juce::Image GetImage() const { return sliderImage; }
    int GetFilmstripOrientation() const noexcept { return filmstripOrientation; }
    /** The frame the current value shows; -1 outside the filmstrip mode. */
    int GetFrameIndex();
    juce::Label* GetValueLabel() const noexcept { return valueLabel.get(); }
    juce::TextEditor* GetInPlaceEditor() const noexcept { return inPlaceEditor.getComponent(); }

    bool popupEnabled;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void inputAttemptWhenModal() override;

    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorTextChanged(juce::TextEditor&) override {}

  protected:
    juce::Label* GetLabel() const noexcept { return valueLabel.get(); }

  private:
    void ApplyTypedText();
    void OpenPopup();
    void ClosePopup();
    void PaintThumbImage(juce::Graphics& g, float proportion);
    void PaintDrawables(juce::Graphics& g, float proportion);
    void CloseEditor();

    Mode drawMode = Mode::Standard;
    int filmstripOrientation = 1;
    juce::Image sliderImage;
    juce::Image backgroundImage;
    int numFrames = 0;
    int lastDraggedThumb = -1;
    std::unique_ptr<juce::Drawable> backgroundDrawable;
    std::unique_ptr<juce::Drawable> thumbDrawable;
    juce::Component::SafePointer<VyrSliderPopupDisplayComponent> popupBubble;
    std::unique_ptr<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::TextEditor> inPlaceEditor;
};
} // namespace vyr
