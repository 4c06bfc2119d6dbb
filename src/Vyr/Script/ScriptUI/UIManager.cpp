/*
 * Passes widget updates to the view through a ring and numbers each build of that view. Attaching
 * and detaching both advance the number, empty the ring and clear the rebuild flag, so nothing
 * left from one build reaches the next.
 */
#include "Vyr/Script/ScriptUI/UIManager.h"

#include "Vyr/Script/ScriptUI/ViewLink.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

namespace vyr::ScriptUI
{
UIManager::UIManager(WidgetManager* manager) : widgetManager(manager), link(std::make_shared<ViewLink>(this))
{
    if (widgetManager != nullptr)
        widgetManager->SetUIManager(this);
}

UIManager::~UIManager()
{
    // Waits for a drain in progress; afterwards no view reaches this manager or its widgets.
    link->Cut();
    viewAttached.store(false, std::memory_order_release);
    // The widget manager must still be alive here, or have been replaced by null through
    // SetWidgetManager.
    if (widgetManager != nullptr)
        widgetManager->SetUIManager(nullptr);
    updates.consume_all([](const UpdateEntry&) {});
}

void UIManager::PushUpdate(const UpdateEntry& entry) noexcept
{
    if (!updates.push(entry))
        rebuildRequested.store(true, std::memory_order_release);
}

std::uint32_t UIManager::AttachView() noexcept
{
    // fetch_add answers the old number, hence the + 1: the first attach returns 1.
    const std::uint32_t generation = viewGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
    updates.consume_all([](const UpdateEntry&) {});
    rebuildRequested.store(false, std::memory_order_release);
    viewAttached.store(true, std::memory_order_release);
    return generation;
}

void UIManager::DetachView() noexcept
{
    viewAttached.store(false, std::memory_order_release);
    viewGeneration.fetch_add(1, std::memory_order_acq_rel);
    updates.consume_all([](const UpdateEntry&) {});
    rebuildRequested.store(false, std::memory_order_release);
}
} // namespace vyr::ScriptUI
