#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/ValueWidget.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <lua.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <stdexcept>

namespace vyr::ScriptUI
{
WidgetManager::WidgetManager(ScriptProcessor* owner) : processor(owner)
{
    auto panel = std::make_shared<Panel>(String(""));
    panel->SetShowLabel(false);
    mainPanel = panel.get();
    AddWidget(std::move(panel));
    // 0 x 0 asks the view for its default size.
    mainPanel->SetSize(0, 0);
}

WidgetManager::~WidgetManager()
{
    if (uiManager != nullptr)
        uiManager->SetWidgetManager(nullptr);
    // The element's accessors find no widget from here on.
    parameterWidgets.clear();
    while (!widgets.empty())
        widgets.pop_back();
}

Widget* WidgetManager::AddWidget(std::shared_ptr<Widget> widget)
{
    Widget* raw = widget.get();
    raw->SetWidgetManager(this, static_cast<int>(widgets.size()));
    widgets.push_back(std::move(widget));
    // Here, off the audio thread: a block's deferral must not allocate.
    blockEndWrites.reserve(widgets.size());
    raw->RegisterParameter();
    return raw;
}

bool WidgetManager::PostComponentMessage(const ComponentMessage& message)
{
    if (messages.push(message))
        return true;
    ++droppedMessages;
    if (processor != nullptr)
        processor->Log("Widget message queue is full: a user action was dropped\n");
    return false;
}

bool WidgetManager::IsInScriptBlock() const noexcept
{
    return processor != nullptr && processor->IsProcessingOnThisThread();
}

bool WidgetManager::DeferToBlockEnd(BlockEndWrite& write) noexcept
{
    if (blockEndWrites.size() == blockEndWrites.capacity())
        return false;
    blockEndWrites.push_back(&write);
    return true;
}

void WidgetManager::FlushParameterWrites()
{
    std::size_t waiting = 0;
    for (BlockEndWrite* write : blockEndWrites)
        if (!write->FlushAtBlockEnd())
            blockEndWrites[waiting++] = write;
    // Shrinking frees nothing.
    blockEndWrites.resize(waiting);
    if (!parameterWritesPending)
        return;
    parameterWritesPending = false;
    // The element (and its ancestors) is marked modified once, by the first saved parameter written.
    bool markModified = true;
    // Off the message thread the listeners hear of the block's changes through one post, made by the
    // processor after this; on it they are told at once, as of any change made there.
    const bool together = !IsElementOwnerThread();
    for (std::size_t index = 0; index < parameterWidgets.size(); ++index)
    {
        Widget* widget = parameterWidgets[index];
        bool marked = false;
        if (auto* floatWidget = AsValueWidget<float>(widget))
            marked = floatWidget->FlushParameterWrite(markModified, index, together);
        else if (auto* intWidget = AsValueWidget<std::int32_t>(widget))
            marked = intWidget->FlushParameterWrite(markModified, index, together);
        else if (auto* boolWidget = AsValueWidget<bool>(widget))
            marked = boolWidget->FlushParameterWrite(markModified, index, together);
        markModified = markModified && !marked;
    }
}

void WidgetManager::ProcessPendingMessages(lua_State* state)
{
    // A callback's error must not cross the Lua runtime's C frames as an exception: it leaves as a Lua error.
    char failure[512];
    failure[0] = '\0';
    ComponentMessage message;
    while (failure[0] == '\0' && messages.pop(message))
    {
        if (uiManager == nullptr || message.generation != uiManager->GetViewGeneration())
            continue;
        Widget* widget = GetWidget(static_cast<std::size_t>(message.widgetIndex));
        if (widget == nullptr || message.widgetIndex < 0)
            continue;
        try
        {
            switch (message.kind)
            {
            case kSyncMessage:
                widget->SyncFromComponent(message);
                break;
            case kEventMessage:
                widget->HandleComponentEvent(message);
                break;
            default:
                widget->HandleComponentMessage(message);
                break;
            }
        }
        catch (const std::exception& error)
        {
            std::snprintf(failure, sizeof failure, "%s", error.what());
        }
    }
    if (failure[0] == '\0')
        return;
    if (state == nullptr)
        throw std::runtime_error(failure);
    // Only trivially destructible locals remain: lua_error's longjmp skips nothing that needs running.
    lua_pushstring(state, failure);
    lua_error(state);
}

void WidgetManager::SaveWidgetStates(tinyxml2::XMLElement* scriptData)
{
    if (scriptData == nullptr)
        return;
    for (const auto& widget : widgets)
        if (widget->IsPersistent())
            widget->SaveState(*scriptData);
}

void WidgetManager::LoadWidgetStates(const tinyxml2::XMLElement* scriptData)
{
    if (scriptData == nullptr)
        return;
    for (const auto& widget : widgets)
        if (widget->IsPersistent())
            widget->LoadState(*scriptData);
}

void WidgetManager::PrepareWidgetStates(const tinyxml2::XMLElement*) {}

void WidgetManager::LoadPreparedWidgetStates() noexcept {}
} // namespace vyr::ScriptUI
