#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class Bus;
class Element;
class ElementIOContext;
class ElementLoadContext;
class ProcessingElement;
class RenderContext;

/*  An ordered chain of insert effects that process one bus of their owner in place, one after the other
    (the synth elements' inner mix bus, an aux effect's input bus). Entries may be empty; every effect in the
    chain is also an owned child of the owner, which holds it.

    The chain lock is a recursive try-lock: the audio thread runs the chain only when it gets the lock and
    skips the chain for the block otherwise; editing threads hold it (blocking, ScopedRecursiveLock on
    GetInsertChainLock) around changes of a chain that may be rendering. The list operations themselves
    take no lock.

    The six list operations are implemented by each owner over the protected helpers below, which differ
    only in the owner element and the chain bus they are given.

    Threads: list operations, loading and saving on the message thread (or a loader holding the owner's
    lock); RunInsertChain on the audio thread. The signals are emitted on the changing thread. */
class HasInsertEffectsInterface
{
  public:
    using ChainSignal = SignalN<dummy_mutex, HasInsertEffectsInterface*, ProcessingElement*>;

    /** Registers "BypassInsertFX" once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetBypassInsertFxId() noexcept;

    HasInsertEffectsInterface() = default;
    HasInsertEffectsInterface(const HasInsertEffectsInterface&) = delete;
    HasInsertEffectsInterface& operator=(const HasInsertEffectsInterface&) = delete;
    virtual ~HasInsertEffectsInterface();

    /** Puts the effect (or null) at the index, growing the chain with empty entries; an effect already
        there leaves the chain. */
    virtual void SetInsertEffect(ProcessingElement* effect, unsigned index) = 0;
    /** Inserts before the entry at the index (an index past the end appends). */
    virtual void AddInsertEffectAt(ProcessingElement* effect, unsigned index) = 0;
    virtual void AddInsertEffect(ProcessingElement* effect) = 0;
    /** Takes the first entry holding the effect out, closing the gap; nothing when absent or null. */
    virtual void RemoveInsertEffect(ProcessingElement* effect) = 0;
    /** Takes the entry at the index out, closing the gap; nothing past the end. */
    virtual void RemoveInsertEffectAt(unsigned index) = 0;
    virtual void RemoveAllInsertEffects() = 0;

    /** The first effect of that element name (null and empty names are alike); null when none. */
    ProcessingElement* FindInsertEffect(const String& name) const;
    const std::vector<ProcessingElement*>& GetInsertEffects() const noexcept { return chain; }
    std::size_t GetNumInsertEffects() const noexcept { return chain.size(); }
    RecursiveLock& GetInsertChainLock() const noexcept { return chainLock; }

    /** After an effect entered the chain (this chain, the effect). */
    ChainSignal InsertEffectAdded;
    /** As an effect leaves the chain, before the owner lets go of it. */
    ChainSignal InsertEffectRemoved;

  protected:
    // The owners' shared implementation: `owner` adopts the effects, `chainBus` becomes their bus 0.
    void SetInsertEffectIn(Element& owner, Bus* chainBus, ProcessingElement* effect, unsigned index);
    void AddInsertEffectAtIn(Element& owner, Bus* chainBus, ProcessingElement* effect, unsigned index);
    void RemoveInsertEffectIn(Element& owner, ProcessingElement* effect);
    void RemoveInsertEffectAtIn(Element& owner, unsigned index);
    void RemoveAllInsertEffectsIn(Element& owner);

    /** Every effect gets the bus as its bus 0. */
    void ConnectInsertsToBus(Bus* bus);
    /** Every effect prepared with the owner's block size and rate. */
    void PrepareInserts(std::uint16_t maxBlockSize, float sampleRate);
    void ResetInserts();
    /** Forgets the list without detaching anything (the owner's children go with the owner). */
    void ForgetInserts() noexcept
    {
        chain.clear();
        NoteChainChanged();
    }

    /** Each effect's per-block processing in chain order, under the try-lock; false (nothing run) when
        another thread holds the lock. Threads: audio; never waits, never allocates. */
    bool RunInsertChain(RenderContext& context, std::uint32_t frames);
    /** Whether the chain holds any entry; an edit of the chain moves the voice plan count after it changes
        the answer. Threads: any. */
    bool HoldsInserts() const noexcept { return chainHoldsEntries.load(std::memory_order_acquire); }

    /** The element that wraps a saved chain. */
    static constexpr const char* kInsertsTag = "Inserts";

    /** Every effect whose saved flag is set saves itself into the target. */
    void SaveInsertsInto(tinyxml2::XMLNode* target, ElementIOContext& context) const;
    /** Empties the chain, then appends each loaded child of the wrapper ("EmptyInsert" and unknown tags
        skipped). False when an effect failed to load (it is destroyed; the rest still load). */
    bool LoadInsertsFrom(const tinyxml2::XMLElement* wrapper, const ElementLoadContext& context,
                         int documentFormat, bool skipEmptyInserts);

  private:
    void Attach(Element& owner, Bus* chainBus, ProcessingElement& effect);
    void Detach(Element& owner, ProcessingElement& effect);
    /** Also moves the voice plan count: a voice pass may hold whether the chain is empty (HoldsInserts). */
    void NoteChainChanged() noexcept
    {
        chainHoldsEntries.store(!chain.empty(), std::memory_order_release);
        MoveVoicePlanEpoch();
    }

    std::vector<ProcessingElement*> chain;
    mutable RecursiveLock chainLock;
    /** Read by the audio thread before the try-lock: most voices' chains are empty, and the lock costs more
        than their render. A stale answer skips or runs one block, as a busy lock does. */
    std::atomic<bool> chainHoldsEntries{false};
};
} // namespace vyr
