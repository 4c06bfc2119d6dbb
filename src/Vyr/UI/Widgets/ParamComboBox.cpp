/*
 * Maps a parameter's values to item ids and back. Binding an element runs ElementChanged, which
 * fills the list by type through UpdateItems or UpdateBoolItems, both relying on FillItems. Engine
 * values select an item silently in the typed handlers. A user's choice goes from showPopup to
 * PopupMenuFinished, whose selection change reaches comboBoxChanged and is written there. The rule
 * id = value - min + 1 is worked out separately in FillItems, IntParameterChanged and
 * comboBoxChanged, so a change to one must be made in all three.
 */
#include "Vyr/UI/Widgets/ParamComboBox.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"
#include "Vyr/UI/Widgets/SettingsPanelHost.h"

#include <memory>
#include <vector>

namespace vyr
{
namespace
{
/** One node of the popup's sub-menu tree, alive only while the popup is built. */
struct ComboMenuNode
{
    juce::String name;
    // Set on the last part of a path. The groups above it keep 0, which a popup menu returns when
    // nothing was chosen.
    int itemId = 0;
    bool enabled = true;
    bool ticked = false;
    std::vector<std::shared_ptr<ComboMenuNode>> children;
};

// Needs at least two dashes: "---" matches, while a lone "-" stays an ordinary item.
bool IsDashesOnly(const juce::String& text)
{
    return text.startsWith("--") && text.containsOnly("-");
}

void AddComboMenuNodes(juce::PopupMenu& menu, const ComboMenuNode& node, bool separators)
{
    for (const std::shared_ptr<ComboMenuNode>& child : node.children)
    {
        if (child->children.empty())
        {
            if (separators && IsDashesOnly(child->name) && child->itemId != 0)
                menu.addSeparator();
            else
                menu.addItem(child->itemId, child->name, child->enabled, child->ticked);
            continue;
        }
        juce::PopupMenu subMenu;
        // The sub-menu has to be complete before addSubMenu, which takes it by value.
        AddComboMenuNodes(subMenu, *child, separators);
        // The result id 0 makes the entry open its sub-menu only; it cannot be chosen itself.
        menu.addSubMenu(child->name, subMenu, child->enabled, nullptr, child->ticked, 0);
    }
}
} // namespace

ParamComboBox::ParamComboBox(EngineProxy& proxy)
    : juce::ComboBox("ParamComboBox"), SimpleElementParameterView(proxy)
{
    setEnabled(false);
    // The box listens to itself, so a selection made with a notification ends up in
    // comboBoxChanged.
    addListener(this);
}

ParamComboBox::ParamComboBox(EngineProxy& proxy, const String& path, unsigned id) : ParamComboBox(proxy)
{
    SetParameter(path, id);
}

ParamComboBox::~ParamComboBox()
{
    settingsPanel.reset();
    removeListener(this);
}

// Returns false and leaves both arguments alone when there is no int description. Callers start
// them at 0 and -1, which reads as an empty range.
bool ParamComboBox::GetIntRange(int& min, int& max) const
{
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(GetResolvedId());
    if (description == nullptr)
        return false;
    min = description->min;
    // With a minimum of 5 and an item count of 3 the last value is 7. A count of 0 gives a maximum
    // below the minimum, so loops over the range do not run.
    max = itemCount ? min + *itemCount - 1 : description->max;
    return true;
}

bool ParamComboBox::IsSeparatorText(const juce::String& text) const
{
    return separators && IsDashesOnly(text);
}

juce::String ParamComboBox::GetIntItemText(int index) const
{
    int min = 0, max = -1;
    if (!GetIntRange(min, max))
        return {};
    Element* element = GetElement();
    const std::int32_t value = min + index;
    if (formatter != nullptr)
        return formatter->ValueToText(element, static_cast<int>(value)).ToJuceString();
    // The lookup is dereferenced without a check because GetIntRange has just found the same
    // description.
    return ParameterRegistry::Instance().FindInt(GetResolvedId())->ValueToText(element, value).ToJuceString();
}

void ParamComboBox::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    if (GetElement() == nullptr)
    {
        // Cleared without a notification, so that losing the element is not taken for a choice by
        // the user.
        clear(juce::dontSendNotification);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    switch (GetTypeTag())
    {
    case ParameterType::String:
        // A string binding has no items; its text comes in through StringParameterChanged.
        clear(juce::dontSendNotification);
        break;
    case ParameterType::Bool:
        UpdateBoolItems();
        break;
    case ParameterType::Int:
        UpdateItems();
        break;
    default:
        // Types without a list, such as Float, leave the box disabled although an element is
        // bound.
        setEnabled(false);
        break;
    }
    Refresh();
}

void ParamComboBox::UpdateItems()
{
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(GetResolvedId());
    // The type is checked as well because owners can call this directly, whatever is bound.
    if (description == nullptr || GetTypeTag() != ParameterType::Int)
        return;
    deferred = !description->HasFlag(ParameterFlag::immediate);
    if (getTooltip().isEmpty() && !description->helpText.IsEmpty())
        setTooltip(description->helpText.ToJuceString());
    clear(juce::dontSendNotification);
    // A description whose range is inverted leaves the list empty, even if an item count is set.
    if (description->min <= description->max)
        FillItems();
}

void ParamComboBox::UpdateBoolItems()
{
    const ParameterDescription<bool>* description = ParameterRegistry::Instance().FindBool(GetResolvedId());
    if (description == nullptr)
        return;
    deferred = !description->HasFlag(ParameterFlag::immediate);
    if (getTooltip().isEmpty() && !description->helpText.IsEmpty())
        setTooltip(description->helpText.ToJuceString());
    clear(juce::dontSendNotification);
    FillItems();
}

// Only appends, so each caller clears the list first; otherwise the ids would occur twice.
void ParamComboBox::FillItems()
{
    Element* element = GetElement();
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    if (GetTypeTag() == ParameterType::Bool)
    {
        const ParameterDescription<bool>* description = registry.FindBool(GetResolvedId());
        for (const bool value : {false, true})
        {
            const String text = formatter != nullptr     ? formatter->ValueToText(element, value)
                                : description != nullptr ? description->ValueToText(element, value)
                                                         : String();
            // Ids start at 1 because juce reserves 0 for no selection. BoolParameterChanged relies
            // on 1 for false and 2 for true.
            addItem(text.ToJuceString(), value ? 2 : 1);
        }
    }
    else if (int min = 0, max = -1; GetTypeTag() == ParameterType::Int && GetIntRange(min, max))
    {
        // For a range of 3 to 6, i runs from 0 to 3 and the ids from 1 to 4.
        for (int i = 0; i <= max - min; ++i)
        {
            const juce::String text = GetIntItemText(i);
            // The closed box shows only the last part, "Name" for "Group/Name", and a text without
            // the separator is kept whole. BuildPopupMenu asks for the full text again to make the
            // groups.
            if (subMenus)
                addItem(text.fromLastOccurrenceOf(subMenuSeparator, false, false), i + 1);
            else if (formatter == nullptr && i > 0 && IsSeparatorText(text))
                addSeparator();
            else
                addItem(text, i + 1);
        }
    }
    Refresh();
}

void ParamComboBox::SetFormatter(ParamValueFormatter* newFormatter)
{
    // Deletes the formatter held before, so the pointer passed in must not be the one already
    // owned.
    formatter.reset(newFormatter);
    if (GetElement() == nullptr)
        return;
    clear(juce::dontSendNotification);
    FillItems();
    Refresh();
}

void ParamComboBox::SetBackgroundImage(const juce::Image& image)
{
    backgroundImage = image;
    repaint();
}

void ParamComboBox::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageWithin(backgroundImage, 0, 0, getWidth(), getHeight(),
                          juce::RectanglePlacement::fillDestination, false);
    else
        juce::ComboBox::paint(g);
}

void ParamComboBox::IntParameterChanged(const ParameterChange<int>& change)
{
    // A change that arrives while the mouse is held on the box is dropped, so the selection does
    // not move under the user's hand.
    if (isMouseButtonDown(false))
        return;
    int min = 0, max = -1;
    // With a minimum of 3, the value 5 selects id 3. The silent selection keeps it from being
    // written back.
    if (GetIntRange(min, max))
        setSelectedId(change.value - min + 1, juce::dontSendNotification);
}

void ParamComboBox::BoolParameterChanged(const ParameterChange<bool>& change)
{
    if (isMouseButtonDown(false))
        return;
    setSelectedId(change.value ? 2 : 1, juce::dontSendNotification);
}

void ParamComboBox::StringParameterChanged(const ParameterChange<String>& change)
{
    if (isMouseButtonDown(false))
        return;
    setText(change.value.ToJuceString(), juce::dontSendNotification);
}

void ParamComboBox::comboBoxChanged(juce::ComboBox*)
{
    const int index = getSelectedItemIndex();
    Element* element = GetElement();
    // The index is -1 when no item is selected, for instance after the selection was cleared;
    // nothing is written then and no gesture is sent.
    if (index < 0 || element == nullptr)
        return;
    const unsigned id = GetResolvedId();
    GetEngineProxy().ParameterGestureBegin.Emit(*element, id);
    if (GetTypeTag() == ParameterType::Bool)
    {
        // FillItems adds false first, so index 1 is true.
        element->SetParameterDeferred(id, index == 1, deferred);
    }
    else if (int min = 0, max = -1; GetTypeTag() == ParameterType::Int && GetIntRange(min, max))
    {
        // Uses the id, not the index, because a separator takes an id but no index. With a minimum
        // of 3, id 3 gives back the value 5.
        element->SetParameterDeferred(id, static_cast<std::int32_t>(getSelectedId() + min - 1), deferred);
    }
    GetEngineProxy().ParameterGestureEnd.Emit(*element, id);
}

juce::PopupMenu ParamComboBox::BuildPopupMenu()
{
    if (!subMenus)
    {
        // Works on a copy, so the ticks do not end up in the box's own menu. Entries with id 0,
        // such as separators, are passed over below.
        juce::PopupMenu menu = *getRootMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        {
            juce::PopupMenu::Item& item = it.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == getSelectedId();
        }
        return menu;
    }
    // Builds a tree from the item paths: "A/B", "A/C" and "D" give a group A holding B and C, with
    // D beside it.
    ComboMenuNode root;
    int min = 0, max = -1;
    if (GetTypeTag() == ParameterType::Int && GetIntRange(min, max))
    {
        for (int i = 0; i <= max - min; ++i)
        {
            // Index i stands for the value min + i only because FillItems adds no separators in
            // sub-menu mode, so the list must have been filled with sub-menus already enabled.
            const int id = getItemId(i);
            const bool enabled = isItemEnabled(id);
            juce::StringArray parts;
            parts.addTokens(GetIntItemText(i), subMenuSeparator, "");
            const bool ticked = id != 0 && id == getSelectedId();
            ComboMenuNode* node = &root;
            for (int p = 0; p < parts.size(); ++p)
            {
                const juce::String& part = parts[p];
                ComboMenuNode* existing = nullptr;
                // Dash-only parts are never merged, so two "--" entries in one group remain two
                // separators.
                if (!(separators && IsDashesOnly(part)))
                    for (const std::shared_ptr<ComboMenuNode>& child : node->children)
                        if (child->name == part)
                        {
                            existing = child.get();
                            break;
                        }
                if (existing != nullptr)
                {
                    // The tick is passed on to each group along the path, so the way to the
                    // selected item is marked at every level.
                    existing->ticked = existing->ticked || ticked;
                    node = existing;
                    continue;
                }
                auto child = std::make_shared<ComboMenuNode>();
                child->name = part;
                const bool last = p == parts.size() - 1;
                child->itemId = last ? id : 0;
                child->enabled = last ? enabled : true;
                child->ticked = ticked;
                node->children.push_back(child);
                // The raw pointer stays valid after child goes out of scope because the parent's
                // vector shares ownership.
                node = child.get();
            }
        }
    }
    juce::PopupMenu menu;
    AddComboMenuNodes(menu, root, separators);
    return menu;
}

void ParamComboBox::showPopup()
{
    // An owner can set the "menuHeight" property to fix the height of the entries; without it they
    // are as high as the box.
    const juce::var height = getProperties()["menuHeight"];
    const int itemHeight = height.isVoid() ? getHeight() : static_cast<int>(height);
    juce::PopupMenu menu = BuildPopupMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    const juce::PopupMenu::Options options = juce::PopupMenu::Options()
                                                 .withTargetComponent(this)
                                                 .withItemThatMustBeVisible(getSelectedId())
                                                 .withMinimumWidth(getWidth())
                                                 .withMaximumNumColumns(1)
                                                 .withStandardItemHeight(itemHeight);
    // Returns before anything is chosen, so whatever depends on the result belongs in
    // PopupMenuFinished.
    menu.showMenuAsync(options,
                       juce::ModalCallbackFunction::forComponent(&ParamComboBox::PopupMenuFinished, this));
}

void ParamComboBox::PopupMenuFinished(int result, ParamComboBox* box)
{
    if (box == nullptr)
        return;
    // Needed for a dismissed menu too: it clears the box's mark that a popup is open, without
    // which the next click would not open one.
    box->hidePopup();
    // The notification makes comboBoxChanged run later from the message loop. Picking the item
    // that is already selected changes nothing and so writes nothing.
    if (result != 0)
        box->setSelectedId(result, juce::sendNotificationAsync);
}

void ParamComboBox::mouseDown(const juce::MouseEvent& event)
{
    if (!IsPopupMenuClick(event.mods))
    {
        juce::ComboBox::mouseDown(event);
        return;
    }
    // The click ends here instead of going on to the base class, so the item list does not open
    // either.
    if (GetElement() == nullptr ||
        ParameterRegistry::Instance().GetType(GetResolvedId()) == ParameterType::String)
        return;
    OpenSettingsPanel(*this, settingsPanel, GetEngineProxy(), GetPath(), GetResolvedId(), GetTypeTag(),
                      event.mods.isAltDown(), true);
}
} // namespace vyr
