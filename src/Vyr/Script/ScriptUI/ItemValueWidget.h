#pragma once

#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::ScriptUI
{
using ItemList = std::vector<String>;

/*  An int value widget whose values 1 to n name its n items: the menu and the multi-state button. Every item
    change publishes a new immutable list and stores the range in the widget's atomics; the parameter's
    description keeps the range it was registered with, and its display function reads the list current at the
    call. So a script that rewrites its items during a block never waits for a paint, nor writes the
    process-wide parameter registry.

    Threads: as Widget; the item operations on the script's thread; the list is read on any. */
class ItemValueWidget : public ValueWidget<std::int32_t>
{
  public:
    /** The list's holder, shared with the display function, which may outlive the widget. */
    using SharedItems = std::shared_ptr<Published<ItemList>>;

    /** The value is `selected` clamped into [1, max(n, 1)]; `emptyMaximum` is the range's top after clear. */
    ItemValueWidget(const String& name, ItemList initial, std::int32_t selected, std::int32_t emptyMaximum);

    /** The table's t[1], t[2], ... while each is a string. */
    static ItemList ReadItems(lua_State* state, int index);

    void RegisterParameter() override;

    std::shared_ptr<const ItemList> GetItems() const { return items->Get(); }
    std::int32_t Length() const { return static_cast<std::int32_t>(GetItems()->size()); }
    /** Item i (1-based), empty outside 1 to n. */
    String GetText(std::int64_t index) const;
    String GetSelectedText() const { return GetText(GetValue()); }

    /** Appends; the range becomes [1, n]; answers n. */
    std::int32_t AddItem(const String& text);
    /** Throws std::runtime_error("index out of bounds") outside 1 to n, changing nothing. */
    void SetItem(std::int64_t index, const String& text);
    void Clear();
    /** Replaces the list when it holds at least one item; otherwise nothing changes. */
    void SetItems(ItemList next);

  protected:
    /** The parameter's display function: item v of the current list. */
    static String ItemText(const SharedItems& items, std::int32_t value);

  private:
    void Publish(ItemList next);

    SharedItems items;
    const std::int32_t emptyMaximum;
};
} // namespace vyr::ScriptUI
