/*
 * Keeps what each key should look like and works out its fill in GetKeyColour, which a
 * look-and-feel can ask for while drawing. The setters store state and repaint. The draw overrides
 * hand the key to a VyrLookAndFeel; under any other one they fall back to JUCE's own drawing,
 * which knows nothing of this state.
 */
#include "Vyr/UI/Widgets/KeyboardComponent.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

namespace vyr
{
namespace
{
/** Bit n set: key n % 12 is a black key. */
constexpr int kBlackKeyMask = 0x54a;

bool IsBlackKey(int key)
{
    // Key 61 leaves 1, a set bit, so it is black; 60 leaves 0 and is white. The key must not be
    // negative, as the shift count would be negative too.
    return ((kBlackKeyMask >> (key % 12)) & 1) != 0;
}

VyrLookAndFeel* VyrLookAndFeelOf(juce::Component& component)
{
    // Looked up at each draw, so a changed look-and-feel takes effect; null when it is of another
    // class.
    return dynamic_cast<VyrLookAndFeel*>(&component.getLookAndFeel());
}
} // namespace

KeyboardComponent::KeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent(state, orientation)
{
}

void KeyboardComponent::SetShowKeyColours(bool show)
{
    showKeyColours = show;
    repaint();
}

void KeyboardComponent::SetShowHighlightedKey(bool show)
{
    showHighlightedKey = show;
    repaint();
}

void KeyboardComponent::SetShowMappedKeys(bool show)
{
    showMappedKeys = show;
    repaint();
}

void KeyboardComponent::SetHighlightedKey(int key, bool valid)
{
    highlighted = valid ? std::optional<int>(key) : std::nullopt;
    repaint();
}

void KeyboardComponent::ClearKeyColours()
{
    keyColours.fill(std::nullopt);
    repaint();
}

void KeyboardComponent::SetKeyColour(int key, juce::Colour colour)
{
    // The index is not checked here, unlike in GetOwnKeyColour, so the caller must keep to the
    // range.
    keyColours[static_cast<std::size_t>(key)] = colour;
    repaint();
}

void KeyboardComponent::SetKeyMapped(int key, bool isMapped)
{
    mapped[static_cast<std::size_t>(key)] = isMapped;
    repaint();
}

std::optional<juce::Colour> KeyboardComponent::GetOwnKeyColour(int key) const
{
    if (key < 0 || key >= kKeyCount)
        return std::nullopt;
    return keyColours[static_cast<std::size_t>(key)];
}

juce::Colour KeyboardComponent::GetKeyColour(int key) const
{
    juce::Colour colour = IsBlackKey(key) ? findColour(blackNoteColourId) : juce::Colours::white;
    const std::optional<juce::Colour> own = GetOwnKeyColour(key);
    const bool coloured = showKeyColours && own.has_value();
    // An opaque colour replaces the base, a translucent one tints it.
    if (coloured)
        colour = colour.overlaidWith(*own);
    // An empty optional equals no key, so without a highlight nothing turns red.
    if (showHighlightedKey && highlighted == key)
        colour = colour.overlaidWith(juce::Colours::red);
    // A key showing its own colour is not dimmed. The highlight gives no such exemption: on an
    // unmapped key the red is darkened by half.
    if (showMappedKeys && !IsKeyMapped(key) && !coloured)
        colour = colour.overlaidWith(juce::Colours::black.withAlpha(0.5f));
    return colour;
}

void KeyboardComponent::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                      bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The casts truncate: a key 23.7 wide is passed on as 23.
    if (VyrLookAndFeel* lookAndFeel = VyrLookAndFeelOf(*this))
        lookAndFeel->DrawWhiteNote(*this, note, g, static_cast<int>(area.getX()), static_cast<int>(area.getY()),
                                   static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()), isDown,
                                   isOver, lineColour, textColour);
    else
        juce::MidiKeyboardComponent::drawWhiteNote(note, g, area, isDown, isOver, lineColour, textColour);
}

void KeyboardComponent::drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                      bool isOver, juce::Colour noteFillColour)
{
    if (VyrLookAndFeel* lookAndFeel = VyrLookAndFeelOf(*this))
        lookAndFeel->DrawBlackNote(*this, note, g, static_cast<int>(area.getX()), static_cast<int>(area.getY()),
                                   static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()), isDown,
                                   isOver, noteFillColour);
    else
        juce::MidiKeyboardComponent::drawBlackNote(note, g, area, isDown, isOver, noteFillColour);
}

juce::String KeyboardComponent::getWhiteNoteText(int note)
{
    if (VyrLookAndFeel* lookAndFeel = VyrLookAndFeelOf(*this))
        return lookAndFeel->GetWhiteNoteText(*this, note);
    return juce::MidiKeyboardComponent::getWhiteNoteText(note);
}
} // namespace vyr
