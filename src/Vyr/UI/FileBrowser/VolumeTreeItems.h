#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vyr
{
class Volume;
class VolumeTree;

/** The invisible root of a tree of several groups: one group row per volume kind (after the search group
    when the tree carries one). */
class VolumeRootItem : public juce::TreeViewItem
{
  public:
    VolumeRootItem(VolumeTree& tree, std::vector<int> groupKinds, bool showSearchGroup);

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "VolumeRootItem"; }
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;

  private:
    VolumeTree& tree;
    std::vector<int> groupKinds;
    bool showSearchGroup;
};

/** The volumes of one kind, kept current with the registry's mounts and unmounts from any thread: the
    rows themselves change only on the message thread. */
class VolumeGroupItem : public juce::TreeViewItem, private juce::AsyncUpdater
{
  public:
    VolumeGroupItem(VolumeTree& tree, int kind, const juce::String& title);
    ~VolumeGroupItem() override;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return title; }
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(const juce::MouseEvent&) override {}

    int GetKind() const noexcept { return kind; }
    const juce::String& GetTitle() const noexcept { return title; }

    /** Any thread. */
    void OnVolumeMounted(Volume* volume);
    /** Any thread: at once on the message thread, else on its next turn. */
    void OnVolumeUnmounted(Volume* volume);
    /** Runs a pending update now. */
    void UpdateNowIfNeeded() { handleUpdateNowIfNeeded(); }

  private:
    void AddVolumeItems();
    void handleAsyncUpdate() override;

    VolumeTree& tree;
    int kind;
    juce::String title;
};

/** One mounted volume. It keeps no owning reference: the unmounting thread releases the volume, so the row
    holds a weak reference and a flag the unmounting thread sets; painting, naming and every action check
    both (a share taken for the action keeps the volume alive while it runs). */
class VolumeItem : public juce::TreeViewItem
{
  public:
    VolumeItem(VolumeTree& tree, const std::shared_ptr<Volume>& volume);
    ~VolumeItem() override;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(const juce::MouseEvent& event) override;
    void itemSelectionChanged(bool isNowSelected) override;

    /** The volume while it is mounted; null from the moment it is unmounted. */
    std::shared_ptr<Volume> GetVolume() const;
    bool Holds(const Volume* volume) const;
    /** Whether the row carries an eject button. */
    bool IsEjectable() const;
    /** Unmounts unless the volume is in use; the refusal's text, empty when it was unmounted (or was gone
        already). Shows nothing. */
    String TryUnmount();
    /** TryUnmount, with the refusal in a message box; after an eject selects the first native disk. */
    void Eject(bool selectDiskAfterwards);
    /** The row's menu (empty: none). */
    juce::PopupMenu BuildMenu() const;
    void HandleMenuResult(int result);
    VolumeTree& GetTree() const noexcept { return tree; }

    /** Any thread: clears the row when the volume is its own. */
    void OnVolumeUnmounted(Volume* volume);

  private:
    VolumeTree& tree;
    std::weak_ptr<Volume> volume;
    /** Only compared, never followed. */
    const Volume* key;
    String name;
    std::atomic<bool> unmounted{false};
};

/** The predefined searches over the older file index. */
class SearchGroupItem : public juce::TreeViewItem
{
  public:
    explicit SearchGroupItem(VolumeTree& tree) : tree(tree) {}
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "SearchGroupItem"; }
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(const juce::MouseEvent& event) override;
    void itemSelectionChanged(bool isNowSelected) override;

  private:
    VolumeTree& tree;
};

class SearchItem : public juce::TreeViewItem
{
  public:
    SearchItem(VolumeTree& tree, const String& name, const String& condition)
        : tree(tree), name(name), condition(condition)
    {
    }
    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return name.ToJuceString(); }
    int getItemHeight() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;

  private:
    VolumeTree& tree;
    String name;
    String condition;
};
} // namespace vyr
