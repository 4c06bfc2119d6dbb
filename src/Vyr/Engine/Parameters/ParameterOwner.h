#pragma once

#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <atomic>
#include <cstdint>

namespace vyr
{
class ElementState;
class ParameterInfoBase;
template <typename T>
class ParameterInfo;

/** What parameter bindings, descriptions and mappers need of the object whose parameters they serve: its
    bindings by id, its prototype state, its change notification, and the two flags that carry deferred
    values to the audio thread. The element base derives from it.

    The typed helpers treat an id the owner has no binding of that type for as absent: reads give the
    type's default (0, false, a null text) and writes do nothing. */
class ParameterOwner
{
public:
    ParameterOwner() = default;
    ParameterOwner(const ParameterOwner&) = delete;
    ParameterOwner& operator=(const ParameterOwner&) = delete;
    virtual ~ParameterOwner() = default;

    /** The binding of the id (generic ids resolved by the owner), or null. Threads: any thread that may
        read the owner's binding list (the audio thread included). */
    virtual ParameterInfoBase* FindParameterInfo(ParameterId id) const = 0;

    /** The state that holds the current parameter values. Threads: any. */
    virtual ElementState* GetPrototypeState() const = 0;

    /** Called after every set through a binding: marks the owner modified when asked, then tells the
        owner's listeners. Threads: the setting thread. */
    virtual void NotifyParameterChanged(ParameterId id, bool markModified) = 0;

    /** The object whose parameters value texts are made for: itself, or, for a user-interface proxy, the
        engine element it currently stands for (null when it stands for none). Threads: any. */
    virtual ParameterOwner* ResolveProxy() { return this; }

    /** Whether tempo-syncable values show and map as tempo divisions: true when the owner binds the
        "SyncToHost" parameter and it is on. The base binds none. Threads: any; the audio thread too. */
    virtual bool IsSyncedToHost() const { return false; }

    /** The binding of the id when its value type is T (float, int32_t, bool, String), else null. */
    template <typename T>
    ParameterInfo<T>* FindParameterInfoAs(ParameterId id) const;

    /** The parameter's current value (a pending value wins); T's default for an id without such a
        binding. Threads: any. */
    template <typename T>
    T GetParameterValue(ParameterId id) const;

    /** Sets the value through the binding, at the next apply step when deferred, else into the prototype
        state at once; false (and nothing changes) for an id without such a binding.
        Threads: deferred from any thread; otherwise the audio thread or a holder of the owner's lock. */
    template <typename T>
    bool SetParameterValue(ParameterId id, const T& value, bool deferred);

    /** Flags carrying deferred changes to the audio thread: raised by writers, taken (read and cleared) by
        the apply step. Each raise moves the hold count after the flag: a voice's value held at rest is then
        checked in full, which applies the change. Threads: any; lock-free. */
    void RaiseParametersChanged() noexcept
    {
        parametersChanged_.exchange(1);
        MoveModulationHoldEpoch();
    }
    void RaiseValuesPending() noexcept
    {
        valuesPending_.exchange(1);
        MoveModulationHoldEpoch();
    }
    // Read before taken: the audio thread asks every element every block, and an exchange writes the flag's
    // cache line even when nothing changed.
    bool TakeParametersChanged() noexcept
    {
        return parametersChanged_.load(std::memory_order_relaxed) != 0 && parametersChanged_.exchange(0) != 0;
    }
    bool TakeValuesPending() noexcept
    {
        return valuesPending_.load(std::memory_order_relaxed) != 0 && valuesPending_.exchange(0) != 0;
    }
    bool AreParametersChanged() const noexcept { return parametersChanged_.load() != 0; }
    bool AreValuesPending() const noexcept { return valuesPending_.load() != 0; }

private:
    std::atomic<uint8_t> parametersChanged_{0};
    std::atomic<uint8_t> valuesPending_{0};
};
} // namespace vyr

// The typed helpers are defined with the binding template.
#include "Vyr/Engine/Parameters/ParameterInfo.h"
