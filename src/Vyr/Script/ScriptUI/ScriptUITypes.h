#pragma once

#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vyr::ScriptUI
{
class Widget;

/** What an update entry asks the view to apply; kinds from 10 up belong to widget classes. */
enum UpdateKind : std::int32_t
{
    kFullUpdate = 0,
    kEventUpdate = 1,
    kAlphaUpdate = 2,
    kVisibleUpdate = 3,
    kInterceptsClicksUpdate = 4,
    kColourUpdate = 5,
    kSizeUpdate = 6,
    kPositionUpdate = 7,
    kDisplayNameUpdate = 8,
    kDisplayTextUpdate = 9,
    kViewPositionUpdate = 14,
};

/** One element of the update ring (script's thread -> message thread). The widget is only dereferenced on the
    message thread while its UI manager is alive (the view holds the link lock then). */
struct UpdateEntry
{
    std::int32_t kind = kFullUpdate;
    Widget* widget = nullptr;
    std::int32_t extra = 0;
    /** A value the entry carries, so that the view never reads a field the script may be resizing. */
    double number = 0.0;
};

/** What a component reports for the script's thread. */
enum MessageKind : std::int32_t
{
    kSyncMessage = 0,
    kEventMessage = 1,
};

/** A user action a widget's component reports (message thread -> script's thread). It names the widget by its
    index in its manager and the view build that made the component, never by a reference: a component of an
    earlier build, or one that died meanwhile, is recognised and dropped without touching it. */
struct ComponentMessage
{
    std::int32_t kind = kEventMessage;
    std::int32_t widgetIndex = -1;
    std::uint32_t generation = 0;
    std::int32_t value = 0;
    /** A value the component read for the script (a table bar's). */
    double number = 0.0;
    /** A text the component read for the script (a selected or dropped path): it travels with the message,
        so a later action on the view cannot change what an earlier message reports. Null for most. */
    String text;
    /** Kind 0 only: the component's state as the view saw it. */
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool enabled = true, visible = true, interceptsClicks = true, labelVisible = false;
};

/** One colour a script set: a JUCE colour id and the text the script gave. */
using ColourEntry = std::pair<std::int32_t, String>;
using ColourList = std::vector<ColourEntry>;

/*  A value the script's thread replaces and the message thread reads: each write publishes a new immutable
    copy, so a reader holds a whole value, never one being written.

    Threads: Set on the script's thread (allocates, as texts do); Get on any. */
template <typename T> class Published
{
  public:
    Published() : value(std::make_shared<const T>()) {}
    explicit Published(T initial) : value(std::make_shared<const T>(std::move(initial))) {}

    std::shared_ptr<const T> Get() const noexcept { return value.load(std::memory_order_acquire); }
    void Set(T next) { value.store(std::make_shared<const T>(std::move(next)), std::memory_order_release); }

  private:
    std::atomic<std::shared_ptr<const T>> value;
};
} // namespace vyr::ScriptUI
