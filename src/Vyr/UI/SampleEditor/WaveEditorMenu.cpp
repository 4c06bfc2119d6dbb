// The wave editor's context menu: built from the sample, its history, the selection, the clipboard and the
// oscillator's options, shown asynchronously, its result carried out on the editor.
#include "Vyr/UI/SampleEditor/WaveEditor.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"
#include "Vyr/UI/Wave/WaveView.h"

namespace vyr
{
namespace
{
/** The effect categories the menu offers, in order; category 9 is never offered. */
constexpr int kEffectCategories = 12;
constexpr int kUnofferedEffectCategory = 9;

// Tells whether a file lives on local storage. The path is resolved first, and the volume it ends
// on decides: a NativeFS volume counts as local, and so does a path that yields no volume.
bool IsOnLocalDisk(const Path& path)
{
    const std::shared_ptr<Volume> volume = path.Resolve().GetVolume();
    return volume == nullptr || dynamic_cast<NativeFS*>(volume.get()) != nullptr;
}
} // namespace

// Writes the enabled state into the command infos. AddCommandItem reads it back from their flags,
// so this has to run before items are built. All five commands need a loaded sample; cut and copy
// also need a selection, and paste a sample on the clipboard.
void WaveEditor::UpdateCommandStates()
{
    SampleRef* sample = GetLoadedSample();
    SampleEditor& editor = SampleEditor::GetInstance();
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    // Equal bounds mean nothing is selected: 500 to 500 turns cut and copy off, 500 to 900 allows
    // them.
    const bool selected = start != end;
    auto setActive = [this](juce::CommandID id, bool active)
    {
        if (juce::ApplicationCommandInfo* info = FindCommand(id))
            info->setActive(active);
    };
    setActive(kUndo, sample != nullptr && editor.CanUndo(*sample));
    setActive(kRedo, sample != nullptr && editor.CanRedo(*sample));
    setActive(kCut, sample != nullptr && selected);
    setActive(kCopy, sample != nullptr && selected);
    setActive(kPaste, sample != nullptr && SampleClipboard() != nullptr);
}

// Adds a command as an item under the command's own id, which is how HandleMenuResult recognises
// it again. Empty text falls back to the command's short name. An id without a command info adds
// nothing.
void WaveEditor::AddCommandItem(juce::PopupMenu& menu, juce::CommandID id, const juce::String& text, bool enabled)
{
    juce::ApplicationCommandInfo* info = FindCommand(id);
    if (info == nullptr)
        return;
    juce::PopupMenu::Item item(text.isNotEmpty() ? text : info->shortName);
    item.itemID = id;
    // Either side can grey the item: the caller through enabled, or the command's isDisabled flag,
    // which UpdateCommandStates sets.
    item.isEnabled = enabled && (info->flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    // Of several key presses only the first is shown.
    if (!info->defaultKeypresses.isEmpty())
        item.shortcutKeyDescription = info->defaultKeypresses.getReference(0).getTextDescriptionWithIcons();
    menu.addItem(std::move(item));
}

juce::PopupMenu WaveEditor::BuildContextMenu()
{
    // Has to come first: each item copies its enabled state when it is added and does not follow
    // later changes.
    UpdateCommandStates();
    juce::PopupMenu menu;
    SampleRef* reference = view->GetSampleRef();
    SampleRef* loaded = GetLoadedSample();
    std::vector<String> undoNames;
    std::vector<String> redoNames;
    if (loaded != nullptr)
    {
        SampleEditor::GetInstance().GetUndoNames(*loaded, undoNames);
        SampleEditor::GetInstance().GetRedoNames(*loaded, redoNames);
    }
    if (editingEnabled)
    {
        if (loaded != nullptr)
        {
            if (IsOnLocalDisk(loaded->GetPath()))
            {
                AddCommandItem(menu, kRevealInFileManager);
                menu.addSeparator();
            }
            // front() may be read only when the list has an entry. A first name of "Crop" gives
            // "Undo Crop"; an empty list passes empty text, which leaves the command's short name.
            AddCommandItem(menu, kUndo, undoNames.empty() ? juce::String() : "Undo " + undoNames.front().ToJuceString());
            AddCommandItem(menu, kRedo, redoNames.empty() ? juce::String() : "Redo " + redoNames.front().ToJuceString());
            menu.addSeparator();
            AddCommandItem(menu, kCut);
            AddCommandItem(menu, kCopy);
        }
        // Paste stands outside the test for a loaded sample, so it is listed without one too, but
        // greyed, because UpdateCommandStates requires the sample.
        AddCommandItem(menu, kPaste);
    }

    bool selectionEntries = true;
    if (audition != nullptr)
    {
        // With an audition but no sample reference the menu ends here, holding just the editing
        // entries added above.
        if (reference == nullptr)
            return menu;
        selectionEntries = loaded != nullptr;
    }
    else
        selectionEntries = oscillator != nullptr && loaded != nullptr;
    // Selecting needs a loaded sample and either an audition or an oscillator.
    if (selectionEntries)
    {
        menu.addSeparator();
        AddCommandItem(menu, kSelectAll);
        AddCommandItem(menu, kDeselectAll);
    }

    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    if (editingEnabled && loaded != nullptr)
    {
        menu.addSeparator();
        // The operation's enumerator is the offset from kFirstEditCommand, so the edit command ids
        // must keep the same order as the SampleEditor operations.
        for (int operation : {SampleEditor::Crop, SampleEditor::Delete, SampleEditor::Normalize, SampleEditor::Silence,
                              SampleEditor::Reverse, SampleEditor::FadeIn, SampleEditor::FadeOut})
            AddCommandItem(menu, kFirstEditCommand + operation);
        if (handler != nullptr && handler->SupportsCrossfade() && handler->GetPlaybackOptions().loopEnabled &&
            handler->GetPlaybackOptions().loop.crossfadeEnabled)
            menu.addItem(kPrintCrossfade, "Print CrossFade");
        juce::PopupMenu zoom;
        zoom.addItem(kZoomToStart, "To start");
        zoom.addItem(kZoomToEnd, "To end");
        zoom.addSeparator();
        // A one shot is kept as an enabled loop of type OneShot, so loopEnabled alone would offer
        // loop points for it as well. Without loop points the two entries stay visible but greyed.
        const bool loopPoints = handler != nullptr && handler->GetPlaybackOptions().loopEnabled &&
                                handler->GetPlaybackOptions().loop.type != SampleLoop::OneShot;
        zoom.addItem(kZoomToLoopStart, "To loop start", loopPoints);
        zoom.addItem(kZoomToLoopEnd, "To loop end", loopPoints);
        zoom.addSeparator();
        zoom.addItem(kZoomDisplayAll, "Display all");
        menu.addSubMenu("Zoom", zoom);
        AddEffectMenu(menu);
    }

    if (audition != nullptr && loaded != nullptr)
    {
        menu.addSeparator();
        AddCommandItem(menu, kPlaySelection, audition->IsPlaying() ? "Stop playing selection" : "Play Selection");
    }
    if (oscillator != nullptr && loaded != nullptr)
        AddOscillatorEntries(menu, loaded);
    return menu;
}

void WaveEditor::AddEffectMenu(juce::PopupMenu& menu)
{
    // Entry n of this list belongs to menu id kFirstEffect + n, and HandleMenuResult uses it to
    // turn the id back into a type name. It is cleared for each menu so that numbering starts
    // again at kFirstEffect; the list must then stay unchanged until the result arrives.
    menuEffects.clear();
    std::vector<ElementTypeInfo> types;
    ElementFactory::Instance().GetTypes(types, ElementKind::Effect);
    juce::PopupMenu effects;
    for (int category = 0; category < kEffectCategories; ++category)
    {
        if (category == kUnofferedEffectCategory)
            continue;
        juce::PopupMenu submenu;
        for (const ElementTypeInfo& type : types)
        {
            // Effects that would need an id above kLastEffect are left out, since HandleMenuResult
            // would not take such an id for an effect.
            if (type.GetCategory() != category || kFirstEffect + static_cast<int>(menuEffects.size()) > kLastEffect)
                continue;
            // The id is formed before the push_back, while the size still equals the new entry's
            // index: with 3 effects stored, the fourth gets kFirstEffect + 3.
            submenu.addItem(kFirstEffect + static_cast<int>(menuEffects.size()), type.GetDisplayName().ToJuceString());
            menuEffects.push_back(type.GetTypeName());
        }
        if (submenu.getNumItems() > 0)
            effects.addSubMenu(ElementFactory::GetCategoryName(ElementKind::Effect, category).ToJuceString(), submenu);
    }
    menu.addSubMenu("Apply FX", effects);
}

void WaveEditor::AddOscillatorEntries(juce::PopupMenu& menu, SampleRef*)
{
    menu.addSeparator();
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    if (handler == nullptr)
        return;
    const SamplePlaybackOptions& options = handler->GetPlaybackOptions();
    // Any non-zero playDirection is treated as reverse, and the text names the opposite of the
    // current direction.
    if (handler->SupportsPlayDirection())
        AddCommandItem(menu, kChangePlayingDirection,
                       juce::String("Change Playing Direction to ") + (options.playDirection != 0 ? "Forward" : "Reverse"));
    AddCommandItem(menu, kSnapSelection);
    AddCommandItem(menu, kSetStartMarker);
    AddCommandItem(menu, kSetEndMarker);
    // Tested ahead of the general loop case: a one shot has loopEnabled set too and would
    // otherwise get the entries for deleting and crossfading a loop.
    if (options.loopEnabled && options.loop.type == SampleLoop::OneShot)
    {
        AddCommandItem(menu, kOneShot, "Disable One Shot");
        return;
    }
    // With a loop already on, the entries change or delete it; creating one is offered only when
    // none is enabled.
    if (options.loopEnabled)
    {
        AddCommandItem(menu, kDeleteLoop);
        if (handler->SupportsCrossfade())
            AddCommandItem(menu, options.loop.crossfadeEnabled ? kDisableXfade : kEnableXfade);
        if (handler->SupportsLoopedRelease())
            AddCommandItem(menu, options.playRelease == 1 ? kDisableLoopedRelease : kEnableLoopedRelease);
        return;
    }
    if (handler->SupportsOneShot())
        AddCommandItem(menu, kOneShot, "Set as One Shot");
    if (handler->SupportsLoop())
    {
        juce::PopupMenu create;
        AddCommandItem(create, kCreateForwardLoop);
        if (handler->SupportsAlternateLoop())
            AddCommandItem(create, kCreateAlternateLoop);
        unsigned start = 0;
        unsigned end = 0;
        GetSelection(start, end, false);
        // Without a selection the submenu is still listed, but greyed.
        menu.addSubMenu("Create Loop", create, start != end);
    }
}

// Carries out the user's pick. Ids known to FindCommand run as commands; the others are items
// added directly to the menu and are told apart by value and range, so those ranges must not
// overlap each other or a command id.
void WaveEditor::HandleMenuResult(int result)
{
    // JUCE reports 0 when the menu is dismissed without a choice, so no item may use that id.
    if (result == 0)
        return;
    if (FindCommand(result) != nullptr)
    {
        // Passing false runs the command before invoke returns, instead of posting it.
        invoke(juce::ApplicationCommandTarget::InvocationInfo(result), false);
        return;
    }
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    if (result == kPrintCrossfade)
        OnPrintCrossfade();
    else if (result >= kZoomToStart && result <= kZoomToLoopEnd)
    {
        // The entries for start and end are enabled even without a handler, so such a pick can
        // arrive here and is ignored.
        if (handler == nullptr)
            return;
        const SamplePlaybackOptions& options = handler->GetPlaybackOptions();
        const double length = view->GetMemorySample() != nullptr ? view->GetMemorySample()->GetInfo().frames : 0.0;
        int64_t position = 0;
        switch (result)
        {
        case kZoomToStart: position = options.start; break;
        case kZoomToEnd: position = static_cast<int64_t>(ResolvedStopFrame(options, length)); break;
        case kZoomToLoopStart: position = options.loop.start; break;
        default: position = options.loop.end; break;
        }
        // Shows 10 frames on either side of the point: 1000 gives 990 to 1010, and a point at
        // frame 0 asks for -10 to 10.
        ZoomToRange(position - 10, position + 10);
    }
    else if (result == kZoomDisplayAll)
        OnDisplayAll();
    else if (result >= kFirstEffect && result <= kLastEffect)
    {
        const auto index = static_cast<std::size_t>(result - kFirstEffect);
        // The id range can be wider than the list built for the menu, so the index is checked
        // before use.
        if (index < menuEffects.size())
            ApplyEffect(menuEffects[index]);
    }
}

void WaveEditor::mouseDown(const juce::MouseEvent& event)
{
    if (!IsPopupMenuClick(event.mods))
        return;
    // The menu answers later, when the editor may already be deleted. The SafePointer then reads
    // null and the result is dropped; a captured this would dangle.
    juce::Component::SafePointer<WaveEditor> editor(this);
    // The one-pixel target area places the menu at the mouse instead of along the component's
    // edge.
    BuildContextMenu().showMenuAsync(juce::PopupMenu::Options()
                                         .withTargetComponent(this)
                                         .withTargetScreenArea({event.getScreenX(), event.getScreenY(), 1, 1})
                                         .withStandardItemHeight(kMenuItemHeight),
                                     [editor](int result)
                                     {
                                         if (editor != nullptr)
                                             editor->HandleMenuResult(result);
                                     });
}
} // namespace vyr
