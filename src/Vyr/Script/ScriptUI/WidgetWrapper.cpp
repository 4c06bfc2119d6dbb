/*
 * Hosts one widget's content under a name label and links it to the script side. SetWidget puts
 * the content in place and resized lays it out. User actions leave through PostMessage, which
 * works once SetMessageTarget has given the wrapper its link, index and generation.
 * WithWidgetManager goes the other way and reaches the script's managers under the link's lock.
 */
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/ViewLink.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

namespace vyr::ScriptUI
{
namespace
{
/** The name labels' font height. */
constexpr float kWrapperLabelFontHeight = 14.0f;
} // namespace

WidgetWrapper::WidgetWrapper(const juce::String& name, std::shared_ptr<juce::Component> widgetContent)
    : juce::Component(name), nameLabel("Label", name)
{
    nameLabel.setJustificationType(juce::Justification(33));
    nameLabel.setColour(juce::Label::textColourId, juce::Colour(kLabelTextColour));
    addAndMakeVisible(nameLabel);
    SetWidget(std::move(widgetContent));
}

WidgetWrapper::~WidgetWrapper()
{
    // The content is shared and may outlive the wrapper, so it is taken out of the child list
    // first.
    if (content != nullptr)
        removeChildComponent(content.get());
}

void WidgetWrapper::SetWidget(std::shared_ptr<juce::Component> widgetContent)
{
    // The old content leaves the child list before the assignment below, which may destroy it.
    if (content != nullptr)
        removeChildComponent(content.get());
    content = std::move(widgetContent);
    if (content != nullptr)
    {
        addAndMakeVisible(*content);
        // Only the label's size is set here; the content gets its place below the label when
        // resized next runs.
        nameLabel.setSize(content->getWidth(), kLabelHeight);
    }
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(false);
}

void WidgetWrapper::SetLabelText(const String& text)
{
    nameLabel.setText(text.ToJuceString(), juce::dontSendNotification);
}

void WidgetWrapper::SetDisplayText(const String& text)
{
    // WidgetValueFormatter reads this text through its wrapper reference and gets no notice of a
    // change, hence the repaint.
    displayText = text;
    if (content != nullptr)
        content->repaint();
}

void WidgetWrapper::lookAndFeelChanged()
{
    if (auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        nameLabel.setFont(lookAndFeel->GetDefaultFont(kWrapperLabelFontHeight));
}

VyrLookAndFeel& WidgetWrapper::GetFactoryLookAndFeel()
{
    if (auto* lookAndFeel = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        return *lookAndFeel;
    // Made on first need and then kept, so the returned reference stays valid as long as the
    // wrapper does.
    if (fallbackLookAndFeel == nullptr)
        fallbackLookAndFeel = std::make_unique<juce::SharedResourcePointer<VyrLookAndFeel>>();
    return fallbackLookAndFeel->get();
}

void WidgetWrapper::resized()
{
    // With the label visible, a wrapper 125 high leaves the content 100, starting at 25; with it
    // hidden, the content fills the wrapper.
    if (nameLabel.isVisible())
    {
        nameLabel.setBounds(0, 0, getWidth(), kLabelHeight);
        if (content != nullptr)
            content->setBounds(0, kContentTop, getWidth(), getHeight() - kContentTop);
    }
    else if (content != nullptr)
        content->setBounds(0, 0, getWidth(), getHeight());
}

void WidgetWrapper::SetMessageTarget(std::shared_ptr<ViewLink> viewLink, int index, std::uint32_t build)
{
    link = std::move(viewLink);
    widgetIndex = index;
    generation = build;
}

bool WidgetWrapper::PostMessage(std::int32_t kind, std::int32_t value, double number, const String& text)
{
    if (link == nullptr)
        return false;
    ComponentMessage message;
    message.kind = kind;
    message.widgetIndex = widgetIndex;
    message.generation = generation;
    message.value = value;
    message.number = number;
    message.text = text;
    return link->Post(message);
}

bool WidgetWrapper::PostEventFromChild(juce::Component& child, std::int32_t value)
{
    // Only the direct parent is looked at: a component nested deeper inside the content finds no
    // wrapper here and its event is dropped with false.
    WidgetWrapper* wrapper = OfChild(child);
    return wrapper != nullptr && wrapper->PostMessage(kEventMessage, value);
}

WidgetWrapper* WidgetWrapper::OfChild(juce::Component& child)
{
    return dynamic_cast<WidgetWrapper*>(child.getParentComponent());
}

bool WidgetWrapper::WithWidgetManager(const std::function<void(WidgetManager&)>& use)
{
    if (link == nullptr)
        return false;
    // The guard is held while use runs, not just for the lookup. std::mutex is not recursive, so
    // use must not lock this link again.
    const std::lock_guard<std::mutex> guard(link->GetMutex());
    UIManager* uiManager = link->GetUIManager();
    WidgetManager* widgetManager = uiManager != nullptr ? uiManager->GetWidgetManager() : nullptr;
    if (widgetManager == nullptr)
        return false;
    use(*widgetManager);
    return true;
}
} // namespace vyr::ScriptUI
