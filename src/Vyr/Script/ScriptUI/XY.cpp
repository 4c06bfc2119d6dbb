/*
 * Builds and updates the view of an XY pad. CreateComponent resolves the two parameter names to
 * ids and wraps a pad of the matching value type in a WidgetWrapper. ApplyToComponent later finds
 * that pad again inside the wrapper and hands it the handle image and the drag rule.
 */
#include "Vyr/Script/ScriptUI/XY.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Widgets/ParamXY.h"

namespace vyr::ScriptUI
{
namespace
{
// Gives null for null content and for a ParamXY of the other value type, so callers can try one
// type after the other.
template <typename T> XYPad* FindPad(juce::Component* content)
{
    auto* pad = dynamic_cast<ParamXY<T>*>(content);
    return pad != nullptr ? &pad->GetPad() : nullptr;
}
} // namespace

XY::XY(const String& name, const String& x, const String& y) : Widget(name), paramX(x), paramY(y)
{
    SetShowLabel(false);
}

void XY::SetCanOnlyDragHandle(bool only)
{
    // Unlike the name setters, this queues an update even when the value is unchanged.
    canOnlyDragHandle.store(only, std::memory_order_relaxed);
    QueueUpdate();
}

std::shared_ptr<WidgetWrapper> XY::CreateComponent(EngineProxy& proxy, const String& elementPath)
{
    const ScriptProcessor* processor =
        GetWidgetManager() != nullptr ? GetWidgetManager()->GetProcessor() : nullptr;
    // Local copies keep the buffers behind CStr alive during the lookups.
    const String x = GetParamX(), y = GetParamY();
    // An empty name or a missing processor leaves the axis with id 0.
    const unsigned xId = processor != nullptr && !x.IsEmpty() ? processor->GetParameterId(x.CStr()) : 0;
    const unsigned yId = processor != nullptr && !y.IsEmpty() ? processor->GetParameterId(y.CStr()) : 0;
    std::shared_ptr<juce::Component> pad;
    // The x parameter's type alone picks the pad's value type; anything but Int gives a float pad.
    if (ParameterRegistry::Instance().GetType(xId) == ParameterType::Int)
        pad = std::make_shared<ParamXY<std::int32_t>>(proxy, elementPath, xId, yId);
    else
        pad = std::make_shared<ParamXY<float>>(proxy, elementPath, xId, yId);
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::move(pad));
}

void XY::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    if (entry.kind != kFullUpdate)
        return;
    XYPad* pad = FindPad<float>(component.GetContent());
    if (pad == nullptr)
        pad = FindPad<std::int32_t>(component.GetContent());
    if (pad == nullptr)
        return;
    const String image = GetHandleImage();
    // Without an image name, a null image is passed, which replaces one set earlier.
    pad->SetHandleImage(image.IsEmpty() || GetWidgetManager() == nullptr
                            ? juce::Image()
                            : GetWidgetManager()->LoadImage(image));
    pad->SetHandleHitTestOnly(GetCanOnlyDragHandle());
}
} // namespace vyr::ScriptUI
