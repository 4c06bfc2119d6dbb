/*
 * Chooses the engine mapper for a script's curve number and range, and derives parameter names
 * through the widget name escaping.
 */
#include "Vyr/Script/ScriptUI/Mapper.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LinearParameterMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <stdexcept>

namespace vyr::ScriptUI
{
namespace
{
/** Shape values of the curve types 2 to 9: (1 - c) / 2 is the normalised output at half travel. */
constexpr float kCurveShapes[] = {-0.74110115f, -0.68179286f, -0.58740103f, -0.41421354f,
                                  0.5f,         0.75f,        0.875f,       0.9375f};
} // namespace

std::shared_ptr<ParameterMapper> CreateMapper(int type, ParameterRange range)
{
    if (type == Mapper::Exponential)
    {
        // Written as a negated comparison so that a NaN minimum is rejected along with zero and
        // negative ones.
        if (!(range.min > 0.0f))
            throw std::runtime_error("Exponential Mapper range should be strictly positive");
        return std::make_shared<LogMapper>(range, 0.0f);
    }
    // The table starts at type 2, hence the subtraction. Quadratic, type 6, reads index 4, which
    // is 0.5, and (1 - 0.5) / 2 gives 0.25 at half travel, the square of 0.5.
    if (type >= Mapper::QuinticRoot && type <= Mapper::Quintic)
        return std::make_shared<CurveMapper>(range, kCurveShapes[type - Mapper::QuinticRoot]);
    return std::make_shared<LinearParameterMapper>(range);
}

String MakeParameterName(const String& name)
{
    return Widget::EscapeName(name);
}
} // namespace vyr::ScriptUI
