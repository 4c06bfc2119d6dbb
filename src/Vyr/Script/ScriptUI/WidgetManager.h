#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/ScriptUI/BlockEndWrite.h"
#include "Vyr/Script/ScriptUI/ScriptUITypes.h"
#include "Vyr/Utils/String.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct lua_State;

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
class ScriptProcessor;
}

namespace vyr::ScriptUI
{
class Panel;
class UIManager;
class Widget;

/*  The widgets of one script state, its main panel and the queue of what their components report. The manager
    owns every widget (shared owners, in creation order, the main panel first); panels and Lua hold plain
    pointers, views know widgets by index and build generation only.

    Threads: PostComponentMessage on the message thread (through the view link); ProcessPendingMessages,
    widget creation and the widgets' setters on the thread that runs the script; the loaders (LoadImage,
    LoadSVG, LoadFont) on the message thread; saving and loading on those threads. */
class WidgetManager
{
  public:
    /** Messages the components may queue between two blocks. */
    static constexpr std::size_t kMessageCapacity = 1024;

    explicit WidgetManager(ScriptProcessor* processor);
    virtual ~WidgetManager();

    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    ScriptProcessor* GetProcessor() const noexcept { return processor; }
    UIManager* GetUIManager() const noexcept { return uiManager; }
    void SetUIManager(UIManager* manager) noexcept { uiManager = manager; }
    Panel* GetMainPanel() const noexcept { return mainPanel; }

    /** Takes the widget: sets its manager and index, registers its parameter, appends it. */
    Widget* AddWidget(std::shared_ptr<Widget> widget);
    template <typename W, typename... Args> W* CreateWidget(Args&&... args)
    {
        auto widget = std::make_shared<W>(std::forward<Args>(args)...);
        W* raw = widget.get();
        AddWidget(std::move(widget));
        return raw;
    }
    std::size_t GetWidgetCount() const noexcept { return widgets.size(); }
    Widget* GetWidget(std::size_t index) const noexcept
    {
        return index < widgets.size() ? widgets[index].get() : nullptr;
    }

    /** Appends a widget that owns a script parameter; answers its binding index. */
    int AddParameterWidget(Widget* widget)
    {
        parameterWidgets.push_back(widget);
        return static_cast<int>(parameterWidgets.size()) - 1;
    }
    /** The widget of a binding index, null outside the list. */
    Widget* GetParameterWidget(std::size_t index) const noexcept
    {
        return index < parameterWidgets.size() ? parameterWidgets[index] : nullptr;
    }
    std::size_t GetParameterWidgetCount() const noexcept { return parameterWidgets.size(); }
    /** A value widget set its value during the script's block: FlushParameterWrites will write it. */
    void NoteParameterWritePending() noexcept { parameterWritesPending = true; }
    /** Writes the values the script set during its block into the element's parameters, once for each
        widget whatever the number of sets, and hands the changes kept for the block's end on (and those
        that must wait again stay). Threads: the script's, at the end of its block. */
    void FlushParameterWrites();
    /** Whether the calling thread runs the script's block now. */
    bool IsInScriptBlock() const noexcept;
    /** Keeps the write for the block's end; false (not kept) when the room reserved for one write per
        widget is taken. Each widget keeps at most one. Threads: the script's. */
    bool DeferToBlockEnd(BlockEndWrite& write) noexcept;

    /** False when the queue is full: the message is dropped and the script's console told (a user action,
        not data; the message thread must not wait for the audio thread). */
    bool PostComponentMessage(const ComponentMessage& message);
    /** Delivers the queued messages, oldest first, to their widgets; those of components that a later build
        replaced, or that arrive without a UI manager, are dropped. */
    void ProcessPendingMessages(lua_State* state);
    /** Messages waiting for the script's side (its thread only). */
    std::size_t GetPendingMessageCount() const noexcept { return messages.read_available(); }
    std::size_t GetDroppedMessageCount() const noexcept { return droppedMessages; }

    void SaveWidgetStates(tinyxml2::XMLElement* scriptData);
    void LoadWidgetStates(const tinyxml2::XMLElement* scriptData);
    /** Reads widget values off the audio thread for LoadPreparedWidgetStates to apply there. */
    void PrepareWidgetStates(const tinyxml2::XMLElement* scriptData);
    void LoadPreparedWidgetStates() noexcept;
    /** A value from outside the script reached a parameter widget; nothing to do here. */
    void ParameterChanged(int) {}

    /** Files a script names, found by the script resource search; missing images and drawings are reported
        to the log file and the console. */
    juce::Image LoadImage(const String& name);
    std::unique_ptr<juce::Drawable> LoadSVG(const String& name);
    std::optional<juce::Font> LoadFont(const String& name, float height);
    Path ResolveFilePath(const String& name) const;

    /** A path drag is over the view (message thread only). */
    bool pathDragActive = false;

  private:
    void ReportMissing(const char* fileLine, const char* consoleLine, const String& name);

    ScriptProcessor* processor;
    UIManager* uiManager = nullptr;
    boost::lockfree::spsc_queue<ComponentMessage, boost::lockfree::capacity<kMessageCapacity>> messages;
    std::vector<std::shared_ptr<Widget>> widgets;
    std::vector<Widget*> parameterWidgets;
    /** Script's thread only; room for one per widget is reserved as widgets are added. */
    std::vector<BlockEndWrite*> blockEndWrites;
    Panel* mainPanel = nullptr;
    std::size_t droppedMessages = 0;
    /** Script's thread only. */
    bool parameterWritesPending = false;
};
} // namespace vyr::ScriptUI
