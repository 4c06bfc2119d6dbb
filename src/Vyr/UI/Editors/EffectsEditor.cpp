/*
 * Shows the insert chain of the bound element as a list and appends effects chosen from a popup
 * menu. A new element, or a signal that an effect was added or removed, ends in Rebuild, which
 * replaces the whole list instead of patching it. Replaced lists wait in retiredLists until the
 * message loop deletes them. ChooseEffect shows the menu and its asynchronous result goes through
 * EffectTypeForMenuResult to AddEffectOfType, which changes the chain and leaves the list to the
 * chain's signals. Deferred calls go through self and do nothing once it is null.
 */
#include "Vyr/UI/Editors/EffectsEditor.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/UI/Editors/EffectEditor.h"
#include "Vyr/UI/Editors/EffectsList.h"

#include <memory>

namespace vyr
{
namespace
{
// Stands for a menu closed without a choice, as opposed to the empty string of the "Empty" entry.
// AddEffectOfType ignores both.
const char* const kDismissedEffectMenu = "None";
} // namespace

EffectsEditor::EffectsEditor(EngineProxy& proxy) : SimpleElementView(proxy), self(this) {}

EffectsEditor::~EffectsEditor()
{
    // Disconnected first, so that no chain signal starts a rebuild during destruction.
    DisconnectAll();
    delete list;
    list = nullptr;
    retiredLists.clear();
}

// Null when nothing is bound or when the element has no insert chain; callers have to test for it.
HasInsertEffectsInterface* EffectsEditor::GetChain() const
{
    return dynamic_cast<HasInsertEffectsInterface*>(GetElement());
}

void EffectsEditor::ElementChanged(const ElementChange& change)
{
    DisconnectAll();
    SimpleElementView::ElementChanged(change);
    Rebuild();
    if (HasInsertEffectsInterface* chain = GetChain())
    {
        // Connected after Rebuild, so signals of the new chain reach this editor only once its
        // list exists.
        chain->InsertEffectAdded.Connect(this, &EffectsEditor::OnInsertEffectAdded);
        chain->InsertEffectRemoved.Connect(this, &EffectsEditor::OnInsertEffectRemoved);
    }
}

void EffectsEditor::OnInsertEffectAdded(HasInsertEffectsInterface*, ProcessingElement*)
{
    OnChainChanged();
}

void EffectsEditor::OnInsertEffectRemoved(HasInsertEffectsInterface*, ProcessingElement*)
{
    OnChainChanged();
}

// The chain may signal from another thread. A posted rebuild reads the chain when it runs, so it
// shows the state of that moment and not the one at the signal.
void EffectsEditor::OnChainChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        Rebuild();
        return;
    }
    // Components are built on the message thread only; the editor may be gone by the time the call runs.
    juce::MessageManager::callAsync(
        [editor = self]
        {
            if (editor != nullptr)
                editor->Rebuild();
        });
}

void EffectsEditor::Rebuild()
{
    if (list != nullptr)
    {
        // The old list may be running the operation that caused this: it leaves the screen now and is
        // deleted from the message loop.
        removeChildComponent(list);
        retiredLists.emplace_back(list);
        list = nullptr;
        // One posted call serves all lists retired before it runs: three rebuilds in a row may
        // retire three lists but post a single deletion.
        if (!retiredDeletionPosted)
        {
            retiredDeletionPosted = true;
            juce::MessageManager::callAsync(
                [editor = self]
                {
                    if (editor != nullptr)
                        editor->DeleteRetiredLists();
                });
        }
    }
    HasInsertEffectsInterface* chain = GetChain();
    if (chain == nullptr)
        return;
    list = new EffectsList(this, GetEngineProxy(), GetPath(), chain);
    // The height is remembered in the editor because every rebuild starts with a new list.
    list->setRowHeight(rowHeight);
    addAndMakeVisible(list);
    resized();
}

void EffectsEditor::DeleteRetiredLists()
{
    // Without this reset no further deletion would be posted, and later retired lists would pile
    // up until the destructor.
    retiredDeletionPosted = false;
    retiredLists.clear();
}

void EffectsEditor::resized()
{
    if (list != nullptr)
        list->setBounds(getLocalBounds());
}

void EffectsEditor::SetRowHeight(int height)
{
    rowHeight = height;
    if (list != nullptr)
        list->setRowHeight(height);
}

unsigned EffectsEditor::GetNumEffects() const
{
    if (list == nullptr || list->GetChain() == nullptr)
        return 0;
    return static_cast<unsigned>(list->GetChain()->GetNumInsertEffects());
}

EffectEditor* EffectsEditor::CreateEffectEditor(EngineProxy& proxy, const String& path)
{
    return new EffectEditor(proxy, path);
}

// Item 1 is "Empty" and type i gets id i + 2. Id 0 stays unused because JUCE reports a dismissed
// menu as 0.
juce::PopupMenu EffectsEditor::BuildEffectMenu(const std::vector<ElementTypeInfo>& types)
{
    juce::PopupMenu menu;
    menu.addItem(1, "Empty");
    for (std::size_t i = 0; i < types.size(); ++i)
        menu.addItem(static_cast<int>(i) + 2, juce::String::fromUTF8(types[i].GetDisplayName().CStr()));
    return menu;
}

String EffectsEditor::EffectTypeForMenuResult(int result, const std::vector<ElementTypeInfo>& types)
{
    if (result == 0)
        return String(kDismissedEffectMenu);
    // Testing for less than 2 first keeps the subtraction from going negative and wrapping in the
    // cast. With three types, result 4 selects index 2, while 5 is out of range and gives an empty
    // string.
    if (result < 2 || static_cast<std::size_t>(result - 2) >= types.size())
        return String();
    return types[static_cast<std::size_t>(result - 2)].GetTypeName();
}

void EffectsEditor::ChooseEffect(int)
{
    if (GetChain() == nullptr)
        return;
    // Shared with the callback, which runs after this method has returned and must map the result
    // through the same list the menu was built from.
    auto types = std::make_shared<std::vector<ElementTypeInfo>>();
    ElementFactory::Instance().GetTypes(*types, ElementKind::Effect);
    BuildEffectMenu(*types).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                                          [editor = self, types](int result)
                                          {
                                              if (editor != nullptr)
                                                  editor->AddEffectOfType(EffectTypeForMenuResult(result, *types));
                                          });
}

void EffectsEditor::AddEffectOfType(const String& type)
{
    // Looked up again here, since the bound element may have changed while the menu was open.
    HasInsertEffectsInterface* chain = GetChain();
    if (chain == nullptr || type.IsNull() || type.IsEmpty() || type == String(kDismissedEffectMenu))
        return;
    std::shared_ptr<Element> created = ElementFactory::Instance().Create(type);
    auto* effect = dynamic_cast<ProcessingElement*>(created.get());
    if (effect == nullptr)
        return;
    // Held across both the count and the insertion, so that the count is still the end of the
    // chain when it is used as the index: with three effects the new one goes to index 3. The lock
    // also covers PostLoad.
    ScopedRecursiveLock hold(chain->GetInsertChainLock());
    chain->SetInsertEffect(effect, static_cast<unsigned>(chain->GetNumInsertEffects()));
    effect->PostLoad();
}
} // namespace vyr
