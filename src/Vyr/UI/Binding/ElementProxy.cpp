/*
 * Makes a set of elements answer as one. Writes and connection edits fan out through
 * ForEachTarget, while value reads go through Read, which keeps one cache per value type, sorted
 * by id, and fills a missing record with Aggregate. Parameter info, id resolution, the editor and
 * the connection list come from the lowest-addressed target alone; the name makers ask all
 * targets. Membership in the target set and the signal connections change together in
 * ConnectTarget and DisconnectTarget. A target's parameter change marks the caches stale before it
 * is passed on, and the death of the last target deletes the proxy, so a walk that calls into
 * targets has to check that the proxy still lives.
 */
#include "Vyr/UI/Binding/ElementProxy.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Elements/ElementSignals.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace vyr
{
namespace
{
// End of the numbering loops below: the candidate with this number is returned even when taken,
// because one more increment would wrap to 0 and the search would never finish.
constexpr std::uint32_t kLastNumber = std::numeric_limits<std::uint32_t>::max();
} // namespace

// The type name given to the base is only a start value: SetTargets replaces it with the type of
// the list's first element.
ElementProxy::ElementProxy(const std::vector<Element*>& initialTargets, const String& wildcardPath,
                           const String& elementName)
    : Element(String("ElementProxy"), elementName),
      path(wildcardPath)
{
    // Room for the first records of each type, so that inserting into the middle of a cache does
    // not reallocate until the reserved count is exceeded.
    floatCache.reserve(kReservedCacheRecords);
    intCache.reserve(kReservedCacheRecords);
    boolCache.reserve(kReservedCacheRecords);
    stringCache.reserve(kReservedCacheRecords);
    SetTargets(initialTargets);
}

ElementProxy::~ElementProxy()
{
    // Targets still in the set must be alive here, since their signals are reached through the
    // stored pointers. After OnTargetDeleted has removed the last one the set is empty and this
    // does nothing.
    DisconnectTargets();
}

// ---- Targets
// --------------------------------------------------------------------------------------------------

void ElementProxy::ConnectTarget(Element* target)
{
    // Inserting comes first and decides whether to connect: the list A, A, B gives two targets
    // with one set of connections each. Null never enters the set, which DisconnectTargets relies
    // on to finish.
    if (target == nullptr || !targets.insert(target).second)
        return;
    // Not a Trackable: the proxy cuts these connections itself (DisconnectTarget, destructor).
    ElementSignals& signals = target->GetSignals();
    signals.ParameterChangedAsync.Connect(this, &ElementProxy::OnTargetParameterChanged);
    signals.Destroyed.Connect(this, &ElementProxy::OnTargetDeleted);
    signals.ChildAdded.Connect(this, &ElementProxy::OnTargetChildAdded);
    signals.ChildRemoved.Connect(this, &ElementProxy::OnTargetChildRemoved);
    signals.AliasChanged.Connect(this, &ElementProxy::OnTargetAliasChanged);
    signals.AliasAdded.Connect(this, &ElementProxy::OnTargetAliasAdded);
}

void ElementProxy::DisconnectTarget(Element* target)
{
    if (target == nullptr)
        return;
    // Must undo the same six connections that ConnectTarget makes; a signal added there needs its
    // counterpart here, or the target would keep calling a proxy that has let go of it.
    if (ElementSignals* signals = target->GetSignalsIfAny())
    {
        signals->ParameterChangedAsync.Disconnect(this, &ElementProxy::OnTargetParameterChanged);
        signals->Destroyed.Disconnect(this, &ElementProxy::OnTargetDeleted);
        signals->ChildAdded.Disconnect(this, &ElementProxy::OnTargetChildAdded);
        signals->ChildRemoved.Disconnect(this, &ElementProxy::OnTargetChildRemoved);
        signals->AliasChanged.Disconnect(this, &ElementProxy::OnTargetAliasChanged);
        signals->AliasAdded.Disconnect(this, &ElementProxy::OnTargetAliasAdded);
    }
    // The pointer was passed by value, so erasing the set's own entry leaves the argument usable
    // even when it was read from the set's first position.
    targets.erase(target);
}

void ElementProxy::DisconnectTargets()
{
    // Ends because each pass erases the entry it was given. It never deletes the proxy, even when
    // the set runs empty; only OnTargetDeleted does that.
    while (!targets.empty())
        DisconnectTarget(*targets.begin());
}

void ElementProxy::SetTargets(const std::vector<Element*>& newTargets)
{
    // The old targets all go before the new ones come, so an element in both lists is disconnected
    // and connected afresh.
    DisconnectTargets();
    for (Element* target : newTargets)
        ConnectTarget(target);
    // Uses the front of the list, not FirstTarget: for the list B, A with A at the lower address,
    // preparation and type name come from B, while parameter info is later answered by A.
    if (!newTargets.empty() && newTargets.front() != nullptr)
    {
        const Element& first = *newTargets.front();
        if (first.IsPrepared())
            Prepare(first.GetMaxBlockSize(), first.GetSampleRate());
        // The proxy reports the type of what it stands for now.
        SetTypeName(first.GetTypeName().Get());
    }
    // The records hold aggregates over the former targets, and changing the set does not mark them
    // stale by itself.
    ClearCaches();
}

template <typename Work> void ElementProxy::ForEachTarget(Work work)
{
    // A target's synchronous signals may reach code that edits the tree: walk a copy, skip targets that
    // left meanwhile, and stop when the proxy itself went with its last target.
    const std::vector<Element*> snapshot(targets.begin(), targets.end());
    // A local weak reference, so it can be asked after the proxy's members are gone.
    const std::weak_ptr<const char> alive = lifeToken;
    for (Element* target : snapshot)
    {
        // Has to come before the look into targets, which is a member and no longer exists once a
        // callee has destroyed the proxy. Targets that joined during the walk are not visited.
        if (alive.expired())
            return;
        if (targets.count(target) != 0)
            work(*target);
    }
}

// ---- Element operations
// ---------------------------------------------------------------------------------------

juce::Component* ElementProxy::CreateEditorView()
{
    Element* first = FirstTarget();
    return first != nullptr ? first->CreateEditorView() : nullptr;
}

String ElementProxy::GetPath() const
{
    return path;
}

String ElementProxy::MakeUniqueName(const String& prefix, std::uint32_t first)
{
    // A number counts as taken as soon as one target finds an element of that name. Starting at 3,
    // with 3 used in one target and 4 in another, the result ends in 5.
    for (std::uint32_t number = first;; ++number)
    {
        const String candidate = prefix + String::FromUInt(number);
        const bool taken =
            std::any_of(targets.begin(), targets.end(),
                        [&candidate](Element* target) { return target->FindElement(candidate) != nullptr; });
        if (!taken || number == kLastNumber)
            return candidate;
    }
}

ParameterId ElementProxy::ResolveParameterId(ParameterId id) const
{
    const Element* first = FirstTarget();
    // Without a target the id comes back unchanged.
    return first != nullptr ? first->ResolveParameterId(id) : id;
}

void ElementProxy::CollectMatches(const String& pattern, std::vector<Element*>& matches)
{
    // Walks a copy of the set, which lives until the loop ends, so the iteration does not depend
    // on the set staying unchanged.
    for (Element* target : std::vector<Element*>(targets.begin(), targets.end()))
        target->CollectMatches(pattern, matches);
    // Sorting brings equal pointers together, as unique drops only adjacent repeats; std::less
    // gives a total order even for pointers into unrelated objects.
    std::sort(matches.begin(), matches.end(), std::less<Element*>());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
}

// ---- Parameters
// -----------------------------------------------------------------------------------------------

void ElementProxy::ClearCaches() const
{
    floatCache.clear();
    intCache.clear();
    boolCache.clear();
    stringCache.clear();
}

template <> ElementProxy::Cache<float>& ElementProxy::CacheOf<float>() const
{
    return floatCache;
}
template <> ElementProxy::Cache<std::int32_t>& ElementProxy::CacheOf<std::int32_t>() const
{
    return intCache;
}
template <> ElementProxy::Cache<bool>& ElementProxy::CacheOf<bool>() const
{
    return boolCache;
}
template <> ElementProxy::Cache<String>& ElementProxy::CacheOf<String>() const
{
    return stringCache;
}

// Mean; differs when the holders' minimum and maximum are unequal (so also with no holder at all).
template <> ElementProxy::CacheRecord<float> ElementProxy::Aggregate<float>(ParameterId id) const
{
    float sum = 0.0f;
    // The extremes start crossed, so the first ordinary value replaces both. With no holder they
    // stay unequal, and the result is 0 with the flag set.
    float minimum = std::numeric_limits<float>::max();
    float maximum = -std::numeric_limits<float>::max();
    int count = 0;
    for (const Element* target : targets)
    {
        // Targets without this parameter count neither in the sum nor in the divisor: holders at
        // 1.0 and 3.0 beside one non-holder give a mean of 2.0 and the flag 1.
        if (target->GetFloatParameterInfo(id) == nullptr)
            continue;
        const float value = target->GetFloatParameter(id, nullptr);
        sum += value;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        ++count;
    }
    const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    return {id, mean, minimum != maximum ? 1 : 0};
}

// Mean of the holders accumulated in float, truncated toward zero.
template <>
ElementProxy::CacheRecord<std::int32_t> ElementProxy::Aggregate<std::int32_t>(ParameterId id) const
{
    float sum = 0.0f;
    std::int32_t minimum = std::numeric_limits<std::int32_t>::max();
    std::int32_t maximum = -std::numeric_limits<std::int32_t>::max();
    int count = 0;
    for (const Element* target : targets)
    {
        if (target->GetIntParameterInfo(id) == nullptr)
            continue;
        const std::int32_t value = target->GetIntParameter(id, nullptr);
        sum += static_cast<float>(value);
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        ++count;
    }
    std::int32_t mean = 0;
    if (count > 0)
    {
        // Values near the ends of the range round beyond them in float; converting those back is undefined.
        const double average = static_cast<double>(sum / static_cast<float>(count));
        // One holder at 2147483647 becomes 2147483648.0 in float and is caught here. Averages in
        // between are cut toward zero: 1 and 2 give 1, -1 and -2 give -1.
        if (average >= 2147483647.0)
            mean = std::numeric_limits<std::int32_t>::max();
        else if (average <= -2147483648.0)
            mean = std::numeric_limits<std::int32_t>::min();
        else
            mean = static_cast<std::int32_t>(average);
    }
    return {id, mean, minimum != maximum ? 1 : 0};
}

// Conjunction. Differs compares each holder with the value so far, from the second holder on: a first
// holder that is not the first target is never compared with the starting value.
template <> ElementProxy::CacheRecord<bool> ElementProxy::Aggregate<bool>(ParameterId id) const
{
    // True is the neutral start of the conjunction, so with no holder the answer is true with the
    // flag 0, unlike the numeric types.
    bool result = true;
    int differs = 0;
    bool first = true;
    for (const Element* target : targets)
    {
        if (target->GetBoolParameterInfo(id) == nullptr)
            continue;
        const bool value = target->GetBoolParameter(id, nullptr);
        // Must run before the conjunction is updated: for true then false, the comparison still
        // sees true and sets the flag.
        if (!first && value != result)
            differs = 1;
        result = result && value;
        first = false;
    }
    return {id, result, differs};
}

// The last holder's value, compared as for bool.
template <> ElementProxy::CacheRecord<String> ElementProxy::Aggregate<String>(ParameterId id) const
{
    String result;
    int differs = 0;
    bool first = true;
    for (const Element* target : targets)
    {
        if (target->GetStringParameterInfo(id) == nullptr)
            continue;
        String value = target->GetStringParameter(id, nullptr);
        // Compares with the holder just before. The flag is never taken back, so A, B, A returns A
        // and still reports a difference. With no holder the answer is an empty string and 0.
        if (!first && !(value == result))
            differs = 1;
        result = std::move(value);
        first = false;
    }
    return {id, result, differs};
}

template <typename T> T ElementProxy::Read(ParameterId id, int* error) const
{
    // One flag serves all four caches, so a change of any parameter empties them all. It is taken
    // before anything is read; a change reported later sets it again for the next read.
    if (stale.exchange(0) != 0)
        ClearCaches();
    Cache<T>& cache = CacheOf<T>();
    auto place =
        std::lower_bound(cache.begin(), cache.end(), id,
                         [](const CacheRecord<T>& record, ParameterId wanted) { return record.id < wanted; });
    // The lower bound is also the insertion point that keeps the ids in order: with 3 and 9
    // cached, 5 goes in before 9. The reassignment is needed because inserting invalidates the old
    // iterator.
    if (place == cache.end() || place->id != id)
        place = cache.insert(place, Aggregate<T>(id));
    // The parameter named error carries the disagreement flag, cached with the value, so a
    // repeated read reports the same flag.
    if (error != nullptr)
        *error = place->differs;
    return place->value;
}

// The caches stay: the targets' change notifications, delivered later, mark them stale.
template <typename T> void ElementProxy::Write(ParameterId id, const T& value)
{
    // The work captures nothing of the proxy, so it can finish even if its call into the target
    // brings the proxy down. Targets that report no info of this type for the id are passed over.
    ForEachTarget(
        [id, &value](Element& target)
        {
            if (target.GetParameterInfo<T>(id) != nullptr)
                target.SetParameter(id, value);
        });
}

template <typename T> void ElementProxy::WriteDeferred(ParameterId id, const T& value, bool deferred)
{
    // Same selection as Write; the deferred flag is handed to each target as it came.
    ForEachTarget(
        [id, &value, deferred](Element& target)
        {
            if (target.GetParameterInfo<T>(id) != nullptr)
                target.SetParameterDeferred(id, value, deferred);
        });
}

void ElementProxy::SetParameter(ParameterId id, float value)
{
    Write<float>(id, value);
}

void ElementProxy::SetParameterDeferred(ParameterId id, float value, bool deferred)
{
    WriteDeferred<float>(id, value, deferred);
}

float ElementProxy::GetFloatParameter(ParameterId id, int* error) const
{
    return Read<float>(id, error);
}

// Asks the first target only, whereas reads and writes consider every holder. Null here therefore
// does not mean that no target has the parameter. The other info getters work alike.
ParameterInfo<float>* ElementProxy::GetFloatParameterInfo(ParameterId id) const
{
    const Element* first = FirstTarget();
    return first != nullptr ? first->GetFloatParameterInfo(id) : nullptr;
}

void ElementProxy::SetParameter(ParameterId id, bool value)
{
    Write<bool>(id, value);
}

void ElementProxy::SetParameterDeferred(ParameterId id, bool value, bool deferred)
{
    WriteDeferred<bool>(id, value, deferred);
}

bool ElementProxy::GetBoolParameter(ParameterId id, int* error) const
{
    return Read<bool>(id, error);
}

ParameterInfo<bool>* ElementProxy::GetBoolParameterInfo(ParameterId id) const
{
    const Element* first = FirstTarget();
    return first != nullptr ? first->GetBoolParameterInfo(id) : nullptr;
}

void ElementProxy::SetParameter(ParameterId id, std::int32_t value)
{
    Write<std::int32_t>(id, value);
}

void ElementProxy::SetParameterDeferred(ParameterId id, std::int32_t value, bool deferred)
{
    WriteDeferred<std::int32_t>(id, value, deferred);
}

std::int32_t ElementProxy::GetIntParameter(ParameterId id, int* error) const
{
    return Read<std::int32_t>(id, error);
}

ParameterInfo<std::int32_t>* ElementProxy::GetIntParameterInfo(ParameterId id) const
{
    const Element* first = FirstTarget();
    return first != nullptr ? first->GetIntParameterInfo(id) : nullptr;
}

void ElementProxy::SetParameter(ParameterId id, const String& value)
{
    Write<String>(id, value);
}

void ElementProxy::SetParameterDeferred(ParameterId id, const String& value, bool deferred)
{
    WriteDeferred<String>(id, value, deferred);
}

String ElementProxy::GetStringParameter(ParameterId id, int* error) const
{
    return Read<String>(id, error);
}

ParameterInfo<String>* ElementProxy::GetStringParameterInfo(ParameterId id) const
{
    const Element* first = FirstTarget();
    return first != nullptr ? first->GetStringParameterInfo(id) : nullptr;
}

// ---- Modulation connections
// -------------------------------------------------------------------------------------

String ElementProxy::MakeConnectionName(ParameterId id)
{
    const String nameTemplate("SignalConnection %1");
    for (std::uint32_t number = 0;; ++number)
    {
        const String candidate = nameTemplate.Arg(number);
        // A target whose parameter has no modulation holder has no connection of any name.
        const bool taken =
            std::any_of(targets.begin(), targets.end(),
                        [id, &candidate](const Element* target)
                        {
                            // Connections are looked up below the parameter's modulation holder,
                            // not below the target itself, so equal names under different
                            // parameters do not collide.
                            Element* holder = target->GetParameterModulation(id);
                            return holder != nullptr && holder->FindElement(candidate) != nullptr;
                        });
        // Accepts the first number free in every target at once, so that one name can serve all of
        // them: with 0 used in one target and 1 in another, number 2 is chosen.
        if (!taken || number == kLastNumber)
            return candidate;
    }
}

void ElementProxy::AddConnection(const ModulationRequest& request, bool lock)
{
    // Each target gets the same request, through the guarded walk, since editing connections may
    // change the tree.
    ForEachTarget([&request, lock](Element& target) { target.AddConnection(request, lock); });
}

void ElementProxy::RemoveConnection(ParameterId id, const String& nameOrPath, bool lock)
{
    ForEachTarget([id, &nameOrPath, lock](Element& target)
                  { target.RemoveConnection(id, nameOrPath, lock); });
}

void ElementProxy::GetParameterConnections(ParameterId id, std::vector<String>& names, std::uint32_t mode)
{
    if (Element* first = FirstTarget())
        first->GetParameterConnections(id, names, mode);
}

// ---- Target notifications
// ---------------------------------------------------------------------------------------

void ElementProxy::OnTargetParameterChanged(const Element&, unsigned int id)
{
    // Set before the signal goes out, so a listener that reads the parameter in response gets a
    // new aggregate instead of the cached one.
    stale.exchange(1);
    EmitParameterChanged(*this, id);
}

void ElementProxy::OnTargetDeleted(Element* target)
{
    // The dying target leaves the set first; the proxy lives on while others remain. After the
    // delete below no member may be touched.
    DisconnectTarget(target);
    // Made with new by the engine proxy, which never deletes it; its own Destroyed signal tells its users.
    if (targets.empty())
        delete this;
}

void ElementProxy::OnTargetChildAdded(Element*, Element* child)
{
    // The proxy takes the parent's place, so listeners connected to it see the element they know,
    // while the child is the target's real one. With no signals object there is nothing to emit
    // on. The three handlers below follow the same pattern.
    if (ElementSignals* signals = GetSignalsIfAny())
        signals->ChildAdded.Emit(this, child);
}

void ElementProxy::OnTargetChildRemoved(Element*, Element* child)
{
    if (ElementSignals* signals = GetSignalsIfAny())
        signals->ChildRemoved.Emit(this, child);
}

void ElementProxy::OnTargetAliasChanged(Element*, const String& aliasName)
{
    if (ElementSignals* signals = GetSignalsIfAny())
        signals->AliasChanged.Emit(this, aliasName);
}

void ElementProxy::OnTargetAliasAdded(Element*, const String& aliasName)
{
    if (ElementSignals* signals = GetSignalsIfAny())
        signals->AliasAdded.Emit(this, aliasName);
}
} // namespace vyr
