/*
 * Runs the effect browser for one slot of an insert chain. ChooseEffect notes the slot's effect
 * and the chain's owner, then opens the browser over the parent component. OnBrowserClosed leaves
 * the chain alone if the choice was accepted; otherwise it restores the noted effect or removes
 * one that was added. The notes must stay unchanged while the browser is open, as cancelling
 * relies on them.
 */
#include "Tessorin/UI/Effects/TzrEffectsEditor.h"

#include "Tessorin/UI/Effects/TzrEffectEditor.h"
#include "Tessorin/UI/Effects/TzrFXBrowser.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/Utils/Signal.h"

namespace vyr
{
TzrEffectsEditor::TzrEffectsEditor(EngineProxy& proxy) : EffectsEditor(proxy) {}

TzrEffectsEditor::~TzrEffectsEditor()
{
    // Signals are cut before the browser goes, so closing it here cannot call back into this
    // editor.
    DisconnectAll();
    browser.reset();
}

EffectEditor* TzrEffectsEditor::CreateEffectEditor(EngineProxy& proxy, const String& path)
{
    return new TzrEffectEditor(proxy, path);
}

void TzrEffectsEditor::ChooseEffect(int slot)
{
    // A browser still open leaves its slot as it is now.
    browser.reset();
    keptEffect.reset();
    chainOwner.reset();
    chainOwnerRaw = nullptr;
    Element* owner = GetEngineProxy().getElement(GetPath(), false);
    auto* chain = dynamic_cast<HasInsertEffectsInterface*>(owner);
    if (chain == nullptr || slot < 0)
        return;

    slotIndex = static_cast<unsigned>(slot);
    replacing = false;
    // Held weakly, so an open browser does not keep a removed chain alive.
    chainOwner = owner->weak_from_this();
    chainOwnerRaw = owner;
    Path remembered;
    // With three effects, slot 1 replaces one and slot 3 adds one. A slot that exists but is empty
    // also counts as replacing, with no kept effect.
    if (slotIndex < chain->GetNumInsertEffects())
    {
        if (ProcessingElement* effect = chain->GetInsertEffects()[slotIndex])
        {
            keptEffect = effect->GetSharedPointer();
            const String property(TzrFXBrowser::kPresetPathProperty);
            if (effect->HasProperty(property))
                remembered = Path(effect->GetProperty(property).GetString(String()));
        }
        replacing = true;
    }

    browser = std::make_unique<TzrFXBrowser>(
        GetEngineProxy(), 0, std::vector<int>{TzrFXBrowser::kResourceVolumeGroup}, GetPath(), slot);
    browser->HideVolumeTree();
    browser->ShowFolder(Path(TzrFXBrowser::kFactoryFolder));
    if (remembered.ToString().StartsWith(String(TzrFXBrowser::kFactoryFolder)))
        browser->SelectPath(remembered);
    browser->closeRequested.Connect(this, &TzrEffectsEditor::OnBrowserClosed);
    if (juce::Component* parent = getParentComponent())
    {
        parent->addAndMakeVisible(*browser);
        browser->setBounds(parent->getLocalBounds());
    }
}

void TzrEffectsEditor::OnBrowserClosed(bool accepted)
{
    if (!accepted)
    {
        Element* owner = GetEngineProxy().getElement(GetPath(), false);
        auto* chain = dynamic_cast<HasInsertEffectsInterface*>(owner);
        // Only into the chain the browser opened on: the path may name another element by now.
        const bool sameChain =
            chain != nullptr && owner == chainOwnerRaw && owner->weak_from_this().lock() == chainOwner.lock();
        if (sameChain)
        {
            // Covers both the look at the slot and the change to it.
            ScopedRecursiveLock hold(chain->GetInsertChainLock());
            if (replacing)
            {
                auto* kept = dynamic_cast<ProcessingElement*>(keptEffect.get());
                const bool inPlace =
                    slotIndex < chain->GetNumInsertEffects() && chain->GetInsertEffects()[slotIndex] == kept;
                // If the slot still holds the kept effect, or is still empty as before, it is left
                // untouched.
                if (!inPlace)
                {
                    chain->SetInsertEffect(kept, slotIndex);
                    // Back under the engine: its connections find their sources again.
                    if (kept != nullptr)
                        kept->PostLoad();
                }
            }
            else if (slotIndex < chain->GetNumInsertEffects())
                chain->RemoveInsertEffectAt(slotIndex);
        }
    }
    keptEffect.reset();
    chainOwner.reset();
    chainOwnerRaw = nullptr;
    // Deleted inside its own click: JUCE's button and our browser stop touching themselves once it is gone.
    browser.reset();
}
} // namespace vyr
