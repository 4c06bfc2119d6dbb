#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/MultiStateButton.h"

#include <optional>

namespace vyr
{
/*  A multi-state button bound to an int parameter of the element at a path: one state per value of the
    range (min + index), named by the parameter's value texts; a click writes the new state's value,
    deferred. Engine changes are ignored while the mouse is held on it. A bool parameter gives only the
    tooltip and writes nothing. Disabled while no element is bound.

    Threads: message thread. */
class ParamMultiStateButton : public MultiStateButton, public SimpleElementParameterView
{
  public:
    ParamMultiStateButton(EngineProxy& proxy, const String& path, unsigned id);
    ~ParamMultiStateButton() override;

    /** An int binding shows this many states from the description's minimum instead of its whole range (an
        owner whose state count changes while the registered range stays); none restores the range. */
    void SetStateCount(std::optional<int> count) { stateCount = count; }
    /** Makes the states again from the description's texts, then shows the parameter's value. */
    void RebuildStates();

  protected:
    void clicked(const juce::ModifierKeys& modifiers) override;
    void ElementChanged(const ElementChange& change) override;
    void FloatParameterChanged(const ParameterChange<float>&) override {}
    void IntParameterChanged(const ParameterChange<int>& change) override;
    void BoolParameterChanged(const ParameterChange<bool>&) override {}

  private:
    /** The int description's minimum, 0 when the parameter is not an int. */
    int GetMinimum() const;
    void FillStates();

    std::optional<int> stateCount;
};
} // namespace vyr
