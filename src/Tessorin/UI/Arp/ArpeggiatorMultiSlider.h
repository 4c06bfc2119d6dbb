#pragma once

#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tzr
{
/*  The arpeggiator's step lanes: one column per step showing the step's value in the chosen lane, its
    length and its ties, with the beats of the resolution shaded. The mouse draws values (a fast drag fills
    the skipped steps on a line), Shift drags a step's length, Alt draws 0, the wheel nudges a step and a
    double-click opens a number field; the right button is left to the owner's lane menu. Every edit goes
    through SetValue or SetLength, which limit it; the widget knows nothing of the engine and reports edits
    through its two signals.

    Threads: message thread. */
class ArpeggiatorMultiSlider : public juce::Component,
                               public juce::SettableTooltipClient,
                               public juce::TextEditor::Listener
{
  public:
    static constexpr int kDefaultResolution = 22;

    ArpeggiatorMultiSlider();
    ~ArpeggiatorMultiSlider() override;

    void SetNumValues(unsigned int count);
    unsigned int GetNumValues() const noexcept { return static_cast<unsigned int>(values.size()); }
    /** Limited to the range; steps beyond the lanes are ignored. */
    void SetValue(unsigned int step, bool notify, float value);
    void SetLength(unsigned int step, bool notify, float length);
    /** The owner's writes: no signal, a repaint when something changed. */
    void SetState(unsigned int step, int state);
    void SetRange(double minimum, double maximum);
    void SetResolution(int index);

    float GetValue(unsigned int step) const noexcept { return step < values.size() ? values[step] : 0.0f; }
    float GetLength(unsigned int step) const noexcept { return step < lengths.size() ? lengths[step] : 0.0f; }
    int GetState(unsigned int step) const noexcept { return step < states.size() ? states[step] : 0; }
    double GetRangeMinimum() const noexcept { return rangeMin; }
    double GetRangeMaximum() const noexcept { return rangeMax; }
    int GetResolution() const noexcept { return resolution; }
    float GetStepWidth() const noexcept { return stepWidth; }
    juce::TextEditor* GetTextBox() const noexcept { return textBox.get(); }

    /** Step i with the steps tied to it (state 2) that follow, wrapping. */
    unsigned int TieGroupLength(unsigned int step) const;
    /** The head of the tie group under x. */
    unsigned int StepAt(float x) const;
    /** Whether step starts a beat or a bar at the current resolution. */
    bool IsShaded(unsigned int step) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    vyr::SignalN<vyr::dummy_mutex, ArpeggiatorMultiSlider*, unsigned int> ValueChanged;
    vyr::SignalN<vyr::dummy_mutex, ArpeggiatorMultiSlider*, unsigned int> LengthChanged;

  private:
    float Limit(double value) const noexcept;
    void CommitText();
    void CloseTextBox();

    double rangeMin = 0.0;
    double rangeMax = 1.0;
    std::vector<float> values;
    std::vector<float> lengths;
    std::vector<int> states;
    int dragStep = 0;
    bool dragging = false;
    float lastValue = 0.0f;
    bool hasLastValue = false;
    float stepWidth = 0.0f;
    int resolution = kDefaultResolution;
    std::unique_ptr<juce::TextEditor> textBox;
};
} // namespace tzr
