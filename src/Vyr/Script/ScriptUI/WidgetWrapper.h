#pragma once

#include "Vyr/Script/ScriptUI/ScriptUITypes.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vyr
{
class VyrLookAndFeel;
}

namespace vyr::ScriptUI
{
class ViewLink;
class WidgetManager;

/*  The component that hosts every widget's view: the content and a name label above it. Always held by a
    shared owner (the content component) so that it can hand out shared references to itself. It reports user
    actions through the view link, naming its widget by index and build generation.

    Threads: message thread. */
class WidgetWrapper : public juce::Component, public std::enable_shared_from_this<WidgetWrapper>
{
  public:
    /** Height of the name label and the gap below it. */
    static constexpr int kLabelHeight = 20;
    static constexpr int kContentTop = 25;
    static constexpr juce::uint32 kLabelTextColour = 0xffe3d7ca;

    WidgetWrapper(const juce::String& name, std::shared_ptr<juce::Component> content);
    ~WidgetWrapper() override;

    /** Takes the content: a visible child, the label sized to its width, clicks to the children only. */
    void SetWidget(std::shared_ptr<juce::Component> content);
    juce::Component* GetContent() const noexcept { return content.get(); }
    const std::shared_ptr<juce::Component>& GetSharedContent() const noexcept { return content; }

    virtual void SetLabelText(const String& text);
    virtual void SetDisplayText(const String& text);
    const String& GetDisplayText() const noexcept { return displayText; }
    juce::Label& GetNameLabel() noexcept { return nameLabel; }
    bool IsLabelVisible() const noexcept { return nameLabel.isVisible(); }
    void SetLabelVisible(bool visible) { nameLabel.setVisible(visible); }

    void resized() override;
    void lookAndFeelChanged() override;

    /** Where parameter widgets come from: the wrapper's look-and-feel, or a shared system look while that is
        none of the system's (an unparented wrapper in a plain JUCE host). */
    VyrLookAndFeel& GetFactoryLookAndFeel();

    /** Where component messages go: set by the view when it builds this component. */
    void SetMessageTarget(std::shared_ptr<ViewLink> viewLink, int widgetIndex, std::uint32_t generation);
    /** Posts (kind, this widget, value, number, text); false when dropped. */
    bool PostMessage(std::int32_t kind, std::int32_t value, double number = 0.0, const String& text = String());
    /** A child of a wrapper reports an event (kind 1) with a value through its parent wrapper. */
    static bool PostEventFromChild(juce::Component& child, std::int32_t value);
    /** The wrapper a child component is the content of, or null. */
    static WidgetWrapper* OfChild(juce::Component& child);
    /** Runs use with the script's widget manager under the view link's lock (so the managers cannot die
        meanwhile); false, without running it, when there are none. Never while posting. */
    bool WithWidgetManager(const std::function<void(WidgetManager&)>& use);

  private:
    std::shared_ptr<juce::Component> content;
    juce::Label nameLabel;
    String displayText;
    std::shared_ptr<ViewLink> link;
    int widgetIndex = -1;
    std::uint32_t generation = 0;
    std::unique_ptr<juce::SharedResourcePointer<VyrLookAndFeel>> fallbackLookAndFeel;
};
} // namespace vyr::ScriptUI
