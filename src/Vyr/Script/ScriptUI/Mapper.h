#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <memory>

namespace vyr
{
class ParameterMapper;
}

namespace vyr::ScriptUI
{
/** The curves a script picks for a float widget's parameter (`Mapper` in Lua). */
struct Mapper
{
    enum Type : int
    {
        Linear = 0,
        Exponential = 1,
        QuinticRoot = 2,
        QuarticRoot = 3,
        CubeRoot = 4,
        SquareRoot = 5,
        Quadratic = 6,
        Cubic = 7,
        Quartic = 8,
        Quintic = 9,
    };
    static constexpr int kLastType = Quintic;
    /** Units 0 to 18 are accepted, also those without a Lua constant. */
    static constexpr int kLastUnit = 18;
};

/** The mapper of a type over the range; types outside 1 to 9 give the linear one. Throws
    std::runtime_error("Exponential Mapper range should be strictly positive") for an exponential mapper over
    a range whose minimum is 0 or below. */
std::shared_ptr<ParameterMapper> CreateMapper(int type, ParameterRange range);

/** The parameter name of a widget name in scripts older than API version 11: blanks, "/", "<" and ">"
    become "_", parentheses "_x0028_" and "_x0029_", so that it can name an XML attribute. */
String MakeParameterName(const String& name);
} // namespace vyr::ScriptUI
