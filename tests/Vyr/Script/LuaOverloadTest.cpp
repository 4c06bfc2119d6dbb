// How a call picks among overloads of one name: the best fit, and an error when two fit equally well.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
// Overloads of one arity: a typed candidate beats one that takes any value; two that fit equally well make
// the call ambiguous rather than the first one winning.
int ByNumber(double)
{
    return 1;
}
int ByInteger(int)
{
    return 2;
}
int ByAny(lua::AnyValue)
{
    return 3;
}
int ByText(const char*)
{
    return 4;
}

TEST(LuaOverloadTest, TheBestFitIsCalledAndEqualFitsAreAmbiguous)
{
    BindingTestSession session;
    lua_State* state = session.manager.GetState();
    lua::RegisterGlobal<&ByNumber, &ByAny>(state, "typedFirst");
    lua::RegisterGlobal<&ByAny, &ByText>(state, "anyFirst");
    lua::RegisterGlobal<&ByNumber, &ByInteger>(state, "twoNumbers");
    EXPECT_EQ(session.Run("result = typedFirst(1) .. typedFirst({}) .. anyFirst('x') .. anyFirst(true)"), "1343");
    const std::string error = session.Run("result = twoNumbers(1)");
    EXPECT_NE(error.find("Ambiguous, candidates:\nnumber twoNumbers(number)\nnumber twoNumbers(number)"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("No matching"), std::string::npos) << error;
    EXPECT_NE(session.Run("result = twoNumbers('1')").find("No matching overload found, candidates:"),
              std::string::npos);
}
} // namespace
} // namespace vyr::test::script
