/*
 * Shows one insert chain as draggable rows and turns deletes, drops and clicks into edits of that
 * chain. The entries mirror the chain slot for slot, so a row number doubles as a slot index. The
 * list box asks for each visible row's component, which the owner creates and which reports its
 * delete back here. Edits go to the chain under its lock; the owner then replaces the list,
 * directly through Rebuild when an empty slot was involved.
 */
#include "Vyr/UI/Editors/EffectsList.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/UI/Editors/EffectsEditor.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>

namespace vyr
{
EffectsList::EffectsList(EffectsEditor* editor, EngineProxy& engineProxy, const String& ownerPath,
                         HasInsertEffectsInterface* insertChain)
    : juce::ListBox("EffectsList", this), owner(editor), chain(insertChain), proxy(engineProxy), path(ownerPath)
{
    // With at most one row selected, the first row of a drag is the whole drag.
    setMultipleSelectionEnabled(false);
    // An alpha of zero lets whatever lies behind the list show through.
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00ffffffu));
    setColour(juce::ListBox::outlineColourId, juce::Colour(0x00ffffffu));
    // The entries must exist before updateContent, which asks getNumRows for their count.
    RebuildEntries();
    updateContent();
}

EffectsList::~EffectsList()
{
    // The rows (and their editors) go before the model they call.
    setModel(nullptr);
}

// Empty slots get an entry too, with a null path, because rows and slots must keep the same
// numbers. For a path "Part" and the slots Reverb, empty, Delay the entries are "Part/Reverb",
// null and "Part/Delay".
void EffectsList::RebuildEntries()
{
    entries.clear();
    if (chain == nullptr)
        return;
    for (ProcessingElement* effect : chain->GetInsertEffects())
    {
        Entry entry;
        if (effect != nullptr)
            entry.path = path + "/" + effect->GetName().Get();
        entries.push_back(entry);
    }
}

int EffectsList::getNumRows()
{
    return static_cast<int>(entries.size());
}

// The list box hands over the component it last used in this place, and may reuse it for another
// row. This method then owns it: it must return it or delete it. An editor is kept only if it is
// the one recorded for this row, otherwise it would show another effect.
juce::Component* EffectsList::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= static_cast<int>(entries.size()))
    {
        delete existing;
        return nullptr;
    }
    Entry& entry = entries[static_cast<std::size_t>(row)];
    if (existing != nullptr && existing == entry.editor)
        return existing;
    delete existing;
    EffectEditor* editor = owner->CreateEffectEditor(proxy, entry.path);
    entry.editor = editor;
    if (editor != nullptr)
        editor->listener = this;
    return editor;
}

void EffectsList::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    if (IsPopupMenuClick(event.mods))
        owner->ChooseEffect(row);
}

void EffectsList::listBoxItemDoubleClicked(int row, const juce::MouseEvent& event)
{
    // A popup-menu click is already answered by listBoxItemClicked, so its double-click must not
    // open the menu again.
    if (!IsPopupMenuClick(event.mods))
        owner->ChooseEffect(row);
}

// Finds the row by the identity of its editor. It returns right after the removal, which changes
// the entries being walked and may retire this list.
void EffectsList::OnDeleteEffect(EffectEditor* editor)
{
    for (std::size_t row = 0; row < entries.size(); ++row)
    {
        if (entries[row].editor == editor)
        {
            RemoveEffectAt(static_cast<int>(row));
            return;
        }
    }
}

void EffectsList::RemoveEffectAt(int row)
{
    if (row < 0 || row >= static_cast<int>(entries.size()))
        return;
    entries.erase(entries.begin() + row);
    // The change replaces this list (its owner rebuilds): only locals are used from the change on.
    HasInsertEffectsInterface* const editedChain = chain;
    EffectsEditor* const editor = owner;
    if (editedChain == nullptr)
        return;
    // The lock is held from the bounds check to the removal, so the slot that was checked is the
    // slot removed. The check is against the chain itself, which may have changed since the
    // entries were built.
    ScopedRecursiveLock hold(editedChain->GetInsertChainLock());
    const auto& slots = editedChain->GetInsertEffects();
    if (static_cast<std::size_t>(row) >= slots.size())
        return;
    // Read before the removal, as afterwards this index names the next slot or none.
    const bool wasEmpty = slots[static_cast<std::size_t>(row)] == nullptr;
    editedChain->RemoveInsertEffectAt(static_cast<unsigned>(row));
    // An empty slot leaves without a signal.
    if (wasEmpty)
        editor->Rebuild();
}

juce::var EffectsList::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    // A void description tells the list box not to start a drag.
    if (rows.isEmpty())
        return {};
    // Kept for GetDropMarkerY, which has no drag details; the drop itself reads the row from the
    // description.
    draggedRow = rows[0];
    return draggedRow;
}

bool EffectsList::isInterestedInDragSource(const SourceDetails& details)
{
    // A row number means something only in the list it came from, so drags from other lists are
    // refused.
    return details.sourceComponent.get() == this && details.description.isInt();
}

int EffectsList::DropRowFor(juce::Point<int> position) const
{
    // A position below the last row counts as the last row: with 3 entries an insertion index of 3
    // becomes 2. The result is negative for an empty list or a position outside the width, and
    // callers must check for that.
    return std::min(static_cast<int>(entries.size()) - 1, getInsertionIndexForPosition(position.x, position.y));
}

void EffectsList::itemDragEnter(const SourceDetails& details)
{
    dragging = true;
    dropRow = DropRowFor(details.localPosition);
    repaint();
}

void EffectsList::itemDragMove(const SourceDetails& details)
{
    itemDragEnter(details);
}

void EffectsList::itemDragExit(const SourceDetails&)
{
    dragging = false;
    repaint();
}

std::optional<int> EffectsList::GetDropMarkerY() const
{
    if (!dragging || dropRow == draggedRow || dropRow < 0)
        return std::nullopt;
    // Dragging row 3 onto row 1 marks the top of row 1; dragging row 1 onto row 3 marks the bottom
    // of row 3.
    const juce::Rectangle<int> r = getRowPosition(dropRow, true);
    // A move upwards lands above the row under the pointer, a move downwards below it.
    return draggedRow > dropRow ? r.getY() : r.getBottom();
}

// Drawn after the children, since the row editors would cover a line drawn in paint.
void EffectsList::paintOverChildren(juce::Graphics& g)
{
    juce::ListBox::paintOverChildren(g);
    const std::optional<int> y = GetDropMarkerY();
    if (!y)
        return;
    const juce::Rectangle<int> r = getRowPosition(dropRow, true);
    g.setColour(findColour(dropMarkerColourId));
    g.drawLine(static_cast<float>(r.getX()), static_cast<float>(*y), static_cast<float>(r.getRight()),
               static_cast<float>(*y), 1.0f);
}

void EffectsList::itemDropped(const SourceDetails& details)
{
    dragging = false;
    repaint();
    if (!details.description.isInt())
        return;
    const int from = static_cast<int>(details.description);
    // The same calculation as for the marker, so the effect lands where the line was shown. It is
    // the index after the removal: in A B C D, moving 1 to 3 leaves A C D and then gives A C D B,
    // while moving 3 to 1 gives A D B C.
    const int to = DropRowFor(details.localPosition);
    // The change replaces this list (its owner rebuilds): only locals are used from the change on.
    HasInsertEffectsInterface* const editedChain = chain;
    EffectsEditor* const editor = owner;
    if (from == to || to < 0 || editedChain == nullptr)
        return;
    const auto& slots = editedChain->GetInsertEffects();
    if (from < 0 || static_cast<std::size_t>(from) >= slots.size())
        return;

    // A move is: save the effect, remove its slot, make the same type again from the saved state, insert it.
    ProcessingElement* effect = slots[static_cast<std::size_t>(from)];
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("FX");
    document.InsertEndChild(root);
    // For an empty slot the root stays without a child, and a null effect is inserted below.
    if (effect != nullptr)
    {
        ElementIOContext saveContext;
        effect->SaveState(root, saveContext);
    }

    // Removal and insertion share one hold, so no other holder of this lock sees the chain without
    // the effect.
    ScopedRecursiveLock hold(editedChain->GetInsertChainLock());
    editedChain->RemoveInsertEffectAt(static_cast<unsigned>(from));
    std::shared_ptr<Element> copy;
    ProcessingElement* moved = nullptr;
    // From here the old effect is only compared with null, never dereferenced, since the removal
    // may have destroyed it. The saved node's tag is the type name given to the factory.
    if (const tinyxml2::XMLElement* node = root->FirstChildElement(); effect != nullptr && node != nullptr)
    {
        copy = ElementFactory::Instance().Create(String(node->Name()));
        moved = dynamic_cast<ProcessingElement*>(copy.get());
        if (moved != nullptr)
        {
            ElementLoadContext loadContext;
            loadContext.loadConnections = true;
            moved->LoadState(node, loadContext, DocumentFormat::current);
        }
    }
    editedChain->AddInsertEffectAt(moved, static_cast<unsigned>(to));
    if (moved != nullptr)
        moved->PostLoad();
    else
        editor->Rebuild(); // an empty slot moves without a signal
}
} // namespace vyr
