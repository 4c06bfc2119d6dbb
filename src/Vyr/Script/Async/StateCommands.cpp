/*
 * Loads and saves the script processor's state as XML, each in its own asynchronous command.
 * Loading finds the file, copies the processor node into a document of its own and leaves that
 * with the processor as pending state. Saving lets the processor write its state into a new
 * document under its lock, and writes the file after the lock is released.
 */
#include "Vyr/Script/Async/StateCommands.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <lua.hpp>

#include <cstring>

using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

namespace
{
constexpr const char* kStateRoot = "VYR4";
constexpr const char* kProcessorNode = "ScriptProcessor";

// Null when either level is absent, so callers need just one test for a file of another kind. Of
// several processor nodes the first is taken.
const tinyxml2::XMLElement* FindProcessorNode(const tinyxml2::XMLDocument& document)
{
    const tinyxml2::XMLElement* root = document.FirstChildElement(kStateRoot);
    return root != nullptr ? root->FirstChildElement(kProcessorNode) : nullptr;
}
} // namespace

AsyncLoadStateCmd::AsyncLoadStateCmd(const Issuer& issuer, const char* text, bool offlineRender) noexcept
    : AsyncScriptCommand(*issuer.manager), path(text), processor(issuer.Processor()), offline(offlineRender)
{
}

void AsyncLoadStateCmd::Execute()
{
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    const vyr::Path found = vyr::script_commands::FindScriptFile(*owner, path);
    if (found.IsEmpty())
        return;
    tinyxml2::XMLDocument read;
    if (!vyr::ReadXmlDocument(read, found))
        return;
    std::unique_ptr<tinyxml2::XMLDocument> pending = vyr::script_commands::ScriptStateOf(read);
    if (pending == nullptr)
        return;
    // A command made during an offline render goes without the lock, the same choice that
    // ChangeOutputCommand makes.
    if (offline)
        owner->SetPendingState(std::move(pending));
    else
    {
        vyr::ScopedElementLock guard(*owner);
        owner->SetPendingState(std::move(pending));
    }
    // Success means that the state was handed over as pending; this command doesn't apply it.
    SetSuccess(true);
}

AsyncSaveStateCmd::AsyncSaveStateCmd(const Issuer& issuer, const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), path(text), processor(issuer.Processor())
{
}

void AsyncSaveStateCmd::Execute()
{
    const vyr::Path target(path.CStr());
    if (target.IsEmpty() || target.IsDirectory())
        return;
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement(kStateRoot);
    document.InsertEndChild(root);
    {
        // Held only while the tree is built, so the processor isn't locked during the disk access.
        vyr::ScopedElementLock guard(*owner);
        owner->SaveScriptState(*root);
    }
    // Without a processor node there is no state to keep, so the command ends before the target
    // file is touched.
    if (root->FirstChildElement(kProcessorNode) == nullptr)
        return;
    SetSuccess(vyr::WriteXmlDocument(document, target));
}

namespace vyr::script_commands
{
std::unique_ptr<tinyxml2::XMLDocument> ScriptStateOf(const tinyxml2::XMLDocument& document)
{
    const tinyxml2::XMLElement* node = FindProcessorNode(document);
    if (node == nullptr)
        return nullptr;
    auto pending = std::make_unique<tinyxml2::XMLDocument>();
    // A tinyxml2 node belongs to the document that made it, so the node is cloned into the new
    // one. The result no longer depends on `document`, and has the processor node at its top,
    // without the root around it.
    pending->InsertEndChild(XmlDeepClone(node, pending.get()));
    return pending;
}

namespace state_commands
{
lua::Counted<AsyncLoadStateCmd> LoadState(const char* path)
{
    const Issuer issuer = CallingIssuer(lua::CallingState());
    const RenderContext* context = issuer.manager->renderContext;
    // Read on the calling thread and carried in the command, so the worker doesn't look at the
    // render context.
    const bool offline = context != nullptr && context->offline;
    return {Start(issuer, new AsyncLoadStateCmd(issuer, path, offline), "can't load data file, asynchronous queue is full")};
}

lua::Counted<AsyncSaveStateCmd> SaveState(const char* path)
{
    const Issuer issuer = CallingIssuer(lua::CallingState());
    return {Start(issuer, new AsyncSaveStateCmd(issuer, path), "can't save data file, asynchronous queue is full")};
}
} // namespace state_commands

void RegisterStateCommands(lua_State* state)
{
    lua::RegisterGlobal<&state_commands::LoadState>(state, "_loadState");
    lua::RegisterGlobal<&state_commands::SaveState>(state, "_saveState");
}

void RegisterStateCommandClasses(lua_State* state)
{
    RegisterCommandClass<AsyncSaveStateCmd>(state, "AsyncSaveStateCmd");
    RegisterCommandClass<AsyncLoadStateCmd>(state, "AsyncLoadStateCmd");
}
} // namespace vyr::script_commands
