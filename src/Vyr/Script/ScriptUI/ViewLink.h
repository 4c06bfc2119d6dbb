#pragma once

#include "Vyr/Script/ScriptUI/ScriptUITypes.h"

#include <memory>
#include <mutex>

namespace vyr::ScriptUI
{
class UIManager;

/*  What the view of a script holds instead of the script's managers: the UI manager while it lives. The UI
    manager cuts the link under its lock before it dies, and the view holds the same lock whenever it reaches
    through it (drain, build, posting a component message), so the message thread never touches managers or
    widgets that a reloading thread is destroying.

    Threads: the message thread and the thread that destroys the UI manager; never the audio thread. */
class ViewLink
{
  public:
    explicit ViewLink(UIManager* manager) : uiManager(manager) {}

    /** The lock to hold while using GetUIManager's answer. */
    std::mutex& GetMutex() noexcept { return mutex; }
    /** Null once the UI manager is gone. Hold the mutex. */
    UIManager* GetUIManager() const noexcept { return uiManager; }
    /** Called by the UI manager's destructor. */
    void Cut();

    /** Hands a component message to the widget manager; false when the managers are gone or the queue is
        full (the message is dropped). Message thread. */
    bool Post(const ComponentMessage& message);

  private:
    std::mutex mutex;
    UIManager* uiManager;
};
} // namespace vyr::ScriptUI
