/*
 * Keeps an ordered list of effect pointers in step with the owner's child elements, and runs the
 * effects one after another on the audio thread. An edit changes the list first, then passes the
 * effect to Attach or Detach, which take care of preparation, ownership and the signals. Rendering
 * looks at a flag before it tries the lock, so an edit that changes the list's length must also
 * call NoteChainChanged. Loading goes through the owner's public operations, because these helpers
 * have to be told which element and bus to use.
 */
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"

#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Stays 0 until RegisterParameters has run, so an earlier call of GetBypassInsertFxId returns 0.
std::atomic<ParameterId> bypassInsertFxId{0};

/** New effects without a name are called this, followed by the first free number from 0. */
const char* const kInsertNamePrefix = "InsertFX";
/** A placeholder some documents write for an empty entry. */
const char* const kEmptyInsertTag = "EmptyInsert";
} // namespace

void HasInsertEffectsInterface::RegisterParameters()
{
    static std::once_flag once;
    // A second thread that arrives during the registration waits here, so the id is stored by the
    // time any call returns.
    std::call_once(once,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterDescription<bool> bypass("BypassInsertFX", false, false, true);
                       bypass.SetFlag(ParameterFlag::modulatable, false);
                       bypassInsertFxId.store(ParameterRegistry::Instance().Register(bypass));
                   });
}

ParameterId HasInsertEffectsInterface::GetBypassInsertFxId() noexcept
{
    return bypassInsertFxId.load();
}

HasInsertEffectsInterface::~HasInsertEffectsInterface() = default;

ProcessingElement* HasInsertEffectsInterface::FindInsertEffect(const String& name) const
{
    for (ProcessingElement* effect : chain)
    {
        // Compared as texts, so a null name finds an unnamed effect and the reverse.
        if (effect != nullptr && std::strcmp(effect->GetName().CStr(), name.CStr()) == 0)
            return effect;
    }
    return nullptr;
}

// ---- List operations
// ------------------------------------------------------------------------------------------

void HasInsertEffectsInterface::Attach(Element& owner, Bus* chainBus, ProcessingElement& effect)
{
    if (effect.GetName().Get().IsEmpty())
        effect.SetName(owner.MakeUniqueName(kInsertNamePrefix, 0));
    // The effect already stands in the list but may still be unprepared, which is why an edit of a
    // rendering chain holds the chain lock until the whole operation returns. An owner that is not
    // prepared passes nothing on here: PrepareInserts and ConnectInsertsToBus do it for the
    // effects already listed.
    if (owner.IsPrepared())
    {
        effect.Prepare(owner.GetMaxBlockSize(), owner.GetSampleRate());
        effect.SetOutputBus(0, chainBus);
    }
    detail::AdoptOrInsert(owner, effect);
    InsertEffectAdded.Emit(this, &effect);
}

void HasInsertEffectsInterface::Detach(Element& owner, ProcessingElement& effect)
{
    // The list a listener sees here depends on the operation: the remove operations have already
    // erased the entry, while SetInsertEffectIn still has the old effect in its place.
    InsertEffectRemoved.Emit(this, &effect);
    // Its states leave the voices as it leaves the tree (Element::RemoveChildAt), alive or not.
    detail::ReleaseAndDetach(owner, effect);
}

void HasInsertEffectsInterface::SetInsertEffectIn(Element& owner, Bus* chainBus, ProcessingElement* effect,
                                                  unsigned index)
{
    if (index >= chain.size())
    {
        // With 2 entries and index 4 the list grows to 5, and entries 2 and 3 stay null. Only this
        // growth changes the length, so replacing an entry further down needs no NoteChainChanged.
        chain.resize(static_cast<std::size_t>(index) + 1, nullptr);
        NoteChainChanged();
    }
    // A different effect in the place is detached first. Setting the same effect again, or null
    // over null, returns without a signal. An empty place that gets an effect falls through to the
    // assignment.
    if (ProcessingElement* previous = chain[index]; previous != nullptr && previous != effect)
        Detach(owner, *previous);
    else if (previous == effect)
        return;
    chain[index] = effect;
    if (effect != nullptr)
        Attach(owner, chainBus, *effect);
}

void HasInsertEffectsInterface::AddInsertEffectAtIn(Element& owner, Bus* chainBus, ProcessingElement* effect,
                                                    unsigned index)
{
    // With 3 entries, index 7 becomes 3. A null effect takes a place too: it shifts the later
    // entries and makes the chain count as holding entries.
    const std::size_t at = index < chain.size() ? index : chain.size();
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), effect);
    NoteChainChanged();
    if (effect != nullptr)
        Attach(owner, chainBus, *effect);
}

void HasInsertEffectsInterface::RemoveInsertEffectIn(Element& owner, ProcessingElement* effect)
{
    if (effect == nullptr)
        return;
    for (auto place = chain.begin(); place != chain.end(); ++place)
    {
        if (*place == effect)
        {
            // The erase invalidates `place`, so the loop must not go on after it. A second entry
            // with the same effect would stay listed.
            chain.erase(place);
            NoteChainChanged();
            Detach(owner, *effect);
            return;
        }
    }
}

void HasInsertEffectsInterface::RemoveInsertEffectAtIn(Element& owner, unsigned index)
{
    if (index >= chain.size())
        return;
    // The pointer is copied before the erase, as the next entry then moves into this index.
    ProcessingElement* effect = chain[index];
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(index));
    NoteChainChanged();
    if (effect != nullptr)
        Detach(owner, *effect);
}

void HasInsertEffectsInterface::RemoveAllInsertEffectsIn(Element& owner)
{
    // Each call shortens the list by one, empty entries included, so the loop ends. Effects are
    // detached and announced in chain order.
    while (!chain.empty())
        RemoveInsertEffectAtIn(owner, 0);
}

// ---- Buses, preparation, rendering
// ----------------------------------------------------------------------------

void HasInsertEffectsInterface::ConnectInsertsToBus(Bus* bus)
{
    for (ProcessingElement* effect : chain)
        if (effect != nullptr)
            effect->SetOutputBus(0, bus);
}

void HasInsertEffectsInterface::PrepareInserts(std::uint16_t maxBlockSize, float sampleRate)
{
    for (ProcessingElement* effect : chain)
        if (effect != nullptr)
            effect->Prepare(maxBlockSize, sampleRate);
}

void HasInsertEffectsInterface::ResetInserts()
{
    for (ProcessingElement* effect : chain)
        if (effect != nullptr)
            effect->ResetState();
}

bool HasInsertEffectsInterface::RunInsertChain(RenderContext& context, std::uint32_t frames)
{
    if (!chainHoldsEntries.load(std::memory_order_acquire))
        return true;
    // The flag above is only a hint. The vector itself is read under the lock, since an edit may
    // move its storage during the walk.
    const ScopedRecursiveTryLock guard(chainLock);
    if (!guard.IsLocked())
        return false;
    for (ProcessingElement* effect : chain)
        if (effect != nullptr)
            effect->Process(context, frames);
    return true;
}

// ---- XML
// ------------------------------------------------------------------------------------------------------

void HasInsertEffectsInterface::SaveInsertsInto(tinyxml2::XMLNode* target, ElementIOContext& context) const
{
    // Empty entries leave no trace in the document, so a chain of A, null, B comes back as A, B
    // and the index of B drops from 2 to 1.
    for (ProcessingElement* effect : chain)
        if (effect != nullptr && effect->IsSavedWithParent())
            effect->SaveState(target, context);
}

bool HasInsertEffectsInterface::LoadInsertsFrom(const tinyxml2::XMLElement* wrapper,
                                                const ElementLoadContext& context, int documentFormat,
                                                bool skipEmptyInserts)
{
    // Emptied before the wrapper is looked at: a document without one leaves an empty chain and
    // counts as a success.
    RemoveAllInsertEffects();
    if (wrapper == nullptr)
        return true;
    bool result = true;
    for (const tinyxml2::XMLElement* node = wrapper->FirstChildElement(); node != nullptr;
         node = node->NextSiblingElement())
    {
        if (skipEmptyInserts && std::strcmp(node->Name(), kEmptyInsertTag) == 0)
            continue;
        // `made` holds the element for this pass of the loop. One that loads lives on through the
        // owner, which adopts it in AddInsertEffect.
        const ElementPtr made = ElementFactory::Instance().Create(node->Name());
        auto* effect = dynamic_cast<ProcessingElement*>(made.get());
        if (effect == nullptr)
            continue;
        // The state is read before the effect joins the chain, so Attach sees a name that came
        // from the document and generates one only if it is still empty.
        if (effect->LoadState(node, context, documentFormat))
            AddInsertEffect(effect);
        else
            result = false;
    }
    return result;
}
} // namespace vyr
