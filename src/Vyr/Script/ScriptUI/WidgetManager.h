#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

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
class UIManager;

/** A user action a widget's component reports for the script's thread. */
struct ComponentMessage
{
    std::int32_t kind = 0;
    std::int32_t widgetIndex = -1;
    std::int32_t value = 0;
};

/*  The widgets of one script state and the queue of what their components report. Until widgets exist it
    holds the main panel's place and the message queue: ProcessPendingMessages delivers nothing, and the
    widget values saved under "ScriptData" are those of the persistent widgets (none yet).

    Threads: PostComponentMessage on the message thread; ProcessPendingMessages on the thread that runs the
    script (the audio thread); the rest on the loading and saving threads. */
class WidgetManager
{
  public:
    /** Messages the components may queue between two blocks. */
    static constexpr int kMessageCapacity = 1024;

    explicit WidgetManager(ScriptProcessor* processor);
    virtual ~WidgetManager();

    ScriptProcessor* GetProcessor() const noexcept { return processor; }
    UIManager* GetUIManager() const noexcept { return uiManager; }
    void SetUIManager(UIManager* manager) noexcept { uiManager = manager; }

    /** False when the queue is full (the message is dropped: a user action, not data). */
    bool PostComponentMessage(const ComponentMessage& message) noexcept;
    /** Delivers the queued messages, oldest first, to their widgets; those of no widget are dropped. */
    void ProcessPendingMessages(lua_State* state);

    void SaveWidgetStates(tinyxml2::XMLElement* scriptData);
    void LoadWidgetStates(const tinyxml2::XMLElement* scriptData);
    /** Reads widget values off the audio thread for LoadPreparedWidgetStates to apply there. */
    void PrepareWidgetStates(const tinyxml2::XMLElement* scriptData);
    void LoadPreparedWidgetStates() noexcept;

  private:
    ScriptProcessor* processor;
    UIManager* uiManager = nullptr;
    juce::AbstractFifo fifo{kMessageCapacity};
    std::array<ComponentMessage, kMessageCapacity> messages{};
};
} // namespace vyr::ScriptUI
