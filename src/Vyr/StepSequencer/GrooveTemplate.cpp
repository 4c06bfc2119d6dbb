/*
 * Keeps a looped groove table, stores it as XML and reads it at beat positions. The three lookups
 * all go through Interpolate, which turns beats into a step position, wraps it into the table and
 * blends two neighbouring steps; each lookup then scales the result to its own unit. Load keeps
 * the resolution above 0, because two of the lookups divide by it.
 */
#include "Vyr/StepSequencer/GrooveTemplate.h"

#include <tinyxml2.h>

#include <cmath>
#include <string>

namespace vyr
{
namespace
{
const char* const kTemplateTag = "GrooveTemplate";
const char* const kStepTag = "Step";

double ReadDouble(const tinyxml2::XMLElement& element, const char* name, double fallback)
{
    // Text such as "nan" or "inf" may parse as a number, so the value must also be finite before
    // it reaches the table.
    double value = fallback;
    if (element.QueryDoubleAttribute(name, &value) != tinyxml2::XML_SUCCESS || !std::isfinite(value))
        return fallback;
    return value;
}
} // namespace

GrooveTemplate::GrooveTemplate(std::uint32_t count, double stepsPerWholeNote)
    : steps(count), resolution(stepsPerWholeNote)
{
}

void GrooveTemplate::Save(tinyxml2::XMLNode& node) const
{
    tinyxml2::XMLDocument* document = node.GetDocument();
    tinyxml2::XMLElement* element = document->NewElement(kTemplateTag);
    element->SetAttribute("numSteps", static_cast<unsigned>(steps.size()));
    element->SetAttribute("resolution", resolution);
    for (const GrooveStep& step : steps)
    {
        tinyxml2::XMLElement* child = document->NewElement(kStepTag);
        child->SetAttribute("timeShift", step.timeShift);
        child->SetAttribute("velocityShift", step.velocityShift);
        element->InsertEndChild(child);
    }
    // Attached to the node, not merged into it: Load looks for this element as a child of the node
    // it is given.
    node.InsertEndChild(element);
}

bool GrooveTemplate::Load(const tinyxml2::XMLElement& node, String* problem)
{
    const tinyxml2::XMLElement* element = node.FirstChildElement(kTemplateTag);
    // A node without a template keeps the one there is.
    if (element == nullptr)
        return true;
    bool intact = true;
    std::int64_t count = 0;
    if (element->QueryInt64Attribute("numSteps", &count) != tinyxml2::XML_SUCCESS)
        count = 0;
    if (count < 0 || count > static_cast<std::int64_t>(kMaxSteps))
    {
        if (problem != nullptr)
            *problem = String("\"numSteps\" %1 is outside 0 to %2")
                           .Arg(String(std::to_string(count).c_str()))
                           .Arg(static_cast<int>(kMaxSteps));
        // Cut before the resize below, so that the document's number never sizes the table
        // directly.
        count = count < 0 ? 0 : static_cast<std::int64_t>(kMaxSteps);
        intact = false;
    }
    steps.resize(static_cast<std::size_t>(count));
    resolution = ReadDouble(*element, "resolution", kDefaultResolution);
    if (!(resolution > 0.0))
        resolution = kDefaultResolution;

    std::size_t index = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(kStepTag); child != nullptr;
         child = child->NextSiblingElement(kStepTag), ++index)
    {
        if (index >= kMaxSteps)
        {
            // A complaint about "numSteps" came first and is kept. Steps read up to this point
            // stay loaded.
            if (intact && problem != nullptr)
                *problem = String("more than %1 \"Step\" elements").Arg(static_cast<int>(kMaxSteps));
            intact = false;
            break;
        }
        // With "numSteps" 2 and three "Step" children, the third has index 2 and grows the table
        // to 3.
        if (steps.size() <= index)
            steps.resize(index + 1);
        steps[index].timeShift = ReadDouble(*child, "timeShift", 0.0);
        steps[index].velocityShift = ReadDouble(*child, "velocityShift", 0.0);
    }
    return intact;
}

void GrooveTemplate::SetTimeShift(std::uint32_t index, double value) noexcept
{
    if (steps.empty())
        return;
    // In a table of 16 steps, index 18 sets step 2.
    steps[index % steps.size()].timeShift = value;
}

// The field is a member pointer, so time and velocity shifts share the same wrapping and blending.
template <typename Field> double GrooveTemplate::Interpolate(double beats, Field field) const noexcept
{
    const std::size_t count = steps.size();
    // Four beats make a whole note: at resolution 16, beat 1.625 is position 6.5, halfway between
    // steps 6 and 7.
    const double p = beats * 0.25 * resolution;
    // An infinite or NaN position has no step, and converting it to an index would be undefined.
    if (count == 0 || !std::isfinite(p))
        return 0.0;
    const double n = static_cast<double>(count);
    double k = 0.0;
    double f = 0.0;
    if (p >= 0.0)
    {
        k = std::floor(p);
        f = p - k;
    }
    else if (p >= -1.0)
    {
        // Within one step before the start: extrapolate backwards from step 0 towards step 1.
        f = p;
    }
    else
    {
        // Position -1.25 in 16 steps gives k = -2 and f = 0.75; k then wraps to 14, so the result
        // lies three quarters of the way from step 14 to step 15.
        k = std::floor(p);
        f = p - k;
    }
    // Reduced in double so that huge positions never overflow an integer; negative ones wrap forwards.
    double wrapped = std::fmod(k, n);
    if (wrapped < 0.0)
        wrapped += n;
    std::size_t i = static_cast<std::size_t>(wrapped);
    if (i >= count)
        i = 0;
    // A table of one step pairs it with itself, so the result is the same at every position.
    const std::size_t j = i + 1 < count ? i + 1 : 0;
    const double a = steps[i].*field;
    const double b = steps[j].*field;
    return a + (b - a) * f;
}

double GrooveTemplate::GetTimeShift(double beats, double units) const noexcept
{
    // A shift of 0.5 at resolution 16 is one whole step on a grid of 32 units.
    return Interpolate(beats, &GrooveStep::timeShift) * units / resolution;
}

double GrooveTemplate::GetVelocityShift(double beats) const noexcept
{
    return Interpolate(beats, &GrooveStep::velocityShift);
}

double GrooveTemplate::GetShiftedPosition(double beats, double depth) const noexcept
{
    // One template step lasts 4 / resolution beats: at resolution 16, a shift of 0.5 with depth 1
    // moves the position by 0.125 beats.
    return beats + depth * 4.0 * Interpolate(beats, &GrooveStep::timeShift) / resolution;
}
} // namespace vyr
