#pragma once

#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterInfoList.h"
#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Utils/HugePageHeapObject.h"
#include "Vyr/Utils/SharedName.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace juce
{
class Component;
} // namespace juce

namespace vyr
{
class ControlSignalMapper;
class ControlSignalSource;
class Element;
class ElementExtras;
class ElementIOContext;
class ElementLoadContext;
class ElementParamEnvelope;
class ElementSignals;
class Error;
class MemoryPool;
class ParameterRegistry;
class RecursiveLock;
class RenderContext;
class VoiceContext;
struct Event;
struct ModulationRequest;

using ElementPtr = std::shared_ptr<Element>;
using ElementList = std::vector<ElementPtr>;

/** Bits of an element's flag byte. */
namespace ElementFlag
{
/** Cloned into each voice it plays in. */
inline constexpr std::uint8_t perVoice = 0x01;
/** The Destroyed signal has gone out. */
inline constexpr std::uint8_t destroyedEmitted = 0x02;
/** Containers save only children that carry it. */
inline constexpr std::uint8_t savedWithParent = 0x04;
/** Changed since the last save. */
inline constexpr std::uint8_t modified = 0x08;
/** Maximum block size and sample rate are known. */
inline constexpr std::uint8_t prepared = 0x10;
/** A top of a tree whose AddError takes errors in (an engine's queue) instead of keeping them. Set and cleared
    by that class only, cleared under the links' guard as its end begins. */
inline constexpr std::uint8_t takesErrors = 0x20;
/** Marked modified while the links' guard was busy on the audio thread: the ancestors' marks wait for the
    next walk up through here (MarkModified), and one is posted to the message thread. */
inline constexpr std::uint8_t marksOwed = 0x40;
} // namespace ElementFlag

/** One binding as a listing shows it. */
struct ParameterDefinition
{
    String name;
    ParameterType type = ParameterType::NotRegistered;
    ParameterId id = 0;
};

/** The base of every engine object: a type name and an element name (interned), a place in one tree (a
    parent and owned children kept sorted by name), parameter bindings kept sorted by id with a modulation
    holder for each modulatable one, a prototype state (the current values, cloned per voice and per block)
    and a live state (the instance that runs outside voices), and lazily made blocks of signals and of rarer
    extras (aliases, mappers, kept errors, properties).

    Threads. The tree (children, mappers, bindings, holders, names, aliases, properties) is changed on the
    message thread, or by a loading thread that holds GetLock(); the audio thread only try-locks those locks.
    Deferred parameter sets come from any thread through atomic pending values. Signals belong to the
    message thread: ParameterChanged and ModifiedChanged raised on another thread are posted through the
    asynchronous channel and emitted there (see EmitParameterChanged and MarkModified).

    Lifetime. Elements are owned by shared pointers; a parent owns its children through its child list. A
    child leaves its parent, whether the parent ends or removes it, while the parent is whole and before the
    parent lets go of it: its subtree's states leave the voices, every element of the subtree is asked
    LeaveParent, and it forgets the parent. No count of its owners decides this, since a weak reference may be
    taken up on another thread at any moment (a queued notification's delivery does) and the child then ends
    there, after its parent; so a removed child that nobody else holds ends parentless too.
    AdoptChild is how a newly made element enters a tree; every element of a subtree inserted anywhere is asked
    JoinParent once its top knows the parent.

    Links. A parent pointer is written only under the links' guard (SetParent), which the walks of AddError,
    MarkModified, NotifyMemorySizeChanged, HoldAncestors, ReleaseVoiceStates, the paths (GetPath,
    GetPathFromRoot) and the lookups (GetRoot, FindAncestorOfType, FindAncestor, FindMapper, whose mapper
    lists change under it too) hold too, and GetLock's for each step: a walk under the guard sees each link
    whole, and no ancestor it reaches can be freed before it lets go, since a parent is freed only after
    every child forgot it. What such a walk must do with an ancestor after it lets go (call listeners, which
    may take the guard) it does holding a reference to it, taken under the guard. The audio thread's walks
    within a render need the guard less: the tree changes under locks the render holds.

    Memory. Elements made by a new-expression live on the elements' huge-page heap (OnElementHeap), over-
    aligned ones (a keygroup's pass fields start a cache line) on their boundary: the render reads the
    keygroups' elements for every voice and block, and there they take a few TLB entries instead of a page
    each. std::make_shared would put them on the normal heap: factories of elements a voice reads use
    MakeElement. */
class Element : public ParameterOwner, public std::enable_shared_from_this<Element>, public OnElementHeap
{
  public:
    /** Scripts hold elements as weak handles to this root, shown as the class of their dynamic type. */
    using LuaRootClass = Element;

    /** Interns both names; per-voice and saved-with-parent set; no states yet. Threads: any but audio. */
    Element(const String& typeName, const String& elementName);
    ~Element() override;

    // ---- Process-wide parameters of the element unit --------------------------------------------------

    /** Registers "DisplayType", "MemorySize", "Bypass" and the 128 generic ids, in this order, once per
        process (later calls do nothing). Threads: start-up, before any element exists. */
    static void RegisterParameters();
    static ParameterId GetDisplayTypeId() noexcept;
    static ParameterId GetMemorySizeId() noexcept;
    static ParameterId GetBypassId() noexcept;
    static GenericParameterIds GetGenericIds() noexcept;

    // ---- Names and tree ---------------------------------------------------------------------------------

    const SharedName& GetTypeName() const noexcept { return typeName; }
    const SharedName& GetName() const noexcept { return name; }
    /** Renames; a child moves to its new place in its parent's sorted list. Threads: message or lock holder.
     */
    void SetName(const String& newName);
    /** Threads: any; the pointer is read whole, but only the tree's owner (or a walk under the links' guard)
        may rely on the parent staying. */
    Element* GetParent() const noexcept { return parent.load(std::memory_order_acquire); }
    /** Every ancestor, nearest first, each held by a reference taken under the links' guard: a thread that
        does not own the tree may use them (what GetLock answers, a program's path) while another takes them
        out. A top that no shared pointer owns is left out, as its owner keeps it; so is one that ends, with
        nothing above it. Threads: any but the audio thread. */
    ElementList HoldAncestors() const;
    /** The topmost element above (this one when it has no parent). The walk holds the links' guard; on the
        audio thread it only tries it and, busy, walks as the render's locks let it. The answer stays only
        while the tree does: off the owner thread it is followed holding the tree's lock with
        ScopedElementLock (which holds every ancestor), or only compared. Threads: any. */
    Element* GetRoot() noexcept;
    /** The nearest element, this one or an ancestor, whose type name is typeName; null when none is. Walks
        and answers as GetRoot does. Threads: any. */
    Element* FindAncestorOfType(const String& typeName) noexcept;
    /** The nearest ancestor, starting at the parent, that `matches` answers true for; null when none does.
        `owner`, when given, gets its weak reference, taken under the guard (empty with the answer null).
        Walks and answers as GetRoot does; `matches` runs under the links' guard, so it only reads the
        element (a type test), never takes a lock. Threads: any. */
    Element* FindAncestor(bool (*matches)(const Element&),
                          std::weak_ptr<Element>* owner = nullptr) const noexcept;
    /** The parent's weak reference, taken under the links' guard (empty without a parent, or when no shared
        pointer owns it). Threads: any. */
    std::weak_ptr<Element> GetParentReference() const noexcept
    {
        std::weak_ptr<Element> parentReference;
        FindAncestor([](const Element&) { return true; }, &parentReference);
        return parentReference;
    }
    /** FindAncestor of the nearest ancestor of class T. */
    template <typename T> T* FindAncestorOfClass(std::weak_ptr<Element>* owner = nullptr) const noexcept
    {
        return static_cast<T*>(FindAncestor(
            [](const Element& element) { return dynamic_cast<const T*>(&element) != nullptr; }, owner));
    }
    /** This element's shared owner's pointer; empty when no shared pointer owns it. */
    ElementPtr GetSharedPointer() { return weak_from_this().lock(); }

    /** Wraps a newly made element in a shared pointer and inserts it. Threads: message or lock holder. */
    void AdoptChild(Element* child);
    /** Inserts before the first child whose name is not less than the child's, then asks the child's subtree
        JoinParent. */
    void InsertOwnedChild(const ElementPtr& child);
    /** Takes exactly this object out of the children (nothing when it is not one of them). Before it is let
        go it leaves as a child of an ending parent does (see Lifetime): its subtree's per-voice states out of
        the voices (ReleaseSubtreeVoiceStates), LeaveParent asked of the subtree, no parent. */
    void RemoveOwnedChild(Element* child);
    /** The first child named like the element. */
    ElementPtr FindOwnedChild(const Element* element) const;
    /** The first child of that name. */
    ElementPtr FindOwnedChildByName(const String& childName) const;
    const ElementList& GetOwnedChildren() const noexcept { return children; }

    // ---- Mappers -----------------------------------------------------------------------------------------

    /** Names the mapper "Mapper N" when it has no name, lists and adopts it, emits MapperAdded. Mapper is a
        ControlSignalMapper (an element). Threads: message or lock holder. */
    template <typename Mapper> void AddMapper(Mapper* mapper) { AddMapperEntry(mapper, mapper); }
    void RemoveAllMappers();
    /** This element's first mapper of that name, else its parent's, up to the root; null when none has.
        Walks as GetRoot does; the mapper lists change under the links' guard too. A thread that does not own
        the tree watches the answer through `owner`, the mapper's weak reference taken under the guard
        (expired when no shared pointer owns it). Threads: any. */
    ControlSignalMapper* FindMapper(const String& mapperName, std::weak_ptr<Element>* owner = nullptr) const;

    // ---- States ------------------------------------------------------------------------------------------

    /** Installs both states, deleting those installed before. Threads: constructor, or message thread while
        the audio thread does not render the element. */
    void SetStates(ElementState* prototypeState, ElementState* liveState);
    ElementState* GetPrototypeState() const override { return prototype.get(); }
    ElementState* GetLiveState() const noexcept { return live.get(); }
    /** Stores block size and rate, prepares the holders, then PrepareSecondState. Threads: not the audio
        thread; the caller holds the lock when the tree renders. */
    void Prepare(std::uint16_t maxBlockSize, float sampleRate);
    float GetSampleRate() const noexcept { return sampleRate; }
    std::uint16_t GetMaxBlockSize() const noexcept { return maxBlockSize; }
    std::uint16_t GetStateRevision() const noexcept { return stateRevision.load(std::memory_order_relaxed); }
    std::uint16_t GetSerial() const noexcept { return serial; }
    /** The first of `count` fresh serials in a row, on a multiple of four: the home slots of elements that
        render together (a keygroup, its oscillator, its gain's holder) then share a cache line in every
        voice. Threads: any. */
    static std::uint16_t ReserveSerials(std::uint16_t count) noexcept;
    /** Files the element's voice states under another serial. Threads: only while no voice holds a state of
        it (a voice finds its states from their home slot). */
    void SetSerial(std::uint16_t newSerial) noexcept { serial = newSerial; }

    // ---- Flags
    // ---------------------------------------------------------------------------------------------

    bool HasFlag(std::uint8_t flag) const noexcept { return (flags.load() & flag) != 0; }
    bool IsPerVoice() const noexcept { return HasFlag(ElementFlag::perVoice); }
    bool IsPrepared() const noexcept { return HasFlag(ElementFlag::prepared); }
    bool IsSavedWithParent() const noexcept { return HasFlag(ElementFlag::savedWithParent); }
    void SetSavedWithParent(bool saved) noexcept;
    /** Sets the modified flag here and on every ancestor; ModifiedChanged for each that was clear.
        Threads: any. Off the message thread the flags are set at once and the signals posted. On the audio
        thread, when the links' guard is busy, only this element is marked at once and owes its ancestors
        their marks (ElementFlag::marksOwed): the next walk through here pays them, and one is posted. */
    void MarkModified();
    /** Clears this element's flag only. Threads: message or lock holder. */
    void ClearModified();
    bool IsModified() const noexcept { return HasFlag(ElementFlag::modified); }

    // ---- Parameter bindings ------------------------------------------------------------------------------

    /** Adds the constructor's bindings, sorts all by id and makes the modulation holders (bool, then float,
        then int bindings, in list order; text ones get none). Throws std::invalid_argument for a null binding
        or an id bound twice, and then adds none. */
    void AddParameterInfos(std::vector<std::unique_ptr<ParameterInfoBase>> infos);
    /** One binding at its place; its holder is prepared at once when the element is. */
    void AddParameterInfo(std::unique_ptr<ParameterInfoBase> info);
    /** Removes the binding of exactly that id, and its holder; nothing when absent. */
    void RemoveParameterInfo(ParameterId id);
    /** The binding of the id after ResolveParameterId, or null. Threads: any. */
    ParameterInfoBase* FindParameterInfo(ParameterId id) const override;
    const ParameterInfoList& GetParameterInfos() const noexcept { return parameterInfos; }
    std::size_t GetNumParameters() const noexcept { return parameterInfos.Size(); }
    /** Name, type tag and id of the binding at a position in id order; the position must be valid. */
    ParameterDefinition GetParameterDefinition(std::size_t index) const;
    /** Classes that expose their parameters generically fill the table. */
    void SetGenericIdTable(std::vector<ParameterId> table) { genericIdTable = std::move(table); }
    const std::vector<ElementParamEnvelope*>& GetModulationHolders() const noexcept { return holders; }
    const std::vector<ElementParamEnvelope*>& GetActiveModulationHolders() const noexcept
    {
        return activeHolders;
    }

    // ---- Typed parameter access (ElementParameterAccess.cpp)
    // ----------------------------------------------- Every id goes through ResolveParameterId. An id without
    // a binding of the operation's type makes the operation do nothing (reads give 0, false or a null text).
    // Threads: SetParameter and SetParameterDeferred(..., false) on the audio thread or with GetLock() held;
    // SetParameterDeferred(..., true) and GetParameter from any thread.

    /** Templated front of the typed reads: T is float, bool, int32_t or String. */
    template <typename T> T GetParameter(ParameterId id, int* error = nullptr) const;
    template <typename T> ParameterInfo<T>* GetParameterInfo(ParameterId id) const;
    /** A text literal is a text value, never a bool. */
    void SetParameter(ParameterId id, const char* text) { SetParameter(id, String(text)); }
    void SetParameterDeferred(ParameterId id, const char* text, bool deferred)
    {
        SetParameterDeferred(id, String(text), deferred);
    }

    /** Clears the pending flag and brings in any waiting value now (applies pending values, raises the
        revision); true when the parameters had changed. The apply step. Threads: audio thread (or any
        while the audio thread does not render the element). */
    bool ApplyPendingParameters()
    {
        // Shared elements are asked once per voice and block and almost never have anything waiting.
        if (!AreParametersChanged() && !AreValuesPending())
            return false;
        return TakePendingParameters();
    }
    /** Writes every current value (pending ones win, and stay pending) into the live state. */
    void SyncLiveState();
    /** MarkModified when asked, then EmitParameterChanged. Threads: any. */
    void NotifyParameterChanged(ParameterId id, bool markModified) override;
    /** ParameterChanged and its queued copy; see the class comment. Nothing when nobody ever asked for the
        signal block. Threads: any; never blocks or allocates on the audio thread. */
    void EmitParameterChanged(const Element& source, ParameterId id);
    /** EmitParameterChanged with the "MemorySize" id here and on every ancestor. Threads: any but the audio
        thread (a purge's worker asks). */
    void NotifyMemorySizeChanged();

    // ---- Render-time parameter write-back (needs the engine's render context) -----------------------------

    /** Apply step, then RefreshModulation. Threads: audio. */
    void UpdateForBlock(RenderContext& context, std::uint32_t frames, ElementState* state);
    /** Apply step and RefreshModulation on this render's state of the element. Threads: audio. */
    void UpdateCurrentState(RenderContext& context, std::uint32_t frames);
    /** Evaluates the holders (all when the revision moved or a refresh was asked, else the active ones) and
        writes block-constant values into the state. Threads: audio. */
    void RefreshModulation(RenderContext& context, std::uint32_t frames, ElementState* state);
    /** Writes the sub-block's values of the holders that vary within the block. Threads: audio. */
    void ApplySubBlockModulation(RenderContext& context, ElementState* state, std::uint32_t subBlock);
    /** Adds or removes the holder from the active list to match its active flag. */
    void UpdateActiveModulation(ElementParamEnvelope* holder);
    /** The holder of a parameter, or null. */
    ElementParamEnvelope* GetParameterModulation(ParameterId id) const;
    /** Starts the holders for a voice (the fourth step of StartVoice). With `own`, the element's own state in
        the voice, the holders that may start late (ElementParamEnvelope::StartsVoiceLate) are left for
        their first read, the state marked so (ElementState::kHoldersStartLate). Threads: audio. */
    void StartModulationVoices(RenderContext& context, const Event& event, int flag, ElementState* own);
    /** StartVoice's state: the voice's own (made from the current values, or the one already there), or the
        live one outside a voice or for a shared element; null when the voice's memory refused one, the voice
        then starting on the live one. Threads: audio. */
    ElementState* StartVoiceState(RenderContext& context);

    // ---- Paths (ElementPath.cpp) --------------------------------------------------------------------------

    /** While the text names an alias of this element, replaces it by its target; true when it replaced
        any. A chain is followed at most as many steps as there are aliases, so a cycle cannot hang. */
    bool ResolveChildAlias(String& text) const;

    // ---- Errors, properties, aliases, signals (ElementExtrasAccess.cpp)
    // ------------------------------------

    /** Makes an error of the two texts and passes it to AddError. */
    void ReportError(const String& context, const String& detail);
    bool SetProperty(const String& propertyName, const ElementProperty& property);
    ElementProperty GetProperty(const String& propertyName) const;
    bool HasProperty(const String& propertyName) const;
    bool RemoveProperty(const String& propertyName);
    /** Makes alias stand for target among this element's children; announces it (never forms a cycle's
        endless walk: each alias is announced once). */
    void AddChildAlias(const String& alias, const String& target);
    bool HasChildAlias(const String& alias) const;
    /** The signal block, made on first call. Threads: message thread (a loader holding the lock may too). */
    ElementSignals& GetSignals();
    /** The signal block when it exists. Threads: any. */
    ElementSignals* GetSignalsIfAny() const noexcept { return signals.load(std::memory_order_acquire); }
    /** The extras block, made on first call. Threads: those of the tree; a kept error's walk, from any thread
        under the links' guard, may make it at the same moment, and the first one published stays. */
    ElementExtras& GetExtras();
    ElementExtras* GetExtrasIfAny() const noexcept { return extras.load(std::memory_order_acquire); }
    /** Kept errors waiting for a parent (0 without the extras block). */
    std::size_t GetKeptErrorCount() const noexcept;

    // ---- XML state (ElementXml.cpp) ----------------------------------------------------------------------
    // Saving and loading run on the message thread or on a loading thread that holds GetLock().

    /** LoadState, then PostLoad when it succeeded; answers LoadState's result. What the plug-in state reader
        and the document readers call on the top element. */
    bool LoadStateAndFinish(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                            int documentFormat);

    // ---- Memory and voices
    // ---------------------------------------------------------------------------------

    float GetSubtreeMemorySize() const;
    /** The nearest ancestor that keeps voices (a layer, or a program for its layers) drops the element's
        per-voice states from them. The ancestors are found under the links' guard and asked once it is let
        go (an answer may wait for the voices' lock), each held by a reference taken under it. Threads:
        message or lock holder, or wherever the element ends. */
    void ReleaseVoiceStates();
    /** ReleaseVoiceStates for the element and every element below it: what leaves the tree alive must leave
        no state in a voice, as its end could no longer find the voices. Threads: message or lock holder. */
    void ReleaseSubtreeVoiceStates();
    /** Asked of each ancestor, nearest first, by ReleaseVoiceStates: drop the element's per-voice states
        from the voices kept here and answer true, or answer false to pass the question up. An ancestor
        being destroyed answers false. The base keeps no voices. */
    virtual bool ReleaseVoiceStatesOf(const Element& element);
    /** Asked of every element of a subtree that leaves its tree (its top removed, or the top's parent ending),
        while the ancestors are whole, just before the top forgets its parent. What this element's own end
        would need its ancestors for (an engine it is registered with) is undone here: that end may come
        later, on another thread, when they are gone. A subtree put back is asked JoinParent. An
        element may be asked a second time, when a nearer ancestor ends later: nothing is found above it then.
        The base has nothing to undo. */
    virtual void LeaveParent();
    /** Asked of every element of a subtree, top first, each time its top is inserted under a parent (a first
        insert, a subtree put back after a removal, or moved to another parent), once the top knows the
        parent: what LeaveParent gave back is taken up again from the tree it is now in (nothing is found
        above it when that tree has no engine). The base has nothing to take up. */
    virtual void JoinParent();

    // ---- The virtual operations, in table order
    // -------------------------------------------------------------

    /** Appends the element's node to the parent: tagged with the type name; "Name", the persistent
        parameters and, for a class that versions its format, "<type>Version"; then the "Connections",
        "Mappers" and "Properties" children, each only when it has content (without the first two wrappers
        in the legacy format). An override calls the base first and finds its node as the parent's last
        child. Changes nothing in the element. */
    virtual void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context);
    /** Reads the node: attributes, then (when the context asks) connections, mappers and properties, then
        the apply step. False only when the load listener cancels (nothing is read then) or for a null
        node; bad values fall back to defaults or are clamped. */
    virtual bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                           int documentFormat);
    /** Every child's RemoveDanglingConnections, in list order (holders drop connections without a source). */
    virtual void RemoveDanglingConnections();
    /** After the whole subtree loaded: each child's PostLoad (inside an engine, a connection whose source is
        still unresolved is removed), then kept errors go to the parent. */
    virtual void PostLoad();
    /** Apply step, then a prepared clone of the prototype state from the pool. Threads: audio. */
    virtual ElementState* MakeStateSnapshot(MemoryPool& pool);
    /** The element's state in the voice, missing there, as the voice's start would have made it when that
        start left it for later (a holder's, StartModulationVoices), made and filed now; null otherwise, the
        base. RenderContext::GetElementState asks this before it makes a state on first use. Threads: audio. */
    virtual ElementState* MakeDeferredVoiceState(VoiceContext& voice);
    /** Whether a voice's blocks seldom read the element's state in the voice (a modulation holder without
        connections): such a state is kept aside (VoiceContext::GetSideArena). */
    virtual bool KeepsVoiceStateAside() const noexcept { return false; }
    /** Whether the element's state in a voice holds nothing to release (values, and pointers into memory it
        does not own): the voice's end then reuses the state's memory without calling its destructor, so
        the voice's last touch of a state its blocks never read is spared. False in the base. */
    virtual bool VoiceStateOwnsNothing() const noexcept { return false; }
    /** Resets the live state when the element is prepared. */
    virtual void ResetState();
    /** A custom editor for the element, or null (the base). Threads: message. */
    virtual juce::Component* CreateEditorView();
    /** The lock of the nearest ancestor that owns one; a parentless element answers a process-wide lock. Off
        the audio thread each parent is asked holding a reference taken under the links' guard; a thread that
        does not own the tree holds the lock with ScopedElementLock, which keeps the lock's owner too. */
    virtual RecursiveLock& GetLock();
    /** The lock of the element's insert chain, when it has one, else null: the chain's inserts are its
        children, and they enter and leave it under that lock alone, not the tree's. Threads: any. */
    virtual RecursiveLock* GetInsertChainLockIfAny() const noexcept { return nullptr; }
    virtual void SetParent(Element* newParent);
    /** The names from the root down, "/"-separated, the root's first ("top/mid/leaf"; an engine's name is
        empty, so its elements' start "/vyr/"). The walk holds the links' guard, as GetRoot's does. Threads:
        any but the audio thread (it allocates). */
    virtual String GetPath() const;
    /** The path from the root, the root's name left out ("/Part 1/Program"; "/" for the root), as the host
        bindings record it and FindElement on the root finds it. Walks as GetPath does. Threads: any but
        the audio thread. */
    String GetPathFromRoot() const;
    /** The first of prefix + first, prefix + (first + 1), ... that FindElement does not find. */
    virtual String MakeUniqueName(const String& prefix, std::uint32_t first);
    /** A generic id maps onto the table's entry; every other id passes unchanged. */
    virtual ParameterId ResolveParameterId(ParameterId id) const;
    /** The smallest id whose parameter has that name; 0 when none has. */
    virtual ParameterId GetParameterId(const char* parameterName) const;
    virtual Element* FindElement(const String& path);
    virtual ControlSignalSource* FindControlSignalSource(const String& path, bool create);
    virtual void GetControlSignalSourceNames(std::vector<String>& names);
    virtual void CollectMatches(const String& pattern, std::vector<Element*>& matches);

    virtual void SetParameter(ParameterId id, float value);
    virtual void SetParameterDeferred(ParameterId id, float value, bool deferred);
    virtual float GetFloatParameter(ParameterId id, int* error) const;
    virtual ParameterInfo<float>* GetFloatParameterInfo(ParameterId id) const;
    virtual void SetParameter(ParameterId id, bool value);
    virtual void SetParameterDeferred(ParameterId id, bool value, bool deferred);
    virtual bool GetBoolParameter(ParameterId id, int* error) const;
    virtual ParameterInfo<bool>* GetBoolParameterInfo(ParameterId id) const;
    virtual void SetParameter(ParameterId id, std::int32_t value);
    virtual void SetParameterDeferred(ParameterId id, std::int32_t value, bool deferred);
    virtual std::int32_t GetIntParameter(ParameterId id, int* error) const;
    virtual ParameterInfo<std::int32_t>* GetIntParameterInfo(ParameterId id) const;
    virtual void SetParameter(ParameterId id, const String& value);
    virtual void SetParameterDeferred(ParameterId id, const String& value, bool deferred);
    virtual String GetStringParameter(ParameterId id, int* error) const;
    virtual ParameterInfo<String>* GetStringParameterInfo(ParameterId id) const;

    virtual void StartVoice(RenderContext& context, const Event& event);
    virtual void NoteOn(RenderContext& context, const Event& event);
    virtual void NoteOff(RenderContext& context, const Event& event);
    virtual String MakeConnectionName(ParameterId id);
    virtual void AddConnection(const ModulationRequest& request, bool lock);
    virtual void RemoveConnection(ParameterId id, const String& nameOrPath, bool lock);
    virtual void GetParameterConnections(ParameterId id, std::vector<String>& names, std::uint32_t mode);
    /** Hands the error to the top of the tree, its source prefixed by the name of each element on the way
        (this one's first): a top that takes errors in (ElementFlag::takesErrors, an engine) gets it through its
        own AddError; another top keeps it until it gets a parent. The walk runs under the links' guard.
        Threads: any; on the audio thread the error is dropped when the guard is busy. A class that sets
        takesErrors overrides this and never hands an error on. */
    virtual void AddError(std::unique_ptr<Error> error);
    /** Hands the kept errors up when there is a parent. */
    virtual void UpdateErrors();
    virtual void SetActive(bool perVoiceActive);
    /** Writes "Name" and the persistent parameters in id order. The caller presets version to 0; a class
        that versions its format sets it. */
    virtual void SaveAttributes(tinyxml2::XMLElement* node, int& version);
    /** Reads "Name" (absent: the null name) and the persistent parameters, booleans first; version is the
        node's "<type>Version" (0 when absent), -1 for a legacy document. Answers true. */
    virtual bool LoadAttributes(const tinyxml2::XMLElement* node, int version);
    /** Prepares the live state for the stored block size and rate. */
    virtual void PrepareSecondState();
    /** Estimated memory of the element alone, in megabytes. */
    virtual float GetMemorySize() const;
    virtual ElementState* CloneState(MemoryPool& pool);

    /** Emits Destroyed when the signal block exists and it has not gone out yet. Classes that announce
        their end early call it from their destructor; the base destructor calls it otherwise. */
    void EmitDestroyed();

    /** The anchor of this element's queued notifications: the element itself when a shared pointer owns it,
        else its signal block's token. Threads: any. */
    std::weak_ptr<const void> GetNotificationAnchor() const noexcept;

  protected:
    /** Takes another type name: an element standing for others reports theirs. Threads: message thread, while
        no other thread reads the name. */
    void SetTypeName(const String& newTypeName) { typeName = SharedName(newTypeName); }
    /** ElementFlag::takesErrors: set once the class's AddError can take errors in; cleared, under the links'
        guard, first thing in its destructor, so that no walk calls that AddError once it has begun to end. */
    void SetTakesErrors(bool takes);

  private:
    /** The guard of every parent pointer and element name, process-wide (see "Links" above). */
    static std::mutex& LinkGuard() noexcept;
    /** Takes the guard for a walk up the parents: waits for it, or on the audio thread only tries it; false
        when it is busy there. */
    static bool LockLinksForWalk(std::unique_lock<std::mutex>& links);
    /** The guard for a lookup up the parents (GetRoot, FindAncestorOfType, FindMapper): as LockLinksForWalk,
        except that on the audio thread a busy guard is left unheld and the lookup goes on without it. */
    static std::unique_lock<std::mutex> LockLinksForLookup();
    /** AddError's walk, under the guard. */
    void HandErrorToTop(std::unique_ptr<Error> error);
    /** Asks `reach` of this element and each ancestor, nearest first, under the guard, and tells (`tell`)
        each one it answered true for. Off the owner thread that is done under the guard, and `tell` is asked
        to post (now false); on the owner thread once the guard is let go, to emit at once (now true), as
        listeners run then and may take the guard or the tree's lock, each ancestor held meanwhile by a
        reference taken under the guard (one that ends is not told). False, nothing asked, when the guard was
        busy on the audio thread. */
    bool WalkToTop(bool (*reach)(Element&), void (*tell)(Element&, bool now));
    /** The parent, held by `keep` (taken under the guard) when shared pointers own it; null without one, or
        when the parent ends. */
    Element* HoldParent(ElementPtr& keep) const;
    /** MarkModified when the guard is busy on the audio thread: the caller holds this element, so it is
        marked at once; its ancestors' marks are owed (ElementFlag::marksOwed) and a walk is posted. */
    void OweAncestorMarks();
    /** Posts the walk that pays this element's owed marks on the message thread. */
    void PostOwedMarks();
    /** ApplyPendingParameters once a flag reads raised. */
    bool TakePendingParameters();
    template <typename T> ParameterInfo<T>* FindTypedInfo(ParameterId id) const;
    template <typename T> void SetTyped(ParameterId id, const T& value);
    template <typename T> void SetTypedDeferred(ParameterId id, const T& value, bool deferred);
    template <typename T> T GetTyped(ParameterId id, int* error) const;

    void AddMapperEntry(Element* element, ControlSignalMapper* mapper);
    void SaveConnections(tinyxml2::XMLElement* node, ElementIOContext& context);
    void SaveMappers(tinyxml2::XMLElement* node, ElementIOContext& context);
    void SaveProperties(tinyxml2::XMLElement* node) const;
    bool LoadConnections(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat);
    bool LoadMappers(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat);
    void LoadProperties(const tinyxml2::XMLElement* node);
    void LoadParameterAttribute(const tinyxml2::XMLElement* node, ParameterId id);
    void MakeModulationHolder(ParameterInfoBase& info);
    /** lateHolders anew from the holders' StartsVoiceLate. Threads: whoever changes the lists. */
    void RefreshLateHolders() noexcept;
    void NotifyAliasDependents(const String& alias, std::vector<String>& announced);
    void RemoveChildAt(std::size_t index);
    ElementList::const_iterator LowerBoundByName(const char* childName) const noexcept;
    void EmitModifiedChanged();
    /** The queued half of EmitModifiedChanged, whatever the thread. */
    void PostModifiedChanged();
    /** The queued half of EmitParameterChanged, whatever the thread; nothing without the signal block. */
    void PostParameterChanged(const Element& source, ParameterId id);
    /** RefreshModulation's pass, for a state already found not to settle without one. */
    void RunModulationPass(RenderContext& context, std::uint32_t frames, ElementState* state);
    /** Before the pass over every holder moves the revision of a voice's own state whose start left holders'
        states for later (ElementState::kHoldersStartLate): their states, made as that start would have made
        them; the mark is cleared. */
    void MakeDeferredHolderStates(RenderContext& context, ElementState& own);
    void ApplyModulation(RenderContext& context, const std::vector<ElementParamEnvelope*>& list,
                         std::uint32_t frames, ElementState* target, bool& allConstant);

    // What every voice's block reads of an element (its serial, flags, revision and active holders) comes
    // first, beside the pending flags of the base: on one or two cache lines with the object's start.
    std::uint16_t serial;
    std::atomic<std::uint16_t> stateRevision{0};
    std::atomic<std::uint8_t> flags{ElementFlag::perVoice | ElementFlag::savedWithParent};
    std::uint16_t maxBlockSize = 0;
    std::vector<ElementParamEnvelope*> activeHolders;
    /** What a voice's start reads instead of every holder (RefreshLateHolders): bit 8 + i set while holders[i]
        may start late (the first 56), the low byte the holder count it was made for. A list of another length
        (a removed child's holder) starts every holder until the next refresh. */
    std::atomic<std::uint64_t> lateHolders{0};
    std::unique_ptr<ElementState> live;
    std::atomic<ElementSignals*> signals{nullptr};
    /** Written only under the links' guard (SetParent); read anywhere. */
    std::atomic<Element*> parent{nullptr};
    SharedName typeName;
    SharedName name;
    float sampleRate = 0.0f;
    ParameterInfoList parameterInfos;
    /** Made by GetExtras, published whole: a kept error may make it on another thread (HandErrorToTop). */
    std::atomic<ElementExtras*> extras{nullptr};
    std::vector<ElementParamEnvelope*> holders;
    ElementList children;
    std::unique_ptr<ElementState> prototype;
    std::vector<ParameterId> genericIdTable;
};

template <> inline float Element::GetParameter<float>(ParameterId id, int* error) const
{
    return GetFloatParameter(id, error);
}
template <> inline bool Element::GetParameter<bool>(ParameterId id, int* error) const
{
    return GetBoolParameter(id, error);
}
template <> inline std::int32_t Element::GetParameter<std::int32_t>(ParameterId id, int* error) const
{
    return GetIntParameter(id, error);
}
template <> inline String Element::GetParameter<String>(ParameterId id, int* error) const
{
    return GetStringParameter(id, error);
}
template <> inline ParameterInfo<float>* Element::GetParameterInfo<float>(ParameterId id) const
{
    return GetFloatParameterInfo(id);
}
template <> inline ParameterInfo<bool>* Element::GetParameterInfo<bool>(ParameterId id) const
{
    return GetBoolParameterInfo(id);
}
template <> inline ParameterInfo<std::int32_t>* Element::GetParameterInfo<std::int32_t>(ParameterId id) const
{
    return GetIntParameterInfo(id);
}
template <> inline ParameterInfo<String>* Element::GetParameterInfo<String>(ParameterId id) const
{
    return GetStringParameterInfo(id);
}

/** GetLock() held for a scope by a thread that does not own the element's tree (a command's worker, a saver):
    the lock is the element's or an ancestor's, and another thread may take that ancestor out and end it
    meanwhile, so every ancestor stays held (HoldAncestors) until the lock is let go. Waits for the lock.
    Threads: any but the audio thread. */
class ScopedElementLock
{
  public:
    explicit ScopedElementLock(Element& element);
    ~ScopedElementLock();
    ScopedElementLock(const ScopedElementLock&) = delete;
    ScopedElementLock& operator=(const ScopedElementLock&) = delete;

  private:
    ElementList ancestors;
    RecursiveLock& lock;
};

/** Makes an element on the elements' heap, where std::make_shared, allocating the element inside its control
    block, would not put it. */
template <class T, class... Args> std::shared_ptr<T> MakeElement(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
}
} // namespace vyr
