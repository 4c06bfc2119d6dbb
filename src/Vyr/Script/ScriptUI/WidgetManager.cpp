#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include "Vyr/Script/ScriptUI/UIManager.h"

namespace vyr::ScriptUI
{
WidgetManager::WidgetManager(ScriptProcessor* owner) : processor(owner) {}

WidgetManager::~WidgetManager()
{
    if (uiManager != nullptr)
        uiManager->SetWidgetManager(nullptr);
}

bool WidgetManager::PostComponentMessage(const ComponentMessage& message) noexcept
{
    const auto scope = fifo.write(1);
    if (scope.blockSize1 < 1)
        return false;
    messages[static_cast<std::size_t>(scope.startIndex1)] = message;
    return true;
}

void WidgetManager::ProcessPendingMessages(lua_State*)
{
    while (fifo.getNumReady() > 0)
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 < 1)
            break;
        // No widget exists to take a message yet: each is dropped, as one whose component is gone.
    }
}

void WidgetManager::SaveWidgetStates(tinyxml2::XMLElement*) {}

void WidgetManager::LoadWidgetStates(const tinyxml2::XMLElement*) {}

void WidgetManager::PrepareWidgetStates(const tinyxml2::XMLElement*) {}

void WidgetManager::LoadPreparedWidgetStates() noexcept {}
} // namespace vyr::ScriptUI
