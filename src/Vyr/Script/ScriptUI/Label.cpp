/*
 * Moves a label's text between the script and its view. SetText stages a text and either publishes
 * it at once or leaves it for FlushAtBlockEnd, which publishes and then queues the content update.
 * The view is filled from the stored fields, completely on a full update and with the text alone
 * on a content update. An edit comes back through the box shared with the JuceLabel, followed by a
 * message that makes HandleComponentEvent read it.
 */
#include "Vyr/Script/ScriptUI/Label.h"

#include "Vyr/Script/ScriptUI/AlignText.h"
#include "Vyr/Script/ScriptUI/JuceLabel.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/Utils/TextCodec.h"

#include <string_view>

namespace vyr::ScriptUI
{
namespace
{
// Null when the wrapper's content is no JuceLabel; both callers check for it.
JuceLabel* LabelOf(WidgetWrapper& component)
{
    return dynamic_cast<JuceLabel*>(component.GetContent());
}
} // namespace

Label::Label(const String& name) : Widget(name), text(CutText(std::string_view(name.CStr(), name.Length())))
{
    SetSize(110, 20);
    SetShowLabel(false);
}

// If the limit falls after the first byte of a two-byte character, that byte goes too and the
// result is one byte shorter than the limit.
String Label::CutText(const String& value)
{
    const std::string_view bytes(value.CStr(), value.Length());
    const std::size_t length = Utf8PrefixLength(bytes, kMaxTextBytes);
    if (length == bytes.size())
        return value;
    return String(bytes.data(), static_cast<std::uint32_t>(length), false);
}

// Returns a view into the caller's bytes, so it takes no heap and lasts only as long as they do.
std::string_view Label::CutLongText(std::string_view value) noexcept
{
    return value.substr(0, Utf8PrefixLength(value, kMaxTextBytes));
}

String Label::Copy(const TextSlots& field)
{
    TextSlots::Buffer shown;
    const std::size_t length = field.CopyTo(shown);
    return String(shown, static_cast<std::uint32_t>(length), false);
}

void Label::SetText(std::string_view value)
{
    // Staged before anything else, so whichever path publishes later finds the newest text. Of
    // three texts set in a block, the first arranges the deferral, the others return just below,
    // and the third is published.
    text.Stage(CutText(value));
    if (textDeferred)
        return;
    WidgetManager* manager = GetWidgetManager();
    // Inside a block the test fails before FlushAtBlockEnd is called, so nothing is published
    // early.
    if ((manager == nullptr || !manager->IsInScriptBlock()) && FlushAtBlockEnd())
        return;
    // In a block, or readers pin both other slots: kept for the block's end.
    if (manager != nullptr && manager->DeferToBlockEnd(*this))
    {
        textDeferred = true;
        return;
    }
    // No room to keep it: published now if it can be, else on the script's next read or set.
    FlushAtBlockEnd();
}

bool Label::FlushAtBlockEnd() noexcept
{
    // On failure textDeferred keeps its value and no update is queued. On success the update
    // follows the publishing, so the view cannot read the older text for it.
    if (!text.PublishStaged())
        return false;
    textDeferred = false;
    Queue(kEventUpdate);
    return true;
}

std::shared_ptr<WidgetWrapper> Label::CreateComponent(EngineProxy&, const String&)
{
    const juce::String shown = GetText().ToJuceString();
    // View and widget share the one edit box, so an edit can be written even after either has let
    // go of it.
    auto label = std::make_shared<JuceLabel>(shown, edited);
    auto wrapper = std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), nullptr);
    label->setFont(wrapper->GetFactoryLookAndFeel().GetDefaultFont(GetFontSize()));
    // The label is moved from here, so its font has to be set before.
    wrapper->SetWidget(std::move(label));
    return wrapper;
}

void Label::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    JuceLabel* label = LabelOf(component);
    if (entry.kind != kFullUpdate || label == nullptr)
        return;
    const float height = GetFontSize();
    juce::Font shownFont = component.GetFactoryLookAndFeel().GetDefaultFont(height);
    // The default font stays in use when no name is set, no manager exists or the named font
    // cannot be loaded.
    if (const String name = GetFont(); !name.IsEmpty() && GetWidgetManager() != nullptr)
        if (std::optional<juce::Font> found = GetWidgetManager()->LoadFont(name, height))
            shownFont = *found;
    label->setFont(shownFont.withHeight(height));
    const juce::String link = GetUrl().ToJuceString();
    label->SetUrl(link);
    label->setMouseCursor(link.isEmpty() ? juce::MouseCursor::ParentCursor : juce::MouseCursor::PointingHandCursor);
    // The last false makes an edit count, not vanish, when the editor loses focus.
    label->setEditable(false, IsEditable(), false);
    label->setMinimumHorizontalScale(GetMinimumHorizontalScale());
    label->setJustificationType(JustificationFromText(GetAlign()));
    label->setText(GetText().ToJuceString(), juce::dontSendNotification);
}

void Label::ApplyEventToComponent(const UpdateEntry&, WidgetWrapper& component)
{
    // Reads the current text, not the entry, so a late or repeated update still shows the latest.
    if (JuceLabel* label = LabelOf(component))
        label->setText(GetText().ToJuceString(), juce::dontSendNotification);
}

void Label::HandleComponentEvent(const ComponentMessage&)
{
    if (!IsEditable())
        return;
    // The message only signals an edit: of two edits made before it is handled, the later text is
    // read.
    const std::shared_ptr<const String> typed = edited->Get();
    // Stored before CallChanged, so the handler finds the new text.
    text.Set(CutText(std::string_view(typed->CStr(), typed->Length())));
    CallChanged();
}
} // namespace vyr::ScriptUI
