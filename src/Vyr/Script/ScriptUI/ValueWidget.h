#pragma once

#include "Vyr/Script/ScriptUI/ParamWidget.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vyr::ScriptUI
{
/*  A parameter widget that holds a value of type T (float, int or bool) with its default and range. Setting
    the value from the script sets the element's parameter at once; a value from outside reaches the widget
    through the element's script-parameter setter (StoreValue, then OnValueChanged) on the script's thread.

    Threads: as Widget; the value is atomic, since the host and the view read it. */
template <typename T> class ValueWidget : public ParamWidget
{
  public:
    ValueWidget(const String& name, T value, T minimum, T maximum);

    ValueWidget<float>* AsFloatValueWidget() noexcept override { return Self<float>(); }
    ValueWidget<std::int32_t>* AsIntValueWidget() noexcept override { return Self<std::int32_t>(); }
    ValueWidget<bool>* AsBoolValueWidget() noexcept override { return Self<bool>(); }

    void RegisterParameter() override;
    void UpdatePersistence() override;
    void UpdateMapper() override;
    void UpdateUnit() override;
    void UpdateExported() override;
    /** The value-changed notification; concrete widgets call their `changed` callback. */
    virtual void OnValueChanged() {}

    T GetValue() const noexcept { return value.load(std::memory_order_relaxed); }
    T GetDefault() const noexcept { return defaultValue.load(std::memory_order_relaxed); }
    T GetMin() const noexcept { return minimum.load(std::memory_order_relaxed); }
    T GetMax() const noexcept { return maximum.load(std::memory_order_relaxed); }
    bool GetShowPopupDisplay() const noexcept { return showPopupDisplay.load(std::memory_order_relaxed); }

    /** Clamped (NaN counts as below the range), then SetValue(v, true). */
    void SetValue(T newValue) { SetValue(Clamp(newValue), true); }
    /** Unclamped: when it differs, stores it, sets the element's parameter and, when notify is set, runs
        OnValueChanged (whose Lua error is thrown on as LuaError). During the script's block the parameter
        is set once at the block's end (FlushParameterWrite), however often the script changes the value:
        readers of the parameter see the widget's value at once through its getter, and listeners of the
        parameter, the view's parameter components among them, hear of the change when the block ends, as
        they would from the audio thread anyway. A value queues no widget update. */
    void SetValue(T newValue, bool notify);
    /** Sets the element's parameter to the value the script set during its block, if it did; the arguments
        as ScriptProcessor::PublishScriptParameter has them, whose answer it returns (false without a
        write). */
    bool FlushParameterWrite(bool markModified, std::size_t bindingIndex, bool together);
    /** Clamps, stores (also when unchanged), writes the parameter's default and queues an update. */
    void SetDefault(T newDefault);
    /** Orders the ends, brings the default into the range, writes the parameter's range and mapper, queues
        an update. The value stays. A mapper that cannot hold the new range throws before anything changes. */
    void SetRange(T a, T b);
    void SetShowPopupDisplay(bool show);

    /** What the element's setter stores from outside the script: no parameter set, no clamp. */
    void StoreValue(T newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

  protected:
    void CheckMapper(int type) const override;
    /** The widget's own range alone, for widgets whose parameter description keeps its registered range
        (item lists): the registry is process-wide and read by the message thread. */
    void StoreRange(T low, T high) noexcept
    {
        minimum.store(low, std::memory_order_relaxed);
        maximum.store(high, std::memory_order_relaxed);
    }

  private:
    template <typename U> ValueWidget<U>* Self() noexcept
    {
        if constexpr (std::is_same_v<U, T>)
            return this;
        else
            return nullptr;
    }
    /** Inline: a block may clamp a thousand values. */
    T Clamp(T v) const noexcept
    {
        if constexpr (std::is_same_v<T, float>)
        {
            if (!(v >= GetMin()))
                return GetMin();
        }
        else if (v < GetMin())
            return GetMin();
        return v > GetMax() ? GetMax() : v;
    }

    std::atomic<T> value;
    std::atomic<T> defaultValue;
    std::atomic<T> minimum;
    std::atomic<T> maximum;
    std::atomic<bool> showPopupDisplay{true};
    /** Script's thread only. */
    bool parameterWritePending = false;
};

/** The widget as a value widget of T, or null (no RTTI: see Widget::AsFloatValueWidget). */
template <typename T> ValueWidget<T>* AsValueWidget(Widget* widget) noexcept
{
    if (widget == nullptr)
        return nullptr;
    if constexpr (std::is_same_v<T, float>)
        return widget->AsFloatValueWidget();
    else if constexpr (std::is_same_v<T, bool>)
        return widget->AsBoolValueWidget();
    else
        return widget->AsIntValueWidget();
}

extern template class ValueWidget<float>;
extern template class ValueWidget<std::int32_t>;
extern template class ValueWidget<bool>;
} // namespace vyr::ScriptUI
