/*
 * Posts each changed bar's index and value together to the parent wrapper; any other parent, or
 * none, gets nothing.
 */
#include "Vyr/Script/ScriptUI/TableEditor.h"

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

namespace vyr::ScriptUI
{
void TableEditor::OnValueChanged(unsigned int index)
{
    if (auto* wrapper = dynamic_cast<WidgetWrapper*>(getParentComponent()))
        wrapper->PostMessage(kEventMessage, static_cast<std::int32_t>(index), GetValue(index));
}
} // namespace vyr::ScriptUI
