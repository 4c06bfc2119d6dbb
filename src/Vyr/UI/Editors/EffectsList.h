#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Editors/EffectEditor.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace vyr
{
class EffectsEditor;
class HasInsertEffectsInterface;

/*  The rows of one insert chain, in chain order, each shown by an effect editor: rows are reordered by
    dragging, deleted with their editor's "X", and a double-click or a popup-menu click on a row asks the
    owner for an effect to add. The list is short-lived: every change of the chain makes the owner build a
    new one, so an operation that changes the chain reads nothing of the list afterwards.

    Threads: message thread. */
class EffectsList : public juce::ListBoxModel,
                    public juce::ListBox,
                    public EffectEditorListener,
                    public juce::DragAndDropTarget
{
  public:
    enum ColourIds
    {
        dropMarkerColourId = 0x20003003,
    };

    /** One row: the effect's path (null for an empty slot) and its editor once the list box made it. */
    struct Entry
    {
        String path;
        EffectEditor* editor = nullptr;
    };

    EffectsList(EffectsEditor* owner, EngineProxy& proxy, const String& ownerPath, HasInsertEffectsInterface* chain);
    ~EffectsList() override;

    void RebuildEntries();
    /** Removes that slot from the chain. */
    void RemoveEffectAt(int row);

    const std::vector<Entry>& GetEntries() const noexcept { return entries; }
    HasInsertEffectsInterface* GetChain() const noexcept { return chain; }
    /** The y of the line that marks where the dragged row would land, while one would move. */
    std::optional<int> GetDropMarkerY() const;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    void OnDeleteEffect(EffectEditor* editor) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;

    void paintOverChildren(juce::Graphics& g) override;

  private:
    int DropRowFor(juce::Point<int> position) const;

    EffectsEditor* owner;
    HasInsertEffectsInterface* chain;
    EngineProxy& proxy;
    std::vector<Entry> entries;
    String path;
    bool dragging = false;
    int dropRow = 0;
    int draggedRow = 0;
};
} // namespace vyr
