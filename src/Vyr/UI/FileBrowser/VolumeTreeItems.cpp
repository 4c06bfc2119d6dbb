/*
 * Builds the rows of the volume tree and turns clicks on them into unmounts, soundbank checks and
 * signals of the tree. The root fills itself with group rows when opened, and a group with one row
 * per matching volume in the VFSHolder registry. Groups and volume rows enrol with the tree's
 * relay and leave it on destruction. An unmount merely flags the volume row; its group then
 * removes it on the message thread. Rows hold the tree by reference, so it must outlive them, and
 * an action that unmounts may delete the row it runs on.
 */
#include "Vyr/UI/FileBrowser/VolumeTreeItems.h"

#include "Vyr/FileSystem/FavouritePlaceholder.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr int kVolumeRowHeight = 16;
constexpr int kEjectButtonWidth = 15;
constexpr int kVolumeMenuItemHeight = 16;
constexpr int kVolumeMenuEntry = 1;
// Joins the conditions of the Loops, Sounds and Instruments searches below; selecting the search
// group's own row sends it. A type added to those searches needs adding here too, or the group row
// will not cover it.
const char* const kAllSearchesCondition = "( type='Loop' OR type='Sound' OR type='Instrument' )";

void PaintSelectedBackground(juce::TreeViewItem& item, juce::Graphics& g, int width, int height)
{
    if (!item.isSelected())
        return;
    juce::TreeView* tree = item.getOwnerView();
    // The true makes the lookup ask the tree's parent components as well, while RowTextColour
    // passes false and stops at the tree and its look and feel. A row without an owner view falls
    // back to grey.
    const juce::Colour base = tree != nullptr ? tree->findColour(juce::ListBox::outlineColourId, true)
                                              : juce::Colours::grey;
    g.setGradientFill(juce::ColourGradient(base, 0.0f, 0.0f, base.darker(1.0f), 0.0f, float(height), false));
    g.fillRect(0, 0, width, height);
}

juce::Colour RowTextColour(juce::TreeViewItem& item)
{
    juce::TreeView* tree = item.getOwnerView();
    return tree != nullptr ? tree->findColour(juce::ListBox::textColourId, false) : juce::Colours::black;
}

// The selection gradient fills the whole row, so it has to be drawn before the text. A 16-pixel
// row gets a font height of 12.8, and the text keeps 3 pixels free on either side.
void PaintRowTitle(juce::TreeViewItem& item, juce::Graphics& g, int width, int height, const juce::String& text)
{
    PaintSelectedBackground(item, g, width, height);
    g.setColour(RowTextColour(item));
    g.setFont(juce::Font(float(height) * 0.8f));
    g.drawText(text, 3, 0, width - 6, height, juce::Justification::centredLeft, true);
}

// Draws in a unit square, as the button scales the image to fit: the triangle spans y 0 to 0.6, a
// gap follows, and the bar spans 0.8 to 1. The released shapes belong to the composite, which
// deletes its children.
std::unique_ptr<juce::Drawable> MakeEjectImage()
{
    auto group = std::make_unique<juce::DrawableComposite>();
    auto triangle = std::make_unique<juce::DrawablePath>();
    juce::Path shape;
    shape.addTriangle(0.0f, 0.6f, 1.0f, 0.6f, 0.5f, 0.0f);
    triangle->setPath(shape);
    triangle->setFill(juce::Colour(0xffd3d3d3));
    auto bar = std::make_unique<juce::DrawablePath>();
    juce::Path rectangle;
    rectangle.addRectangle(0.0f, 0.8f, 1.0f, 0.2f);
    bar->setPath(rectangle);
    bar->setFill(juce::Colour(0xffd3d3d3));
    group->addAndMakeVisible(triangle.release());
    group->addAndMakeVisible(bar.release());
    group->resetBoundingBoxToContentArea();
    return group;
}

/** The row component of an ejectable volume: clicks pass to the tree, except on the eject button. */
class VolumeItemComponent : public juce::Component, private juce::Button::Listener
{
  public:
    explicit VolumeItemComponent(VolumeItem& owner)
        : item(owner), ejectButton("Eject", juce::DrawableButton::ImageFitted)
    {
        setInterceptsMouseClicks(false, true);
        const std::unique_ptr<juce::Drawable> image = MakeEjectImage();
        // The button keeps its own copy of the drawable, so the local image may be destroyed when
        // the constructor ends.
        ejectButton.setImages(image.get());
        ejectButton.setTooltip("Eject Volume");
        ejectButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        ejectButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        ejectButton.setWantsKeyboardFocus(false);
        ejectButton.addListener(this);
        addAndMakeVisible(ejectButton);
    }

    void resized() override { ejectButton.setBounds(getWidth() - kEjectButtonWidth, 0, kEjectButtonWidth, getHeight()); }

  private:
    // Eject can delete the row that item refers to, so nothing may use item after the call.
    void buttonClicked(juce::Button* button) override
    {
        if (button == &ejectButton)
            item.Eject(true);
    }

    VolumeItem& item;
    juce::DrawableButton ejectButton;
};
} // namespace

// ---- Root ------------------------------------------------------------------------------------------------

VolumeRootItem::VolumeRootItem(VolumeTree& owner, std::vector<int> kinds, bool searchGroup)
    : tree(owner), groupKinds(std::move(kinds)), showSearchGroup(searchGroup)
{
}

// Child rows exist only while the root is open. Clearing first keeps a repeated opening from
// doubling the groups, and on closing it deletes them; rows passed to addSubItem are owned by
// their parent.
void VolumeRootItem::itemOpennessChanged(bool isNowOpen)
{
    clearSubItems();
    if (!isNowOpen)
        return;
    if (showSearchGroup)
        addSubItem(new SearchGroupItem(tree));
    for (int kind : groupKinds)
        addSubItem(new VolumeGroupItem(tree, kind, VolumeTree::GroupTitle(kind)));
}

int VolumeRootItem::getItemHeight() const { return kVolumeRowHeight; }

// ---- Group -----------------------------------------------------------------------------------------------

VolumeGroupItem::VolumeGroupItem(VolumeTree& owner, int groupKind, const juce::String& groupTitle)
    : tree(owner), kind(groupKind), title(groupTitle)
{
    setLinesDrawnForSubItems(true);
    tree.GetRelay().AddGroup(this);
}

VolumeGroupItem::~VolumeGroupItem()
{
    // Leaving the relay comes before the cancel, because a notification arriving between the two
    // in the other order would queue an update for a group that is being destroyed.
    tree.GetRelay().RemoveGroup(this);
    cancelPendingUpdate();
    clearSubItems();
}

void VolumeGroupItem::itemOpennessChanged(bool isNowOpen)
{
    clearSubItems();
    if (isNowOpen)
        AddVolumeItems();
}

int VolumeGroupItem::getItemHeight() const { return kVolumeRowHeight; }

void VolumeGroupItem::paintItem(juce::Graphics& g, int width, int height) { PaintRowTitle(*this, g, width, height, title); }

// Rows appear in the order the registry returns the volumes. The test on kind and hidden name is
// the same as in handleAsyncUpdate; if the two differed, a group would change its content between
// opening and the next mount.
void VolumeGroupItem::AddVolumeItems()
{
    for (const std::shared_ptr<Volume>& volume : VFSHolder::GetInstance()->GetVolumes())
    {
        if (int(volume->GetKind()) == kind && !tree.IsHidden(volume->GetName()))
            addSubItem(new VolumeItem(tree, volume));
    }
}

// The volume is ignored because the update compares the whole registry with the rows. Several
// mounts before the message thread gets its turn therefore need just one update.
void VolumeGroupItem::OnVolumeMounted(Volume*) { triggerAsyncUpdate(); }

void VolumeGroupItem::OnVolumeUnmounted(Volume*)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The direct call below does the work of any queued update, so that one is dropped. Rows
        // can thus be deleted before this function returns, which callers further up, such as
        // VolumeItem::Eject, must allow for.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
        triggerAsyncUpdate();
}

// Brings the rows in line with the registry by removing and inserting single rows, so rows that
// stay keep their selection. A closed group has nothing to update, since opening it reads the
// registry afresh.
void VolumeGroupItem::handleAsyncUpdate()
{
    if (!isOpen())
        return;
    const std::vector<std::shared_ptr<Volume>> volumes = VFSHolder::GetInstance()->GetVolumes();
    // Counts down so that removing row i does not shift the rows still to be checked.
    for (int i = getNumSubItems() - 1; i >= 0; --i)
    {
        const juce::String name = getSubItem(i)->getUniqueName();
        // A flagged row reports an empty name and is never taken as mounted, so it goes even if a
        // volume of the same name has been mounted again in the meantime. The second loop can then
        // add a new row for that volume.
        const bool mounted = std::any_of(volumes.begin(), volumes.end(),
                                         [&name](const std::shared_ptr<Volume>& v)
                                         { return !name.isEmpty() && v->GetName().ToJuceString() == name; });
        if (!mounted)
            removeSubItem(i, true);
    }
    for (const std::shared_ptr<Volume>& volume : volumes)
    {
        if (int(volume->GetKind()) != kind || tree.IsHidden(volume->GetName()))
            continue;
        const juce::String name = volume->GetName().ToJuceString();
        int insertAt = getNumSubItems();
        bool present = false;
        for (int i = 0; i < getNumSubItems(); ++i)
        {
            if (getSubItem(i)->getUniqueName() == name)
            {
                present = true;
                break;
            }
        }
        if (present)
            continue;
        // Inserts before the first row whose name compares greater, or at the end if there is
        // none. With rows A and C, a new B stops at index 1 and lands between them.
        for (int i = 0; i < getNumSubItems(); ++i)
        {
            if (String(getSubItem(i)->getUniqueName()).Compare(volume->GetName(), true) > 0)
            {
                insertAt = i;
                break;
            }
        }
        addSubItem(new VolumeItem(tree, volume), insertAt);
    }
}

// ---- Volume row --------------------------------------------------------------------------------------------

VolumeItem::VolumeItem(VolumeTree& owner, const std::shared_ptr<Volume>& mounted)
    : tree(owner), volume(mounted), key(mounted.get()), name(mounted->GetName())
{
    // Enrolled last, when key and name are already set, because OnVolumeUnmounted may come from
    // another thread and reads key.
    tree.GetRelay().AddItem(this);
}

VolumeItem::~VolumeItem() { tree.GetRelay().RemoveItem(this); }

// Touches no more than the atomic flag, as it may run off the message thread. The flag is never
// cleared, so a volume mounted again needs a new row.
void VolumeItem::OnVolumeUnmounted(Volume* gone)
{
    if (gone == key)
        unmounted.store(true);
}

// The flag is tested before the lock because another owner can keep an unmounted volume alive, and
// the weak reference alone would still return it. Callers keep the returned share for as long as
// they use the volume.
std::shared_ptr<Volume> VolumeItem::GetVolume() const
{
    if (unmounted.load())
        return nullptr;
    return volume.lock();
}

// The flag also guards against address reuse: a new volume allocated where the old one was does
// not match the old row.
bool VolumeItem::Holds(const Volume* other) const { return other != nullptr && other == key && !unmounted.load(); }

// The empty name of an unmounted row is the mark by which the group's update finds and removes it.
juce::String VolumeItem::getUniqueName() const { return unmounted.load() ? juce::String() : name.ToJuceString(); }

int VolumeItem::getItemHeight() const { return kVolumeRowHeight; }

// Containers can be ejected, and native volumes only when they are optical discs. Both
// createItemComponent and paintItem ask here, so the button and the space left for it go together.
bool VolumeItem::IsEjectable() const
{
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr || !tree.ShowsEjectButtons())
        return false;
    return current->GetKind() == Volume::KindContainer ||
           (current->GetKind() == Volume::KindNative && current->GetMediaType() == Volume::MediaOpticalDisc);
}

std::unique_ptr<juce::Component> VolumeItem::createItemComponent()
{
    if (!IsEjectable())
        return nullptr;
    return std::make_unique<VolumeItemComponent>(*this);
}

void VolumeItem::paintItem(juce::Graphics& g, int width, int height)
{
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr)
        return;
    PaintSelectedBackground(*this, g, width, height);
    juce::Colour colour = RowTextColour(*this);
    if (dynamic_cast<DummyFavorite*>(current.get()) != nullptr)
        colour = colour.darker(0.8f);
    g.setColour(colour);
    g.setFont(juce::Font(float(height) * 0.8f));
    // The 21 is the 3-pixel left margin, the 15-pixel button and a 3-pixel gap. In a row 200 wide
    // the text ends at 182 and the button starts at 185.
    const int textWidth = width - (IsEjectable() ? 21 : 6);
    g.drawFittedText(current->GetDisplayName().ToJuceString(), 3, 0, textWidth, height,
                     juce::Justification::centredLeft, 1, 1.0f);
}

// Both entries share one id, as a menu holds at most one of them. HandleMenuResult repeats the
// same tests in the same order to tell which was meant, so the two functions must change together.
juce::PopupMenu VolumeItem::BuildMenu() const
{
    juce::PopupMenu menu;
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr)
        return menu;
    if (current->GetKind() == Volume::KindFavorite)
        menu.addItem(kVolumeMenuEntry, "Remove from Favorite Places");
    else if (dynamic_cast<VyrFS2Volume*>(current.get()) != nullptr)
        menu.addItem(kVolumeMenuEntry, "Verify soundbank integrity");
    return menu;
}

void VolumeItem::itemClicked(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    juce::PopupMenu menu = BuildMenu();
    if (menu.getNumItems() == 0)
        return;
    // The row may be gone when the menu answers; the tree outlives its rows and finds the row again.
    juce::Component::SafePointer<VolumeTree> owner(&tree);
    const String rowName = name;
    // The 1 by 1 area at the mouse is set after the target component because that call sets the
    // area to the component's bounds; the menu thus opens at the click. A dismissed menu answers
    // 0, which the callback ignores.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(event.eventComponent)
                           .withTargetScreenArea(juce::Rectangle<int>(event.getScreenX(), event.getScreenY(), 1, 1))
                           .withStandardItemHeight(kVolumeMenuItemHeight),
                       [owner, rowName](int result)
                       {
                           if (owner == nullptr || result != kVolumeMenuEntry)
                               return;
                           // Looks the volume up by name in the current registry, so a volume
                           // unmounted while the menu was open ends the action here.
                           const std::shared_ptr<Volume> target = VFSHolder::GetInstance()->GetVolumeByName(rowName);
                           if (target == nullptr)
                               return;
                           for (int kind : {0, 1, 2})
                           {
                               if (VolumeGroupItem* group = owner->GetGroupItem(kind))
                               {
                                   for (int i = 0; i < group->getNumSubItems(); ++i)
                                   {
                                       auto* row = dynamic_cast<VolumeItem*>(group->getSubItem(i));
                                       if (row != nullptr && row->Holds(target.get()))
                                       {
                                           // Removing a favorite can delete this row and change
                                           // the group's list, hence the return straight after the
                                           // call instead of another turn of the loop.
                                           row->HandleMenuResult(kVolumeMenuEntry);
                                           return;
                                       }
                                   }
                               }
                           }
                       });
}

void VolumeItem::HandleMenuResult(int result)
{
    if (result != kVolumeMenuEntry)
        return;
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr)
        return;
    if (current->GetKind() == Volume::KindFavorite)
        Eject(false); // the same in-use check as the eject button
    else if (dynamic_cast<VyrFS2Volume*>(current.get()) != nullptr)
        tree.VerifyVolume(current);
}

// Gives back the refusal as text and leaves showing it to Eject. An empty result covers both a
// completed unmount and a volume that had already gone.
String VolumeItem::TryUnmount()
{
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr)
        return {};
    if (current->GetUseCount() != 0)
        return String("Cannot unmount the volume %1: in use").Arg(current->GetDisplayName());
    // The local share keeps the volume alive through the call. The row itself may be deleted
    // during it, so no member is read afterwards.
    VFSHolder::GetInstance()->Unmount(current.get());
    return {};
}

void VolumeItem::Eject(bool selectDiskAfterwards)
{
    // The tree outlives this call; the row may not (the unmount's update removes it).
    VolumeTree& owner = tree;
    const String refusal = TryUnmount();
    if (!refusal.IsEmpty())
    {
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::NoIcon)
                                         .withTitle("Volume umnounting")
                                         .withMessage(refusal.ToJuceString())
                                         .withButton("OK"),
                                     nullptr);
        return;
    }
    if (!selectDiskAfterwards)
        return;
    // Goes through owner, not the member tree, as the row may be gone by now. Only the first
    // native volume is selected; without one the selection is left alone.
    for (const std::shared_ptr<Volume>& other : VFSHolder::GetInstance()->GetVolumes())
    {
        if (other->GetKind() == Volume::KindNative)
        {
            owner.SelectVolume(other.get());
            break;
        }
    }
}

// Deselecting a row or selecting an unmounted one sends nothing. The share is held until Emit
// returns, as StartFolderOf works on a reference to the volume.
void VolumeItem::itemSelectionChanged(bool isNowSelected)
{
    if (!isNowSelected)
        return;
    const std::shared_ptr<Volume> current = GetVolume();
    if (current == nullptr)
        return;
    tree.folderSelected.Emit(VolumeTree::StartFolderOf(*current, tree.IsMultiMode()));
}

// ---- Searches ----------------------------------------------------------------------------------------------

void SearchGroupItem::itemOpennessChanged(bool isNowOpen)
{
    // The four searches are fixed and rebuilt at each opening. The second string is a condition
    // that SearchItem passes on unchanged when its row is selected.
    clearSubItems();
    if (!isNowOpen)
        return;
    addSubItem(new SearchItem(tree, "Instruments", "type='Instrument'"));
    addSubItem(new SearchItem(tree, "Loops", "type='Loop'"));
    addSubItem(new SearchItem(tree, "Sounds", "type='Sound'"));
    addSubItem(new SearchItem(tree, "Favorites", "rating!=0"));
}

int SearchGroupItem::getItemHeight() const { return kVolumeRowHeight; }

void SearchGroupItem::paintItem(juce::Graphics& g, int width, int height) { PaintRowTitle(*this, g, width, height, "Search"); }

void SearchGroupItem::itemClicked(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    menu.addItem(kVolumeMenuEntry, "Reset Database");
    // The callback captures the guarded tree pointer instead of this, so the row may disappear
    // while the menu is open. It merely emits the request; the reset is up to whoever listens.
    juce::Component::SafePointer<VolumeTree> owner(&tree);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(event.eventComponent).withStandardItemHeight(
                           kVolumeMenuItemHeight),
                       [owner](int result)
                       {
                           if (owner != nullptr && result == kVolumeMenuEntry)
                               owner->resetDatabaseRequested.Emit();
                       });
}

void SearchGroupItem::itemSelectionChanged(bool isNowSelected)
{
    if (isNowSelected)
        tree.searchSelected.Emit(String(kAllSearchesCondition));
}

int SearchItem::getItemHeight() const { return kVolumeRowHeight; }

void SearchItem::paintItem(juce::Graphics& g, int width, int height) { PaintRowTitle(*this, g, width, height, name.ToJuceString()); }

void SearchItem::itemSelectionChanged(bool isNowSelected)
{
    if (isNowSelected)
        tree.searchSelected.Emit(condition);
}
} // namespace vyr
