/*
 * Turns blocks of modulation values into scaled results by looking each one up in a table of
 * points, and carries that table and its settings to and from XML. Registration has to run first,
 * because the constructor binds the registered ids to the object's fields, which Map then reads
 * directly. Loading passes through LoadAttributes, ParseCurve and SetCurve; saving passes through
 * SaveState and FormatCurve. The two text directions share one convention: the writer drops the
 * last point and the reader appends a copy of the last one it read.
 */
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
struct MapperIds
{
    std::atomic<ParameterId> min{0};
    std::atomic<ParameterId> max{0};
    std::atomic<ParameterId> integer{0};
    std::atomic<ParameterId> discrete{0};
    std::atomic<ParameterId> displayName{0};
};

MapperIds controlSignalMapperIds;

/** Persistent and held by the mapper itself. */
template <typename T> ParameterId RegisterHeld(const ParameterDescription<T>& description)
{
    return ParameterRegistry::Instance().Add(description);
}

ParameterDescription<float> MakeScale(const char* name, float defaultValue)
{
    // An empty range (min 1, max 0): scales are never clamped on load.
    ParameterDescription<float> scale(name, ParameterRange{1.0f, 0.0f}, ParameterUnit::Generic, nullptr,
                                      defaultValue, false, true);
    return scale;
}

// Point k holds k / 129, so the curve starts at 0 and ends at 128 / 129. No point is negative, so
// Map scales this curve by the maximum alone, and the minimum has no effect until other points are
// set.
std::vector<float> MakeDefaultCurve()
{
    std::vector<float> points(ControlSignalMapper::kDefaultPoints);
    for (std::size_t k = 0; k < points.size(); ++k)
        points[k] = static_cast<float>(k) / static_cast<float>(ControlSignalMapper::kDefaultPoints);
    return points;
}

// The match is exact and case-sensitive: a missing attribute, "False" or "0" all give false here,
// which the legacy loader reads as a flag that is on.
bool IsFalseText(const char* text)
{
    return text != nullptr && std::strcmp(text, "false") == 0;
}
} // namespace

void ControlSignalMapper::RegisterParameters()
{
    static std::once_flag once;
    // Later calls do nothing, so no id is registered twice. The creator builds mappers with an
    // empty name, whose display name LoadAttributes then fills from the element's name.
    std::call_once(once, [] {
        Element::RegisterParameters();
        controlSignalMapperIds.min.store(RegisterHeld(MakeScale("Min", -1.0f)));
        controlSignalMapperIds.max.store(RegisterHeld(MakeScale("Max", 1.0f)));
        controlSignalMapperIds.integer.store(RegisterHeld(ParameterDescription<bool>("Integer", false, false, true)));
        controlSignalMapperIds.discrete.store(RegisterHeld(ParameterDescription<bool>("Discrete", false, false, true)));
        controlSignalMapperIds.displayName.store(RegisterHeld(ParameterDescription<String>("DisplayName", String(), false, true)));
        // Connections make their mappers by type name.
        ElementFactory::Instance().SetCreator(
            String("ControlSignalMapper"), [](const String&) { return std::make_shared<ControlSignalMapper>(String()); });
    });
}

ParameterId ControlSignalMapper::GetMinId() noexcept
{
    return controlSignalMapperIds.min.load();
}

ParameterId ControlSignalMapper::GetMaxId() noexcept
{
    return controlSignalMapperIds.max.load();
}

ParameterId ControlSignalMapper::GetIntegerId() noexcept
{
    return controlSignalMapperIds.integer.load();
}

ParameterId ControlSignalMapper::GetDiscreteId() noexcept
{
    return controlSignalMapperIds.discrete.load();
}

ParameterId ControlSignalMapper::GetDisplayNameId() noexcept
{
    return controlSignalMapperIds.displayName.load();
}

ControlSignalMapper::ControlSignalMapper(const String& elementName)
    : Element("ControlSignalMapper", elementName), displayName(elementName), curve(MakeDefaultCurve())
{
    SetStates(new ElementState(this), new ElementState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(GetMinId(), this, &ControlSignalMapper::GetMinValue,
                                                           &ControlSignalMapper::SetMinValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(GetMaxId(), this, &ControlSignalMapper::GetMaxValue,
                                                           &ControlSignalMapper::SetMaxValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        GetIntegerId(), this, &ControlSignalMapper::GetIntegerValue, &ControlSignalMapper::SetIntegerValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        GetDiscreteId(), this, &ControlSignalMapper::GetDiscreteValue, &ControlSignalMapper::SetDiscreteValue));
    infos.push_back(std::make_unique<ParameterInfo<String>>(GetDisplayNameId(), this,
                                                            &ControlSignalMapper::GetDisplayNameValue,
                                                            &ControlSignalMapper::SetDisplayNameValue));
    infos.push_back(std::make_unique<ParameterInfo<String>>(Element::GetDisplayTypeId(), this,
                                                            &ControlSignalMapper::GetDisplayTypeValue,
                                                            &ControlSignalMapper::SetDisplayTypeValue));
    AddParameterInfos(std::move(infos));
}

ControlSignalMapper::~ControlSignalMapper() = default;

void ControlSignalMapper::Map(const float* values, float* results, std::uint32_t count, bool bipolar) const noexcept
{
    const std::size_t n = curve.size();
    for (std::uint32_t k = 0; k < count; ++k)
    {
        float u = bipolar ? values[k] * 0.5f + 0.5f : values[k];
        // Out-of-range and NaN sources would index outside the curve.
        u = std::isnan(u) ? 0.0f : std::clamp(u, 0.0f, 1.0f);

        float y = 0.0f;
        if (n == 1)
        {
            y = curve[0];
        }
        else if (n >= 2)
        {
            if (discrete)
            {
                // Truncation picks the point at or below the position: with 5 points, u = 0.6
                // gives 2.4 and picks point 2, u = 0.99 gives 3.96 and picks point 3, and u = 1
                // picks the last, point 4.
                const auto i = static_cast<std::size_t>(u * static_cast<float>(n - 1));
                y = curve[i];
            }
            else
            {
                // The scale is n - 2 so that i + 1 stays inside the curve at u = 1. With 129
                // points, u = 0.5 gives d = 63.5, halfway between points 63 and 64, while u = 1
                // gives d = 127 with no fraction, so the result is point 127 and point 128 adds
                // nothing.
                const float d = u * static_cast<float>(n - 2);
                const auto i = static_cast<std::size_t>(d);
                y = curve[i] + (curve[i + 1] - curve[i]) * (d - static_cast<float>(i));
            }
        }

        // Negating the minimum keeps the sign of y: with a minimum of -12, y = -0.5 gives -0.5 *
        // 12 = -6.
        float result = y >= 0.0f ? y * maximum : y * -minimum;
        // Halves go up, so 2.5 becomes 3 and -2.5 becomes -2. The sum is taken in double because
        // in float a value just below 0.5 plus 0.5 can round to 1, which would give 1 instead of
        // 0.
        if (integer)
            result = static_cast<float>(std::floor(static_cast<double>(result) + 0.5));
        // Written after values[k] has been read for the last time, which is what allows results
        // and values to be the same array.
        results[k] = result;
    }
}

void ControlSignalMapper::SetCurve(std::vector<float> points)
{
    curve = std::move(points);
    Changed.Emit(this);
}

String ControlSignalMapper::FormatCurve() const
{
    if (curve.size() < 2)
        return String();
    std::string text;
    text.reserve(curve.size() * 10);
    char number[64];
    // Points 0, 0.5, 1, 1 are written as "0.000000 0.500000 1.000000", and ParseCurve restores the
    // fourth by doubling the third.
    for (std::size_t k = 0; k + 1 < curve.size(); ++k)
    {
        // Documents are read on machines with any locale: always '.'.
        const auto written = std::to_chars(number, number + sizeof number, curve[k], std::chars_format::fixed, 6);
        if (written.ec != std::errc())
            continue;
        if (!text.empty())
            text.push_back(' ');
        text.append(number, written.ptr);
    }
    return String(text.c_str());
}

bool ControlSignalMapper::ParseCurve(const String& text)
{
    std::vector<String> pieces;
    text.Trim().Split(' ', pieces);
    std::vector<float> points;
    points.reserve(std::min(pieces.size(), kMaxPoints) + 1);
    for (const String& piece : pieces)
    {
        if (points.size() == kMaxPoints)
            break;
        bool ok = false;
        const float value = piece.ToFloat(&ok);
        if (ok)
            points.push_back(value);
    }
    const bool any = !points.empty();
    if (any)
        points.push_back(points.back());
    SetCurve(std::move(points));
    return any;
}

ParameterId ControlSignalMapper::ResolveParameterId(ParameterId id) const
{
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    switch (index)
    {
    case 0:
        return GetMinId();
    case 1:
        return GetMaxId();
    case 2:
        return GetIntegerId();
    case 3:
        return GetDiscreteId();
    default:
        return id;
    }
}

void ControlSignalMapper::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    // The base call returns nothing, so the node it made is found by comparing the last child
    // before and after. If that did not change, no node was added, and setting the text would
    // alter a sibling.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    Element::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;
    const String text = FormatCurve();
    if (text.IsNotEmpty())
        node->SetText(text.CStr());
}

bool ControlSignalMapper::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = Element::LoadAttributes(node, version);
    if (displayName.IsEmpty())
        SetParameter(GetDisplayNameId(), String(GetName()));
    if (node == nullptr)
        return loaded;

    // These fields are assigned directly and after the base has loaded, so they replace whatever
    // it stored. A NegRatio of 0.5 gives a minimum of -0.5; a missing ratio gives 0, which
    // flattens that half of the curve.
    if (version == -1)
    {
        // The older format: ratios instead of the range, and flags that are on unless they say "false".
        minimum = -node->FloatAttribute("NegRatio", 0.0f);
        maximum = node->FloatAttribute("PosRatio", 0.0f);
        integer = !IsFalseText(node->Attribute("Integer"));
        discrete = !IsFalseText(node->Attribute("Discreet"));
    }
    else
    {
        int misspelt = 0;
        if (node->QueryIntAttribute("Discreet", &misspelt) == tinyxml2::XML_SUCCESS)
            SetParameter(GetDiscreteId(), misspelt > 0);
    }

    // A node without text keeps the current curve, whereas a text without numbers replaces it with
    // an empty one.
    if (const char* text = node->GetText())
        ParseCurve(String(text));
    return loaded;
}
} // namespace vyr
