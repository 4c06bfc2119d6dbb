#pragma once

#include "Vyr/UI/Widgets/MultiSlider.h"

namespace vyr::ScriptUI
{
/*  A table's view: the bar editor, reporting every bar the user changes, with the bar's value, to the
    script through the wrapper that holds it. The look-and-feel reads its "fillStyle" (0 gloss, 1 solid) and
    "drawInnerEdge" properties.

    Threads: message thread. */
class TableEditor : public MultiSlider
{
  public:
    static constexpr const char* kFillStyleProperty = "fillStyle";
    static constexpr const char* kDrawInnerEdgeProperty = "drawInnerEdge";

  protected:
    void OnValueChanged(unsigned int index) override;
};
} // namespace vyr::ScriptUI
