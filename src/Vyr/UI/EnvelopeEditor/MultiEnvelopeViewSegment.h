#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vyr
{
class MultiEnvelopeViewContent;

/*  The curve of one envelope step in the editor: dragged up and down it bends, an Option-click makes it
    linear, a double-click inserts a point on it. Keeps only its index; reads and writes go through the
    enclosing content. Threads: message thread. */
class MultiEnvelopeViewSegment : public juce::Component, public juce::SettableTooltipClient
{
  public:
    explicit MultiEnvelopeViewSegment(int stepIndex);
    ~MultiEnvelopeViewSegment() override = default;

    /** Drops the drawn curve; the next paint draws it again. */
    void InvalidatePath();
    /** The y of the curve at local x. */
    float GetYAt(float x) const;
    /** The curve as last drawn (empty before a paint). */
    const juce::Path& GetCurvePath() const noexcept { return curvePath; }
    int GetIndex() const noexcept { return index; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the curve for the given horizontal clip (local pixels). */
    void BuildPath(int clipLeft, int clipRight);

  private:
    MultiEnvelopeViewContent* Content() const;
    double ShapeAt(double fraction) const;

    int index;
    juce::Path curvePath;
    juce::Path hitOutline;
    std::optional<float> curveAtPress;
    float lastCoarseOffset = 0.0f;
};
} // namespace vyr
