#pragma once

#include "Vyr/UI/Widgets/JuceKeyboard.h"

#include <array>
#include <bitset>
#include <optional>

namespace vyr
{
/*  JUCE's keyboard with per-key display state (script or key-switch colours, keys that reach a sound, one
    highlighted key); each key's drawing goes to the look-and-feel, which must be a VyrLookAndFeel.

    Threads: message thread. */
class KeyboardComponent : public juce::MidiKeyboardComponent
{
  public:
    static constexpr int kKeyCount = 128;

    KeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation);

    void SetShowKeyColours(bool show);
    void SetShowHighlightedKey(bool show);
    void SetShowMappedKeys(bool show);
    /** valid false: no key is highlighted (key is ignored). */
    void SetHighlightedKey(int key, bool valid);
    void ClearKeyColours();
    /** Keys 0..127 only. */
    void SetKeyColour(int key, juce::Colour colour);
    void SetKeyMapped(int key, bool mapped);

    /** The key's fill: white or the black-key colour, then its own colour, the highlight, and a dimming of
        keys that reach no sound. */
    juce::Colour GetKeyColour(int key) const;

    bool IsKeyMapped(int key) const { return key >= 0 && key < kKeyCount && mapped[static_cast<std::size_t>(key)]; }
    std::optional<juce::Colour> GetOwnKeyColour(int key) const;
    std::optional<int> GetHighlightedKey() const { return highlighted; }

  protected:
    void drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour noteFillColour) override;
    juce::String getWhiteNoteText(int note) override;

  private:
    bool showKeyColours = false;
    std::array<std::optional<juce::Colour>, kKeyCount> keyColours{};
    bool showMappedKeys = false;
    std::bitset<kKeyCount> mapped;
    bool showHighlightedKey = false;
    std::optional<int> highlighted;
};
} // namespace vyr
