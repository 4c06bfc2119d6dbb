#pragma once

#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class EffectEditor;
class EffectsList;
class HasInsertEffectsInterface;
class ProcessingElement;

/*  Edits the insert chain of the element at its path (a part, a program, a layer ...): one list of effect
    editors that is thrown away and built anew on every change of the chain, whoever made it. Effects are
    added by type from a menu, moved by dragging and deleted from their editors.

    A list replaced while one of its own operations runs (a delete clicked in one of its rows, a drop) is
    only taken off the screen then, and deleted from the message loop, so the operation and the click that
    started it never run on a deleted object. Changes of the chain made on another thread (a loader) are
    rebuilt on the message thread.

    Threads: message thread; the chain's signals may arrive on any thread. */
class EffectsEditor : public juce::Component, public SimpleElementView, public Trackable
{
  public:
    static constexpr int kDefaultRowHeight = 54;

    explicit EffectsEditor(EngineProxy& proxy);
    ~EffectsEditor() override;

    void SetRowHeight(int height);
    int GetRowHeight() const noexcept { return rowHeight; }
    /** Slots of the shown chain, empty ones included; 0 without a list. */
    unsigned GetNumEffects() const;
    /** Replaces the list. */
    void Rebuild();
    EffectsList* GetList() const noexcept { return list; }

    virtual EffectEditor* CreateEffectEditor(EngineProxy& proxy, const String& path);
    /** Offers the effect menu; the chosen effect is appended whatever the row. */
    virtual void ChooseEffect(int row);

    /** The effect menu: 1 "Empty", then the types from id 2. */
    static juce::PopupMenu BuildEffectMenu(const std::vector<ElementTypeInfo>& types);
    /** What a menu result stands for: "None" for a dismissed menu, null for "Empty", else a type name. */
    static String EffectTypeForMenuResult(int result, const std::vector<ElementTypeInfo>& types);
    /** Appends a new effect of the type under the chain's lock; "None", null, empty and types the factory
        cannot make add nothing. */
    void AddEffectOfType(const String& type);

    void OnInsertEffectAdded(HasInsertEffectsInterface* chain, ProcessingElement* effect);
    void OnInsertEffectRemoved(HasInsertEffectsInterface* chain, ProcessingElement* effect);

    void resized() override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    HasInsertEffectsInterface* GetChain() const;
    void OnChainChanged();
    void DeleteRetiredLists();

    int rowHeight = kDefaultRowHeight;
    EffectsList* list = nullptr;
    std::vector<std::unique_ptr<EffectsList>> retiredLists;
    bool retiredDeletionPosted = false;
    /** Made on the message thread, copied by threads that post a rebuild. */
    juce::Component::SafePointer<EffectsEditor> self;
};
} // namespace vyr
