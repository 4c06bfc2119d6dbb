#include "Vyr/UI/Binding/EngineProxy.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/UI/Binding/ElementBoundListener.h"
#include "Vyr/UI/Binding/ElementNode.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace vyr
{
EngineProxy::EngineProxy(Plugin* owningPlugin, Engine* rootElement, bool forwardErrors)
    : root(rootElement), plugin(owningPlugin), forwardEngineErrors(forwardErrors)
{
    // Without a message loop (a plug-in driven by a tool or test) nothing would run the timer.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimerHz(kTimerHz);
}

EngineProxy::~EngineProxy()
{
    stopTimer();
    commandManager.reset();
    // A program still being read for this engine stops here: its worker must not outlive the plug-in.
    AsyncProgramLoader::CancelAll(*this);
    // Element proxies live on until their targets die; only the records that name them go.
    for (auto& entry : proxies)
        delete entry.second;
    proxies.clear();
    errorListeners.clear();
    // Views unregister before the proxy goes; any still registered must not reach the dying nodes.
    for (auto& entry : boundListeners)
        entry.second->Detach();
    for (auto& entry : parameterListeners)
        entry.second->Detach();
    boundListeners.clear();
    parameterListeners.clear();
    if (rootNode != nullptr)
    {
        rootNode->Detach();
        rootNode.reset();
    }
    // The Trackable base cuts the remaining connections (the engine's error signal, the records' Released)
    // without touching an engine that may already be gone.
}

// ---- Element access
// -------------------------------------------------------------------------------------------

Element* EngineProxy::getElement(const String& path, bool force)
{
    if (root == nullptr)
        return nullptr;
    if (!force && !path.HasWildcards())
        return root->FindElement(path);

    std::vector<Element*> matches;
    root->CollectMatches(path, matches);
    if (matches.empty())
        return nullptr;

    if (auto found = proxies.find(path); found != proxies.end())
    {
        ElementProxy* elementProxy = found->second->GetElementProxy();
        elementProxy->SetTargets(matches);
        return elementProxy;
    }
    auto* elementProxy = new ElementProxy(matches, path, path.AfterLast('/'));
    auto* record = new Proxy(path, elementProxy);
    proxies.emplace(path, record);
    record->Released.Connect(this, &EngineProxy::OnProxyReleased);
    return elementProxy;
}

void EngineProxy::OnProxyReleased(Proxy* record)
{
    auto found = proxies.find(record->GetPath());
    if (found != proxies.end() && found->second == record)
        proxies.erase(found);
}

void EngineProxy::SetRootElement(Engine* newRoot)
{
    if (newRoot == root)
        return;
    // The old engine is not touched: its owner destroys it right after the switch, which cuts our
    // connection to its error signal.
    root = newRoot;
    if (forwardEngineErrors && !errorListeners.empty())
        ConnectEngineErrors();
    if (rootNode != nullptr)
    {
        const std::shared_ptr<ElementNode> node = rootNode;
        node->Rebind(true, false);
    }
    if (forwardEngineErrors && root != nullptr)
        root->UpdateErrors();
}

// ---- Errors
// ---------------------------------------------------------------------------------------------------

void EngineProxy::ConnectEngineErrors()
{
    if (root == nullptr)
        return;
    // Never two slots on one engine (a root switched away and back).
    root->ErrorSignal.Disconnect(this, &EngineProxy::OnEngineError);
    root->ErrorSignal.Connect(this, &EngineProxy::OnEngineError);
}

void EngineProxy::DisconnectEngineErrors()
{
    if (root != nullptr)
        root->ErrorSignal.Disconnect(this, &EngineProxy::OnEngineError);
}

void EngineProxy::AddErrorListener(ErrorListener* listener)
{
    if (listener == nullptr ||
        std::find(errorListeners.begin(), errorListeners.end(), listener) != errorListeners.end())
        return;
    if (forwardEngineErrors && errorListeners.empty())
        ConnectEngineErrors();
    errorListeners.push_back(listener);
}

void EngineProxy::RemoveErrorListener(ErrorListener* listener)
{
    auto found = std::find(errorListeners.begin(), errorListeners.end(), listener);
    if (found == errorListeners.end())
        return;
    errorListeners.erase(found);
    // While nobody listens the engine keeps its errors queued for the next listener.
    if (forwardEngineErrors && errorListeners.empty())
        DisconnectEngineErrors();
}

void EngineProxy::DeliverError(Error& error)
{
    // A listener may add or remove listeners, itself included, while it is told: walk a copy and skip those
    // removed before their turn.
    const std::vector<ErrorListener*> snapshot = errorListeners;
    for (ErrorListener* listener : snapshot)
    {
        if (std::find(errorListeners.begin(), errorListeners.end(), listener) != errorListeners.end())
            listener->ErrorReported(&error);
    }
}

void EngineProxy::OnEngineError(Error* error)
{
    if (error != nullptr)
        DeliverError(*error);
}

void EngineProxy::ReportError(const char* context, const String& detail)
{
    Error error(String(), detail, String(context));
    DeliverError(error);
}

void EngineProxy::timerCallback()
{
    // The message thread's turn to hand on what the engine queued from its worker and audio threads.
    if (forwardEngineErrors && root != nullptr && !errorListeners.empty())
        root->UpdateErrors();
}

// ---- Shared proxy records
// -----------------------------------------------------------------------------------

EngineProxy::Proxy::Proxy(const String& proxyPath, ElementProxy* proxy) : path(proxyPath), elementProxy(proxy)
{
    elementProxy->GetSignals().Destroyed.Connect(this, &Proxy::OnElementDeleted);
}

EngineProxy::Proxy::~Proxy() = default;

void EngineProxy::Proxy::OnElementDeleted(Element*)
{
    Released.Emit(this);
    delete this;
}
juce::ApplicationCommandManager& EngineProxy::GetCommandManager()
{
    if (commandManager == nullptr)
        commandManager = std::make_unique<juce::ApplicationCommandManager>();
    return *commandManager;
}
} // namespace vyr
