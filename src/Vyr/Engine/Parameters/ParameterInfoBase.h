#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <cstdint>

namespace vyr
{
class ElementParamEnvelope;
class ElementState;
class ParameterDescriptionBase;
class ParameterOwner;

/** One element's binding of one parameter, whatever its value type: the registered description, the
    modulation holder, and the pending value of a deferred set (ParameterInfo<T>). Not copyable: the
    element owns its bindings. */
class ParameterInfoBase
{
public:
    ParameterInfoBase() = default;
    ParameterInfoBase(const ParameterInfoBase&) = delete;
    ParameterInfoBase& operator=(const ParameterInfoBase&) = delete;
    virtual ~ParameterInfoBase() = default;

    /** The modulation holder, or null. Threads: any. */
    virtual ElementParamEnvelope* GetModulation() const noexcept = 0;
    /** The registered description's base part. Threads: any. */
    virtual const ParameterDescriptionBase& GetDescriptionBase() const noexcept = 0;
    /** Float, Int, Bool or String. Threads: any. */
    virtual ParameterType GetType() const noexcept = 0;
    /** Whether a deferred value waits. Threads: any. */
    virtual bool HasPendingValue() const noexcept = 0;
    /** Clears the pending flag and writes the pending value into the state. Threads: the audio thread's
        apply step (or any thread while the audio thread does not render the owner). */
    virtual void ApplyPendingValue(ParameterOwner& element, ElementState* state) = 0;
    /** The description's id. Threads: any. */
    virtual ParameterId GetId() const noexcept = 0;

    /** Sets or clears the modulation holder. Threads: while the element builds its binding list. */
    virtual void SetModulation(ElementParamEnvelope* holder) noexcept = 0;
    /** Drops a waiting pending value. Threads: any. */
    virtual void ClearPendingValue() noexcept = 0;
};
} // namespace vyr
