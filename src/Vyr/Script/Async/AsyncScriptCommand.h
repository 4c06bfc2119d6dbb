#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/AsyncCommandManager.h"

#include <cstddef>
#include <memory>

struct lua_State;

namespace vyr
{
class Element;
class LuaManager;
class ScriptProcessor;

/** A text a command keeps: at most its first 1,023 bytes, always zero-terminated; a null text is empty. */
struct CommandText
{
    static constexpr std::size_t kBytes = 1024;

    CommandText() noexcept { bytes[0] = '\0'; }
    explicit CommandText(const char* source) noexcept { Set(source); }
    void Set(const char* source) noexcept;
    const char* CStr() const noexcept { return bytes; }

    // Only the text and its zero byte are written: a start fills no more than it copies.
    char bytes[kBytes];
};

/** The base of every command a script starts: its memory comes from the manager's slots (a `new` without a
    free slot gives null), and it knows the Lua manager that issued it, to which alone it is delivered.
    Engine objects it works on are held weakly: a command never keeps an element alive. */
class AsyncScriptCommand : public AsyncCommandManager::Command
{
  public:
    explicit AsyncScriptCommand(LuaManager& issuer) noexcept : issuer(&issuer) {}

    LuaManager* GetIssuer() const noexcept { return issuer; }
    /** A command that the script's native side started for itself takes its result here, on the issuer's
        thread, and answers true: the script never sees it. Script commands answer false. Never throws. */
    virtual bool DeliverWithoutScript(LuaManager&) noexcept { return false; }

    static void* operator new(std::size_t size) noexcept { return AsyncCommandManager::Allocate(size); }
    static void operator delete(void* memory) noexcept { AsyncCommandManager::Deallocate(memory); }

  private:
    LuaManager* issuer;
};

/** A command whose work is a function object (the MIDI save). */
template <typename Work> class AsyncCommandT final : public AsyncScriptCommand
{
  public:
    AsyncCommandT(LuaManager& issuer, Work&& work) noexcept : AsyncScriptCommand(issuer), work(std::move(work)) {}
    void Execute() override { work(*this); }
    Work& GetWork() noexcept { return work; }

  private:
    Work work;
};

namespace script_commands
{
/** What starting functions share: the calling script's manager from the global "__LuaManager" (any other
    value fails with the cast error) and its script element, which a command holds weakly. */
struct Issuer
{
    LuaManager* manager = nullptr;
    ScriptProcessor* owner = nullptr;
    /** The script element as the command keeps it (empty without one). */
    std::weak_ptr<Element> Processor() const;
};

/** Throws lua::CastError unless "__LuaManager" holds the calling script's manager. */
Issuer CallingIssuer(lua_State* state);

/** Posts a command just made (null: no slot was free) on the issuer's channel; throws std::runtime_error
    with `fullError` when it cannot, after giving the command back. Answers the command. */
template <typename T> T* Start(const Issuer& issuer, T* command, const char* fullError);
void StartOrThrow(const Issuer& issuer, AsyncScriptCommand* command, const char* fullError);
/** Gives back a command made but never posted, through the worker: its destructor may free pool data, which
    the audio thread never does. A starting function makes its command before it takes the command's data,
    into the command: data taken first would be freed right there when no slot is free for the command. */
void GiveBack(AsyncScriptCommand& command) noexcept;

/** The file a load command reads: the text found through the script element's folders, when it exists and
    is no folder; else the empty path. */
Path FindScriptFile(const ScriptProcessor& processor, const CommandText& path);

/** The script element of a weak reference, or null once it has gone. */
std::shared_ptr<ScriptProcessor> Lock(const std::weak_ptr<Element>& processor);

template <typename T> T* Start(const Issuer& issuer, T* command, const char* fullError)
{
    StartOrThrow(issuer, command, fullError);
    return command;
}
} // namespace script_commands
} // namespace vyr
