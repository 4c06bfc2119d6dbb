#include "Vyr/Script/ScriptUI/FileSelectorPathCheck.h"

#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <cstring>

namespace vyr::ScriptUI
{
FileSelectorPathCheck::FileSelectorPathCheck(ScriptProcessor& owner, int index, int which, std::uint32_t request,
                                             bool folder) noexcept
    : AsyncScriptCommand(*owner.GetLuaManager()), processor(owner.weak_from_this()), widgetIndex(index),
      field(which), serial(request), folderRequired(folder)
{
}

bool FileSelectorPathCheck::Start(ScriptProcessor& owner, int index, int which, std::uint32_t request,
                                  const String& text, bool folder) noexcept
{
    if (owner.GetLuaManager() == nullptr)
        return false;
    auto* command = new FileSelectorPathCheck(owner, index, which, request, folder);
    if (command == nullptr)
        return false;
    const std::size_t length = text.Length();
    const bool copied = command->path.Allocate(length + 1, LuaManager::IsRealtimeThread());
    if (copied)
    {
        std::memcpy(command->path.Bytes(), text.CStr(), length);
        command->path.Bytes()[length] = '\0';
    }
    if (!copied || !owner.GetLuaManager()->TryPostCommand(*command))
    {
        // Given back through the worker, where its text's pool memory may be freed.
        command->incReferenceCount();
        AsyncCommandManager::ReleaseLater(command);
        return false;
    }
    return true;
}

void FileSelectorPathCheck::Execute()
{
    const std::shared_ptr<ScriptProcessor> owner = script_commands::Lock(processor);
    SetSuccess(owner != nullptr &&
               FileSelector::PassesPathCheck(owner.get(), String(path.Bytes()), folderRequired));
}

bool FileSelectorPathCheck::DeliverWithoutScript(LuaManager& manager) noexcept
{
    // The issuer's widgets live as long as its manager, in their places: the index still names this selector.
    WidgetManager* widgets = manager.GetWidgetManager();
    if (Widget* widget = widgets != nullptr ? widgets->GetWidget(static_cast<std::size_t>(widgetIndex)) : nullptr)
    {
        try
        {
            static_cast<FileSelector*>(widget)->TakeCheckedPath(field, serial, String(path.Bytes()),
                                                               GetState() == Finished && IsSuccessful());
        }
        catch (const std::exception&)
        {
            // Out of memory for the text: the old value stays, as for a refusal.
        }
    }
    return true;
}
} // namespace vyr::ScriptUI
