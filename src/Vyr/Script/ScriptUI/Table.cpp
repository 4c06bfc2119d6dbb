/*
 * Keeps a table of numbers that a script edits by index and the view shows as bars. Both threads
 * work on one array of atomics: cells is the script thread's handle to it, viewCells the published
 * one that the message thread loads. SetCell writes in place and queues an event with index and
 * value, while SetLength makes a new array and queues a full update. User edits come back through
 * HandleComponentEvent. Script indices and CallChanged count from 1; the array, update entries and
 * component messages count from 0.
 */
#include "Vyr/Script/ScriptUI/Table.h"

#include "Vyr/Script/ScriptUI/TableEditor.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <tinyxml2.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyr::ScriptUI
{
namespace
{
constexpr juce::uint32 kEditorBackground = 0xff555555;
}

template <typename T>
Table<T>::Table(const String& name, std::int64_t length, T defaultCell, T low, T high)
    : Widget(name), defaultValue(defaultCell), minimum(low), maximum(high)
{
    CheckLength(length);
    cells = std::make_shared<Cells>(static_cast<std::size_t>(length));
    for (std::atomic<T>& cell : cells->values)
        cell.store(defaultCell, std::memory_order_relaxed);
    // Published after the cells are filled: the release store pairs with the view's acquire load,
    // so the view does not see cells without their default.
    viewCells.store(cells, std::memory_order_release);
    SetSize(230, 45);
    SetShowLabel(false);
}

// Tells whether a write can be skipped. NaN compares unequal even to itself, so it is caught first
// and counts as the same; SetCell and HandleComponentEvent therefore drop a NaN instead of storing
// it.
template <typename T> bool Table<T>::Same(T a, T b) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        if (std::isnan(a) || std::isnan(b))
            return true;
    return a == b;
}

template <typename T> void Table<T>::CheckLength(std::int64_t count)
{
    if (count < 0 || count > kMaxLength)
        throw std::runtime_error("table length must lie between 0 and " + std::to_string(kMaxLength));
}

template <typename T> T Table<T>::GetCell(std::int64_t index) const noexcept
{
    // With 4 cells, index 4 reads values[3], while 0 and 5 give the default.
    if (index < 1 || index > static_cast<std::int64_t>(cells->values.size()))
        return GetDefault();
    return cells->values[static_cast<std::size_t>(index - 1)].load(std::memory_order_relaxed);
}

template <typename T> void Table<T>::SetCell(std::int64_t index, T value, bool notify)
{
    if (index < 1 || index > static_cast<std::int64_t>(cells->values.size()))
        return;
    std::atomic<T>& cell = cells->values[static_cast<std::size_t>(index - 1)];
    // An equal value ends here, with no update queued and no change reported, even when notify is
    // set.
    if (Same(value, cell.load(std::memory_order_relaxed)))
        return;
    cell.store(value, std::memory_order_relaxed);
    // The entry carries the value itself, so the view need not look into the array; script index 3
    // travels as 2.
    Queue(kEventUpdate, static_cast<std::int32_t>(index - 1), static_cast<double>(value));
    if (notify)
        CallChanged(static_cast<int>(index));
}

// Builds a new array instead of resizing the old one, because the message thread may still be
// reading that through its own shared pointer, which keeps it alive until the reader lets go.
// Growing from 4 to 6 keeps cells 1 to 4 and gives 5 and 6 the default; shrinking to 2 drops the
// cells behind.
template <typename T> void Table<T>::SetLength(std::int64_t count)
{
    CheckLength(count);
    const auto next = std::make_shared<Cells>(static_cast<std::size_t>(count));
    const T fill = GetDefault();
    for (std::size_t i = 0; i < next->values.size(); ++i)
        next->values[i].store(i < cells->values.size() ? cells->values[i].load(std::memory_order_relaxed) : fill,
                              std::memory_order_relaxed);
    cells = next;
    viewCells.store(next, std::memory_order_release);
    QueueUpdate();
}

template <typename T> void Table<T>::SetDefault(T value)
{
    T limited = value;
    // Both comparisons below are false for NaN, which would let it through; it becomes the minimum
    // instead.
    if constexpr (std::is_same_v<T, float>)
        if (std::isnan(value))
            limited = GetMin();
    if (limited < GetMin())
        limited = GetMin();
    else if (limited > GetMax())
        limited = GetMax();
    defaultValue.store(limited, std::memory_order_relaxed);
    QueueUpdate();
}

// Takes the bounds in either order: 10 and 0 give the range 0 to 10. A default of 12 then becomes
// 10, but cells outside the range keep their values.
template <typename T> void Table<T>::SetRange(T a, T b)
{
    const T low = std::min(a, b);
    const T high = std::max(a, b);
    minimum.store(low, std::memory_order_relaxed);
    maximum.store(high, std::memory_order_relaxed);
    if (GetDefault() < low)
        defaultValue.store(low, std::memory_order_relaxed);
    else if (GetDefault() > high)
        defaultValue.store(high, std::memory_order_relaxed);
    QueueUpdate();
}

template <typename T> void Table<T>::SetShowPopupDisplay(bool show)
{
    showPopupDisplay.store(show, std::memory_order_relaxed);
    QueueUpdate();
}

template <typename T> void Table<T>::SetFillStyle(const String& text)
{
    // Just the first five characters count, and case matters: "glossy" is taken as gloss, "Solid"
    // throws. A refused text leaves the style as it was.
    const std::string_view start = text.View().substr(0, 5);
    if (start == "gloss")
        fillStyle.store(0, std::memory_order_relaxed);
    else if (start == "solid")
        fillStyle.store(1, std::memory_order_relaxed);
    else
        throw std::runtime_error("not a valid fillStyle: 'gloss' or 'solid'");
    QueueUpdate();
}

template <typename T> void Table<T>::SetDrawInnerEdge(bool draw)
{
    drawInnerEdge.store(draw, std::memory_order_relaxed);
    QueueUpdate();
}

// ---- View (message thread)

template <typename T> void Table<T>::SetBar(TableEditor& editor, std::size_t index, T value) const
{
    editor.SetValue(static_cast<unsigned int>(index), false, static_cast<double>(value));
}

template <typename T>
std::shared_ptr<WidgetWrapper> Table<T>::CreateComponent(EngineProxy&, const String&)
{
    // One load serves the whole function, so count and values belong to the same array even if
    // SetLength publishes another meanwhile.
    const std::shared_ptr<Cells> shown = viewCells.load(std::memory_order_acquire);
    const auto count = static_cast<unsigned int>(shown->values.size());
    // The bar editor comes from the wrapper's look-and-feel, as the other widgets' parameter widgets do.
    auto wrapper = std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), nullptr);
    TableEditor* made =
        wrapper->GetFactoryLookAndFeel().CreateTableEditor(count, std::is_same_v<T, std::int32_t>);
    std::shared_ptr<TableEditor> editor(made != nullptr ? made : new TableEditor());
    editor->setColour(juce::Slider::backgroundColourId, juce::Colour(kEditorBackground));
    editor->SetRange({static_cast<double>(GetMin()), static_cast<double>(GetMax())},
                     std::is_same_v<T, std::int32_t>, static_cast<double>(GetDefault()));
    editor->SetNumValues(count);
    editor->showValueLabel = GetShowPopupDisplay();
    for (std::size_t i = 0; i < shown->values.size(); ++i)
        SetBar(*editor, i, shown->values[i].load(std::memory_order_relaxed));
    wrapper->SetWidget(std::move(editor));
    return wrapper;
}

template <typename T> void Table<T>::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    auto* editor = dynamic_cast<TableEditor*>(component.GetContent());
    if (entry.kind != kFullUpdate || editor == nullptr)
        return;
    const std::shared_ptr<Cells> shown = viewCells.load(std::memory_order_acquire);
    const auto count = static_cast<unsigned int>(shown->values.size());
    if (editor->GetNumValues() != count)
        editor->SetNumValues(count);
    editor->SetRange({static_cast<double>(GetMin()), static_cast<double>(GetMax())},
                     std::is_same_v<T, std::int32_t>, static_cast<double>(GetDefault()));
    for (std::size_t i = 0; i < shown->values.size(); ++i)
        SetBar(*editor, i, shown->values[i].load(std::memory_order_relaxed));
    editor->showValueLabel = GetShowPopupDisplay();
    editor->getProperties().set(TableEditor::kFillStyleProperty, GetFillStyle() == 1 ? 1 : 0);
    editor->getProperties().set(TableEditor::kDrawInnerEdgeProperty, GetDrawInnerEdge());
    // JUCE does not redraw a component when its properties are set, so the new style needs this
    // call.
    editor->repaint();
}

template <typename T> void Table<T>::ApplyEventToComponent(const UpdateEntry& entry, WidgetWrapper& component)
{
    auto* editor = dynamic_cast<TableEditor*>(component.GetContent());
    if (editor == nullptr || entry.extra < 0)
        return;
    // The bar count is the view's: a cell past it belongs to a length the view has not applied yet.
    const auto index = static_cast<unsigned int>(entry.extra);
    editor->SetValue(index, false, index < editor->GetNumValues() ? entry.number : GetDefault());
}

// ---- Script's thread

template <typename T> void Table<T>::HandleComponentEvent(const ComponentMessage& message)
{
    const std::int32_t index = message.value;
    T value;
    if constexpr (std::is_same_v<T, std::int32_t>)
        value = static_cast<std::int32_t>(std::trunc(message.number));
    else
        value = static_cast<float>(message.number);
    if (index >= 0 && static_cast<std::size_t>(index) < cells->values.size())
    {
        std::atomic<T>& cell = cells->values[static_cast<std::size_t>(index)];
        if (!Same(value, cell.load(std::memory_order_relaxed)))
            cell.store(value, std::memory_order_relaxed);
    }
    // Reached also when the value is equal or the index lies past a table that was shortened
    // meanwhile; bar 3 is reported as 4. No update is queued, since the value comes from the
    // view's own bar.
    CallChanged(index + 1);
}

template <typename T> void Table<T>::SaveState(tinyxml2::XMLElement& scriptData)
{
    std::string text;
    for (std::size_t i = 0; i < cells->values.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        const T value = cells->values[i].load(std::memory_order_relaxed);
        if constexpr (std::is_same_v<T, float>)
            text += String("%1").Arg(value).View();
        else
            text += String("%1").Arg(value, 10).View();
    }
    // LoadState looks the attribute up by the same escaped name. Integer cells 1, 2 and 3 give "1
    // 2 3"; a table without cells gives an empty text, which LoadState ignores.
    scriptData.SetAttribute(EscapeName(GetName()).CStr(), text.c_str());
}

template <typename T> void Table<T>::LoadState(const tinyxml2::XMLElement& scriptData)
{
    const char* saved = scriptData.Attribute(EscapeName(GetName()).CStr());
    if (saved == nullptr || *saved == '\0')
        return;
    std::string_view rest(saved);
    // Stops at whichever ends first, the cells or the readable text: with 3 cells, "1 2" sets two
    // and leaves the third, and "1 x 3" sets just the first.
    for (std::size_t i = 0; i < cells->values.size(); ++i)
    {
        if (i > 0)
        {
            const std::size_t blank = rest.find(' ');
            if (blank == std::string_view::npos)
                break;
            rest.remove_prefix(blank + 1);
        }
        const String piece(rest.substr(0, rest.find(' ')));
        bool ok = false;
        T value;
        if constexpr (std::is_same_v<T, float>)
        {
            value = piece.ToFloat(&ok);
            // Saved text is outside input: a non-finite piece ends the loading like one that does not read.
            ok = ok && std::isfinite(value);
        }
        else
            value = piece.ToInt(&ok, 10);
        if (!ok)
            break;
        // Stored directly rather than through SetCell, so no event is queued per cell; the one
        // full update after the loop shows them together. A value equal to the old one is reported
        // as changed too.
        cells->values[i].store(value, std::memory_order_relaxed);
        CallChanged(static_cast<int>(i + 1));
    }
    QueueUpdate();
}

template class Table<float>;
template class Table<std::int32_t>;
} // namespace vyr::ScriptUI
