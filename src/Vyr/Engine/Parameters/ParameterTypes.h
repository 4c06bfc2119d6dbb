#pragma once

#include <cstdint>

namespace vyr
{
/** A process-unique parameter id handed out by the parameter registry from 1 upwards; 0 names nothing. */
using ParameterId = uint32_t;

/** The value type of a parameter: the low three bits of a description's flags, and the tags the registry
    answers for ids without a description. */
enum class ParameterType : uint32_t
{
    Float = 0,
    Int = 1,
    Bool = 2,
    String = 3,
    /** A registered name without a description (the generic "Param%1" ids). */
    Generic = 4,
    /** The registry's answer for an id it does not hold. */
    NotRegistered = 5,
};

/** The type name scripts see ("float", "int", "bool", "string"); null for generic and unregistered ids. */
const char* GetParameterTypeName(ParameterType type) noexcept;

/** Property bits of a description's 12-bit flags. */
namespace ParameterFlag
{
inline constexpr uint16_t typeMask = 0x007;
/** The value is computed: every read calls the getter; never pending, copied, loaded or modulated. */
inline constexpr uint16_t readOnly = 0x008;
/** The value lives in the bound object: getter and setter take no state; never modulatable. */
inline constexpr uint16_t elementHeld = 0x010;
/** Written to and read from documents; every set marks the element modified. */
inline constexpr uint16_t serialize = 0x040;
/** Typed values outside the range are refused or clamped; modulated float positions are clamped to 0..1. */
inline constexpr uint16_t bounded = 0x080;
/** The element gives the parameter a modulation holder (unless readOnly). */
inline constexpr uint16_t modulatable = 0x100;
/** Offered to host automation. */
inline constexpr uint16_t exported = 0x200;
/** Editors and scripts set the value at once, never deferred. */
inline constexpr uint16_t immediate = 0x400;
/** Set on the caller's description by ParameterRegistry::Register. */
inline constexpr uint16_t registered = 0x800;
inline constexpr uint16_t allBits = 0xFFF;
} // namespace ParameterFlag

/** The editing widget a user interface picks for a parameter (a description's widgetKind). */
namespace ParameterWidget
{
/** A slider with a value text for numbers, an option list for bool, a text field for text. */
inline constexpr int32_t Default = 0;
inline constexpr int32_t Button = 3;
inline constexpr int32_t OptionList = 4;
inline constexpr int32_t TextField = 5;
inline constexpr int32_t Spinner = 6;
/** This kind and every larger one show no value widget. */
inline constexpr int32_t NoWidget = 7;
} // namespace ParameterWidget

/** A float range; min greater than max means the parameter has no range. */
struct ParameterRange
{
    float min = 0.0f;
    float max = 0.0f;

    bool IsEmpty() const noexcept { return min > max; }
};

/** An int range; min greater than max means the parameter has no range. */
struct IntParameterRange
{
    int32_t min = 1;
    int32_t max = 0;

    bool IsEmpty() const noexcept { return min > max; }
};
} // namespace vyr
