#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
class Volume;
class VolumeGroupItem;
class VolumeItem;
class VFSHolder;

/** The mounted volumes in groups by kind (native disks, favourite places, sound banks), following mounts
    and unmounts from any thread. Selecting a volume reports the folder to browse; folders dropped on the
    tree become favourite places; sound banks and optical discs can be ejected and version-2 banks
    verified.

    Threads: message thread, except the registry's announcements, which the tree takes on any thread (see
    VolumeGroupItem and VolumeItem). */
class VolumeTree : public juce::TreeView
{
  public:
    VolumeTree(std::vector<int> groupKinds, bool multiMode, bool showEjectButtons,
               std::vector<String> hiddenVolumeNames);
    ~VolumeTree() override;

    /** Shows and selects the row of the volume, with notification. */
    void SelectVolume(Volume* volume);
    VolumeGroupItem* GetGroupItem(int kind);

    /** "Places", "Devices", "Soundbanks", else "Other". */
    static juce::String GroupTitle(int kind);
    /** The folder a volume's row stands for: a manifest's multis, instruments or loops folder, else the
        root. */
    static Path StartFolderOf(Volume& volume, bool multiMode);
    /** The path of an internal drag text ("vyr::Path " + path); empty when the text is not one. */
    static Path PathFromDragText(const juce::String& text);
    /** Makes the folder a favourite place; false when it is no folder or the registry refuses it. */
    bool AddFavourite(const Path& folder);

    bool IsMultiMode() const noexcept { return multiMode; }
    bool ShowsEjectButtons() const noexcept { return showEjectButtons; }
    bool IsHidden(const String& volumeName) const;
    bool IsDragHovering() const noexcept { return dragHover; }
    /** Runs the integrity check of a version-2 bank on a worker, behind a progress window that can be
        cancelled; the result box follows unless it was. */
    void VerifyVolume(const std::shared_ptr<Volume>& volume);
    /** Integrity checks still running (tests). */
    int GetRunningChecks() const;

    SignalN<dummy_mutex, const Path&> folderSelected;
    SignalN<dummy_mutex, const String&> searchSelected;
    SignalN<dummy_mutex> resetDatabaseRequested;
    /** The check finished and was not cancelled: true when the bank is valid (tests, owners). */
    SignalN<dummy_mutex, bool> integrityChecked;

    void paint(juce::Graphics& g) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    /** Relays the registry's announcements to the groups and rows alive now, on the announcing thread. */
    class Relay;
    Relay& GetRelay() noexcept { return *relay; }

  private:
    // The browser's hook builds the search group, which no setting of the product shows.
    friend class FileBrowser;
    class IntegrityCheck;

    void BuildRoot();
    /** Drops the checks whose worker ended and shows their results. */
    void FinishChecks();
    void SetDragHover(bool hover);

    std::vector<int> groupKinds;
    bool multiMode;
    bool showEjectButtons;
    std::vector<String> hiddenVolumeNames;
    bool showSearchGroup = false;
    bool dragHover = false;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<juce::TreeViewItem> root;
    std::vector<std::unique_ptr<IntegrityCheck>> checks;
};

class VolumeTree::Relay : public Trackable
{
  public:
    explicit Relay(VFSHolder& holder);
    /** Disconnects under the registry's signal lock: no announcement is under way afterwards. */
    ~Relay();

    void AddGroup(VolumeGroupItem* group);
    void RemoveGroup(VolumeGroupItem* group);
    void AddItem(VolumeItem* item);
    void RemoveItem(VolumeItem* item);

  private:
    void OnVolumeMounted(Volume* volume);
    void OnVolumeUnmounted(Volume* volume);

    VFSHolder& holder;
    // Guards the lists against the announcing thread; a group's own update on the message thread may
    // remove rows while an unmount is relayed there, hence recursive.
    std::recursive_mutex mutex;
    std::vector<VolumeGroupItem*> groups;
    std::vector<VolumeItem*> items;
};
} // namespace vyr
