/*
 * Carries one program load from its start to the loader's own deletion. The message thread looks
 * up the part and its streaming setting, then a worker finds and reads the file and posts an async
 * update. That update joins the worker, installs the result under the part's lock, restores the
 * keyboard focus and deletes the loader. Starts that fail early take the same route with no loaded
 * element, so there is one place for finishing. A list of running loaders, shared by all proxies,
 * lets CancelAll end those of one proxy before their updates arrive.
 */
#include "Vyr/UI/Loading/AsyncProgramLoader.h"

#include "Vyr/UI/Loading/LoopProgramRules.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Volume.h"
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
    // Registered from construction on, so CancelAll also reaches a loader that has not been
    // started yet.
    RunningEntries().push_back({this, &proxy});
}

AsyncProgramLoader::~AsyncProgramLoader()
{
    // CancelAll cancels the update before it joins, so a worker finishing in between can post a
    // new one. This second cancel, made after that join, removes it.
    cancelPendingUpdate();
    // Destroying a std::thread that is still joinable would end the process through
    // std::terminate.
    if (worker.joinable())
        worker.join();
    std::erase_if(RunningEntries(), [this](const RunningLoaderEntry& entry) { return entry.loader == this; });
}

void AsyncProgramLoader::LoadInto(const String& partPath, const Path& file, bool installTemporary,
                                  std::optional<bool> loopPlays, std::optional<bool> loopUnsynced)
{
    targetPath = partPath;
    temporary = installTemporary;
    playLoop = loopPlays;
    disableSync = loopUnsynced;
    // The pointer serves only to read the streaming setting and is not kept, because the part may
    // be gone by the time the file has been read.
    auto* part = dynamic_cast<Part*>(engineProxy.getElement(targetPath, false));
    if (part == nullptr)
    {
        // Completing through the update instead of deleting here keeps the loader valid until the
        // caller has returned from this call.
        triggerAsyncUpdate();
        return;
    }
    const bool streaming = part->IsStreaming();
    // The worker reads the file only: it touches neither the part nor the proxy.
    StartWorker(
        [this, file, streaming]
        {
            loadedElement =
                EngineProxy::ReadElementFromFile(file, streaming, &progress, &progress.GetCanceledFlag());
        });
}

template <typename Body> void AsyncProgramLoader::StartWorker(Body body)
{
    try
    {
        // The thread holds its own copy of body, and body holds the paths by value, so nothing
        // refers to the starting call's locals after it returns.
        worker = std::thread(
            [this, body]
            {
                body();
                triggerAsyncUpdate();
            });
    }
    catch (const std::system_error&)
    {
        // No thread: the completion closes the window and deletes the loader, installing nothing.
        triggerAsyncUpdate();
    }
}

void AsyncProgramLoader::LoadPrevious(const String& partPath)
{
    LoadNeighbour(partPath, false);
}

void AsyncProgramLoader::LoadNext(const String& partPath)
{
    LoadNeighbour(partPath, true);
}

// The part, its current file and the browse root are settled here on the message thread; only the
// directory walk and the read go to the worker. With no neighbour, loadedElement stays null and
// the load ends without a change to the part.
void AsyncProgramLoader::LoadNeighbour(const String& partPath, bool next)
{
    targetPath = partPath;
    auto* part = dynamic_cast<Part*>(engineProxy.getElement(targetPath, false));
    Path current;
    // GetPartProgramPath fills current before the conditional reads it, so the volume is taken
    // from the part's file and not from an empty path.
    std::shared_ptr<Volume> volume =
        engineProxy.GetPartProgramPath(targetPath, current) ? current.GetVolume() : nullptr;
    if (part == nullptr || volume == nullptr)
    {
        triggerAsyncUpdate();
        return;
    }
    Path root = volume->GetRootPath();
    RestrictBrowseRoot(*volume, current, root);
    const bool streaming = part->IsStreaming();
    StartWorker(
        [this, current, root, next, streaming]
        {
            Path found;
            if (FindNeighbourFile(current, root, next, found))
                loadedElement = EngineProxy::ReadElementFromFile(found, streaming, &progress,
                                                                 &progress.GetCanceledFlag());
        });
}

// Steps from file to file until one is not hidden. Going forward from "a" with ".b" and "c" behind
// it, the first turn gets ".b" and moves current there, the second gets "c" and returns it. On
// false, found is left as it was.
bool AsyncProgramLoader::FindNeighbourFile(const Path& start, const Path& root, bool next, Path& found)
{
    Path current = start;
    for (;;)
    {
        Path candidate;
        const bool any = next ? current.FindNextFile(candidate, root, true, true)
                              : current.FindPreviousFile(candidate, root, true, true);
        if (!any)
            return false;
        // Hidden files are stepped over; the walk ends at the first other file, whatever it holds.
        if (!candidate.GetFileName().StartsWith(String("."), true))
        {
            found = candidate;
            return true;
        }
        // A step that yields the path it started from would repeat forever, so it counts as the
        // end of the walk.
        if (candidate.ToString() == current.ToString())
            return false;
        current = candidate;
    }
}

// With "Instruments" set to "Inst", "Loops" empty and a root of "/V", root becomes "/V/Inst". With
// both set or both empty, folder stays null and root is unchanged.
void AsyncProgramLoader::RestrictBrowseRoot(Volume& volume, const Path& programPath, Path& root)
{
    const String instruments = volume.GetManifestValue(String("Sounds"), String("Instruments"), String(""));
    const String loops = volume.GetManifestValue(String("Sounds"), String("Loops"), String(""));
    const String* folder = nullptr;
    if (!instruments.IsEmpty() && loops.IsEmpty())
        folder = &instruments;
    else if (!loops.IsEmpty() && instruments.IsEmpty())
        folder = &loops;
    if (folder == nullptr || !programPath.ToString().StartsWith(root.ToString(), true))
        return;
    Path candidate = root;
    candidate.Append(Path(*folder));
    root = candidate;
}

void AsyncProgramLoader::handleAsyncUpdate()
{
    // The worker posts the update as its last step but may not have returned yet; the join also
    // makes its write to loadedElement visible here.
    if (worker.joinable())
        worker.join();
    if (!progress.IsCanceled() && loadedElement != nullptr)
        InsertLoadedElement(engineProxy.getElement(targetPath, false), loadedElement, temporary, playLoop,
                            disableSync);
    loadedElement.reset();
    // The plug-in is never a stand-alone application: the focus goes back to where the user was.
    juce::Component* focused = focusedComponent.getComponent();
    // The safe pointer is null if the component was deleted during the load. Passing true counts
    // focused children too, so a child that has the focus keeps it.
    if (focused != nullptr && !focused->hasKeyboardFocus(true))
        focused->grabKeyboardFocus();
    // Must stay last, since no member may be touched afterwards.
    delete this;
}

void AsyncProgramLoader::InsertLoadedElement(Element* element, const std::shared_ptr<Element>& loaded,
                                             bool temporary, std::optional<bool> playLoop,
                                             std::optional<bool> disableSync)
{
    auto* part = dynamic_cast<Part*>(element);
    auto* program = dynamic_cast<Program*>(loaded.get());
    if (part == nullptr || program == nullptr)
        return;
    // Has to be read before the swap below, after which the part no longer returns the replaced
    // program.
    const LoopProgramRules::Previous previous = LoopProgramRules::ReadPrevious(part->GetProgram());
    ScopedRecursiveLock guard(part->GetLock());
    if (const Program* old = part->GetProgram())
        program->SetBypassInsertFX(old->GetBypassInsertFX());
    if (temporary)
        part->SetTemporaryProgram(program);
    else
        part->SetProgram(program);
    // Read on its own, the program could only resolve what lies inside it. Under the part, its scripts start
    // and its connections and routings find the sources and buses above it.
    program->PostLoad();
    LoopProgramRules::Apply(*program, playLoop, disableSync, previous);
    // Comes after the steps above so that a modified mark they leave does not stay on a freshly
    // loaded program.
    program->ClearModified();
}

void AsyncProgramLoader::CancelAll(EngineProxy& proxy)
{
    // Collected first because each delete erases its entry from RunningEntries, which would
    // invalidate the iteration over that list.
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
        // Deleted here because the cancelled update will no longer run handleAsyncUpdate, which
        // otherwise does it.
        delete loader;
    }
}

// An entry lasts until its loader is destroyed, so a load that has been read but not yet installed
// still counts.
std::size_t AsyncProgramLoader::GetRunningCount(const EngineProxy& proxy)
{
    return static_cast<std::size_t>(std::count_if(RunningEntries().begin(), RunningEntries().end(),
                                                  [&](const RunningLoaderEntry& entry)
                                                  { return entry.proxy == &proxy; }));
}
} // namespace vyr
