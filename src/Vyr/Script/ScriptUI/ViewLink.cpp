/*
 * Both functions take the link's mutex, so a post either finishes before Cut clears the pointer or
 * finds it null and returns false without touching a manager.
 */
#include "Vyr/Script/ScriptUI/ViewLink.h"

#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

namespace vyr::ScriptUI
{
void ViewLink::Cut()
{
    const std::lock_guard<std::mutex> guard(mutex);
    uiManager = nullptr;
}

bool ViewLink::Post(const ComponentMessage& message)
{
    const std::lock_guard<std::mutex> guard(mutex);
    WidgetManager* widgetManager = uiManager != nullptr ? uiManager->GetWidgetManager() : nullptr;
    return widgetManager != nullptr && widgetManager->PostComponentMessage(message);
}
} // namespace vyr::ScriptUI
