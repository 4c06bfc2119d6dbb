#pragma once

#include "Vyr/Engine/Parameters/MemberFunctionCall.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfoBase.h"
#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Engine/Parameters/ParameterPendingValue.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vyr
{
namespace detail
{
template <typename Setter>
concept IsSetter = std::is_member_function_pointer_v<Setter> || std::is_null_pointer_v<Setter>;
} // namespace detail

/** Ties one parameter of one object to where its value lives: a getter and a setter (member functions of
    the bound object, usually the element) called with the element state that holds the value and with up
    to three index arguments, or, for element-held parameters, without a state. It also carries the
    parameter's modulation holder and the pending value of a deferred set.

    Signatures, for i0..i2 the indices (any integral types) and v the value (const String& for text):
      stored in a state: T get(State*, i...), void set(State*, i..., v)
      element-held:      T get(i...),         void set(i..., v)
    State may be ElementState or a class derived from it. The number of indices follows from the
    signatures and must match the indices given; a mismatch does not compile. The setter may be nullptr
    (read-only parameters). Member functions may be const, noexcept or virtual. */
template <typename T>
class ParameterInfo final : public ParameterInfoBase
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, int32_t> || std::is_same_v<T, bool>
                      || std::is_same_v<T, String>,
                  "parameters are float, int32_t, bool or String");

public:
    using Description = ParameterDescription<T>;
    /** How setters receive the value: numbers by value, texts by reference. */
    using SetArgument = std::conditional_t<std::is_same_v<T, String>, const String&, T>;

    static constexpr std::size_t kMaxIndices = 3;

    /** Binds the description (the registry's copy) through getter and setter of one object. Throws
        std::invalid_argument for a null description or getter and setter that take a state where the
        description is element-held (or the reverse), std::out_of_range for an index above 65535.
        Threads: the element's constructor. */
    template <typename Object, typename Getter, typename Setter, typename... Indices>
        requires std::is_member_function_pointer_v<Getter> && detail::IsSetter<Setter> && (std::is_integral_v<Indices> && ...)
    ParameterInfo(const Description* description, Object* object, Getter getter, Setter setter, Indices... indices)
        : ParameterInfo(description, object, getter, object, setter, indices...)
    {
    }

    /** As above, with the getter and the setter called on different objects. */
    template <typename GetterObject, typename Getter, typename SetterObject, typename Setter, typename... Indices>
        requires std::is_member_function_pointer_v<Getter> && detail::IsSetter<Setter> && (std::is_integral_v<Indices> && ...)
    ParameterInfo(const Description* description, GetterObject* getterObject, Getter getter,
                  SetterObject* setterObject, Setter setter, Indices... indices)
        : description_(description)
    {
        if (description_ == nullptr)
            throw std::invalid_argument("parameter binding without a registered description");
        constexpr std::size_t count = sizeof...(Indices);
        static_assert(count <= kMaxIndices, "at most three index arguments");
        indexCount_ = static_cast<uint8_t>(count);
        [[maybe_unused]] std::size_t position = 0;
        ((indices_[position++] = CheckedIndex(indices)), ...);

        BindGetter<count>(getterObject, getter);
        BindSetter<count>(setterObject, setter);
    }

    /** Binds the process-wide registry's description of the id. */
    template <typename Object, typename Getter, typename Setter, typename... Indices>
        requires std::is_member_function_pointer_v<Getter> && detail::IsSetter<Setter> && (std::is_integral_v<Indices> && ...)
    ParameterInfo(ParameterId id, Object* object, Getter getter, Setter setter, Indices... indices)
        : ParameterInfo(ParameterRegistry::Instance().Find<T>(id), object, getter, object, setter, indices...)
    {
    }

    ElementParamEnvelope* GetModulation() const noexcept override { return holder_; }
    void SetModulation(ElementParamEnvelope* holder) noexcept override { holder_ = holder; }
    const ParameterDescriptionBase& GetDescriptionBase() const noexcept override { return *description_; }
    const Description& GetDescription() const noexcept { return *description_; }
    ParameterType GetType() const noexcept override { return description_->GetType(); }
    ParameterId GetId() const noexcept override { return description_->id; }
    bool HasPendingValue() const noexcept override { return pendingFlag_.load() != 0; }
    void ClearPendingValue() noexcept override
    {
        // Read first: a script's block clears each parameter it wrote, and almost none has a write waiting,
        // so the locked exchange is left to the rare one that has.
        if (pendingFlag_.load() != 0)
            pendingFlag_.exchange(0);
    }

    uint8_t GetIndexCount() const noexcept { return indexCount_; }
    uint16_t GetIndex(std::size_t position) const noexcept { return position < kMaxIndices ? indices_[position] : 0; }

    /** Calls the setter with the state (ignored for element-held parameters), the indices and the value;
        nothing without a setter. Threads: the state's user (the audio thread for render states). */
    void InvokeSetter(ElementState* state, SetArgument value)
    {
        if (setterCall_ != nullptr)
            setterCall_(setterObject_, setter_, state, indices_.data(), value);
    }

    /** Calls the getter with the state (ignored for element-held parameters) and the indices.
        Threads: the state's user. */
    T InvokeGetter(ElementState* state) const
    {
        return getterCall_(getterObject_, getter_, description_->IsElementHeld() ? nullptr : state, indices_.data());
    }

    /** The current value: read-only parameters always ask the getter (without a state); otherwise a
        waiting pending value, else the prototype state's value. Threads: any. */
    T GetValue(const ParameterOwner& element) const
    {
        if (description_->IsReadOnly())
            return getterCall_(getterObject_, getter_, nullptr, indices_.data());
        if (pendingFlag_.load() != 0)
        {
            T pending{};
            // A text being replaced right now: the prototype's value stands in until the writer is done.
            if (pending_.TryLoad(pending))
                return pending;
        }
        return InvokeGetter(element.GetPrototypeState());
    }

    /** Sets the value. Deferred: the value waits in the binding, and the owner's flags bring it into the
        prototype state at the next apply step. Otherwise: any waiting value is dropped and the value goes
        into the prototype state now. Either way the owner is told (and marked modified when the
        description is serialized). Read-only parameters are never set.
        Threads: deferred from any thread; otherwise the audio thread or a holder of the owner's lock. */
    void SetValue(ParameterOwner& element, SetArgument value, bool deferred)
    {
        if (description_->IsReadOnly())
            return;
        if (deferred)
        {
            pending_.Store(value);
            pendingFlag_.exchange(1);
            element.RaiseParametersChanged();
            element.RaiseValuesPending();
        }
        else
            SetValueUntold(element, value);
        element.NotifyParameterChanged(GetId(), description_->IsSerialized());
    }

    /** SetValue's set now, the owner not told: the caller tells it (NotifyParameterChanged with GetId()), and
        marks it modified when the description is serialized. False, nothing set, for a read-only parameter.
        Threads: as SetValue's set now. */
    bool SetValueUntold(ParameterOwner& element, SetArgument value)
    {
        if (description_->IsReadOnly())
            return false;
        pendingFlag_.exchange(0);
        InvokeSetter(element.GetPrototypeState(), value);
        element.RaiseParametersChanged();
        return true;
    }

    /** The flag is cleared before the value is read, so a set arriving in between is never lost: its
        value is read now, or its raised flag brings it in at the next apply step. Threads: the audio
        thread's apply step; never allocates. */
    void ApplyPendingValue(ParameterOwner& element, ElementState* state) override
    {
        pendingFlag_.exchange(0);
        T pending{};
        if (!pending_.TryLoad(pending))
        {
            // A writer is replacing the text: leave it for the next apply step.
            pendingFlag_.exchange(1);
            element.RaiseParametersChanged();
            element.RaiseValuesPending();
            return;
        }
        InvokeSetter(state, pending);
    }

private:
    using GetterCall = T (*)(void* object, const detail::StoredMemberFunction& fn, ElementState* state,
                             const uint16_t* indices);
    using SetterCall = void (*)(void* object, const detail::StoredMemberFunction& fn, ElementState* state,
                                const uint16_t* indices, SetArgument value);

    template <typename Fn, typename Sequence>
    struct Thunk;

    template <typename Fn, std::size_t... I>
    struct Thunk<Fn, std::index_sequence<I...>>
    {
        using Traits = detail::MemberFunctionTraits<Fn>;
        using Class = typename Traits::Class;

        static T Get(void* object, const detail::StoredMemberFunction& stored, ElementState* state,
                     const uint16_t* indices)
        {
            const Fn fn = stored.As<Fn>();
            Class* target = static_cast<Class*>(object);
            (void)indices;
            if constexpr (detail::TakesState<Fn>())
            {
                using StatePointer = std::tuple_element_t<0, typename Traits::Arguments>;
                return static_cast<T>((target->*fn)(static_cast<StatePointer>(state), indices[I]...));
            }
            else
            {
                (void)state;
                return static_cast<T>((target->*fn)(indices[I]...));
            }
        }

        static void Set(void* object, const detail::StoredMemberFunction& stored, ElementState* state,
                        const uint16_t* indices, SetArgument value)
        {
            const Fn fn = stored.As<Fn>();
            Class* target = static_cast<Class*>(object);
            (void)indices;
            if constexpr (detail::TakesState<Fn>())
            {
                using StatePointer = std::tuple_element_t<0, typename Traits::Arguments>;
                (target->*fn)(static_cast<StatePointer>(state), indices[I]..., value);
            }
            else
            {
                (void)state;
                (target->*fn)(indices[I]..., value);
            }
        }
    };

    template <typename Index>
    static uint16_t CheckedIndex(Index index)
    {
        if (!std::in_range<uint16_t>(index))
            throw std::out_of_range("parameter binding index above 65535");
        return static_cast<uint16_t>(index);
    }

    template <typename Fn, typename Object>
    static void* ClassPointer(Object* object)
    {
        // Converted to the member function's own class first, so that the pointer is adjusted for a base
        // that does not start the object.
        using Class = typename detail::MemberFunctionTraits<Fn>::Class;
        Class* target = object;
        return const_cast<void*>(static_cast<const void*>(target));
    }

    template <std::size_t Count, typename Object, typename Getter>
    void BindGetter(Object* object, Getter getter)
    {
        using Traits = detail::MemberFunctionTraits<Getter>;
        constexpr bool takesState = detail::TakesState<Getter>();
        static_assert(Traits::arity == Count + (takesState ? 1 : 0),
                      "getter arguments: an optional state, then one per index");
        static_assert(std::is_convertible_v<typename Traits::Result, T>, "getter result is not the value type");
        // A read-only getter may take a state: reads of the current value pass none.
        if (takesState == description_->IsElementHeld() && !(takesState && description_->IsReadOnly()))
            throw std::invalid_argument("parameter getter does not match the description's element-held flag");
        if (object == nullptr || getter == nullptr)
            throw std::invalid_argument("parameter binding without a getter");
        getterObject_ = ClassPointer<Getter>(object);
        getter_ = detail::StoredMemberFunction::From(getter);
        getterCall_ = &Thunk<Getter, std::make_index_sequence<Count>>::Get;
    }

    template <std::size_t Count, typename Object, typename Setter>
    void BindSetter(Object* object, Setter setter)
    {
        if constexpr (std::is_null_pointer_v<Setter>)
        {
            (void)object;
        }
        else
        {
            static_assert(std::is_member_function_pointer_v<Setter>, "setter is a member function or nullptr");
            using Traits = detail::MemberFunctionTraits<Setter>;
            constexpr bool takesState = detail::TakesState<Setter>();
            static_assert(Traits::arity == Count + (takesState ? 2 : 1),
                          "setter arguments: an optional state, one per index, then the value");
            if (setter == nullptr)
                return;
            if (takesState == description_->IsElementHeld())
                throw std::invalid_argument("parameter setter does not match the description's element-held flag");
            if (object == nullptr)
                throw std::invalid_argument("parameter setter without an object");
            setterObject_ = ClassPointer<Setter>(object);
            setter_ = detail::StoredMemberFunction::From(setter);
            setterCall_ = &Thunk<Setter, std::make_index_sequence<Count>>::Set;
        }
    }

    const Description* description_;
    ElementParamEnvelope* holder_ = nullptr;
    void* getterObject_ = nullptr;
    GetterCall getterCall_ = nullptr;
    detail::StoredMemberFunction getter_;
    void* setterObject_ = nullptr;
    SetterCall setterCall_ = nullptr;
    detail::StoredMemberFunction setter_;
    ParameterPendingValue<T> pending_;
    std::atomic<uint8_t> pendingFlag_{0};
    std::array<uint16_t, kMaxIndices> indices_{};
    uint8_t indexCount_ = 0;
};

template <typename T>
ParameterInfo<T>* ParameterOwner::FindParameterInfoAs(ParameterId id) const
{
    ParameterInfoBase* info = FindParameterInfo(id);
    if (info == nullptr || info->GetType() != ParameterTypeOf<T>())
        return nullptr;
    return static_cast<ParameterInfo<T>*>(info);
}

template <typename T>
T ParameterOwner::GetParameterValue(ParameterId id) const
{
    const ParameterInfo<T>* info = FindParameterInfoAs<T>(id);
    return info != nullptr ? info->GetValue(*this) : T{};
}

template <typename T>
bool ParameterOwner::SetParameterValue(ParameterId id, const T& value, bool deferred)
{
    ParameterInfo<T>* info = FindParameterInfoAs<T>(id);
    if (info == nullptr)
        return false;
    info->SetValue(*this, value, deferred);
    return true;
}
} // namespace vyr
