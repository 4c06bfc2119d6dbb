/*
 * Keeps a list of texts and the value range that numbers them in step. A change copies the current
 * list, edits the copy and passes it to Publish, which swaps the list, stores the range and queues
 * an update. Two such changes running at once would lose one of them, so they must stay on one
 * thread. Readers take a shared_ptr to one list and check their index against that same list.
 */
#include "Vyr/Script/ScriptUI/ItemValueWidget.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <lua.hpp>

#include <algorithm>
#include <stdexcept>

namespace vyr::ScriptUI
{
namespace
{
// At least 1, so that the range [1, top] is never reversed, which std::clamp does not allow. No
// items and a selection of 5 give the value 1; three items and 5 give 3.
std::int32_t TopOf(std::size_t count)
{
    return static_cast<std::int32_t>(std::max<std::size_t>(count, 1));
}
} // namespace

// The base is built before the members, so initial is still whole when its size is read and is
// moved from only afterwards.
ItemValueWidget::ItemValueWidget(const String& name, ItemList initial, std::int32_t selected,
                                 std::int32_t emptyMax)
    : ValueWidget<std::int32_t>(name, std::clamp(selected, 1, TopOf(initial.size())), 1, TopOf(initial.size())),
      items(std::make_shared<Published<ItemList>>(std::move(initial))), emptyMaximum(emptyMax)
{
}

// Stops at the first entry that is no string, and a number counts as none: {"a", "b", 3, "d"}
// gives two items. The raw read bypasses metamethods.
ItemList ItemValueWidget::ReadItems(lua_State* state, int index)
{
    ItemList result;
    if (lua_type(state, index) != LUA_TTABLE)
        return result;
    for (int i = 1;; ++i)
    {
        lua_rawgeti(state, index, i);
        const bool isString = lua_type(state, -1) == LUA_TSTRING;
        if (isString)
        {
            std::size_t length = 0;
            const char* text = lua_tolstring(state, -1, &length);
            result.emplace_back(text, static_cast<std::uint32_t>(length), false);
        }
        // Popped on both paths, so the stack is level again and a negative index still names the
        // table in the next round.
        lua_pop(state, 1);
        if (!isString)
            return result;
    }
}

// The parameter keeps its registered range while the list may shrink: with five items registered
// and three left, value 4 gives an empty text.
String ItemValueWidget::ItemText(const SharedItems& items, std::int32_t value)
{
    const std::shared_ptr<const ItemList> list = items->Get();
    if (value < 1 || static_cast<std::size_t>(value) > list->size())
        return {};
    return (*list)[static_cast<std::size_t>(value) - 1];
}

void ItemValueWidget::RegisterParameter()
{
    ValueWidget<std::int32_t>::RegisterParameter();
    if (paramId == 0)
        return;
    // Installed before any view exists; the description is written only here, never on an item change.
    const auto* stored = ParameterRegistry::Instance().FindInt(paramId);
    if (stored == nullptr)
        return;
    auto* description = const_cast<ParameterDescription<std::int32_t>*>(stored);
    // Captures the holder and not the widget, so the function never touches this.
    description->valueToText = [list = items](ParameterOwner*, const std::int32_t& value)
    { return ItemText(list, value); };
}

String ItemValueWidget::GetText(std::int64_t index) const
{
    const std::shared_ptr<const ItemList> list = GetItems();
    if (index < 1 || static_cast<std::uint64_t>(index) > list->size())
        return {};
    return (*list)[static_cast<std::size_t>(index) - 1];
}

void ItemValueWidget::Publish(ItemList next)
{
    // Counted before the move empties next. The update is queued last, when both list and range
    // are in place.
    const std::size_t count = next.size();
    items->Set(std::move(next));
    StoreRange(1, count == 0 ? emptyMaximum : static_cast<std::int32_t>(count));
    QueueUpdate();
}

std::int32_t ItemValueWidget::AddItem(const String& text)
{
    ItemList next = *GetItems();
    next.push_back(text);
    const auto count = static_cast<std::int32_t>(next.size());
    Publish(std::move(next));
    return count;
}

void ItemValueWidget::SetItem(std::int64_t index, const String& text)
{
    ItemList next = *GetItems();
    if (index < 1 || static_cast<std::uint64_t>(index) > next.size())
        throw std::runtime_error("index out of bounds");
    next[static_cast<std::size_t>(index) - 1] = text;
    Publish(std::move(next));
}

void ItemValueWidget::Clear()
{
    // Goes to Publish directly, because SetItems ignores an empty list.
    Publish({});
}

void ItemValueWidget::SetItems(ItemList next)
{
    if (!next.empty())
        Publish(std::move(next));
}
} // namespace vyr::ScriptUI
