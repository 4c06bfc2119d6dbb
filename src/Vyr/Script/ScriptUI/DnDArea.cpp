/*
 * Holds the script's side of a drop area: settings go out to the view and dropped paths come back.
 * Each setter stores its value through StoreWhenChanged, and a full update later copies all of
 * them to the component. A drop arrives as a component message, whose path is put into a fixed
 * buffer before the script's callback runs.
 */
#include "Vyr/Script/ScriptUI/DnDArea.h"

#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/Utils/TextCodec.h"

#include <cstring>
#include <string_view>

namespace vyr::ScriptUI
{
DnDArea::DnDArea(const String& name) : Widget(name)
{
    SetShowLabel(false);
}

void DnDArea::SetImage(const String& name)
{
    StoreWhenChanged(*this, image, name);
}

void DnDArea::SetDroppingImage(const String& name)
{
    StoreWhenChanged(*this, droppingImage, name);
}

void DnDArea::SetAcceptedFileFormat(std::int32_t format)
{
    StoreWhenChanged(*this, acceptedFormat, format);
}

std::shared_ptr<WidgetWrapper> DnDArea::CreateComponent(EngineProxy&, const String&)
{
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(),
                                           std::make_shared<DnDAreaComponent>());
}

void DnDArea::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    auto* area = dynamic_cast<DnDAreaComponent*>(component.GetContent());
    // Pictures are loaded again on each full update, so other kinds of update stop here.
    if (entry.kind != kFullUpdate || area == nullptr)
        return;
    WidgetManager* manager = GetWidgetManager();
    // An empty name or a missing manager gives an invalid image, which the view doesn't draw.
    const auto load = [manager](const String& name)
    { return manager != nullptr && !name.IsEmpty() ? manager->LoadImage(name) : juce::Image(); };
    area->SetAcceptedFileFormat(GetAcceptedFileFormat());
    area->SetImage(load(GetImage()));
    area->SetDroppingImage(load(GetDroppingImage()));
}

void DnDArea::HandleComponentMessage(const ComponentMessage& message)
{
    if (message.kind != kFileDroppedMessage)
        return;
    const std::string_view dropped(message.text.CStr(), message.text.Length());
    // At most 1023 bytes are copied into the 1024-byte buffer, which leaves room for the
    // terminator.
    const std::size_t length = Utf8PrefixLength(dropped, kMaxPathBytes);
    std::memcpy(filePath.data(), dropped.data(), length);
    filePath[length] = '\0';
    // Comes last, so the callback already finds the new path in GetFilePath.
    fileDropped.Call(*this);
}
} // namespace vyr::ScriptUI
