/*
 * Shows mounted volumes as a tree grouped by kind, turns dropped folders into favourites and runs
 * integrity checks of sound banks. Mounts and unmounts arrive through Relay, which passes them to
 * the registered groups and rows under one recursive mutex. Each check owns a worker thread and a
 * progress window; its result returns to the message thread through FinishChecks. The relay is
 * created before the root item and destroyed after it, so it is available to the items for their
 * whole life.
 */
#include "Vyr/UI/FileBrowser/VolumeTree.h"

#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/UI/FileBrowser/VolumeTreeItems.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace vyr
{
namespace
{
constexpr int kGroupIndent = 15;
constexpr float kDragHoverAlpha = 0.7f;
constexpr const char* kDragPrefixWithoutBlank = "vyr::Path";
} // namespace

// ---- Relay -------------------------------------------------------------------------------------------------

VolumeTree::Relay::Relay(VFSHolder& registry) : holder(registry)
{
    // One lock spans both connections, so no announcement can find the relay connected to mounts
    // but not yet to unmounts.
    VFSHolder::ScopedSignalLock lock(holder);
    holder.volumeMounted.Connect(this, &Relay::OnVolumeMounted);
    holder.volumeUnmounted.Connect(this, &Relay::OnVolumeUnmounted);
}

VolumeTree::Relay::~Relay()
{
    // An announcement still running would use the mutex and the lists, which are destroyed right
    // after this body.
    VFSHolder::ScopedSignalLock lock(holder);
    holder.volumeMounted.Disconnect(this, &Relay::OnVolumeMounted);
    holder.volumeUnmounted.Disconnect(this, &Relay::OnVolumeUnmounted);
}

void VolumeTree::Relay::AddGroup(VolumeGroupItem* group)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    groups.push_back(group);
}

void VolumeTree::Relay::RemoveGroup(VolumeGroupItem* group)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}

void VolumeTree::Relay::AddItem(VolumeItem* item)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    items.push_back(item);
}

void VolumeTree::Relay::RemoveItem(VolumeItem* item)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

void VolumeTree::Relay::OnVolumeMounted(Volume* volume)
{
    // Held during the calls, so that RemoveGroup on another thread waits until no group is being
    // told about the mount.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (VolumeGroupItem* group : groups)
        group->OnVolumeMounted(volume);
}

void VolumeTree::Relay::OnVolumeUnmounted(Volume* volume)
{
    std::vector<VolumeGroupItem*> toUpdate;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Rows are told before any group on either path, since a group's update may remove the
        // very rows in this list.
        for (VolumeItem* item : items)
            item->OnVolumeUnmounted(volume);
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            // Off the message thread the lock stays held: the message thread could otherwise
            // delete a group in the middle of this loop.
            for (VolumeGroupItem* group : groups)
                group->OnVolumeUnmounted(volume);
            return;
        }
        // A copy, so the loop below stays valid if an update adds or removes groups.
        toUpdate = groups;
    }
    // On the message thread the groups update at once, outside the lock: their update removes rows, and
    // only this thread ever deletes a group.
    for (VolumeGroupItem* group : toUpdate)
        group->OnVolumeUnmounted(volume);
}

// ---- Integrity check -------------------------------------------------------------------------------------

/** One check of a version-2 bank: the worker reads the whole container while a progress window offers
    Cancel. Cancelling only closes the window and drops the result; the worker (which holds a share of the
    volume) is joined when the check is discarded. */
class VolumeTree::IntegrityCheck
{
  public:
    // The window opens first, then the worker starts. Neither the modal callback nor the worker
    // captures this check; they work through the shared state and safe pointers.
    IntegrityCheck(VolumeTree& owner, std::shared_ptr<Volume> bank) : state(std::make_shared<State>())
    {
        window = std::make_unique<juce::AlertWindow>("Soundbank integrity", "Verifying the soundbank...",
                                                     juce::MessageBoxIconType::NoIcon);
        window->addProgressBarComponent(progress);
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        // The modal callback may come after this check is gone (JUCE calls it late for a deleted window):
        // it holds only the shared state.
        std::shared_ptr<State> shared = state;
        juce::Component::SafePointer<juce::AlertWindow> shownWindow(window.get());
        // The last argument, false, keeps JUCE from deleting the window on dismissal, because the
        // unique_ptr owns it. The callback therefore only hides it, and it is destroyed together
        // with the check.
        window->enterModalState(true, juce::ModalCallbackFunction::create(
                                          [shared, shownWindow](int)
                                          {
                                              shared->cancelled = true;
                                              if (shownWindow != nullptr)
                                                  shownWindow->setVisible(false);
                                          }),
                                false);
        juce::Component::SafePointer<VolumeTree> tree(&owner);
        worker = std::thread(
            [shared, tree, bank = std::move(bank)]
            {
                // A volume of another class fails the cast and is reported as invalid.
                auto* bankVolume = dynamic_cast<VyrFS2Volume*>(bank.get());
                const bool valid = bankVolume != nullptr && bankVolume->VerifyChecksum();
                // The result is stored before done, so whoever reads done as true also reads the
                // final result.
                shared->valid = valid;
                shared->done = true;
                // Posted after done is set, so FinishChecks finds this check finished. The tree
                // may be deleted before the message is handled, in which case the safe pointer is
                // null.
                juce::MessageManager::callAsync(
                    [tree]
                    {
                        if (tree != nullptr)
                            tree->FinishChecks();
                    });
            });
    }

    ~IntegrityCheck()
    {
        // Destroying a joinable std::thread would end the program. The wait is brief after IsDone,
        // but lasts for the rest of the checksum when the tree is destroyed during a check.
        if (worker.joinable())
            worker.join();
        window.reset();
    }

    bool IsDone() const { return state->done.load(); }
    bool WasCancelled() const { return state->cancelled.load(); }
    bool IsValid() const { return state->valid.load(); }

  private:
    // Shared by the check, the worker and the modal callback, and freed with the last of them.
    struct State
    {
        std::atomic<bool> done{false};
        std::atomic<bool> valid{false};
        std::atomic<bool> cancelled{false};
    };

    std::shared_ptr<State> state;
    double progress = -1.0; // JUCE draws an endless bar: the checksum reports no progress
    // Declared after progress, which the window's progress bar reads by reference, so the window
    // is destroyed first.
    std::unique_ptr<juce::AlertWindow> window;
    std::thread worker;
};

void VolumeTree::FinishChecks()
{
    // Two workers may end before the first message is handled: the first call then reports both,
    // and the second finds nothing finished.
    for (size_t i = 0; i < checks.size();)
    {
        if (!checks[i]->IsDone())
        {
            ++i;
            continue;
        }
        // Taken out of the list before its result is used. The index stays as it is, because
        // erasing moves the next check into this place: with two finished checks both are handled
        // at i = 0.
        std::unique_ptr<IntegrityCheck> check = std::move(checks[i]);
        checks.erase(checks.begin() + std::ptrdiff_t(i));
        const bool cancelled = check->WasCancelled();
        const bool valid = check->IsValid();
        // Joins the worker and removes the progress window before the result box appears; both
        // flags were read above because the check is gone after this.
        check.reset();
        if (cancelled)
            continue;
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(valid ? juce::MessageBoxIconType::InfoIcon
                                                             : juce::MessageBoxIconType::WarningIcon)
                                         .withTitle("Soundbank integrity")
                                         .withMessage(valid ? "Your soundbank is valid" : "Your soundbank is corrupted")
                                         .withButton("OK"),
                                     nullptr);
        // A listener may call VerifyVolume here and grow the list, which the loop survives because
        // it goes by index and reads the size anew.
        integrityChecked.Emit(valid);
    }
}

void VolumeTree::VerifyVolume(const std::shared_ptr<Volume>& volume)
{
    if (volume == nullptr)
        return;
    // Checks are independent, so several can run at once, each with its own window and worker.
    checks.push_back(std::make_unique<IntegrityCheck>(*this, volume));
}

// A check whose worker has ended still counts until FinishChecks has collected it.
int VolumeTree::GetRunningChecks() const { return int(checks.size()); }

// ---- Tree ------------------------------------------------------------------------------------------------

VolumeTree::VolumeTree(std::vector<int> kinds, bool multi, bool ejectButtons, std::vector<String> hidden)
    : juce::TreeView("VolumeTreeView"), groupKinds(std::move(kinds)), multiMode(multi),
      showEjectButtons(ejectButtons), hiddenVolumeNames(std::move(hidden)),
      relay(std::make_unique<Relay>(*VFSHolder::GetInstance()))
{
    setRootItemVisible(false);
    BuildRoot();
}

VolumeTree::~VolumeTree()
{
    // The callbacks of running checks name this tree: wait for them before anything goes.
    checks.clear();
    // A TreeView does not own its root item, so it is detached before the item is deleted.
    setRootItem(nullptr);
    root.reset();
    relay.reset();
}

juce::String VolumeTree::GroupTitle(int kind)
{
    switch (kind)
    {
    case Volume::KindNative:
        return "Devices";
    case Volume::KindFavorite:
        return "Places";
    case Volume::KindContainer:
        return "Soundbanks";
    default:
        return "Other";
    }
}

void VolumeTree::BuildRoot()
{
    // Two or more kinds, or the search group, need a common parent item. A single kind makes its
    // group the root itself, so its volumes become the top rows without indentation. With no kinds
    // the root stays null. GetGroupItem and SelectVolume have to handle all three shapes.
    if (groupKinds.size() > 1 || showSearchGroup)
    {
        setIndentSize(kGroupIndent);
        root = std::make_unique<VolumeRootItem>(*this, groupKinds, showSearchGroup);
    }
    else if (groupKinds.size() == 1)
    {
        setIndentSize(0);
        root = std::make_unique<VolumeGroupItem>(*this, groupKinds[0], "Volumes");
        setColour(juce::TreeView::linesColourId, juce::Colours::transparentBlack);
    }
    else
        return;
    setRootItem(root.get());
}

bool VolumeTree::IsHidden(const String& volumeName) const
{
    return std::find(hiddenVolumeNames.begin(), hiddenVolumeNames.end(), volumeName) != hiddenVolumeNames.end();
}

VolumeGroupItem* VolumeTree::GetGroupItem(int kind)
{
    // A null root makes both casts yield null, so the result is null too.
    if (auto* rootItem = dynamic_cast<VolumeRootItem*>(root.get()))
    {
        for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        {
            auto* group = dynamic_cast<VolumeGroupItem*>(rootItem->getSubItem(i));
            if (group != nullptr && group->GetKind() == kind)
                return group;
        }
        return nullptr;
    }
    auto* group = dynamic_cast<VolumeGroupItem*>(root.get());
    return group != nullptr && group->GetKind() == kind ? group : nullptr;
}

namespace
{
void SelectVolumeIn(VolumeGroupItem& group, Volume* volume, juce::TreeView& tree)
{
    // The rows may lag behind a mount announced on another thread, so the group catches up before
    // it is searched.
    group.UpdateNowIfNeeded();
    for (int i = 0; i < group.getNumSubItems(); ++i)
    {
        auto* item = dynamic_cast<VolumeItem*>(group.getSubItem(i));
        if (item != nullptr && item->Holds(volume))
        {
            // The second true deselects the other rows first, leaving this volume as the only
            // selection.
            item->setSelected(true, true, juce::sendNotification);
            tree.scrollToKeepItemVisible(item);
            return;
        }
    }
}
} // namespace

void VolumeTree::SelectVolume(Volume* volume)
{
    if (root == nullptr || volume == nullptr)
        return;
    if (auto* rootItem = dynamic_cast<VolumeRootItem*>(root.get()))
    {
        for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        {
            auto* group = dynamic_cast<VolumeGroupItem*>(rootItem->getSubItem(i));
            if (group == nullptr || group->GetKind() != int(volume->GetKind()))
                continue;
            group->UpdateNowIfNeeded();
            // The rows of a closed group are not shown, and the scroll would stop at the group's
            // title.
            if (!group->isOpen())
                group->setOpen(true);
            SelectVolumeIn(*group, volume, *this);
        }
        return;
    }
    if (auto* group = dynamic_cast<VolumeGroupItem*>(root.get()))
        SelectVolumeIn(*group, volume, *this);
}

Path VolumeTree::StartFolderOf(Volume& volume, bool multi)
{
    const Path rootPath = volume.GetRootPath();
    // A multi folder wins in multi mode; without one the choice goes on as in normal mode.
    if (multi)
    {
        const String multis = volume.GetManifestValue("Sounds", "Multis", "");
        if (!multis.IsEmpty())
            return rootPath.GetChild(Path(multis));
    }
    const String instruments = volume.GetManifestValue("Sounds", "Instruments", "");
    const String loops = volume.GetManifestValue("Sounds", "Loops", "");
    // A folder is chosen only when it is the sole one named. With instruments "Inst" and no loops
    // the result is "Inst" below the root; with both named, the root is returned so that neither
    // is left out.
    if (!instruments.IsEmpty() && loops.IsEmpty())
        return rootPath.GetChild(Path(instruments));
    if (instruments.IsEmpty() && !loops.IsEmpty())
        return rootPath.GetChild(Path(loops));
    return rootPath;
}

Path VolumeTree::PathFromDragText(const juce::String& text)
{
    // The prefix, one separator, then the path: anything shorter or different carries no path.
    const int prefixLength = int(std::strlen(kDragPrefixWithoutBlank));
    // The prefix has 9 characters, so "vyr::Path /a" gives "/a" from position 10, while "vyr::Path
    // " with its 10 characters carries no path.
    if (!text.startsWith(kDragPrefixWithoutBlank) || text.length() <= prefixLength + 1)
        return {};
    return Path(String(text.substring(prefixLength + 1)));
}

bool VolumeTree::AddFavourite(const Path& folder)
{
    if (folder.IsEmpty() || !folder.IsDirectory())
        return false;
    // The name and the stored path both come from the resolved folder, so they always belong
    // together.
    const Path target = folder.Resolve();
    const String name = target.GetFileName();
    if (name.IsEmpty())
        return false;
    auto favourite = std::make_shared<Favorite>(name, target);
    favourite->SetFavorite(true);
    // No row is added here: the tree learns of the new favourite from the registry's announcement,
    // as with other mounts.
    return VFSHolder::GetInstance()->Mount(favourite);
}

void VolumeTree::SetDragHover(bool hover)
{
    dragHover = hover;
    repaint();
}

void VolumeTree::paint(juce::Graphics& g)
{
    // Filled first, so the highlight lies behind whatever the tree view and its rows draw.
    if (dragHover)
        g.fillAll(juce::Colours::white.withAlpha(kDragHoverAlpha));
    juce::TreeView::paint(g);
}

bool VolumeTree::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only the first entry decides, and filesDropped adds only that one: a folder followed by a
    // file is accepted, a file followed by a folder is not.
    return !files.isEmpty() && Path(String(files[0])).IsDirectory();
}

void VolumeTree::fileDragEnter(const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag(files))
        SetDragHover(true);
}

void VolumeTree::fileDragExit(const juce::StringArray& files)
{
    if (isInterestedInFileDrag(files))
        SetDragHover(false);
}

void VolumeTree::filesDropped(const juce::StringArray& files, int, int)
{
    // JUCE sends no exit call after a drop, so the highlight has to be cleared here.
    SetDragHover(false);
    if (!files.isEmpty())
        AddFavourite(Path(String(files[0])));
}

bool VolumeTree::isInterestedInDragSource(const SourceDetails& details)
{
    const Path path = PathFromDragText(details.description.toString());
    // A drag whose description is not a path text yields an empty path and is refused before the
    // folder test.
    return !path.IsEmpty() && path.IsDirectory();
}

void VolumeTree::itemDragEnter(const SourceDetails& details)
{
    if (isInterestedInDragSource(details))
        SetDragHover(true);
}

void VolumeTree::itemDragExit(const SourceDetails& details)
{
    if (isInterestedInDragSource(details))
        SetDragHover(false);
}

void VolumeTree::itemDropped(const SourceDetails& details)
{
    SetDragHover(false);
    if (isInterestedInDragSource(details))
        AddFavourite(PathFromDragText(details.description.toString()));
}
} // namespace vyr
