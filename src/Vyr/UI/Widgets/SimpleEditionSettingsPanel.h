#pragma once

#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class AutomationParameterInterface;
class Element;
struct ModulationRequest;

/*  The small modal panel that binds one parameter of the element at a path to a MIDI controller, chosen
    from a menu or learnt, and, when offered, to one of the plug-in's host-automation parameters. A MIDI
    binding is a modulation connection whose source is "@MIDI CC <n>": in the additive list with a ratio
    slider (modulation mode), or in the multiplicative list (control mode). The panel manages the first
    connection of its list whose source begins with "@MIDI".

    Learning: the engine's controller learn tap is armed while the panel lives; a message-thread timer
    collects the first controller the engine handled, binds it and ends the modal state. Without an engine
    root the panel simply does not learn; a destroyed panel disarms the tap.

    The edited element is looked up by its path for every action, so once it is gone every action does
    nothing. Close, Clear, Return, Escape and a learnt controller end the modal state with 1.

    Threads: message thread. */
class SimpleEditionSettingsPanel : public juce::Component,
                                   public juce::Button::Listener,
                                   private juce::Timer,
                                   public Trackable,
                                   public juce::ComboBox::Listener
{
  public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 150;
    /** How often the learn tap is looked at. */
    static constexpr int kLearnPollHz = 30;

    SimpleEditionSettingsPanel(EngineProxy& proxy, const String& elementPath, unsigned parameterId,
                               bool modulation, bool midiControl, bool hostAutomation);
    ~SimpleEditionSettingsPanel() override;

    /** The panel the parameter widgets open (their panel factory). */
    static std::unique_ptr<juce::Component> Create(EngineProxy& proxy, const String& path, unsigned id,
                                                   bool modulation, bool offerHostAutomation);

    virtual void ReplaceConnection(const ModulationRequest& request);
    virtual void ClearConnection(unsigned parameterId);
    /** Finds the MIDI connection and binds the source label and the ratio slider to it. */
    void RefreshConnection();

    /** The controller menu as the source label shows it: item i + 1 for controller i. */
    juce::PopupMenu BuildControllerMenu() const;
    /** What a choice in that menu does (0: dismissed, nothing). */
    void ControllerMenuFinished(int result);
    /** Binds controller n in place of the managed connection. */
    void BindController(unsigned controller);

    const String& GetConnectionName() const noexcept { return connectionName; }
    bool IsLearning() const noexcept { return learning; }
    juce::Label& GetTitleLabel() noexcept { return title; }
    ParamLabel& GetSourceLabel() noexcept { return *sourceLabel; }
    juce::ComboBox* GetHostAutomationBox() noexcept { return hostBox.get(); }
    ParamSlider* GetRatioSlider() noexcept { return ratioSlider.get(); }
    juce::TextButton& GetClearButton() noexcept { return clearButton; }
    juce::TextButton& GetCloseButton() noexcept { return closeButton; }

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

  private:
    void timerCallback() override;
    Element* GetEditedElement();
    /** The path host automation records for the edited element (its first match for a wildcard path). */
    String GetConcretePath();
    AutomationParameterInterface* GetAutomation() const;
    String MakeConnectionPath(const String& name) const;

    bool modulation;
    EngineProxy& engineProxy;
    String elementPath;
    unsigned parameterId;
    ParameterType parameterType;
    juce::Label title;
    std::unique_ptr<ParamLabel> sourceLabel;
    std::unique_ptr<juce::ComboBox> hostBox;
    std::unique_ptr<juce::Label> hostLabel;
    std::unique_ptr<ParamSlider> ratioSlider;
    juce::TextButton clearButton{"Clear"};
    juce::TextButton closeButton{"Close"};
    String connectionName;
    bool learning = false;
    bool learned = false;
};
} // namespace vyr
