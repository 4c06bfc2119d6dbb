#pragma once

#include "Tessorin/UI/Arp/AutoLayoutEditor.h"

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class ElementToggleButton;
class ParamButton;
class ProcessingElement;
} // namespace vyr

namespace tzr
{
class ArpPresetDisplay;
class ArpeggiatorStepEditor;

/*  The arpeggiator's editor: the step editor over the upper three quarters, then two rows of the
    arpeggiator's controls.

    Threads: message thread. */
class ArpeggiatorEditor : public vyr::AutoLayoutEditor
{
  public:
    ArpeggiatorEditor(vyr::EngineProxy& proxy, const vyr::String& arpeggiatorPath);
    ArpeggiatorStepEditor& GetStepEditor() const noexcept { return *stepEditor; }
    void paint(juce::Graphics& g) override;

  private:
    ArpeggiatorStepEditor* stepEditor = nullptr;
};

/*  The arpeggiator page of one part: an enable button that adds or removes the part's event processor
    "Arpeggiator", and while it exists its bypass button, its preset selector and its editor. The page is
    rebuilt from every report of the arpeggiator's path.

    Threads: message thread; the arpeggiator is added and removed under the part's lock. */
class SingleModeArpView : public juce::Component, public vyr::ElementView, public juce::Button::Listener
{
  public:
    static constexpr int kEditorHeight = 380;

    SingleModeArpView(vyr::EngineProxy& proxy, const vyr::String& partPath);
    ~SingleModeArpView() override;

    ArpeggiatorEditor* GetEditor() const noexcept { return editor; }
    ArpPresetDisplay* GetPresetDisplay() const noexcept { return presetDisplay; }
    vyr::ElementToggleButton& GetEnableButton() const noexcept { return *enableButton; }
    vyr::ParamButton* GetBypassButton() const noexcept { return bypassButton; }
    const vyr::String& GetArpeggiatorPath() const noexcept { return arpeggiatorPath; }

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void RemoveArpeggiatorWidgets();

    ArpeggiatorEditor* editor = nullptr;
    ArpPresetDisplay* presetDisplay = nullptr;
    vyr::ElementToggleButton* enableButton = nullptr;
    vyr::ParamButton* bypassButton = nullptr;
    vyr::ProcessingElement* part = nullptr;
    vyr::String partPath;
    vyr::String arpeggiatorPath;
};
} // namespace tzr
