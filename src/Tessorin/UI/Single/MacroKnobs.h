#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class ElementProperty;
class ProcessingElement;
} // namespace vyr

namespace tzr
{
class MacroComponent;

/*  The macro page of a program that carries its own background ("BackgroundImagePath"): one knob per macro
    of the program, in the order of its control-signal sources, laid out automatically in centred rows (the
    places are written into the macros) unless one macro was placed by hand. Every change of the program or
    of its list of macros rebuilds the page once, asynchronously, never inside the signal that told of it.

    Threads: message thread. */
class MacroKnobs : public juce::Component,
                   public vyr::SimpleElementView,
                   public vyr::Trackable,
                   public juce::AsyncUpdater
{
  public:
    static constexpr int kKnobSize = 60;
    static constexpr int kInitialAreaWidth = 720;
    static constexpr int kInitialAreaHeight = 440;

    explicit MacroKnobs(vyr::EngineProxy& proxy);
    ~MacroKnobs() override;

    void SetMargins(const juce::BorderSize<int>& newMargins) { margins = newMargins; }
    const juce::BorderSize<int>& GetMargins() const noexcept { return margins; }
    const std::vector<std::shared_ptr<MacroComponent>>& GetKnobs() const noexcept { return knobs; }
    juce::Component& GetKnobArea() noexcept { return knobArea; }
    const juce::Image& GetBackgroundImage() const noexcept { return backgroundImage; }

    /** Places the knobs in centred rows and stores each place in its macro. */
    void LayoutKnobs();

    void handleAsyncUpdate() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void OnControlSignalSourceChanged(vyr::ProcessingElement* program, vyr::ProcessingElement* source);
    void OnPropertyChanged(const vyr::String& name, const vyr::ElementProperty& property);

    std::vector<std::shared_ptr<MacroComponent>> knobs;
    juce::Image backgroundImage;
    juce::BorderSize<int> margins{0};
    juce::Component knobArea;
    int knobSize = kKnobSize;
    int panelHeight = 0;
    bool hasPanelHeight = false;
};
} // namespace tzr
