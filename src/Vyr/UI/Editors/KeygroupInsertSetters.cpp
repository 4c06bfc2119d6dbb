/*
 * Puts a filter or drive insert of a given type into every keygroup that a path matches, replaces
 * the one already there, or removes it when the type cannot be made. The setters pass a fixed
 * insert name to ApplyToMatches, which resolves the path and edits the matched keygroups one by
 * one. A replacement inherits the old insert's connections and main parameters and keeps its slot.
 * A new insert is appended, and the chain is sorted only if it was in canonical order before.
 */
#include "Vyr/UI/Editors/KeygroupInsertSetters.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <tinyxml2.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
// An insert's role is told by its name alone: the setters look it up by these names and
// CanonicalRank orders by them. An insert with another name is treated as an ordinary effect.
const char* const kFilterName = "Filter";
const char* const kSecondFilterName = "Filter 2";
const char* const kDriveName = "Drive";
const char* const kFilterEnvelopeName = "Filter Env";
/** The child of a saved element that holds its connections. */
const char* const kConnectionsTag = "Connections";

/** The filter types whose mode parameters are set at creation: (type, from mode, from secondMode). */
struct FilterModeParameters
{
    const char* type;
    const char* fromMode;
    const char* fromSecondMode;
};
// With mode 3 and secondMode 1, "TalkBox" gets FilterMode 3 and VowelMode 1, while "Rez" gets Mode
// 3 and ignores the second value. Types not listed here keep the modes they were created with.
constexpr std::array kFilterModeParameters{
    FilterModeParameters{"Retro", "Mode", nullptr},
    FilterModeParameters{"Rez", "Mode", nullptr},
    FilterModeParameters{"BiquadFilter", "Mode", nullptr},
    FilterModeParameters{"XpanderFilter", "Mode", nullptr},
    FilterModeParameters{"CombFilter", "Mode", nullptr},
    FilterModeParameters{"TalkBox", "FilterMode", "VowelMode"},
};

// Decides which parameters a successor inherits and whether the mode table applies.
enum class InsertKind
{
    filter,
    drive,
};

bool IsNamed(const Element& element, const char* name)
{
    // An exact comparison: "Filter 2" is not "Filter".
    return std::strcmp(element.GetName().CStr(), name) == 0;
}

/** Whether the element binds the parameter of that name with that value type. */
template <typename T> ParameterId FindOwnParameter(Element& element, const char* name)
{
    // An id of 0 stands for no parameter. A name bound with another value type also gives 0, so
    // callers skip it instead of reading it as the wrong type.
    const ParameterId id = element.GetParameterId(name);
    return id != 0 && element.GetParameterInfo<T>(id) != nullptr ? id : 0;
}

template <typename T> void CopyParameterIfBothHave(Element& from, Element& to, const char* name)
{
    const ParameterId source = FindOwnParameter<T>(from, name);
    const ParameterId target = FindOwnParameter<T>(to, name);
    // If either side lacks the parameter, the new insert keeps its own value.
    if (source != 0 && target != 0)
        to.SetParameter(target, from.GetParameter<T>(source));
}

void SetIntIfPresent(Element& element, const char* name, int value)
{
    if (const ParameterId id = FindOwnParameter<std::int32_t>(element, name))
        element.SetParameterDeferred(id, static_cast<std::int32_t>(value), false);
}

/** The successor gets the old insert's connections, by name, source and settings, on the parameters of the
    same names: its own saved state with the old insert's "Connections" in place of its own, loaded back, so
    nothing else of it changes. */
void CopyConnections(Element& from, Element& to)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* holder = document.NewElement("Copy");
    document.InsertEndChild(holder);
    ElementIOContext saveContext;
    from.SaveState(holder, saveContext);
    // Both elements save into the same holder, so the last child must be fetched after each save.
    const tinyxml2::XMLElement* fromNode = holder->LastChildElement();
    to.SaveState(holder, saveContext);
    tinyxml2::XMLElement* toNode = holder->LastChildElement();
    // If the second element saved nothing, the last child is still the first one's node; the
    // comparison catches that.
    if (fromNode == nullptr || toNode == nullptr || fromNode == toNode)
        return;
    if (tinyxml2::XMLElement* own = toNode->FirstChildElement(kConnectionsTag))
        toNode->DeleteChild(own);
    const tinyxml2::XMLElement* connections = fromNode->FirstChildElement(kConnectionsTag);
    // Without connections to hand over nothing is loaded, and the successor stays as it was made.
    if (connections == nullptr)
        return;
    // A clone, made in the same document because tinyxml2 inserts only nodes of the document they
    // belong to. The old insert's node stays whole.
    toNode->InsertEndChild(connections->DeepClone(&document));
    ElementLoadContext loadContext;
    loadContext.loadConnections = true;
    to.LoadState(toNode, loadContext, DocumentFormat::current);
}

void ApplyToKeygroup(BasicSynthElement& keygroup, const char* name, const String& type, InsertKind kind, int mode,
                     int secondMode, bool firstFilterSlot)
{
    // Effects are made, and the old insert looked up, before the locks are taken.
    std::shared_ptr<Element> created = ElementFactory::Instance().Create(type);
    auto* fx = dynamic_cast<ProcessingElement*>(created.get());
    Element* old = keygroup.FindElement(String(name));
    // Stays -1 when the keygroup has no element of that name, which later means append. With the
    // inserts "Filter" and "Drive", looking for "Drive" gives 1.
    long index = -1;
    if (old != nullptr)
    {
        const auto& inserts = keygroup.GetInsertEffects();
        index = static_cast<long>(inserts.size());
        for (std::size_t i = 0; i < inserts.size(); ++i)
            if (inserts[i] == old)
            {
                index = static_cast<long>(i);
                break;
            }
    }

    // The keygroup's lock comes first, then the chain's; keep this order. SortInsertsCanonically
    // takes the chain's lock again on this thread, so that lock has to be recursive.
    ScopedRecursiveLock programLock(keygroup.GetLock());
    ScopedRecursiveLock chainLock(keygroup.GetInsertChainLock());
    if (fx != nullptr)
    {
        fx->SetName(String(name));
        if (kind == InsertKind::filter)
            for (const FilterModeParameters& entry : kFilterModeParameters)
                if (type == String(entry.type))
                {
                    SetIntIfPresent(*fx, entry.fromMode, mode);
                    if (entry.fromSecondMode != nullptr)
                        SetIntIfPresent(*fx, entry.fromSecondMode, secondMode);
                }

        if (old != nullptr)
        {
            // Everything is taken from the old insert before SetInsertEffect below replaces it,
            // which may end its life.
            CopyConnections(*old, *fx);
            if (kind == InsertKind::filter)
            {
                CopyParameterIfBothHave<float>(*old, *fx, "Freq");
                CopyParameterIfBothHave<float>(*old, *fx, "Q");
            }
            else
            {
                CopyParameterIfBothHave<float>(*old, *fx, "DriveAmount");
                CopyParameterIfBothHave<std::int32_t>(*old, *fx, "Oversampling");
            }
        }
        else if (kind == InsertKind::filter && firstFilterSlot &&
                 keygroup.FindElement(String(kFilterEnvelopeName)) != nullptr)
        {
            // Present but silent until the user raises its ratio.
            ModulationRequest request;
            request.name = "FilterFreqEnv";
            // The envelope is wired to the cutoff only for a brand-new filter in the first slot. A
            // replacement has already received the old filter's connections, and adding this one
            // could double them.
            request.parameterId = fx->GetParameterId("Freq");
            request.source = "$Keygroup/Filter Env";
            request.ratio = 0.0f;
            fx->AddConnection(request, false);
        }

        if (index < 0)
        {
            // Asked before appending, because the new insert may itself break the order. Adding
            // "Drive" to "Filter", "Filter 2" gives the ranks 0, 2, 1, and sorting moves it to the
            // middle. If the chain was "Drive", "Filter" already, that order is respected and the
            // new insert stays last.
            const bool wasCanonical = IsCanonicalInsertOrder(keygroup);
            keygroup.AddInsertEffect(fx);
            if (wasCanonical)
                SortInsertsCanonically(keygroup);
        }
        else
        {
            // Replacing in place keeps the position, so no sorting is needed.
            keygroup.SetInsertEffect(fx, static_cast<unsigned>(index));
        }
    }
    else if (index >= 0)
    {
        keygroup.RemoveInsertEffectAt(static_cast<unsigned>(index));
    }
    // New connections find their sources.
    keygroup.PostLoad();
}

void ApplyToMatches(EngineProxy& proxy, const String& path, const char* name, const String& type, InsertKind kind,
                    int mode, int secondMode, bool firstFilterSlot)
{
    Element* matched = proxy.getElement(path, true);
    // The lookup yields a proxy that stands for the matched elements; with any other result
    // nothing is changed. Targets that are not a BasicSynthElement are skipped.
    auto* elementProxy = dynamic_cast<ElementProxy*>(matched);
    if (elementProxy == nullptr)
        return;
    // A copy: the tree changes under the walk, and the proxy may lose targets meanwhile.
    const std::vector<Element*> targets(elementProxy->GetTargets().begin(), elementProxy->GetTargets().end());
    for (Element* target : targets)
        if (auto* keygroup = dynamic_cast<BasicSynthElement*>(target))
            ApplyToKeygroup(*keygroup, name, type, kind, mode, secondMode, firstFilterSlot);
}

/** The place of a name in the canonical order: 0 "Filter", 1 "Drive", 2 "Filter 2", 3 any other. */
int CanonicalRank(const Element& insert)
{
    if (IsNamed(insert, kFilterName))
        return 0;
    if (IsNamed(insert, kDriveName))
        return 1;
    if (IsNamed(insert, kSecondFilterName))
        return 2;
    return 3;
}
} // namespace

void SetKeygroupFilter(EngineProxy& proxy, const String& path, const String& type, int mode, int secondMode,
                       int slot)
{
    // Slot 1 is the second filter and any other value means the first. Only the first may get the
    // envelope connection.
    ApplyToMatches(proxy, path, slot == 1 ? kSecondFilterName : kFilterName, type, InsertKind::filter, mode,
                   secondMode, slot != 1);
}

void SetKeygroupDrive(EngineProxy& proxy, const String& path, const String& type)
{
    // The modes are unused for a drive, hence the zeros.
    ApplyToMatches(proxy, path, kDriveName, type, InsertKind::drive, 0, 0, false);
}

// Empty slots are ignored, and an element without an insert chain counts as ordered. "Filter",
// "Drive", "Reverb" has the ranks 0, 1, 3 and passes; "Reverb", "Filter" has 3, 0 and fails.
bool IsCanonicalInsertOrder(Element& keygroup)
{
    auto* chain = dynamic_cast<HasInsertEffectsInterface*>(&keygroup);
    if (chain == nullptr)
        return true;
    int position = 0;
    for (const ProcessingElement* insert : chain->GetInsertEffects())
    {
        if (insert == nullptr)
            continue;
        // Each name has one place in the order: one before the place reached so far breaks it.
        const int rank = CanonicalRank(*insert);
        if (rank < position)
            return false;
        position = rank;
    }
    return true;
}

void SortInsertsCanonically(Element& keygroup)
{
    auto* chain = dynamic_cast<HasInsertEffectsInterface*>(&keygroup);
    if (chain == nullptr)
        return;
    // The new order is worked out completely before the chain is touched, since GetInsertEffects
    // shows the live chain.
    std::vector<ProcessingElement*> sorted;
    for (const char* name : {kFilterName, kDriveName, kSecondFilterName})
        if (ProcessingElement* insert = chain->FindInsertEffect(String(name)))
            sorted.push_back(insert);
    // Other effects and empty slots follow the named ones in their present order: "Reverb",
    // "Filter 2", empty, "Filter" becomes "Filter", "Filter 2", "Reverb", empty.
    for (ProcessingElement* insert : chain->GetInsertEffects())
        if (insert == nullptr || CanonicalRank(*insert) == 3)
            sorted.push_back(insert);
    // Keep every effect alive while the list is emptied and filled again.
    std::vector<ElementPtr> keep;
    for (ProcessingElement* insert : chain->GetInsertEffects())
        if (insert != nullptr)
            keep.push_back(insert->GetSharedPointer());
    // One hold covers emptying and refilling, so no other holder of this lock meets a half-filled
    // chain.
    ScopedRecursiveLock hold(chain->GetInsertChainLock());
    chain->RemoveAllInsertEffects();
    for (ProcessingElement* insert : sorted)
        chain->AddInsertEffect(insert);
}
} // namespace vyr
