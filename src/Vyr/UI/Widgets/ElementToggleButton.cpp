/*
 * Follows the element tree through one or two bindings; ElementChanged tells them apart by the
 * path of each change.
 */
#include "Vyr/UI/Widgets/ElementToggleButton.h"

namespace vyr
{
ElementToggleButton::ElementToggleButton(EngineProxy& proxy, const String& path) : SimpleElementView(proxy)
{
    setClickingTogglesState(true);
    SetPath(path);
}

ElementToggleButton::ElementToggleButton(EngineProxy& proxy, const String& enable, const String& path)
    : SimpleElementView(proxy), enablePath(enable)
{
    setClickingTogglesState(true);
    // Stays disabled until a change reports an element at enablePath.
    setEnabled(false);
    Bind(enablePath);
    SetPath(path);
}

ElementToggleButton::~ElementToggleButton() = default;

void ElementToggleButton::ElementChanged(const ElementChange& change)
{
    if (change.path == GetPath())
    {
        SimpleElementView::ElementChanged(change);
        // Set without a notification, so following the tree does not reach the owner as a click
        // and make it change the element again.
        setToggleState(GetElement() != nullptr, juce::dontSendNotification);
    }
    else if (!enablePath.IsNull() && change.path == enablePath)
    {
        setEnabled(change.element != nullptr);
    }
}

void ElementToggleButton::paintOverChildren(juce::Graphics& g)
{
    if (!isEnabled() && dimWhenDisabled)
        g.fillAll(juce::Colours::grey.withAlpha(0.5f));
}
} // namespace vyr
