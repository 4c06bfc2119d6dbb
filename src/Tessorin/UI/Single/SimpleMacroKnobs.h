#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tzr
{
class SimpleMacroComponent;

/*  The macro strip under the standard program page: eight cells for the program's macros "MacroKnob 1" to
    "MacroKnob 8", each shown only while that macro drives a parameter. Rebuilt whole on every change of the
    followed program.

    Threads: message thread. */
class SimpleMacroKnobs : public juce::Component, public vyr::SimpleElementView
{
  public:
    static constexpr int kNumCells = 8;
    static constexpr int kCellWidth = 80;
    static constexpr int kCellHeight = 100;

    explicit SimpleMacroKnobs(vyr::EngineProxy& proxy);
    ~SimpleMacroKnobs() override;

    const std::vector<SimpleMacroComponent*>& GetCells() const noexcept { return cells; }

    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    std::vector<SimpleMacroComponent*> cells;
};
} // namespace tzr
