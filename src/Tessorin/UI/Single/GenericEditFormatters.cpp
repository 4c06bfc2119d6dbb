#include "Tessorin/UI/Single/GenericEditFormatters.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tzr
{
namespace
{
/** The "Mode" id of the filter class; a proxy answers for its matches (the same type in every keygroup). */
vyr::ParameterId FilterTypeModeId(const vyr::Element* element)
{
    if (element == nullptr)
        return 0;
    if (const auto* proxy = dynamic_cast<const vyr::ElementProxy*>(element))
        return proxy->GetTargets().empty() ? 0 : (*proxy->GetTargets().begin())->GetParameterId("Mode");
    return element->GetParameterId("Mode");
}

std::int32_t FilterTypeFormatterMode(const vyr::Element* element)
{
    if (element == nullptr)
        return 0;
    const vyr::ParameterId id = FilterTypeModeId(element);
    return id != 0 ? element->GetParameter<std::int32_t>(id) : 0;
}

const char* FilterTypeFormatterModeText(std::int32_t mode, std::initializer_list<const char*> texts)
{
    std::int32_t index = 0;
    for (const char* text : texts)
        if (index++ == mode)
            return text;
    return "";
}
} // namespace

vyr::String FilterTypeFormatter::ValueToText(const vyr::Element* element, const vyr::String& value)
{
    const std::string type(value.CStr());
    if (type == "Analog Filter")
        return vyr::String(FilterTypeFormatterModeText(FilterTypeFormatterMode(element),
                                                       {"Analog LP", "Analog HP", "Analog BP"}));
    if (type == "Rez Filter")
        return vyr::String(FilterTypeFormatterModeText(FilterTypeFormatterMode(element), {"Rez LP", "Rez HP", "Rez BP"}));
    if (type == "Comb Filter")
        return vyr::String(FilterTypeFormatterModeText(FilterTypeFormatterMode(element), {"Comb+", "Comb-"}));
    if (type == "LPF1")
        return vyr::String("LP1");
    if (type == "LPF2")
        return vyr::String("LP2");
    if (type == "Biquad Filter")
        return vyr::String(FilterTypeFormatterModeText(FilterTypeFormatterMode(element), {"HPF", "LP3"}));
    return value;
}

vyr::String PitchBendFormatter::ValueToText(const vyr::Element*, float value)
{
    return vyr::String(std::to_string(static_cast<long long>(value)).c_str());
}
FilterTypeLabel::FilterTypeLabel(vyr::EngineProxy& proxy) : vyr::ParamLabel(proxy)
{
    SetFormatter(new FilterTypeFormatter());
}

void FilterTypeLabel::ElementChanged(const vyr::ElementChange& change)
{
    vyr::ParamLabel::ElementChanged(change);
    if (binding)
        return;
    const vyr::ParameterId newModeId = FilterTypeModeId(change.element);
    if (newModeId == modeId)
        return;
    // Binding reports the element again at once; the flag keeps that report from binding once more.
    binding = true;
    if (modeId != 0)
        UnbindParameter(GetPath(), modeId);
    modeId = newModeId;
    if (modeId != 0)
        BindParameter(GetPath(), modeId);
    binding = false;
}

void FilterTypeLabel::ParameterChanged(const vyr::String& path, const vyr::Element& element, unsigned id)
{
    if (modeId != 0 && id == modeId)
    {
        Refresh();
        return;
    }
    vyr::ParamLabel::ParameterChanged(path, element, id);
}
} // namespace tzr
