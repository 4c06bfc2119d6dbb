#include "Vyr/Script/ScriptUI/UIManager.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"

namespace vyr::ScriptUI
{
UIManager::UIManager(WidgetManager* manager) : widgetManager(manager)
{
    if (widgetManager != nullptr)
        widgetManager->SetUIManager(this);
}

UIManager::~UIManager()
{
    if (widgetManager != nullptr)
        widgetManager->SetUIManager(nullptr);
}
} // namespace vyr::ScriptUI
