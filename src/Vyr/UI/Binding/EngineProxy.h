#pragma once

#include "Vyr/UI/Binding/BindingCallback.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace juce
{
class ApplicationCommandManager;
}

namespace vyr
{
class Element;
class ElementLoadListener;
class Path;
class ElementProxy;
class Engine;
class Error;
class ErrorListener;
class ConfigFile;
class Plugin;

/** Set when the product's editor is first built; never cleared. While set, a file on a native disk is read
    only as a sample or a program document (ReadElementFromFile). */
extern std::atomic<bool> gSamplesOnlyFromNativeDisks;

/*  The user interface's single access point to one engine's element tree. Views name elements by path and
    never keep them: a plain path resolves to the element, a wildcard path (or any path asked with force) to
    one shared ElementProxy per path string that stands for every match. Views register callbacks for paths
    and are called back with the element now at the path (or null) whenever that may have changed, and for
    changes of a bound parameter; a tree of binding nodes, one per path component, does the watching.

    Errors: engine errors are queued by the engine on whatever thread reports them and are handed to the
    error listeners on the message thread only, by the engine's UpdateErrors (run by this proxy's timer and
    on a root switch), so listeners and their registration never race a worker thread. Errors the user
    interface finds itself are reported at once through ReportError.

    Threads: message thread only; nothing is locked. Parameter callbacks arrive through the elements'
    asynchronous parameter signal, on the message thread, whatever thread changed the value. */
class EngineProxy : private juce::Timer, public Trackable
{
  public:
    using ElementCallback = BindingCallback<const String&, Element*>;
    using ParameterCallback = BindingCallback<const String&, const Element&, unsigned int>;

    class ElementNode;
    class ElementBoundListener;
    class ElementParameterChangeListener;
    class Proxy;

    /** Period of the timer that hands queued engine errors to the listeners. */
    static constexpr int kTimerHz = 10;

    /** Nothing is connected yet. The plug-in object owns the proxy and the engine; both outlive every view.
        plugin may be null (tests, tools). */
    EngineProxy(Plugin* plugin, Engine* root, bool forwardEngineErrors);
    ~EngineProxy() override;

    EngineProxy(const EngineProxy&) = delete;
    EngineProxy& operator=(const EngineProxy&) = delete;

    Plugin* GetProcessor() const noexcept { return plugin; }
    /** The plug-in instance's own preferences store, which the plug-in hands over when it makes the proxy;
        null without one. Views reach it here: this library does not link the plug-in's. */
    ConfigFile* GetConfigFile() const noexcept { return configFile; }
    void SetConfigFile(ConfigFile* store) noexcept { configFile = store; }
    Engine* GetRootElement() const noexcept { return root; }

    // ---- Element access ----------------------------------------------------------------------------------

    /** A plain path without force: the element there, or null. Otherwise the shared proxy of exactly this
        path string, its targets refreshed to the current matches; null (and nothing created) when nothing
        matches. The proxy deletes itself when its last target dies; never delete it. */
    Element* getElement(const String& path, bool force = false);

    /** Switches to another engine (or none): rebinds every bound path, then hands over the errors the new
        engine queued. Nothing when it is the current one. */
    void SetRootElement(Engine* newRoot);

    /** Paths for which a shared proxy exists now. */
    std::size_t GetSharedProxyCount() const noexcept { return proxies.size(); }

    // ---- Errors ------------------------------------------------------------------------------------------

    /** Each listener at most once; it must be removed before it dies. */
    void AddErrorListener(ErrorListener* listener);
    void RemoveErrorListener(ErrorListener* listener);
    /** Tells every listener of an error the user interface found; the engine is not involved. */
    void ReportError(const char* context, const String& detail);
    /** Slot of the engine's ErrorSignal: tells every listener. The engine owns the error and deletes it
        after the call. */
    void OnEngineError(Error* error);

    // ---- Edit gestures
    // -------------------------------------------------------------------------------------

    /** Emitted by parameter-bound widgets around one user edit of (element, parameter id); the element is
        the one the widget is bound to (a shared proxy for a wildcard path). The host-automation parameters
        turn them into host change gestures. Emitted synchronously on the message thread. */
    SignalN<dummy_mutex, const Element&, unsigned int> ParameterGestureBegin;
    SignalN<dummy_mutex, Element&, unsigned int> ParameterGestureEnd;

    // ---- Binding
    // -------------------------------------------------------------------------------------------

    /** Calls callback(path, element) at once when an element is at the path, and whenever that may have
        changed (null when none is left). A path that does not start with "/" is recorded but never
        called. Registering the same (path, callback) again changes nothing. */
    void AddElementBoundListener(const String& path, ElementCallback callback);
    void RemoveElementBoundListener(const String& path, ElementCallback callback);
    /** As AddElementBoundListener, and parameterCallback(path, element, id) each time the element at the
        path reports a change of the parameter (the id as that element resolves it). A path that does not
        start with "/" is not recorded. */
    void AddParameterChangeListener(const String& path, unsigned int parameterId,
                                    ElementCallback elementCallback, ParameterCallback parameterCallback);
    void RemoveParameterChangeListener(const String& path, unsigned int parameterId,
                                       ElementCallback elementCallback, ParameterCallback parameterCallback);

    /** Reads file as an element with the given streaming setting; null when it does not read, when canceled
        is set by the end of the read, or when the native-disk rule refuses it. The caller owns the result.
        Any thread; it touches no element of the tree. */
    static std::shared_ptr<Element> ReadElementFromFile(const Path& file, bool streaming,
                                                        ElementLoadListener* listener,
                                                        const std::atomic<bool>* canceled);
    /** Reads file on the calling thread and installs it in the part at partPath (see
        AsyncProgramLoader::InsertLoadedElement); true when a program was installed. Message thread. */
    bool LoadFileInto(const String& partPath, const Path& file, bool temporary,
                      ElementLoadListener* listener = nullptr, const std::atomic<bool>* canceled = nullptr);
    /** Empties the part at partPath; nothing when no part is there. Message thread. */
    void ResetElement(const String& partPath);
    static void ResetPart(Element* part);
    /** The file of the program of the part at partPath; false when there is no part, no program or no file.
     */
    bool GetPartProgramPath(const String& partPath, Path& out);

    /** The command manager the editor's components share (the sample editor registers its commands and key
        mappings with it), one per proxy and destroyed with it. Made at the first call rather than with the
        proxy: a proxy also lives without any user interface, where the manager's desktop hooks have nothing
        to hook into. Message thread. */
    juce::ApplicationCommandManager& GetCommandManager();

    /** The root of the binding-node tree; null while nothing is bound. For inspection. */
    const ElementNode* GetRootNode() const noexcept { return rootNode.get(); }

  private:
    using BoundKey = std::pair<String, ElementCallback>;
    using ParameterKey = std::tuple<String, unsigned int, ElementCallback, ParameterCallback>;

    void timerCallback() override;

    /** The node of an absolute path with one more use, made (and bound) where missing; null otherwise. */
    ElementNode* GetElementNode(const String& path);
    /** Takes one use from the nodes of an absolute path; the node of the path when it is still alive. */
    ElementNode* ReleaseElementNode(const String& path);

    void OnProxyReleased(Proxy* record);
    void ConnectEngineErrors();
    void DisconnectEngineErrors();
    void DeliverError(Error& error);

    Engine* root = nullptr;
    Plugin* plugin = nullptr;
    ConfigFile* configFile = nullptr;
    std::shared_ptr<ElementNode> rootNode;
    std::map<String, Proxy*> proxies;
    std::map<BoundKey, std::shared_ptr<ElementBoundListener>> boundListeners;
    std::map<ParameterKey, std::shared_ptr<ElementParameterChangeListener>> parameterListeners;
    bool forwardEngineErrors = false;
    /** In registration order. */
    std::vector<ErrorListener*> errorListeners;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
};

/** Ties one path string to its shared element proxy; deletes itself (announcing it with Released) when the
    element proxy dies. Threads: message thread. */
class EngineProxy::Proxy : public Trackable
{
  public:
    Proxy(const String& path, ElementProxy* elementProxy);
    ~Proxy() override;

    /** Emitted once, just before the record deletes itself. */
    SignalN<dummy_mutex, Proxy*> Released;

    const String& GetPath() const noexcept { return path; }
    ElementProxy* GetElementProxy() const noexcept { return elementProxy; }

  private:
    void OnElementDeleted(Element* element);

    String path;
    ElementProxy* elementProxy;
};
} // namespace vyr
