/*
 * Sets up the base look: the constructor installs the colour defaults, two methods route text to
 * the resource font through the TTFonts store, and the rest draws keyboard keys. The key drawing
 * takes each key's own colour from the keyboard and tints it with overlay colours looked up
 * through the keyboard component, so colours set there win over the defaults here. White keys ask
 * GetWhiteNoteText for their label and GetDefaultFont for its font; both are virtual, so a derived
 * look can change either without redrawing the key.
 */
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/LookAndFeel/TTFonts.h"
#include "Vyr/UI/Widgets/KeyboardComponent.h"
#include "Vyr/Utils/NoteNames.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vyr
{
namespace
{
using ColourEntry = std::pair<int, std::uint32_t>;

/** The defaults every look-and-feel of the system starts from, applied in this order. */
constexpr std::array kVyrDefaultColours{
    ColourEntry{juce::TextButton::buttonColourId, 0xffeeeeee},
    ColourEntry{juce::TextButton::buttonOnColourId, 0xffa1a1a1},
    ColourEntry{juce::TextButton::textColourOnId, 0xff000000},
    ColourEntry{juce::TextButton::textColourOffId, 0xff000000},
    ColourEntry{juce::DrawableButton::backgroundColourId, 0xffeeeeee},
    ColourEntry{juce::DrawableButton::backgroundOnColourId, 0xffa1a1a1},
    ColourEntry{juce::ComboBox::buttonColourId, 0xffeeeeee},
    ColourEntry{juce::ComboBox::outlineColourId, 0xb2333333},
    ColourEntry{juce::ComboBox::backgroundColourId, 0xffeeeeee},
    ColourEntry{juce::ComboBox::textColourId, 0xff000000},
    ColourEntry{juce::ToggleButton::textColourId, 0xff000000},
    ColourEntry{juce::TextEditor::backgroundColourId, 0xffffffff},
    ColourEntry{juce::TextEditor::textColourId, 0xff000000},
    ColourEntry{juce::TextEditor::highlightColourId, 0xff000000},
    ColourEntry{juce::TextEditor::highlightedTextColourId, 0xffffffff},
    ColourEntry{juce::TextEditor::outlineColourId, 0x00000000},
    ColourEntry{juce::TextEditor::focusedOutlineColourId, 0xb2333333},
    ColourEntry{juce::TextEditor::shadowColourId, 0x38000000},
    ColourEntry{juce::CaretComponent::caretColourId, 0xff000000},
    ColourEntry{juce::Label::backgroundColourId, 0x00000000},
    ColourEntry{juce::Label::textColourId, 0xff000000},
    ColourEntry{juce::Label::outlineColourId, 0x00000000},
    ColourEntry{juce::ScrollBar::backgroundColourId, 0x00000000},
    ColourEntry{juce::ScrollBar::thumbColourId, 0xffffffff},
    ColourEntry{juce::TreeView::linesColourId, 0x3f000000},
    ColourEntry{juce::TreeView::backgroundColourId, 0x0f000000},
    ColourEntry{juce::PopupMenu::backgroundColourId, 0xffffffff},
    ColourEntry{juce::PopupMenu::textColourId, 0xff000000},
    ColourEntry{juce::PopupMenu::headerTextColourId, 0xff000000},
    ColourEntry{juce::PopupMenu::highlightedTextColourId, 0xffffffff},
    ColourEntry{juce::PopupMenu::highlightedBackgroundColourId, 0x995d5d5d},
    ColourEntry{juce::ListBox::backgroundColourId, 0xffffffff},
    ColourEntry{juce::ListBox::outlineColourId, 0xb2333333},
    ColourEntry{juce::ListBox::textColourId, 0xff000000},
    ColourEntry{juce::Slider::backgroundColourId, 0x00000000},
    ColourEntry{juce::Slider::thumbColourId, 0xffeeeeee},
    ColourEntry{juce::Slider::trackColourId, 0x7fffffff},
    ColourEntry{juce::Slider::rotarySliderFillColourId, 0x7feeeeee},
    ColourEntry{juce::Slider::rotarySliderOutlineColourId, 0x66000000},
    ColourEntry{juce::Slider::textBoxTextColourId, 0xff000000},
    ColourEntry{juce::Slider::textBoxBackgroundColourId, 0xffffffff},
    ColourEntry{juce::Slider::textBoxHighlightColourId, 0x40ededed},
    ColourEntry{juce::Slider::textBoxOutlineColourId, 0xb2333333},
    ColourEntry{juce::TooltipWindow::backgroundColourId, 0xffeeeebb},
    ColourEntry{juce::TooltipWindow::textColourId, 0xff000000},
    ColourEntry{juce::TooltipWindow::outlineColourId, 0x4c000000},
    ColourEntry{juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x3f000000},
    ColourEntry{juce::MidiKeyboardComponent::keyDownOverlayColourId, 0x7f000000},
    ColourEntry{juce::MidiKeyboardComponent::textLabelColourId, 0xff000000},
    ColourEntry{VyrLookAndFeel::effectEditorBackgroundColourId, 0xffc5c5c5},
    ColourEntry{VyrLookAndFeel::effectEditorTitleBarColourId, 0xffd6d6d6},
    ColourEntry{VyrLookAndFeel::effectEditorTextColourId, 0xff000000},
    ColourEntry{VyrLookAndFeel::effectsListTextColourId, 0xff000000},
    ColourEntry{VyrLookAndFeel::columnViewArrowColourId, 0x99000000},
    ColourEntry{VyrLookAndFeel::parameterEditorBackgroundColourId, 0xffa2a2a2},
    ColourEntry{VyrLookAndFeel::treeDisclosureColourId, 0xff000000},
    ColourEntry{VyrLookAndFeel::menuBarBackgroundColourId, 0xff111111},
    // Parameter editor texts: the name, then the value label and the value widget's texts.
    ColourEntry{0x20009001, 0xff3b3b3b},
    ColourEntry{0x20009002, 0xffffffff},
    ColourEntry{0x20004001, 0xffffffff}, // column view background
    ColourEntry{VyrLookAndFeel::multiSliderBackgroundColourId, 0x00000000},
    ColourEntry{VyrLookAndFeel::multiSliderBarColourId, 0xffeeeeee},
    ColourEntry{VyrLookAndFeel::multiSliderInnerEdgeColourId, 0x80000000},
    ColourEntry{VyrLookAndFeel::multiSliderValueBackgroundColourId, 0xff000000},
    ColourEntry{VyrLookAndFeel::multiSliderValueTextColourId, 0xffffffff},
    // Envelope editor: background, line, handle, loop start, loop end, loop region, grid.
    ColourEntry{0x20017000, 0xff000000},
    ColourEntry{0x20017001, 0xffdddddd},
    ColourEntry{0x20017002, 0xffffffff},
    ColourEntry{0x20017003, 0xff008000},
    ColourEntry{0x20017004, 0xffff0000},
    ColourEntry{0x20017005, 0x1affffff},
    ColourEntry{0x20017006, 0xffffffff},
    // Library result tables: row shading, selected row, a third state.
    ColourEntry{0x20019000, 0x1a000000},
    ColourEntry{0x20019001, 0x800000ff},
    ColourEntry{0x20019002, 0x80d3d3d3},
    // XY pad background and handle.
    ColourEntry{0x20021000, 0xff1a1a1a},
    ColourEntry{0x20021001, 0xff4169e1},
    // Wave editor: file-name text and badge, empty-state message.
    ColourEntry{0x20013000, 0xff000000},
    ColourEntry{0x20013001, 0x00ffffff},
    ColourEntry{0x20013002, 0x99000000},
    // Audio meter (the meter's own fallbacks are the same values).
    ColourEntry{0x20022000, 0xfff00014},
    ColourEntry{0x20022001, 0xfff0a014},
    ColourEntry{0x20022002, 0xffdcdc14},
    ColourEntry{0x20022003, 0xffa0dc14},
    ColourEntry{0x20022004, 0xff28a028},
    ColourEntry{0x20022006, 0xff142814},
    ColourEntry{0x20022007, 0xff505050},
    ColourEntry{0x20022008, 0xff000000},
    // Groups no widget of the system reads: kept so that a look-and-feel derived for them finds defaults.
    ColourEntry{0x20002000, 0x33000000},
    ColourEntry{0x20002001, 0xffc4c8cc},
    ColourEntry{0x20002002, 0x33d4d4d4},
    ColourEntry{0x20002003, 0xffd9dde2},
    ColourEntry{0x20002004, 0x80000000},
    ColourEntry{0x20002005, 0x80000000},
    ColourEntry{0x20002006, 0x807f7f7f},
    ColourEntry{0x20002007, 0xff808080},
    ColourEntry{0x20002008, 0x80808080},
    ColourEntry{0x20002009, 0xffff0000},
    ColourEntry{0x2000200a, 0xff000000},
    ColourEntry{0x2000200b, 0xffffa500},
    ColourEntry{0x20003100, 0xffeeeeee},
    ColourEntry{0x20003101, 0xffa1a1a1},
    ColourEntry{0x20003102, 0xff000000},
    ColourEntry{0x20003103, 0xffffffff},
    ColourEntry{0x20003104, 0xff808080},
    ColourEntry{0x20003105, 0x00ffffff},
    ColourEntry{0x20003106, 0x00ffffff},
    ColourEntry{0x20005000, 0xff808080},
    ColourEntry{0x20005001, 0xff808080},
    ColourEntry{0x20008000, 0xff0000ff},
    ColourEntry{0x20012000, 0x40000000},
    ColourEntry{0x20012001, 0xffffa500},
    ColourEntry{0x20018000, 0xffffa500},
    ColourEntry{0x20020000, 0x4cffffff},
    ColourEntry{0x20020001, 0x22ffffff},
    ColourEntry{0x20020002, 0x0affffff},
    ColourEntry{0x20024000, 0xff000000},
    ColourEntry{0x20024001, 0x4c808080},
};
} // namespace

// The LookAndFeel_V2 constructor has already run, so these values replace its defaults, and ids
// that are not set here keep the V2 colour. Constructors of derived looks run afterwards and need
// to set only the colours they change.
VyrLookAndFeel::VyrLookAndFeel()
{
    // Values are alpha, red, green, blue from the top byte down: 0xb2333333 is a dark grey with
    // alpha 178 of 255, about 70 percent opaque. An id listed twice would end up with its later
    // value.
    for (const auto& [id, argb] : kVyrDefaultColours)
        setColour(id, juce::Colour(argb));
    InstallWaveColours();
    InstallMultiEnvelopeColours(*this);
}

juce::Font VyrLookAndFeel::GetDefaultFont(float height)
{
    // The stored font comes back at JUCE's default height even though the height was part of the
    // request, so it has to be set here.
    if (std::optional<juce::Font> font = TTFonts::Instance().GetFont(String(kResourceFontPath), true, height))
        return font->withHeight(height);
    // Reached when the resource font cannot be loaded. Failures are not stored, so the next call
    // tries the file again.
    return juce::Font(height);
}

juce::Typeface::Ptr VyrLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Only the plain style is replaced: the resource file supplies a single regular face, so bold
    // and italic requests, like fonts asked for by another name, go on to the base class. Height 0
    // without exact metrics gives one shared store entry for all sizes, since a typeface does not
    // depend on the size.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName() && !font.isBold() && !font.isItalic())
        if (std::optional<juce::Font> resource = TTFonts::Instance().GetFont(String(kResourceFontPath), false, 0.0f))
            return resource->getTypefacePtr();
    return juce::LookAndFeel_V2::getTypefaceForFont(font);
}

// Paints in layers: the body, then the label, then the separator lines, so that neither body nor
// label covers the lines. The rectangle is in the coordinates of the graphics context.
void VyrLookAndFeel::DrawWhiteNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w,
                                   int h, bool isDown, bool isOver, juce::Colour lineColour,
                                   juce::Colour textColour)
{
    const int orientation = static_cast<int>(keyboard.getOrientation());
    juce::Colour colour = keyboard.GetKeyColour(note);
    // The hover tint goes in first, so a key that is both hovered and pressed starts its gradient
    // from the hovered colour.
    if (isOver)
        colour = colour.overlaidWith(keyboard.findColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));
    if (isDown)
    {
        const juce::Colour pressed =
            colour.overlaidWith(keyboard.findColour(juce::MidiKeyboardComponent::keyDownOverlayColourId));
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        // The gradient runs along the key's length from the untinted to the pressed colour. The
        // pressed end is at the bottom for orientation 0, at the right for 1 and at the left for
        // 2.
        if (orientation == 0)
            g.setGradientFill(juce::ColourGradient(colour, fx, fy, pressed, fx, fy + static_cast<float>(h), false));
        else if (orientation == 1)
            g.setGradientFill(juce::ColourGradient(colour, fx, fy, pressed, fx + static_cast<float>(w), fy, false));
        else
            g.setGradientFill(juce::ColourGradient(pressed, fx, fy, colour, fx + static_cast<float>(w), fy, false));
    }
    else
    {
        g.setColour(colour);
    }
    // Uses whichever fill was set last, the gradient of a pressed key or the plain colour.
    g.fillRect(x, y, w, h);

    const juce::String text = GetWhiteNoteText(keyboard, note);
    if (text.isNotEmpty())
    {
        const float keyWidth = keyboard.getKeyWidth();
        g.setColour(textColour);
        // The text follows the key width up to a limit of 12: a key 10 wide gives 9.5, while one
        // 16 wide would give 15.2 and gets 12.
        g.setFont(GetDefaultFont(std::min(0.95f * keyWidth, 12.0f)).withHorizontalScale(0.8f));
        if (orientation == 0)
        {
            // Undoes the rotation at the end of this block; without it the separator lines below
            // would be drawn rotated too.
            juce::Graphics::ScopedSaveState saved(g);
            // A quarter turn anticlockwise makes the text read upwards, starting 2 pixels above
            // the key's bottom. The translation places the baseline: with x 100 and a key width of
            // 16 it lies at 100 + 4 + 7.6 = 111.6.
            g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                               .translated(static_cast<float>(x) + 4.0f + 0.475f * keyWidth,
                                           static_cast<float>(y + h - 2)));
            g.drawSingleLineText(text, 0, 0);
        }
        else
        {
            // Vertical keyboards keep the text upright on one line, 2 pixels inside the key on all
            // sides.
            g.drawFittedText(text, x + 2, y + 2, w - 4, h - 4,
                             orientation == 1 ? juce::Justification::centredLeft
                                              : juce::Justification::centredRight,
                             1);
        }
    }

    // Each white key draws only the line on its low-note side: left for orientation 0, top for 1,
    // bottom for 2. The next key's line closes its other side.
    g.setColour(lineColour);
    if (orientation == 0)
        g.fillRect(x, y, 1, h);
    else if (orientation == 1)
        g.fillRect(x, y, w, 1);
    else
        g.fillRect(x, y + h - 1, w, 1);
    // The last key of the range has no neighbour to close it, so it draws the far line itself.
    // That line lies one pixel outside the key's rectangle: with x 100 and w 16 the key fills
    // columns 100 to 115 and the line is column 116.
    if (note == keyboard.getRangeEnd())
    {
        if (orientation == 0)
            g.fillRect(x + w, y, 1, h);
        else if (orientation == 1)
            g.fillRect(x, y + h, w, 1);
        else
            g.fillRect(x, y - 1, w, 1);
    }
}

// A raised key is a body with a lighter face on top; a pressed key is flat with a frame. The fill
// colour passed in is used for that frame only, as the body takes the keyboard's colour for the
// note.
void VyrLookAndFeel::DrawBlackNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w,
                                   int h, bool isDown, bool isOver, juce::Colour noteFillColour)
{
    juce::Colour colour = keyboard.GetKeyColour(note);
    if (isDown)
        colour = colour.overlaidWith(keyboard.findColour(juce::MidiKeyboardComponent::keyDownOverlayColourId));
    if (isOver)
        colour = colour.overlaidWith(keyboard.findColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));
    g.setColour(colour);
    g.fillRect(x, y, w, h);
    if (isDown)
    {
        g.setColour(noteFillColour);
        g.drawRect(x, y, w, h);
        // Leaving here keeps the lighter face off a pressed key.
        return;
    }
    g.setColour(colour.brighter(0.4f));
    // The side margin of the lighter face is an eighth of the key's shorter side, but at least 1
    // so that a rim shows on narrow keys. A key 24 by 80 gets 3, one 10 by 50 gets 1.
    const int m = std::max(std::min(w, h) / 8, 1);
    switch (static_cast<int>(keyboard.getOrientation()))
    {
    case 0:
        // The face starts at the key's top and stops an eighth short of the bottom: a key 24 by 80
        // gets a face 18 wide and 70 high. Multiplying before dividing keeps the rounding small:
        // for a height of 50 it gives 43, where 7 * (50 / 8) would give 42.
        g.fillRect(x + m, y, w - 2 * m, 7 * h / 8);
        break;
    case 1:
        // The gap is at the left here. Taking the same w / 8 off the start and the width makes the
        // face end exactly at the key's right edge: for a width of 50 it starts 6 in and is 44
        // wide.
        g.fillRect(x + w / 8, y + m, w - w / 8, h - 2 * m);
        break;
    default:
        // Mirror image of the case above, with the gap at the right. Any orientation other than 0
        // and 1 lands here.
        g.fillRect(x, y + m, 7 * w / 8, h - 2 * m);
        break;
    }
}

juce::String VyrLookAndFeel::GetWhiteNoteText(KeyboardComponent&, int note)
{
    // Note numbers divisible by 12 are the Cs, so 48 and 60 get a label and 61 does not. The empty
    // string makes DrawWhiteNote skip the text step.
    if (note % 12 != 0)
        return {};
    // The name's temporary string lives until the end of this statement, long enough for JUCE to
    // copy its characters.
    return juce::String::fromUTF8(GetNoteName(static_cast<unsigned>(note), true).CStr());
}
} // namespace vyr
