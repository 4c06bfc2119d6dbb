#pragma once

#include "Vyr/Script/ScriptUI/ScriptUITypes.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr::ScriptUI
{
class ViewLink;
class WidgetManager;

/*  The script side's link to the view that shows its widgets: the ring of widget updates (script's thread ->
    message thread), whether a view is attached, and the build generation that component messages must match.

    The ring has exactly one producer, the thread that runs the script's Lua code, and one consumer, the
   view's drain on the message thread. A full ring never makes the producer wait: it sets the rebuild flag,
   and the next drain applies every widget in full.

    Threads: PushUpdate and the generation check on the script's thread; AttachView, DetachView, Drain and
    TakeRebuildRequest on the message thread under the view link's lock; made and destroyed with its Lua
    manager. */
class UIManager
{
  public:
    /** Widget changes the ring holds between two drains (20 ms apart). */
    static constexpr std::size_t kUpdateCapacity = 32768;

    explicit UIManager(WidgetManager* widgetManager);
    virtual ~UIManager();

    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    WidgetManager* GetWidgetManager() const noexcept { return widgetManager; }
    void SetWidgetManager(WidgetManager* manager) noexcept { widgetManager = manager; }
    const std::shared_ptr<ViewLink>& GetLink() const noexcept { return link; }

    // ---- Script's thread ---------------------------------------------------------------------------------

    bool IsViewAttached() const noexcept { return viewAttached.load(std::memory_order_acquire); }
    /** Appends the entry; on a full ring sets the rebuild flag instead (never waits, never allocates). */
    void PushUpdate(const UpdateEntry& entry) noexcept;
    /** The build the view's components belong to. */
    std::uint32_t GetViewGeneration() const noexcept
    {
        return viewGeneration.load(std::memory_order_acquire);
    }

    // ---- Message thread
    // ------------------------------------------------------------------------------------

    /** A new build starts: entries are queued for it from now on. Answers the build's generation. */
    std::uint32_t AttachView() noexcept;
    /** No view shows the script: nothing more is queued, what is queued is dropped, and messages of the
        components built so far no longer match. */
    void DetachView() noexcept;
    /** Hands each queued entry to apply, oldest first, entries queued meanwhile included; answers the count.
     */
    template <typename Apply> std::size_t Drain(Apply&& apply) { return updates.consume_all(apply); }
    /** Whether the ring overflowed since the last call (clears the flag). */
    bool TakeRebuildRequest() noexcept { return rebuildRequested.exchange(false, std::memory_order_acq_rel); }
    std::size_t GetQueuedCount() const noexcept { return updates.read_available(); }

  private:
    WidgetManager* widgetManager;
    boost::lockfree::spsc_queue<UpdateEntry, boost::lockfree::capacity<kUpdateCapacity>> updates;
    std::atomic<bool> viewAttached{false};
    std::atomic<bool> rebuildRequested{false};
    std::atomic<std::uint32_t> viewGeneration{0};
    std::shared_ptr<ViewLink> link;
};
} // namespace vyr::ScriptUI
