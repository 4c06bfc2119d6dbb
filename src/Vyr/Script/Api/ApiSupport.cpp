/*
 * Converts between Lua handles and engine elements, and runs member bodies that push several
 * results. CallProtectedMember checks the arguments, copies them for a new frame, locks the
 * element through LockElement and runs the body through RunBody under lua_pcall. The shared
 * reference stays in the outer C++ frame, which an error raised in the body cannot jump over.
 */
#include "Vyr/Script/Api/ApiSupport.h"

#include "Vyr/Engine/Elements/Element.h"

#include <typeinfo>

namespace vyr::script
{
namespace
{
struct ProtectedCall
{
    int (*body)(lua_State*, Element*, int);
    Element* element;
};

/** The protected frame: its argument 1 is the call's record, the member's arguments follow. */
int RunBody(lua_State* state)
{
    const auto* call = static_cast<const ProtectedCall*>(lua_touserdata(state, 1));
    return call->body(state, call->element, 2);
}
} // namespace

Element* LockElement(lua_State* state, int index, std::shared_ptr<void>& strong)
{
    if (!lua::IsObjectOf(state, index, lua::ClassOf<Element>()))
        return nullptr;
    void* root = nullptr;
    strong = lua::LockWeakValue(state, index, root);
    return static_cast<Element*>(root);
}

void PushElement(lua_State* state, Element* element)
{
    // The only call that may raise comes first, while no local needs destroying.
    void* box = lua::NewWeakBox(state);
    std::shared_ptr<void> strong;
    const lua::ClassInfo* info = nullptr;
    if (element != nullptr)
    {
        std::shared_ptr<Element> typed = element->weak_from_this().lock();
        if (typed != nullptr)
            info = lua::FindDynamicClass(state, typeid(*typed));
        strong = std::move(typed);
    }
    // When the lookup finds no class for the dynamic type, the handle falls back to the Element
    // class.
    lua::FillWeakBox(state, box, strong, strong != nullptr ? element : nullptr,
                     info != nullptr ? *info : lua::ClassOf<Element>());
    lua::ReleaseStrong(strong);
}

int RaiseNoMatch(lua_State* state, const char* signature)
{
    return luaL_error(state, "No matching overload found, candidates:\n%s", signature);
}

int CallProtectedMember(lua_State* state, int arity, const char* signature,
                        int (*body)(lua_State*, Element*, int))
{
    const int count = lua_gettop(state);
    if (count != arity || !(lua_isnil(state, 1) || lua::IsObjectOf(state, 1, lua::ClassOf<Element>())))
        return RaiseNoMatch(state, signature);
    // Every push that may raise before the element is held: the frame's function, its record, the arguments.
    ProtectedCall* call = nullptr;
    lua_pushcfunction(state, &RunBody);
    call = static_cast<ProtectedCall*>(lua_newuserdata(state, sizeof(ProtectedCall)));
    call->body = body;
    call->element = nullptr;
    for (int i = 2; i <= count; ++i)
        lua_pushvalue(state, i);
    int status = 0;
    {
        std::shared_ptr<void> strong;
        call->element = LockElement(state, 1, strong);
        // The record takes the handle's place, so the number of arguments is again `count`: with
        // arity 3 it is the record plus arguments 2 and 3.
        status = lua_pcall(state, count, LUA_MULTRET, 0);
        lua::ReleaseStrong(strong);
    }
    if (status != 0)
        return lua_error(state);
    // lua_pcall has removed the function and its arguments, so whatever lies above the first
    // `count` slots is a result: top 5 with count 3 returns 2.
    return lua_gettop(state) - count;
}
} // namespace vyr::script
