#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include <atomic>
#include <memory>

struct lua_State;

/** Asks the user for a file through the chooser service and waits for the answer on the worker (every later
    command waits meanwhile). The chosen path goes into `result` as UTF-8 (at most 1,022 bytes); a dismissed
    chooser, or none that could be shown (no message thread, or shutdown), ends without success. */
class AsyncBrowseForFileCmd final : public vyr::AsyncScriptCommand
{
  public:
    enum Mode : std::int32_t
    {
        Open = 0,
        Save = 1,
    };

    AsyncBrowseForFileCmd(vyr::LuaManager& issuer, Mode mode, const char* title, const char* initial,
                          const char* patterns) noexcept;
    void Execute() override;
    /** Empty until a file was chosen. */
    const char* GetResult() const noexcept { return GetState() == Finished ? result : ""; }

  private:
    Mode mode;
    vyr::CommandText title;
    vyr::CommandText initialFileOrDirectory;
    vyr::CommandText filePatterns;
    char result[vyr::CommandText::kBytes - 1] = {};
};

namespace vyr::script_commands
{
/** The starting function "_browseForFile" as a global, and its class into the table on top of the stack. */
void RegisterBrowseForFileCommand(lua_State* state);
void RegisterBrowseForFileCommandClass(lua_State* state);
} // namespace vyr::script_commands
