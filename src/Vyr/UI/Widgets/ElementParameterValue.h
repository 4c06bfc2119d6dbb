#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <cstdint>
#include <functional>

namespace vyr
{
template <typename T> class ParameterDescription;

/*  One parameter of the element at a path, read and written as a position from 0 to 1: a bool is 0 or 1,
    an int its place in the description's range, a float its mapper's position. Writes go through the
    element's deferred setter of the parameter's own type (the typed setters do not convert, so a bool or
    int written through the float setter would be lost); a write equal to the current value is skipped.
    Without an element the link keeps what is written and reads it back.

    Threads: message thread. */
template <typename T> class ElementParameterValue : public SimpleElementParameterView
{
  public:
    using ChangeCallback = std::function<void(T)>;

    ElementParameterValue(EngineProxy& proxy, const String& path, unsigned id, ChangeCallback callback);

    /** The current value as 0 .. 1; the last value without an element; 0 for a parameter of no number type.
     */
    float GetPosition() const;
    /** Writes the value at position p (clamped to 0 .. 1). */
    void SetPosition(float p);
    /** Writes the description's default. */
    void ResetToDefault();
    T GetLastValue() const noexcept { return lastValue; }

    /** Told after every element change whether an element is bound. */
    std::function<void(bool)> onElementBound;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void FloatParameterChanged(const ParameterChange<float>& change) override
    {
        Receive(static_cast<T>(change.value));
    }
    void IntParameterChanged(const ParameterChange<int>& change) override
    {
        Receive(static_cast<T>(change.value));
    }
    void BoolParameterChanged(const ParameterChange<bool>& change) override
    {
        Receive(change.value ? T(1) : T(0));
    }

  private:
    void Receive(T value);
    /** Sets the value deferred; answers false when it equals the current one. */
    template <typename V> bool Write(V value);
    void Echo(T value);

    ChangeCallback onChange;
    T lastValue{};
    bool localEcho = false;
    ParameterType type = ParameterType::NotRegistered;
    const ParameterDescription<float>* floatDescription = nullptr;
    const ParameterDescription<std::int32_t>* intDescription = nullptr;
    const ParameterDescription<bool>* boolDescription = nullptr;
};

extern template class ElementParameterValue<float>;
extern template class ElementParameterValue<std::int32_t>;
} // namespace vyr
