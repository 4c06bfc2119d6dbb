#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/CommandData.h"

#include <memory>

struct lua_State;

/** Reads a whole file, found through the script element's folders, as text. Success whenever the script
    element was there, also when no file was read; a file too long for the data pool ends without success
    and without data, before anything is allocated. */
class AsyncDataLoadCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncDataLoadCmd(const vyr::script_commands::Issuer& issuer, const char* path) noexcept;
    void Execute() override;
    /** The bytes read up to the first zero byte; null until the command has finished and when none were read. */
    const char* GetData() const noexcept;

  private:
    vyr::CommandText path;
    std::weak_ptr<vyr::Element> processor;
    vyr::CommandData data;
};

/** Writes a text to a file without lookup: aside, then moved over the old file, which survives a failure.
    Success only when the write, the close and the move succeeded. */
class AsyncDataSaveCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncDataSaveCmd(const vyr::script_commands::Issuer& issuer, const char* path) noexcept;
    /** Copies the `length` bytes of `text` (and a terminating zero) to write; false when there is no room. */
    bool CopyData(const char* text, std::size_t length) noexcept;
    void Execute() override;
    const char* GetData() const noexcept { return data.Bytes(); }

  private:
    vyr::CommandText path;
    vyr::CommandData data;
};

namespace vyr::script_commands
{
/** The starting functions "_loadData" and "_saveData" as globals. */
void RegisterDataCommands(lua_State* state);
/** Their classes, into the table on top of the stack. */
void RegisterDataCommandClasses(lua_State* state);
} // namespace vyr::script_commands
