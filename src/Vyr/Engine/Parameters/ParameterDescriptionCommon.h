#pragma once

#include "Vyr/Engine/Parameters/ParameterDescriptionBase.h"

#include <cstdint>
#include <functional>

namespace vyr
{
class ParameterOwner;

/** The description of a parameter of value type T: float, int32_t, bool or String. */
template <typename T>
class ParameterDescription;

/** The value type's tag. */
template <typename T>
constexpr ParameterType ParameterTypeOf() noexcept;
template <>
constexpr ParameterType ParameterTypeOf<float>() noexcept { return ParameterType::Float; }
template <>
constexpr ParameterType ParameterTypeOf<int32_t>() noexcept { return ParameterType::Int; }
template <>
constexpr ParameterType ParameterTypeOf<bool>() noexcept { return ParameterType::Bool; }
template <>
constexpr ParameterType ParameterTypeOf<String>() noexcept { return ParameterType::String; }

/** What the descriptions of every value type add: the default value and the two text operations.

    The element handed to the text operations may be null; a user-interface proxy is replaced by the
    element it stands for (ParameterOwner::ResolveProxy) before it is used or passed to the description's
    own functions. Text operations are const and keep no state. Threads: any (the message thread, the
    host's threads, script threads); they allocate, so not the audio thread. */
template <typename T>
class ParameterDescriptionCommon : public ParameterDescriptionBase
{
public:
    using ValueType = T;
    /** A description's own formatter; when set, ValueToText calls it and nothing else. */
    using Formatter = std::function<String(ParameterOwner* element, const T& value)>;
    /** A description's own parser; when set, TextToValue calls it and nothing else. */
    using Parser = std::function<bool(ParameterOwner* element, const String& text, T& value)>;

    /** The text shown for the value. */
    virtual String ValueToText(ParameterOwner* element, const T& value) const;
    /** Reads typed text; true on success. The value is written on success and, where a unit says so, also
        on failure: callers use it only on success. */
    virtual bool TextToValue(ParameterOwner* element, const String& text, T& value) const;

    T defaultValue{};
    Formatter valueToText;
    Parser textToValue;

protected:
    ParameterDescriptionCommon(const String& parameterName, const T& defaultParameterValue, bool readOnly,
                               bool elementHeld);

    /** The element the text operations work with: the proxy's target, or the element itself. */
    static ParameterOwner* ResolveElement(ParameterOwner* element);
};

extern template class ParameterDescriptionCommon<float>;
extern template class ParameterDescriptionCommon<int32_t>;
extern template class ParameterDescriptionCommon<bool>;
extern template class ParameterDescriptionCommon<String>;
} // namespace vyr
