#pragma once

#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::ScriptUI
{
/*  A row of values the user draws as bars; no script parameter: its cells travel in the script's state.
    Indexes count from 1, as in Lua.

    Threads: as Widget. The cells live in a fixed-size array of atomics that the script's thread replaces
    only when the length changes, publishing the new one; the view holds a reference to the array it reads,
    so a resize never frees cells under it, and a cell update carries its value in the entry. */
template <typename T> class Table : public Widget
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x20015000;
    static constexpr std::int32_t kSliderColourId = 0x20015001;
    static constexpr std::int32_t kInnerEdgeColourId = 0x20015002;
    /** The most cells a table holds: a negative Lua count would otherwise ask for about four billion. */
    static constexpr std::int64_t kMaxLength = 65536;

    /** Throws std::runtime_error for a length outside 0 to kMaxLength. */
    Table(const String& name, std::int64_t length, T defaultValue, T minimum, T maximum);

    std::uint32_t GetLength() const noexcept { return static_cast<std::uint32_t>(cells->values.size()); }
    /** The default outside 1 to length. */
    T GetCell(std::int64_t index) const noexcept;
    /** Ignores an index outside 1 to length and an equal value (NaN counts as equal); stores the value
        unlimited, queues its cell update and, when notify is set, calls `changed` with (table, index). */
    void SetCell(std::int64_t index, T value, bool notify);
    /** Throws std::runtime_error outside 0 to kMaxLength, keeping the cells; new cells take the default. */
    void SetLength(std::int64_t count);

    T GetDefault() const noexcept { return defaultValue.load(std::memory_order_relaxed); }
    T GetMin() const noexcept { return minimum.load(std::memory_order_relaxed); }
    T GetMax() const noexcept { return maximum.load(std::memory_order_relaxed); }
    /** Limited to the range; NaN gives the minimum. Cells keep their values. */
    void SetDefault(T value);
    /** Orders the ends and brings the default into the range. Cells keep their values. */
    void SetRange(T a, T b);

    bool GetShowPopupDisplay() const noexcept { return showPopupDisplay.load(std::memory_order_relaxed); }
    void SetShowPopupDisplay(bool show);
    /** 0 gloss, 1 solid. */
    int GetFillStyle() const noexcept { return fillStyle.load(std::memory_order_relaxed); }
    /** Takes a text starting with "gloss" or "solid"; throws std::runtime_error for any other. */
    void SetFillStyle(const String& text);
    bool GetDrawInnerEdge() const noexcept { return drawInnerEdge.load(std::memory_order_relaxed); }
    void SetDrawInnerEdge(bool draw);

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    void ApplyEventToComponent(const UpdateEntry& entry, WidgetWrapper& component) override;
    /** A bar the user drew: the value came with the message. */
    void HandleComponentEvent(const ComponentMessage& message) override;
    void SaveState(tinyxml2::XMLElement& scriptData) override;
    void LoadState(const tinyxml2::XMLElement& scriptData) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;

  private:
    struct Cells
    {
        explicit Cells(std::size_t count) : values(count) {}
        std::vector<std::atomic<T>> values;
    };

    static bool Same(T a, T b) noexcept;
    static void CheckLength(std::int64_t count);
    void SetBar(class TableEditor& editor, std::size_t index, T value) const;

    std::atomic<T> defaultValue;
    std::atomic<T> minimum;
    std::atomic<T> maximum;
    /** The script's thread's own reference. */
    std::shared_ptr<Cells> cells;
    /** What the view reads: the same array, published at each resize. */
    std::atomic<std::shared_ptr<Cells>> viewCells;
    std::atomic<bool> showPopupDisplay{false};
    std::atomic<std::int32_t> fillStyle{0};
    std::atomic<bool> drawInnerEdge{true};
};

extern template class Table<float>;
extern template class Table<std::int32_t>;
} // namespace vyr::ScriptUI
