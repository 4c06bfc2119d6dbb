#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace vyr
{
class Button;
class ElementFactory;
class ParamButton;
class ParamComboBox;
class ParamLabel;
class ParamSlider;
class ParamSpinnerLabel;
} // namespace vyr

namespace tzr
{
class LayerVelocityCurve;

/*  The quick editor of the selected part's program: envelopes, filter and drive, portamento, polyphony,
    velocity curve, pitch bend, tuning, four LFOs and four modulation amounts. Every control reaches its
    target through a fixed wildcard path, so one movement edits every matching layer or keygroup. The
    filter and drive menus are data (BuildFilterMenu, BuildDriveMenu) whose results go to their handlers.

    Threads: message thread. */
class GenericEditView : public juce::Component, public juce::Button::Listener
{
  public:
    static constexpr const char* kKeygroupsPath = "/vyr/Selected Part/Program/Layer*/Keygroup*";
    static constexpr int kNumLfos = 4;
    static constexpr int kMenuItemHeight = 15;

    /** One filter menu choice: what SetKeygroupFilter inserts (an empty type removes the filter). */
    struct FilterChoice
    {
        int id;
        const char* text;
        const char* type;
        int mode;
    };
    /** Every filter the page knows, ids 1 to 13. */
    static const std::vector<FilterChoice>& GetFilterChoices();
    /** The filter menu: only the choices the factory can make now ("Off" always). */
    static juce::PopupMenu BuildFilterMenu(const vyr::ElementFactory& factory);
    static juce::PopupMenu BuildDriveMenu();
    /** The image files the page draws. */
    static std::vector<const char*> GetImagePaths();

    /** The path argument is not consulted: the controls use their fixed paths. */
    GenericEditView(vyr::EngineProxy& proxy, const vyr::String& path);
    ~GenericEditView() override;

    /** A filter menu result: ids 1 to 13 set that filter in every keygroup; others do nothing. */
    void HandleFilterMenuResult(int itemId);
    /** A drive menu result: ids 1 to 4 ("Off", "Analog", "Mild", "Strong"); others do nothing. */
    void HandleDriveMenuResult(int itemId);
    /** "/vyr/Selected Part/Program/Layer*\/Keygroup*\/LFO1" and "LFO2", then the program's "GlobalLFO1", "GlobalLFO2". */
    static vyr::String LfoPath(int selector);

    vyr::ParamLabel& GetFilterTypeLabel() const noexcept { return *filterTypeLabel; }
    vyr::ParamLabel& GetDriveModeLabel() const noexcept { return *driveModeLabel; }
    vyr::ParamSlider& GetCutoffSlider() const noexcept { return *cutoffSlider; }
    vyr::ParamSlider& GetLfoRateSlider() const noexcept { return *lfoRate; }
    vyr::ParamSlider& GetLfoDepthSlider() const noexcept { return *lfoDepth; }
    vyr::ParamComboBox& GetLfoWaveformBox() const noexcept { return *lfoWaveform; }
    vyr::ParamButton& GetLfoSyncButton() const noexcept { return *lfoSync; }
    vyr::Button& GetLfoSelector(int selector) const noexcept { return *lfoSelectors[static_cast<std::size_t>(selector - 1)]; }
    LayerVelocityCurve& GetVelocityCurve() const noexcept { return *velocityCurve; }

    void buttonClicked(juce::Button* button) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

  private:
    void BuildEnvelopeAndFilterControls();
    void BuildVoiceControls();
    void BuildLfoControls();
    void BuildModulationControls();
    void BindLfo(int selector);
    void StyleLabel(juce::Label& label) const;
    void StyleSpinner(juce::Slider& spinner) const;
    template <typename Widget> Widget& Adopt(std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds);

    vyr::EngineProxy& engineProxy;
    juce::Image background;
    juce::Image textImage;
    std::vector<std::unique_ptr<juce::Component>> children;
    vyr::ParamLabel* filterTypeLabel = nullptr;
    vyr::ParamLabel* driveModeLabel = nullptr;
    vyr::ParamSlider* cutoffSlider = nullptr;
    LayerVelocityCurve* velocityCurve = nullptr;
    std::array<vyr::Button*, kNumLfos> lfoSelectors{};
    vyr::ParamComboBox* lfoWaveform = nullptr;
    vyr::ParamButton* lfoSync = nullptr;
    vyr::ParamSlider* lfoRate = nullptr;
    vyr::ParamSlider* lfoDepth = nullptr;
};
} // namespace tzr
