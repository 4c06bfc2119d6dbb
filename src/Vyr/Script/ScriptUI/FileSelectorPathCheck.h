#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/CommandData.h"

#include <cstdint>
#include <memory>

namespace vyr
{
class ScriptProcessor;
class String;
}

namespace vyr::ScriptUI
{
/*  The check of a path that a script gives a file selector during a block: the check reads the file system,
    which the audio thread never does, so it runs on the command worker, and its verdict reaches the widget
    when the script's side collects the command, in a later block, without calling the script.

    Threads: Start on the script's thread while a block runs; Execute on the worker; the delivery on the
    script's thread. */
class FileSelectorPathCheck final : public AsyncScriptCommand
{
  public:
    /** Posts the check of the widget's field; false when no command slot, no pool room for the text or no
        room in the channel was left (nothing is posted then). */
    static bool Start(ScriptProcessor& processor, int widgetIndex, int field, std::uint32_t serial,
                      const String& path, bool folderRequired) noexcept;

    void Execute() override;
    bool DeliverWithoutScript(LuaManager& manager) noexcept override;

  private:
    FileSelectorPathCheck(ScriptProcessor& processor, int widgetIndex, int field, std::uint32_t serial,
                          bool folderRequired) noexcept;

    std::weak_ptr<Element> processor;
    CommandData path;
    int widgetIndex;
    int field;
    std::uint32_t serial;
    bool folderRequired;
};
} // namespace vyr::ScriptUI
