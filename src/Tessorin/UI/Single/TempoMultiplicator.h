#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tzr
{
/** One cell of the Speed control: a flat box, lit while pressed or on. */
class TempoButton : public vyr::Button
{
  public:
    TempoButton() : vyr::Button({}, {}) {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/*  The loop page's Speed control over one float ("TempoMultiplicator"): halve, five cells for 1/4 .. 4 and
    double. Halve and double snap to the power of two nearest the value in the logarithmic sense; the cell
    of that power is lit. Disabled while nothing is bound.

    Threads: message thread. */
class TempoMultiplicator : public juce::Component, public vyr::SimpleElementParameterView, public juce::Button::Listener
{
  public:
    static constexpr int kNumCells = 5;

    explicit TempoMultiplicator(vyr::EngineProxy& proxy);
    ~TempoMultiplicator() override;

    /** floor(log2(v) + 0.5): the exponent of the power of two nearest v. */
    static int NearestExponent(float value) noexcept;
    /** The cell lit for v: the nearest exponent plus 2, within 0 .. 4. */
    static int CellFor(float value) noexcept;

    vyr::Button& GetHalveButton() noexcept { return halve; }
    vyr::Button& GetDoubleButton() noexcept { return doubler; }
    TempoButton& GetCell(int index) noexcept { return cells[static_cast<std::size_t>(index)]; }
    float GetLastValue() const noexcept { return lastValue; }

    void buttonClicked(juce::Button* button) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;
    void FloatParameterChanged(const vyr::ParameterChange<float>& change) override;

  private:
    void Write(float value);

    vyr::Button halve{"HALF", {}};
    vyr::Button doubler{"DOUB", {}};
    std::array<TempoButton, kNumCells> cells;
    float lastValue = 1.0f;
};
} // namespace tzr
