#pragma once

#include <cstdint>
#include <cstring>

namespace vyr
{
/** The identity of one signal connection: what a receiver records so that it can cut the connection again,
    and what disconnection looks for. Two keys are equal when their kinds are equal and: kind None, always;
    kind Member, same object and same member function; kind Free, same free function.

    Threads: any thread (a plain value). */
struct SlotKey
{
    enum class Kind : uint32_t
    {
        None = 0,
        Member = 1,
        Free = 2,
    };

    using FreeFunction = void (*)();

    Kind kind = Kind::None;
    const void* object = nullptr;
    /** The member-function pointer's two machine words: the function and the adjustment of the object
        pointer (the Itanium C++ ABI layout). */
    uintptr_t memberFunction[2] = {0, 0};
    FreeFunction freeFunction = nullptr;

    /** The key of a member function called on object (already converted to the class declaring it). */
    template <typename MemberFunction>
    static SlotKey ForMember(const void* object, MemberFunction function) noexcept
    {
        static_assert(sizeof(MemberFunction) <= sizeof(uintptr_t[2]),
                      "member-function pointers are expected to take at most two machine words");
        SlotKey key;
        key.kind = Kind::Member;
        key.object = object;
        std::memcpy(key.memberFunction, &function, sizeof(MemberFunction));
        return key;
    }

    template <typename R, typename... Args>
    static SlotKey ForFree(R (*function)(Args...)) noexcept
    {
        SlotKey key;
        key.kind = Kind::Free;
        key.freeFunction = reinterpret_cast<FreeFunction>(function);
        return key;
    }

    friend bool operator==(const SlotKey& a, const SlotKey& b) noexcept
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind)
        {
        case Kind::None:
            return true;
        case Kind::Member:
            // A null function word is the null member pointer, whatever its adjustment word holds.
            return a.object == b.object && a.memberFunction[0] == b.memberFunction[0] &&
                   (a.memberFunction[0] == 0 || a.memberFunction[1] == b.memberFunction[1]);
        case Kind::Free:
            return a.freeFunction == b.freeFunction;
        }
        return false;
    }
};
} // namespace vyr
