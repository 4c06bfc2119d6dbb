#pragma once

#include "Vyr/UI/Widgets/ParamValueFormatter.h"

namespace vyr::ScriptUI
{
class WidgetWrapper;

/*  Value texts of knobs, sliders and number boxes: the widget's display text while the script set one,
    otherwise what the widget's script parameter writes for the value (its unit and format).

    Threads: message thread. */
class WidgetValueFormatter : public ParamValueFormatter
{
  public:
    WidgetValueFormatter(const WidgetWrapper& wrapper, unsigned parameterId)
        : wrapper(wrapper), parameterId(parameterId)
    {
    }

    String ValueToText(const Element* element, float value) override;
    String ValueToText(const Element* element, int value) override;
    using ParamValueFormatter::ValueToText;

  private:
    template <typename T> String Format(const Element* element, T value) const;

    const WidgetWrapper& wrapper;
    const unsigned parameterId;
};
} // namespace vyr::ScriptUI
