#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vyr
{
class MultiEnvelopeViewContent;

/*  The dot at the end of one envelope step: dragged it moves the point in time and level (Shift fine, Command
    level only, Alt time only, Shift + Command swaps absolute and relative editing); its menu removes it or
    makes it a loop end; a double-click types its level. Keeps only its index and the values at the press;
    reads and writes go through the enclosing content. Threads: message thread. */
class MultiEnvelopeViewHandle : public juce::Component,
                                public juce::SettableTooltipClient,
                                public juce::TextEditor::Listener
{
  public:
    enum MenuItem
    {
        kRemovePoint = 1,
        kSetLoopStart = 2,
        kSetLoopEnd = 3,
    };

    explicit MultiEnvelopeViewHandle(int stepIndex);
    ~MultiEnvelopeViewHandle() override;

    /** Rebuilds the dot and its hit ring from the current level. */
    void UpdateShape();
    int GetIndex() const noexcept { return index; }
    /** The handle's menu (empty outside free mode). */
    juce::PopupMenu BuildMenu() const;
    void HandleMenuResult(int id);
    /** The level being typed, or null. */
    juce::TextEditor* GetLevelEditor() const { return levelEditor.getComponent(); }
    /** Parses typed text: a number clamped to the level range; nothing for NaN or infinity. */
    std::optional<float> ParseLevel(const juce::String& text) const;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorTextChanged(juce::TextEditor&) override {}

  private:
    MultiEnvelopeViewContent* Content() const;
    void CloseLevelEditor();
    /** Fills the dot in its colour's gradient and draws its edge. */
    void PaintDot(juce::Graphics& g, juce::Colour colour) const;

    int index;
    juce::Path dot;
    /** The dot's 1-pixel edge, stroked once per shape rather than at every paint. */
    juce::Path dotEdge;
    juce::Path ring;
    /** The dot as last painted, kept while its colour and shape stay: a zoomed envelope paints over a hundred
        of them at each repaint, and rasterising the gradient is the costly part. At a scale of one only. */
    juce::Image dotImage;
    juce::Rectangle<int> dotImageArea;
    juce::uint32 dotImageColour = 0;
    std::optional<float> durationAtPress;
    std::optional<float> nextDurationAtPress;
    std::optional<float> previousPointTime;
    std::optional<float> levelAtPress;
    std::optional<float> secondsPerPixel;
    juce::Component::SafePointer<juce::TextEditor> levelEditor;
};
} // namespace vyr
