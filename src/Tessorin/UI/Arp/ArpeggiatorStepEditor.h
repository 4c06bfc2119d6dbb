#pragma once

#include "Tessorin/UI/Arp/ArpeggiatorMultiSlider.h"

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tzr
{
/** One step's state: 0 off, 1 on, 2 tied to the previous step, 3 active (drawn like on). */
class StepStateButton : public juce::Button
{
  public:
    StepStateButton() : juce::Button("StepStateButton") {}
    int state = 0;

    /** Shift ties the step to the previous one (or unties it to on); a plain click toggles off and on. */
    void clicked(const juce::ModifierKeys& mods) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** Pitch offsets as plain base-10 integers. */
class StepOffsetFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::TextToValue;
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element* element, int value) override;
    bool TextToValue(const vyr::Element* element, const vyr::String& text, int& out) override;
};

/*  The steps of one arpeggiator: pitch spinners above the lanes, state buttons below them. The lane shown
    (velocity, pitch or controller value) is chosen from the right-button menu. Edits are written deferred
    to the element; every parameter change of the element comes back into the widgets, so host automation
    and preset loads show. The step the arpeggiator last started is polled every 20 ms and shaded.

    Threads: message thread. */
class ArpeggiatorStepEditorContent : public juce::Component,
                                     public vyr::ElementParameterView,
                                     public vyr::Trackable,
                                     public juce::Button::Listener,
                                     public juce::Timer
{
  public:
    enum Lane
    {
        velocityLane = 1,
        pitchLane = 2,
        controllerLane = 3,
    };
    static constexpr int kPollMilliseconds = 20;
    static constexpr int kRowHeight = 12;

    ArpeggiatorStepEditorContent(vyr::EngineProxy& proxy, const vyr::String& path);
    ~ArpeggiatorStepEditorContent() override;

    void SetPath(const vyr::String& path);
    void UpdateSteps(int count);
    void OnStepValueChanged(ArpeggiatorMultiSlider* lanes, unsigned int step);
    void OnStepLengthChanged(ArpeggiatorMultiSlider* lanes, unsigned int step);

    /** The lane menu's items (the current lane ticked), and what a choice does (0, dismissed: nothing). */
    juce::PopupMenu CreateLaneMenu() const;
    void HandleLaneMenuResult(int result);

    int GetLane() const noexcept { return lane; }
    int GetCurrentStep() const noexcept { return currentStep; }
    vyr::Element* GetElement() const noexcept { return element; }
    ArpeggiatorMultiSlider& GetLanes() noexcept { return lanes; }
    std::size_t GetNumStateButtons() const noexcept { return stateButtons.size(); }
    StepStateButton* GetStateButton(std::size_t step) const;
    vyr::ParamSpinnerLabel* GetOffsetSpinner(std::size_t step) const;
    static const char* GetLaneName(int lane);

    void mouseDown(const juce::MouseEvent& e) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void FloatParameterChanged(const vyr::ParameterChange<float>& change) override;
    void IntParameterChanged(const vyr::ParameterChange<int>& change) override;
    void BoolParameterChanged(const vyr::ParameterChange<bool>&) override {}

  private:
    void ReleaseStepWidgets();
    void ReadStep(unsigned int step);
    void ApplyLaneRange();

    vyr::Element* element = nullptr;
    vyr::String path;
    ArpeggiatorMultiSlider lanes;
    std::vector<std::shared_ptr<StepStateButton>> stateButtons;
    std::vector<std::shared_ptr<vyr::ParamSpinnerLabel>> offsetSpinners;
    int currentStep = 0;
    int lane = velocityLane;
};

/*  The scrolling frame of the step editor: up to 16 steps keep a sixteenth of the width each, 17 to 32
    share the width, more are half as wide and scroll. It follows the arpeggiator's "NumSteps".

    Threads: message thread. */
class ArpeggiatorStepEditor : public juce::Component, public vyr::SimpleElementParameterView
{
  public:
    ArpeggiatorStepEditor(vyr::EngineProxy& proxy, const vyr::String& path);
    ~ArpeggiatorStepEditor() override;

    ArpeggiatorStepEditorContent& GetContent() const noexcept { return *content; }
    juce::Viewport& GetViewport() noexcept { return viewport; }
    int GetStepCount() const noexcept { return stepCount; }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void IntParameterChanged(const vyr::ParameterChange<int>& change) override;

  private:
    int stepCount = 0;
    juce::Viewport viewport;
    ArpeggiatorStepEditorContent* content = nullptr;
};
} // namespace tzr
