#pragma once

struct lua_State;

namespace vyr::ScriptUI
{
class Widget;

/*  A Lua value a widget keeps for later calls (`changed`, a file selector's or drop area's callback): a
    reference in the registry of the script's main state, released when replaced and when the widget dies.

    Threads: the thread that runs the script's Lua code. */
class ScriptCallback
{
  public:
    ScriptCallback() = default;
    ~ScriptCallback();
    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;

    /** Keeps the value at the stack index (nil included) and releases the one kept before. */
    void Set(lua_State* state, int stackIndex);
    /** Pushes the kept value, nil when none was ever set. */
    void Push(lua_State* state) const;
    bool IsSet() const noexcept { return state != nullptr; }

    /** When the kept value is a function: pushes it, the widget and what pushExtra pushes (extraCount
        values), and calls it under the runtime's time budget. Throws LuaError with the handled message when
        the call fails. */
    template <typename PushExtra> void Call(Widget& widget, int extraCount, PushExtra&& pushExtra)
    {
        const int base = PushFunctionAndWidget(widget);
        if (base < 0)
            return;
        pushExtra(state);
        Finish(base, 1 + extraCount);
    }
    void Call(Widget& widget)
    {
        Call(widget, 0, [](lua_State*) {});
    }

  private:
    /** The stack top before the function, or -1 (and nothing pushed) when no function is kept. */
    int PushFunctionAndWidget(Widget& widget);
    void Finish(int base, int arguments);

    lua_State* state = nullptr;
    int reference = -2;
};
} // namespace vyr::ScriptUI
