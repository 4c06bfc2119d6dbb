#include "Vyr/UI/Loading/AsyncProgramLoader.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vyr
{
namespace
{
struct RunningLoaderEntry
{
    AsyncProgramLoader* loader;
    const EngineProxy* proxy;
};

/** Loaders still running; message thread only. */
std::vector<RunningLoaderEntry>& RunningEntries()
{
    static std::vector<RunningLoaderEntry> entries;
    return entries;
}
} // namespace

AsyncProgramLoader::AsyncProgramLoader(EngineProxy& proxy, const juce::String& title, juce::Component* parent)
    : engineProxy(proxy), focusedComponent(juce::Component::getCurrentlyFocusedComponent()),
      progress(title, true, parent)
{
    RunningEntries().push_back({this, &proxy});
}

AsyncProgramLoader::~AsyncProgramLoader()
{
    cancelPendingUpdate();
    if (worker.joinable())
        worker.join();
    std::erase_if(RunningEntries(), [this](const RunningLoaderEntry& entry) { return entry.loader == this; });
}

void AsyncProgramLoader::LoadInto(const String& partPath, const Path& file, bool installTemporary)
{
    targetPath = partPath;
    temporary = installTemporary;
    auto* part = dynamic_cast<Part*>(engineProxy.getElement(targetPath, false));
    if (part == nullptr)
    {
        triggerAsyncUpdate();
        return;
    }
    const bool streaming = part->IsStreaming();
    try
    {
        // The worker reads the file only: it touches neither the part nor the proxy.
        worker = std::thread(
            [this, file, streaming]
            {
                loadedElement = file.LoadElement(streaming, &progress);
                triggerAsyncUpdate();
            });
    }
    catch (const std::system_error&)
    {
        // No thread: the completion closes the window and deletes the loader, installing nothing.
        triggerAsyncUpdate();
    }
}

void AsyncProgramLoader::handleAsyncUpdate()
{
    if (worker.joinable())
        worker.join();
    if (!progress.IsCanceled() && loadedElement != nullptr)
        InsertLoadedElement(engineProxy.getElement(targetPath, false), loadedElement, temporary);
    loadedElement.reset();
    // The plug-in is never a stand-alone application: the focus goes back to where the user was.
    juce::Component* focused = focusedComponent.getComponent();
    if (focused != nullptr && !focused->hasKeyboardFocus(true))
        focused->grabKeyboardFocus();
    delete this;
}

void AsyncProgramLoader::InsertLoadedElement(Element* element, const std::shared_ptr<Element>& loaded, bool temporary)
{
    auto* part = dynamic_cast<Part*>(element);
    auto* program = dynamic_cast<Program*>(loaded.get());
    if (part == nullptr || program == nullptr)
        return;
    ScopedRecursiveLock guard(part->GetLock());
    if (const Program* old = part->GetProgram())
        program->SetBypassInsertFX(old->GetBypassInsertFX());
    if (temporary)
        part->SetTemporaryProgram(program);
    else
        part->SetProgram(program);
}

void AsyncProgramLoader::CancelAll(EngineProxy& proxy)
{
    std::vector<AsyncProgramLoader*> mine;
    for (const RunningLoaderEntry& entry : RunningEntries())
        if (entry.proxy == &proxy)
            mine.push_back(entry.loader);
    for (AsyncProgramLoader* loader : mine)
    {
        // Cancelled loads install nothing; the destructor waits for the worker.
        loader->progress.Cancel();
        loader->cancelPendingUpdate();
        if (loader->worker.joinable())
            loader->worker.join();
        delete loader;
    }
}

std::size_t AsyncProgramLoader::GetRunningCount(const EngineProxy& proxy)
{
    return static_cast<std::size_t>(std::count_if(RunningEntries().begin(), RunningEntries().end(),
                                                  [&](const RunningLoaderEntry& entry) { return entry.proxy == &proxy; }));
}
} // namespace vyr
