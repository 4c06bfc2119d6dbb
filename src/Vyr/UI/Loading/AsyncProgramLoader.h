#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Loading/LoadingProgressAsync.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <thread>

namespace vyr
{
class Element;
class EngineProxy;
class Volume;

/*  Reads a program file into a part behind a progress window with "Cancel": the file is read on a worker
    thread, the result installed on the message thread. The caller makes the loader with new, starts it once
    and never deletes it: it deletes itself when done.

    The part is found again by its path when the result is installed (it may have gone meanwhile); a result
    that is no program, a cancelled load and a file that does not read install nothing. Running loaders are
    kept per engine proxy, and the proxy's end (the plug-in going) cancels them, waits for their workers and
    deletes them, so no worker outlives the engine it reads for.

    Threads: message thread, except the worker. */
class AsyncProgramLoader : private juce::AsyncUpdater
{
  public:
    AsyncProgramLoader(EngineProxy& proxy, const juce::String& title, juce::Component* parent);

    /** Starts reading file for the part at partPath (its streaming setting is read now); temporary
        installs with the part's temporary slot. Returns at once. */
    void LoadInto(const String& partPath, const Path& file, bool temporary,
                  std::optional<bool> playLoop = std::nullopt, std::optional<bool> disableSync = std::nullopt);

    /** Start reading the file before, respectively after, the part's current program file in its folder
        walk (folders first, by name; files whose names begin with '.' are skipped). Return at once. */
    void LoadPrevious(const String& partPath);
    void LoadNext(const String& partPath);
    /** The first file before or after current within root, not hidden; false when there is none. Any
        thread. */
    static bool FindNeighbourFile(const Path& current, const Path& root, bool next, Path& found);
    /** Narrows root to the volume's "Instruments" or "Loops" folder (manifest section "Sounds") when it
        declares exactly one of them and programPath lies under root. */
    static void RestrictBrowseRoot(Volume& volume, const Path& programPath, Path& root);

    /** The part takes program (no program, or an element that is none, changes nothing); the part's insert
        bypass carries over from the program it replaces, and so does a playing loop (see LoopProgramRules:
        playLoop and disableSync absent follow the previous program). Message thread. */
    static void InsertLoadedElement(Element* part, const std::shared_ptr<Element>& program, bool temporary,
                                    std::optional<bool> playLoop = std::nullopt,
                                    std::optional<bool> disableSync = std::nullopt);
    /** Cancels, waits for and deletes every loader running on proxy. Message thread. */
    static void CancelAll(EngineProxy& proxy);
    static std::size_t GetRunningCount(const EngineProxy& proxy);

    LoadingProgressAsync& GetProgress() noexcept { return progress; }

  private:
    ~AsyncProgramLoader() override;
    void LoadNeighbour(const String& partPath, bool next);
    /** Starts the worker on body; a thread that cannot start ends the load with nothing. */
    template <typename Body> void StartWorker(Body body);
    void handleAsyncUpdate() override;

    EngineProxy& engineProxy;
    juce::Component::SafePointer<juce::Component> focusedComponent;
    String targetPath;
    bool temporary = false;
    std::optional<bool> playLoop;
    std::optional<bool> disableSync;
    LoadingProgressAsync progress;
    std::thread worker;
    /** Written by the worker before it triggers the update; read after it has been joined. */
    std::shared_ptr<Element> loadedElement;
};
} // namespace vyr
