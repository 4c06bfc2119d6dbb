#include "Vyr/Engine/Elements/Element.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace vyr
{
namespace
{
// Serials only spread per-voice states over buckets: a shared serial costs a longer bucket, never a wrong
// answer, so wrapping is fine.
std::atomic<std::uint16_t> nextSerial{0};

struct ElementUnitIds
{
    ParameterId displayType = 0;
    ParameterId memorySize = 0;
    ParameterId bypass = 0;
    GenericParameterIds generics;
};

ElementUnitIds unitIds;
std::once_flag unitIdsRegistered;

// Element names order byte-wise; a null name reads as empty and sorts first.
bool NameLess(const char* a, const char* b) noexcept
{
    return std::strcmp(a, b) < 0;
}

// Every element of a leaving subtree, top first, undoes what its end would need its ancestors for.
void AskSubtreeToLeave(Element& element)
{
    element.LeaveParent();
    for (const ElementPtr& child : element.GetOwnedChildren())
        AskSubtreeToLeave(*child);
}

// Every element of a joining subtree, top first, takes up what it gave back when it last left a tree.
void AskSubtreeToJoin(Element& element)
{
    element.JoinParent();
    for (const ElementPtr& child : element.GetOwnedChildren())
        AskSubtreeToJoin(*child);
}

// A child leaves its parent while the parent is whole, before the parent lets go of it, whether it ends now
// or lives on: no count of its owners tells, as a weak reference may be taken up on another thread at any
// moment (a queued notification's delivery does) and the child then ends there, after the parent. Its
// subtree's states leave the voices (found through the parent), the subtree is asked to leave, and the child
// forgets the parent.
void LetChildGo(Element& child)
{
    child.ReleaseSubtreeVoiceStates();
    AskSubtreeToLeave(child);
    child.SetParent(nullptr);
}

/** What a walk under the links' guard keeps of an element it reached, to use it once the guard is let go: a
    reference while shared pointers own it, none for a top that no shared pointer ever owned (its owner keeps
    it, no removal ends it). `ending` when its last owner let go: its end waits for the guard to let its
    children go, and nothing may be done with it afterwards. */
struct HeldElement
{
    Element* element = nullptr;
    ElementPtr keep;
    bool ending = false;
};

HeldElement Hold(Element& element)
{
    const std::weak_ptr<Element> weak = element.weak_from_this();
    HeldElement held{&element, weak.lock(), false};
    // A weak reference that never had an owner is equivalent to an empty one.
    const std::weak_ptr<Element> none;
    const bool everOwned = weak.owner_before(none) || none.owner_before(weak);
    held.ending = everOwned && held.keep == nullptr;
    return held;
}
} // namespace

void Element::RegisterParameters()
{
    std::call_once(unitIdsRegistered,
                   []
                   {
                       ParameterRegistry& registry = ParameterRegistry::Instance();

                       ParameterDescription<String> displayType("DisplayType", String("Element"));
                       displayType.SetFlag(ParameterFlag::serialize, false);
                       unitIds.displayType = registry.Add(displayType);

                       // Shown in megabytes; the range only bounds a slider, the value is computed.
                       ParameterDescription<float> memorySize("MemorySize", ParameterRange{0.0f, 65536.0f},
                                                              ParameterUnit::Megabyte, nullptr, 0.0f, true,
                                                              true);
                       memorySize.SetFlag(ParameterFlag::serialize, false);
                       memorySize.SetFlag(ParameterFlag::modulatable, false);
                       unitIds.memorySize = registry.Add(memorySize);

                       unitIds.bypass = registry.Add(ParameterDescription<bool>("Bypass", false));
                       unitIds.generics = GenericParameterIds::Register(registry);
                   });
}

ParameterId Element::GetDisplayTypeId() noexcept
{
    return unitIds.displayType;
}

ParameterId Element::GetMemorySizeId() noexcept
{
    return unitIds.memorySize;
}

ParameterId Element::GetBypassId() noexcept
{
    return unitIds.bypass;
}

GenericParameterIds Element::GetGenericIds() noexcept
{
    return unitIds.generics;
}

Element::Element(const String& elementTypeName, const String& elementName)
    : serial(nextSerial.fetch_add(1, std::memory_order_relaxed)), typeName(elementTypeName), name(elementName)
{
}

std::uint16_t Element::ReserveSerials(std::uint16_t count) noexcept
{
    // Three spare serials let the block start on a multiple of four wherever the count stands.
    const std::uint16_t taken = nextSerial.fetch_add(static_cast<std::uint16_t>(count + 3), std::memory_order_relaxed);
    return static_cast<std::uint16_t>((taken + 3) & ~3u);
}

Element::~Element()
{
    ReleaseVoiceStates();
    EmitDestroyed();

    // Every child leaves while this element is whole, whether it ends with us or not (LetChildGo).
    for (const ElementPtr& child : children)
        LetChildGo(*child);
    while (!children.empty())
    {
        ElementPtr child = std::move(children.back());
        children.pop_back();
        child.reset();
    }

    genericIdTable.clear();
    live.reset();
    prototype.reset();
    activeHolders.clear();
    holders.clear();
    delete extras.exchange(nullptr);
    // Bindings go after the children: modulation holders refer to them until they die.
    while (!parameterInfos.IsEmpty())
        parameterInfos.Remove(parameterInfos.At(0).GetId());
    delete signals.exchange(nullptr);
}

// ---- Names and tree ---------------------------------------------------------------------------------------

void Element::SetName(const String& newName)
{
    SharedName interned(newName);
    if (interned == name)
        return;
    // AddError's walk reads the names on its way.
    const auto rename = [&]
    {
        const std::lock_guard<std::mutex> links(LinkGuard());
        name = interned;
    };
    Element* const up = GetParent();
    if (up == nullptr)
    {
        rename();
        return;
    }
    // The parent's list is sorted by name: move this child to its new place, keeping its shared owner.
    ElementList& siblings = up->children;
    auto place = up->LowerBoundByName(name.CStr());
    auto self = std::find_if(siblings.begin() + (place - siblings.cbegin()), siblings.end(),
                             [this](const ElementPtr& sibling) { return sibling.get() == this; });
    if (self == siblings.end())
    {
        rename();
        return;
    }
    ElementPtr keep = std::move(*self);
    siblings.erase(self);
    rename();
    siblings.insert(siblings.begin() + (up->LowerBoundByName(name.CStr()) - siblings.cbegin()), std::move(keep));
}

ElementList Element::HoldAncestors() const
{
    ElementList held;
    const std::lock_guard<std::mutex> links(LinkGuard());
    for (Element* up = GetParent(); up != nullptr; up = up->GetParent())
    {
        HeldElement ancestor = Hold(*up);
        if (ancestor.ending)
            break;
        if (ancestor.keep != nullptr)
            held.push_back(std::move(ancestor.keep));
    }
    return held;
}

Element* Element::GetRoot() noexcept
{
    // A loader's or a worker's lookup: another thread may take an ancestor out and end it meanwhile.
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    Element* root = this;
    while (Element* up = root->GetParent())
        root = up;
    return root;
}

Element* Element::FindAncestorOfType(const String& wantedType) noexcept
{
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    for (Element* element = this; element != nullptr; element = element->GetParent())
    {
        if (element->typeName.Get() == wantedType)
            return element;
    }
    return nullptr;
}

Element* Element::FindAncestor(bool (*matches)(const Element&), std::weak_ptr<Element>* owner) const noexcept
{
    // A loading script looks for the engine above its program, which the owner may take out meanwhile.
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    for (Element* element = GetParent(); element != nullptr; element = element->GetParent())
    {
        if (!matches(*element))
            continue;
        if (owner != nullptr)
            *owner = element->weak_from_this();
        return element;
    }
    if (owner != nullptr)
        owner->reset();
    return nullptr;
}

ElementList::const_iterator Element::LowerBoundByName(const char* childName) const noexcept
{
    return std::lower_bound(children.begin(), children.end(), childName,
                            [](const ElementPtr& child, const char* wanted)
                            { return NameLess(child->name.CStr(), wanted); });
}

void Element::AdoptChild(Element* child)
{
    if (child == nullptr)
        return;
    InsertOwnedChild(ElementPtr(child));
}

void Element::InsertOwnedChild(const ElementPtr& child)
{
    if (child == nullptr)
        return;
    // Before the first child whose name is not less: a newer child of a taken name goes in front.
    children.insert(children.begin() + (LowerBoundByName(child->name.CStr()) - children.cbegin()), child);
    child->SetParent(this);
    child->UpdateErrors();
    AskSubtreeToJoin(*child);
    if (ElementSignals* block = GetSignalsIfAny())
        block->ChildAdded.Emit(this, child.get());
    MarkModified();
}

void Element::RemoveOwnedChild(Element* child)
{
    if (child == nullptr)
        return;
    // Siblings may share a name: take out exactly this object, never a namesake.
    auto place = LowerBoundByName(child->name.CStr());
    std::size_t index = static_cast<std::size_t>(place - children.cbegin());
    while (index < children.size() && children[index]->name == child->name && children[index].get() != child)
        ++index;
    if (index >= children.size() || children[index].get() != child)
        return;
    RemoveChildAt(index);
}

void Element::RemoveChildAt(std::size_t index)
{
    ElementPtr held = children[index];
    // It leaves before either reference goes, ending here or not (LetChildGo): a delivery may take it up from
    // a weak reference between any count read here and the release, and end it on its own thread after us.
    LetChildGo(*held);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));

    // Lists that point at children must not keep a removed one.
    Element* removed = held.get();
    std::erase_if(holders, [removed](ElementParamEnvelope* holder)
                  { return static_cast<Element*>(holder) == removed; });
    std::erase_if(activeHolders, [removed](ElementParamEnvelope* holder)
                  { return static_cast<Element*>(holder) == removed; });
    // The voice starts' skip bits index the holders as they were.
    RefreshLateHolders();
    // FindMapper reads the lists under the links' guard, from any thread.
    if (ElementExtras* block = GetExtrasIfAny())
    {
        const std::lock_guard<std::mutex> links(LinkGuard());
        std::erase_if(block->mappers, [removed](const ElementExtras::MapperEntry& entry)
                      { return entry.element == removed; });
    }

    if (ElementSignals* block = GetSignalsIfAny())
        block->ChildRemoved.Emit(this, removed);
    MarkModified();
}

ElementPtr Element::FindOwnedChild(const Element* element) const
{
    return element != nullptr ? FindOwnedChildByName(element->name) : ElementPtr();
}

ElementPtr Element::FindOwnedChildByName(const String& childName) const
{
    auto place = LowerBoundByName(childName.CStr());
    if (place != children.end() && std::strcmp((*place)->name.CStr(), childName.CStr()) == 0)
        return *place;
    return ElementPtr();
}

// ---- Mappers
// ------------------------------------------------------------------------------------------------

void Element::AddMapperEntry(Element* element, ControlSignalMapper* mapper)
{
    if (element == nullptr || mapper == nullptr)
        return;
    if (element->GetName().Get().IsEmpty())
    {
        // The mapper shows its own copy of the name: both are set.
        const String name = MakeUniqueName("Mapper ", 0);
        element->SetName(name);
        mapper->SetDisplayName(name);
    }
    ElementExtras& block = GetExtras();
    // Owned before it is listed: FindMapper takes its weak reference under the guard on another thread.
    const ElementPtr owned(element);
    {
        const std::lock_guard<std::mutex> links(LinkGuard());
        block.mappers.push_back(ElementExtras::MapperEntry{element, mapper});
    }
    InsertOwnedChild(owned);
    block.MapperAdded.Emit(this, mapper);
}

void Element::RemoveAllMappers()
{
    ElementExtras* const block = GetExtrasIfAny();
    while (block != nullptr && !block->mappers.empty())
    {
        ElementExtras::MapperEntry entry{};
        {
            const std::lock_guard<std::mutex> links(LinkGuard());
            entry = block->mappers.front();
            block->mappers.erase(block->mappers.begin());
        }
        block->MapperRemoved.Emit(this, entry.mapper);
        RemoveOwnedChild(entry.element);
    }
}

ControlSignalMapper* Element::FindMapper(const String& mapperName, std::weak_ptr<Element>* owner) const
{
    // A listed mapper is a child of the element listing it: whole while the guard is held.
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    for (const Element* element = this; element != nullptr; element = element->GetParent())
    {
        const ElementExtras* const block = element->GetExtrasIfAny();
        if (block == nullptr)
            continue;
        for (const ElementExtras::MapperEntry& entry : block->mappers)
        {
            if (entry.element->GetName().Get() != mapperName)
                continue;
            if (owner != nullptr)
                *owner = entry.element->weak_from_this();
            return entry.mapper;
        }
    }
    if (owner != nullptr)
        owner->reset();
    return nullptr;
}

// ---- States
// -------------------------------------------------------------------------------------------------

void Element::SetStates(ElementState* prototypeState, ElementState* liveState)
{
    prototype.reset(prototypeState);
    live.reset(liveState);
}

void Element::Prepare(std::uint16_t blockSize, float rate)
{
    maxBlockSize = blockSize;
    sampleRate = rate;
    flags.fetch_or(ElementFlag::prepared);
    for (ElementParamEnvelope* holder : holders)
        holder->Prepare(blockSize, rate);
    PrepareSecondState();
}

void Element::PrepareSecondState()
{
    if (live != nullptr)
        live->Prepare(maxBlockSize, sampleRate);
}

void Element::ResetState()
{
    if (IsPrepared() && live != nullptr)
        live->Reset();
}

ElementState* Element::CloneState(MemoryPool& pool)
{
    return prototype != nullptr ? prototype->Clone(pool) : nullptr;
}

ElementState* Element::MakeStateSnapshot(MemoryPool& pool)
{
    ApplyPendingParameters();
    ElementState* clone = CloneState(pool);
    if (clone != nullptr)
        clone->Prepare(maxBlockSize, sampleRate);
    return clone;
}

ElementState* Element::MakeDeferredVoiceState(VoiceContext&)
{
    return nullptr;
}

// ---- Flags and the modified state
// -----------------------------------------------------------------------------

void Element::SetSavedWithParent(bool saved) noexcept
{
    if (saved)
        flags.fetch_or(ElementFlag::savedWithParent);
    else
        flags.fetch_and(static_cast<std::uint8_t>(~ElementFlag::savedWithParent));
}

void Element::MarkModified()
{
    // The walk goes on above an ancestor that is already marked: a level between may have been cleared.
    // A level found marked by a plain read is passed without a read-modify-write (every parameter set comes
    // here, and the levels are almost always marked already).
    const auto mark = [](Element& element)
    {
        const std::uint8_t seen = element.flags.load(std::memory_order_relaxed);
        if ((seen & (ElementFlag::modified | ElementFlag::marksOwed)) == ElementFlag::modified)
            return false;
        // This walk goes to the top: it pays what one the guard turned away owed from here.
        if ((seen & ElementFlag::marksOwed) != 0)
            element.flags.fetch_and(static_cast<std::uint8_t>(~ElementFlag::marksOwed));
        const std::uint8_t before = element.flags.fetch_or(ElementFlag::modified);
        return (before & ElementFlag::modified) == 0;
    };
    const auto tell = [](Element& element, bool now)
    {
        if (now)
            element.EmitModifiedChanged();
        else if (element.GetSignalsIfAny() != nullptr)
            element.PostModifiedChanged();
    };
    if (!WalkToTop(mark, tell))
        OweAncestorMarks();
}

void Element::OweAncestorMarks()
{
    const std::uint8_t before = flags.fetch_or(ElementFlag::modified | ElementFlag::marksOwed);
    if ((before & ElementFlag::modified) == 0)
        EmitModifiedChanged();
    // One walk owed is enough; a post the channel dropped leaves the marks to the next walk through here.
    if ((before & ElementFlag::marksOwed) == 0)
        PostOwedMarks();
}

bool Element::WalkToTop(bool (*reach)(Element&), void (*tell)(Element&, bool now))
{
    // Another thread may take an ancestor out and end it meanwhile: the walk holds the links' guard, so every
    // parent it reaches stays whole until it is done (see the class comment).
    const bool tellsLater = IsElementOwnerThread();
    std::unique_lock<std::mutex> links(LinkGuard(), std::defer_lock);
    if (!LockLinksForWalk(links))
        return false;
    std::vector<HeldElement> reached;
    for (Element* element = this; element != nullptr; element = element->GetParent())
    {
        if (!reach(*element))
            continue;
        if (!tellsLater)
            tell(*element, false);
        else if (element == this)
            reached.push_back(HeldElement{this, nullptr, false}); // the caller holds it
        else if (HeldElement held = Hold(*element); !held.ending)
            reached.push_back(std::move(held));
    }
    links.unlock();
    for (const HeldElement& held : reached)
        tell(*held.element, true);
    return true;
}

void Element::ClearModified()
{
    const std::uint8_t before = flags.fetch_and(static_cast<std::uint8_t>(~ElementFlag::modified));
    if ((before & ElementFlag::modified) != 0)
        EmitModifiedChanged();
}

// ---- Parameter bindings
// -----------------------------------------------------------------------------------------

void Element::AddParameterInfos(std::vector<std::unique_ptr<ParameterInfoBase>> infos)
{
    std::vector<ParameterInfoBase*> added;
    added.reserve(infos.size());
    for (const auto& info : infos)
        added.push_back(info.get());
    parameterInfos.AddAll(std::move(infos));

    for (ParameterInfoBase* info : added)
    {
        info->ClearPendingValue();
        info->SetModulation(nullptr);
    }
    // Holders are made bool first, then float, then int, each in the order given.
    for (ParameterType type : {ParameterType::Bool, ParameterType::Float, ParameterType::Int})
    {
        for (ParameterInfoBase* info : added)
        {
            if (info->GetType() == type)
                MakeModulationHolder(*info);
        }
    }
    // Readers that keep a parameter's holder keep it while the routing count stands.
    MoveModulationRoutingEpoch();
}

void Element::AddParameterInfo(std::unique_ptr<ParameterInfoBase> info)
{
    ParameterInfoBase& added = parameterInfos.Add(std::move(info));
    added.ClearPendingValue();
    added.SetModulation(nullptr);
    MakeModulationHolder(added);
    if (IsPrepared() && added.GetModulation() != nullptr)
        added.GetModulation()->Prepare(maxBlockSize, sampleRate);
    MoveModulationRoutingEpoch();
}

void Element::MakeModulationHolder(ParameterInfoBase& info)
{
    if (info.GetType() == ParameterType::String || !info.GetDescriptionBase().NeedsModulationHolder())
        return;
    ElementParamEnvelope* holder = ElementParamEnvelope::Create(*this, info);
    if (holder == nullptr)
        return;
    info.SetModulation(holder);
    holder->SetParent(this);
    holders.push_back(holder);
    RefreshLateHolders();
    AdoptChild(holder);
}

void Element::RemoveParameterInfo(ParameterId id)
{
    ParameterInfoBase* info = parameterInfos.Find(id);
    if (info == nullptr)
        return;
    if (ElementParamEnvelope* holder = info->GetModulation())
    {
        std::erase(holders, holder);
        std::erase(activeHolders, holder);
        RefreshLateHolders();
        info->SetModulation(nullptr);
        RemoveOwnedChild(holder);
        MoveModulationRoutingEpoch();
    }
    parameterInfos.Remove(id);
}

ParameterInfoBase* Element::FindParameterInfo(ParameterId id) const
{
    return parameterInfos.Find(ResolveParameterId(id));
}

ParameterId Element::ResolveParameterId(ParameterId id) const
{
    const std::uint32_t index = unitIds.generics.GetIndex(id);
    return index < genericIdTable.size() ? genericIdTable[index] : id;
}

ParameterId Element::GetParameterId(const char* parameterName) const
{
    return parameterInfos.FindIdByName(parameterName);
}

ParameterDefinition Element::GetParameterDefinition(std::size_t index) const
{
    const ParameterInfoBase& info = parameterInfos.At(index);
    return ParameterDefinition{info.GetDescriptionBase().name, info.GetType(), info.GetId()};
}

// ---- Lock, memory, voices
// -----------------------------------------------------------------------------------------

RecursiveLock& Element::GetLock()
{
    // Every parentless element shares one: a subtree being built off the tree guards itself with it.
    static RecursiveLock parentlessLock;
    // The audio thread asks within the render, which holds the locks the rendered tree changes under: its
    // walk needs no guard, and takes no reference that it could be the last to let go of.
    if (IsInAudioCallback())
    {
        Element* const up = GetParent();
        return up != nullptr ? up->GetLock() : parentlessLock;
    }
    // Elsewhere the parent may be taken out and end meanwhile; an override may walk on from it.
    ElementPtr keep;
    Element* const up = HoldParent(keep);
    return up != nullptr ? up->GetLock() : parentlessLock;
}

Element* Element::HoldParent(ElementPtr& keep) const
{
    const std::lock_guard<std::mutex> links(LinkGuard());
    Element* const up = GetParent();
    if (up == nullptr)
        return nullptr;
    HeldElement held = Hold(*up);
    keep = std::move(held.keep);
    // An ending parent lets this element go as soon as the guard is free: it stands as parentless already.
    return held.ending ? nullptr : up;
}

float Element::GetMemorySize() const
{
    return static_cast<float>(88.0 * static_cast<double>(parameterInfos.Size()) + 264.0) / 1048576.0f;
}

float Element::GetSubtreeMemorySize() const
{
    float total = GetMemorySize();
    for (const ElementPtr& child : children)
        total += child->GetSubtreeMemorySize();
    return total;
}

void Element::NotifyMemorySizeChanged()
{
    // A purge's worker asks, off the message thread: the walk holds the links' guard.
    const auto tell = [](Element& element, bool now)
    {
        if (now)
            element.EmitParameterChanged(element, unitIds.memorySize);
        else
            element.PostParameterChanged(element, unitIds.memorySize);
    };
    WalkToTop([](Element&) { return true; }, tell);
}

void Element::ReleaseVoiceStates()
{
    // States kept by modulation readers may be among those going.
    MoveModulationRoutingEpoch();
    // An element that ends has left its parent already: its end walks nothing and takes no guard.
    if (GetParent() == nullptr)
        return;
    // Never asked in a render; should it be, the render holds the locks the tree changes under.
    if (IsInAudioCallback())
    {
        for (Element* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        {
            if (ancestor->ReleaseVoiceStatesOf(*this))
                return;
        }
        return;
    }
    // A loader's removal may run while the owner takes an ancestor out and ends it. The answers are asked
    // once the guard is let go, as a layer's waits for its voices' lock; an ancestor that ends answers false
    // (and has nothing above it), so the walk stops there.
    std::vector<HeldElement> ancestors;
    {
        const std::lock_guard<std::mutex> links(LinkGuard());
        for (Element* up = GetParent(); up != nullptr; up = up->GetParent())
        {
            HeldElement held = Hold(*up);
            if (held.ending)
                break;
            ancestors.push_back(std::move(held));
        }
    }
    for (const HeldElement& ancestor : ancestors)
    {
        if (ancestor.element->ReleaseVoiceStatesOf(*this))
            return;
    }
}

void Element::ReleaseSubtreeVoiceStates()
{
    ReleaseVoiceStates();
    for (const ElementPtr& child : children)
        child->ReleaseSubtreeVoiceStates();
}

bool Element::ReleaseVoiceStatesOf(const Element&)
{
    return false;
}

void Element::LeaveParent()
{
}

void Element::JoinParent()
{
}

// ---- Virtual operations whose base does little
// ----------------------------------------------------------------------

juce::Component* Element::CreateEditorView()
{
    return nullptr;
}

void Element::SetParent(Element* newParent)
{
    const std::lock_guard<std::mutex> links(LinkGuard());
    parent.store(newParent, std::memory_order_release);
}

std::mutex& Element::LinkGuard() noexcept
{
    static std::mutex guard;
    return guard;
}

bool Element::LockLinksForWalk(std::unique_lock<std::mutex>& links)
{
    if (IsInAudioCallback())
        return links.try_lock();
    links.lock();
    return true;
}

std::unique_lock<std::mutex> Element::LockLinksForLookup()
{
    std::unique_lock<std::mutex> links(LinkGuard(), std::defer_lock);
    LockLinksForWalk(links);
    return links;
}

void Element::SetTakesErrors(bool takes)
{
    if (takes)
    {
        flags.fetch_or(ElementFlag::takesErrors);
        return;
    }
    // A walk under way finishes its call first; later ones find the flag clear.
    const std::lock_guard<std::mutex> links(LinkGuard());
    flags.fetch_and(static_cast<std::uint8_t>(~ElementFlag::takesErrors));
}

ControlSignalSource* Element::FindControlSignalSource(const String& path, bool create)
{
    Element* const up = GetParent();
    return up != nullptr ? up->FindControlSignalSource(path, create) : nullptr;
}

void Element::GetControlSignalSourceNames(std::vector<String>& names)
{
    if (Element* up = GetParent())
        up->GetControlSignalSourceNames(names);
}

// ---- Holding a tree's lock off its thread
// --------------------------------------------------------------------------

ScopedElementLock::ScopedElementLock(Element& element)
    : ancestors(element.HoldAncestors()), lock(element.GetLock())
{
    lock.Lock();
}

ScopedElementLock::~ScopedElementLock()
{
    lock.Unlock();
}
} // namespace vyr
