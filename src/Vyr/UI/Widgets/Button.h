#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
/*  The system's push and toggle button: a juce::TextButton that draws itself in one of several display
    modes: bitmaps chosen by state, frames of an image strip, its own text, the look-and-feel's toggle
   drawing, or drawables from the resource archive tinted to a colour. It never takes the keyboard focus, and
   only a plain left click presses it: right and Ctrl clicks are left to subclasses (context actions).

    Display modes: 0 off image with a pressed overlay; 1-3 bitmaps (two, three, four images); 5 text; 6 the
    look-and-feel's toggle drawing; 7-9 frames of a strip of 2, 3 or 4 frames; 10 drawables; 11 drawables
    over the look-and-feel's button background.

    Threads: message thread. */
class Button : public juce::TextButton
{
  public:
    enum DisplayMode
    {
        offImageWithOverlay = 0,
        twoImages = 1,
        threeImages = 2,
        fourImages = 3,
        text = 5,
        toggle = 6,
        twoFrameStrip = 7,
        threeFrameStrip = 8,
        fourFrameStrip = 9,
        drawables = 10,
        drawablesOnBackground = 11,
    };

    /** Drawables by resource path; black in each is replaced by its colour. */
    struct Images
    {
        String normal;
        /** Empty: a copy of the normal drawable. */
        String on;
        /** Empty: a copy of the normal drawable. */
        String over;
        juce::Colour colour;
        /** Absent: colour. */
        std::optional<juce::Colour> onColour;
        /** Absent: the over drawable keeps its own colours. */
        std::optional<juce::Colour> overColour;
        juce::BorderSize<int> border;
        int width = 0;
        int height = 0;
        juce::RectanglePlacement placement{juce::RectanglePlacement::centred};

        /** Pictures drawn as they are (black tints black), off and on, at the given size (0: their own). */
        static Images Pictures(const char* normal, const char* on, int width = 0, int height = 0)
        {
            Images images;
            images.normal = String(normal);
            images.on = String(on);
            images.colour = juce::Colours::black;
            images.width = width;
            images.height = height;
            return images;
        }
    };

    /** A non-empty name becomes the text (mode 5); otherwise the toggle drawing (mode 6). */
    explicit Button(const juce::String& name = {}, const juce::String& tooltip = {});
    ~Button() override;

    void SetText(const String& text);
    void SetDisplayMode(int mode);
    int GetDisplayMode() const noexcept { return displayMode; }
    void SetImages(const Images& images, bool drawBackground);
    void LoadBitmapImages(const String& offPath, const String& onPath);
    void SetBitmapImages(const juce::Image& off, const juce::Image& on);
    void SetBitmapImages(const juce::Image& off, const juce::Image& on, const juce::Image& overOff);
    void SetBitmapImages(const juce::Image& off, const juce::Image& on, const juce::Image& overOff,
                         const juce::Image& overOn);
    void SetFont(const juce::Font& font);
    /** The font SetFont gave; nothing while the look-and-feel's is used. */
    std::optional<juce::Font> GetOwnFont() const { return useOwnFont ? std::optional<juce::Font>(ownFont) : std::nullopt; }

    /** The whole button as a text button: background, then the text in font. */
    virtual void DrawText(juce::Graphics& g, bool highlighted, bool pressed, const juce::Font& font);

    const juce::Drawable* GetNormalDrawable() const noexcept { return normalDrawable.get(); }
    const juce::Drawable* GetOnDrawable() const noexcept { return onDrawable.get(); }
    const juce::Drawable* GetOverDrawable() const noexcept { return overDrawable.get(); }
    /** The drawable the state shows in modes 10 and 11 (may be null). */
    const juce::Drawable* GetDrawableFor(bool highlighted, bool pressed) const;
    /** The bitmap and the strip's frame that the state shows in the bitmap modes. */
    juce::Image GetBitmapFor(bool highlighted, bool pressed, int& frameIndex) const;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

  protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

  private:
    void SizeToBitmaps();
    void PaintBitmap(juce::Graphics& g, bool highlighted, bool pressed);
    juce::Colour GetBackgroundColour(bool pressed) const;

    int displayMode = toggle;
    juce::Image offImage;
    juce::Image overOffImage;
    juce::Image overOnImage;
    juce::Image onImage;
    std::unique_ptr<juce::Drawable> normalDrawable;
    std::unique_ptr<juce::Drawable> onDrawable;
    std::unique_ptr<juce::Drawable> overDrawable;
    juce::RectanglePlacement placement{juce::RectanglePlacement::centred};
    juce::BorderSize<int> border;
    String buttonText;
    juce::Font ownFont;
    bool useOwnFont = false;
};

/** Whether a plain left click (no right button, no Ctrl) made the event: the only click a button takes. */
bool IsPlainLeftClick(const juce::ModifierKeys& mods) noexcept;
} // namespace vyr
