#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vyr::detail
{
/** The parts of a pointer-to-member-function type. */
template <typename Fn>
struct MemberFunctionTraits;

#define VYR_MEMBER_FUNCTION_TRAITS(QUALIFIERS)                                                                  \
    template <typename R, typename C, typename... A>                                                            \
    struct MemberFunctionTraits<R (C::*)(A...) QUALIFIERS>                                                      \
    {                                                                                                           \
        using Class = C;                                                                                        \
        using Result = R;                                                                                       \
        using Arguments = std::tuple<A...>;                                                                     \
        static constexpr std::size_t arity = sizeof...(A);                                                      \
    };
VYR_MEMBER_FUNCTION_TRAITS()
VYR_MEMBER_FUNCTION_TRAITS(const)
VYR_MEMBER_FUNCTION_TRAITS(noexcept)
VYR_MEMBER_FUNCTION_TRAITS(const noexcept)
#undef VYR_MEMBER_FUNCTION_TRAITS

/** Whether the member function's first argument is a state pointer (values kept in element states)
    rather than an index or the value (values held by the object itself). */
template <typename Fn>
constexpr bool TakesState() noexcept
{
    using Traits = MemberFunctionTraits<Fn>;
    if constexpr (Traits::arity == 0)
        return false;
    else
        return std::is_pointer_v<std::tuple_element_t<0, typename Traits::Arguments>>;
}

/** The bytes of a pointer to a member function of any class, kept without knowing the class. The Itanium
    ABI gives every such pointer two words; the static_assert guards the assumption. */
struct StoredMemberFunction
{
    alignas(std::max_align_t) unsigned char bytes[2 * sizeof(void*)] = {};

    template <typename Fn>
    static StoredMemberFunction From(Fn fn) noexcept
    {
        static_assert(sizeof(Fn) <= sizeof(bytes), "member function pointer larger than expected");
        StoredMemberFunction stored;
        std::memcpy(stored.bytes, &fn, sizeof(Fn));
        return stored;
    }

    template <typename Fn>
    Fn As() const noexcept
    {
        Fn fn;
        std::memcpy(&fn, bytes, sizeof(Fn));
        return fn;
    }
};
} // namespace vyr::detail
