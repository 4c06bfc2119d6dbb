#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
/** What every parameter description holds whatever its value type: names, help, owner, id, widget kind
    and the type tag with the property flags (ParameterFlag).

    A description is built and adjusted by its class's RegisterParameters, copied into the registry, and
    from then on only read through the registry's copy. */
class ParameterDescriptionBase
{
public:
    /** Tag NotRegistered with serialize, bounded and modulatable; null texts; id 0. */
    ParameterDescriptionBase() = default;
    /** name and displayName set to the name; flags as given. */
    ParameterDescriptionBase(const String& parameterName, uint16_t parameterFlags);
    ParameterDescriptionBase(const ParameterDescriptionBase&) = default;
    ParameterDescriptionBase& operator=(const ParameterDescriptionBase&) = default;
    virtual ~ParameterDescriptionBase() = default;

    ParameterType GetType() const noexcept { return static_cast<ParameterType>(flags & ParameterFlag::typeMask); }
    bool HasFlag(uint16_t flag) const noexcept { return (flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) noexcept
    {
        flags = static_cast<uint16_t>((on ? (flags | flag) : (flags & ~flag)) & ParameterFlag::allBits);
    }
    bool IsReadOnly() const noexcept { return HasFlag(ParameterFlag::readOnly); }
    bool IsElementHeld() const noexcept { return HasFlag(ParameterFlag::elementHeld); }
    bool IsSerialized() const noexcept { return HasFlag(ParameterFlag::serialize); }
    bool IsBounded() const noexcept { return HasFlag(ParameterFlag::bounded); }
    bool IsModulatable() const noexcept { return HasFlag(ParameterFlag::modulatable); }
    /** Whether the element gives the parameter a modulation holder. */
    bool NeedsModulationHolder() const noexcept { return IsModulatable() && !IsReadOnly(); }

    /** The attribute name in documents and the key of by-name lookups, scripts and paths. */
    String name;
    /** The text shown to users. */
    String displayName;
    /** A sentence of help; null unless set. */
    String helpText;
    /** Type name of the element class that registered the description; null when none was set. */
    String ownerType;
    /** 0 while being built; the registry's copy holds its id. */
    ParameterId id = 0;
    /** ParameterWidget kind. */
    int32_t widgetKind = ParameterWidget::Default;
    /** Type tag (low three bits) and ParameterFlag bits. */
    uint16_t flags = static_cast<uint16_t>(ParameterType::NotRegistered) | ParameterFlag::serialize
                     | ParameterFlag::bounded | ParameterFlag::modulatable;
};

/** The flags every typed constructor starts from. */
uint16_t MakeParameterFlags(ParameterType type, bool readOnly, bool elementHeld) noexcept;
} // namespace vyr
