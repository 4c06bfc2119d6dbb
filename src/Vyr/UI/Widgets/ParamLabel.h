#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
class ParamValueFormatter;

/*  A label showing the current value of one parameter of the element at a path, as the description (or an
    installed formatter) writes it; a fixed empty text while nothing is bound. Made editable by its owner, it
    writes back what the user types when the description parses it and it lies in range (NaN and infinities
    are refused like out-of-range values); otherwise the current value's text comes back. A tempo-unit float
    follows its element's "SyncToHost" as the parameter slider does.

    Threads: message thread. */
class ParamLabel : public juce::Label, public SimpleElementParameterView
{
  public:
    explicit ParamLabel(EngineProxy& proxy);
    ParamLabel(EngineProxy& proxy, const String& path, unsigned id);
    ~ParamLabel() override;

    /** Takes ownership (null removes it). */
    void SetFormatter(ParamValueFormatter* newFormatter);
    void SetEmptyText(const String& text);
    void SetParameter(const String& path, unsigned id) override;

  protected:
    void textWasEdited() override;
    void ElementChanged(const ElementChange& change) override;
    void FloatParameterChanged(const ParameterChange<float>& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;
    void BoolParameterChanged(const ParameterChange<bool>& change) override;
    void StringParameterChanged(const ParameterChange<String>& change) override;

  private:
    bool IsFloatWithTempoUnit() const;
    void ShowText(const String& text);
    void ShowEmptyText();

    std::unique_ptr<ParamValueFormatter> formatter;
    String emptyText;
    float lastValue = 0.0f;
    std::optional<bool> syncState;
};
} // namespace vyr
