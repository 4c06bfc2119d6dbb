#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include <memory>

struct lua_State;

/** Reads a state file ("VYR4" holding "ScriptProcessor"), found through the script element's folders, and
    makes its node the element's pending state, applied at the element's next block. The file is parsed
    before the element's lock is taken; a command made during an offline render does not take that lock
    (the render thread holds it while it waits for the worker, and the pending state is only read at the
    start of a block). */
class AsyncLoadStateCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncLoadStateCmd(const vyr::script_commands::Issuer& issuer, const char* path, bool offline) noexcept;
    void Execute() override;

  private:
    vyr::CommandText path;
    std::weak_ptr<vyr::Element> processor;
    bool offline;
};

/** Writes the script element's state file to the path without lookup: the document is built under the
    element's lock (the script's save callback runs there, never beside its own block), then written aside
    and moved over the old file after the lock is released. */
class AsyncSaveStateCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncSaveStateCmd(const vyr::script_commands::Issuer& issuer, const char* path) noexcept;
    void Execute() override;

  private:
    vyr::CommandText path;
    std::weak_ptr<vyr::Element> processor;
};

namespace tinyxml2
{
class XMLDocument;
}

namespace vyr::script_commands
{
/** The pending state a state file's document gives: its first top-level "VYR4" element's first child
    "ScriptProcessor", copied whole as the root of a new document; null when either is missing. */
std::unique_ptr<tinyxml2::XMLDocument> ScriptStateOf(const tinyxml2::XMLDocument& document);

/** The starting functions "_loadState" and "_saveState" as globals, and their classes into the table on top
    of the stack. */
void RegisterStateCommands(lua_State* state);
void RegisterStateCommandClasses(lua_State* state);
} // namespace vyr::script_commands
