/*
 * Carries a script's command from the Lua call that starts it to the queue. CallingIssuer finds
 * the manager and its script element, the starting function builds a command from them, and
 * StartOrThrow posts it or gives it back and throws. Lock and FindScriptFile turn a stored weak
 * reference and a path text into an element and a file.
 */
#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <lua.hpp>

#include <cstring>
#include <stdexcept>

namespace vyr
{
void CommandText::Set(const char* source) noexcept
{
    // At most 1,023 bytes count, so the terminator fits: a source of 2,000 bytes gives length
    // 1,023 and the zero lands in the last byte, bytes[1023].
    const std::size_t length = source != nullptr ? strnlen(source, kBytes - 1) : 0;
    if (length > 0)
        std::memcpy(bytes, source, length);
    bytes[length] = '\0';
}

namespace script_commands
{
Issuer CallingIssuer(lua_State* state)
{
    LuaManager* const manager = LuaManager::FromState(state);
    if (manager == nullptr)
        throw lua::CastError();
    // The published object itself is recognised by its address; anything else is checked in full. Only the
    // manager of this very state routes completions back to it.
    bool isOwn = manager->PushPublishedGlobal(state);
    if (!isOwn && lua::IsObjectOf(state, -1, lua::ClassOf<LuaManager>()))
        isOwn = lua::ObjectAddress(state, -1) == manager;
    // One value lies on the stack whichever check decided; it is popped before the throw as well.
    lua_pop(state, 1);
    if (!isOwn)
        throw lua::CastError();
    // Comes before the caller's `new`, which gives null when no slot is free.
    manager->CollectHandlesWhenSlotsRunLow(state);
    Issuer issuer;
    issuer.manager = manager;
    issuer.owner = manager->GetOwner();
    return issuer;
}

std::weak_ptr<Element> Issuer::Processor() const
{
    return owner != nullptr ? owner->weak_from_this() : std::weak_ptr<Element>();
}

void StartOrThrow(const Issuer& issuer, AsyncScriptCommand* command, const char* fullError)
{
    if (command == nullptr)
        throw std::runtime_error(fullError);
    if (!issuer.manager->TryPostCommand(*command))
    {
        GiveBack(*command);
        throw std::runtime_error(fullError);
    }
}

void GiveBack(AsyncScriptCommand& command) noexcept
{
    // This is the reference that ReleaseLater gives up; a command that was never posted reaches
    // this point without one.
    command.incReferenceCount();
    AsyncCommandManager::ReleaseLater(&command);
}

Path FindScriptFile(const ScriptProcessor& processor, const CommandText& path)
{
    const Path found = processor.ResolveScriptPath(Path(path.CStr()));
    return !found.IsEmpty() && found.Exists() && !found.IsDirectory() ? found : Path();
}

std::shared_ptr<ScriptProcessor> Lock(const std::weak_ptr<Element>& processor)
{
    // Only the script element's own handle is ever stored here.
    return std::static_pointer_cast<ScriptProcessor>(processor.lock());
}
} // namespace script_commands
} // namespace vyr
