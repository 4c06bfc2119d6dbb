#pragma once

#include "Vyr/Engine/Elements/Element.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace vyr
{
/*  An element that stands for every element one wildcard path matches, so that a view or widget works on
    all of them as on one: parameter writes and connection edits go to every target, reads give an
    aggregate (mean, truncated mean, conjunction or last value) with a flag telling whether the targets
    disagree, and the targets' structure and parameter notifications come out of the proxy's own signals
    with the proxy as the element.

    Not part of the tree: no parent, no children, owns none of its targets. The engine proxy makes one per
    path string and never deletes it; it deletes itself when its last target dies (its own Destroyed
    signal then tells its users).

    Reads are cached per type and id until any target reports a parameter change, so a read right after a
    write through the proxy answers the value from before the write until the targets' notifications have
    been delivered.

    Threads: message thread. Parameter notifications of the targets arrive there (asynchronous signal);
    structure notifications on the thread that edits the tree, which is the message thread. */
class ElementProxy : public Element
{
  public:
    static constexpr std::size_t kReservedCacheRecords = 32;

    /** targets must not be empty; name is the last component of the path. */
    ElementProxy(const std::vector<Element*>& targets, const String& path, const String& name);
    /** Disconnects from the remaining targets. */
    ~ElementProxy() override;

    /** Replaces the targets (duplicates count once), prepares the proxy like the list's first element and
        empties the caches. The list must not be empty. */
    void SetTargets(const std::vector<Element*>& newTargets);
    /** Ordered by address: every fan-out walks them in this order; the first is the "first target". */
    const std::set<Element*>& GetTargets() const noexcept { return targets; }

    using Element::SetParameter;
    using Element::SetParameterDeferred;

    juce::Component* CreateEditorView() override;
    String GetPath() const override;
    String MakeUniqueName(const String& prefix, std::uint32_t first) override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** Every target's matches, merged into the list, which is then sorted by address without duplicates. */
    void CollectMatches(const String& pattern, std::vector<Element*>& matches) override;

    void SetParameter(ParameterId id, float value) override;
    void SetParameterDeferred(ParameterId id, float value, bool deferred) override;
    float GetFloatParameter(ParameterId id, int* error) const override;
    ParameterInfo<float>* GetFloatParameterInfo(ParameterId id) const override;
    void SetParameter(ParameterId id, bool value) override;
    void SetParameterDeferred(ParameterId id, bool value, bool deferred) override;
    bool GetBoolParameter(ParameterId id, int* error) const override;
    ParameterInfo<bool>* GetBoolParameterInfo(ParameterId id) const override;
    void SetParameter(ParameterId id, std::int32_t value) override;
    void SetParameterDeferred(ParameterId id, std::int32_t value, bool deferred) override;
    std::int32_t GetIntParameter(ParameterId id, int* error) const override;
    ParameterInfo<std::int32_t>* GetIntParameterInfo(ParameterId id) const override;
    void SetParameter(ParameterId id, const String& value) override;
    void SetParameterDeferred(ParameterId id, const String& value, bool deferred) override;
    String GetStringParameter(ParameterId id, int* error) const override;
    ParameterInfo<String>* GetStringParameterInfo(ParameterId id) const override;

    String MakeConnectionName(ParameterId id) override;
    void AddConnection(const ModulationRequest& request, bool lock) override;
    void RemoveConnection(ParameterId id, const String& nameOrPath, bool lock) override;
    /** The first target's connections. */
    void GetParameterConnections(ParameterId id, std::vector<String>& names, std::uint32_t mode) override;

  private:
    template <typename T> struct CacheRecord
    {
        ParameterId id;
        T value;
        int differs;
    };
    template <typename T> using Cache = std::vector<CacheRecord<T>>;

    void ConnectTarget(Element* target);
    void DisconnectTarget(Element* target);
    void DisconnectTargets();
    void ClearCaches() const;
    Element* FirstTarget() const noexcept { return targets.empty() ? nullptr : *targets.begin(); }

    template <typename T> Cache<T>& CacheOf() const;
    template <typename T> T Read(ParameterId id, int* error) const;
    template <typename T> CacheRecord<T> Aggregate(ParameterId id) const;
    template <typename T> void Write(ParameterId id, const T& value);
    template <typename T> void WriteDeferred(ParameterId id, const T& value, bool deferred);
    template <typename Work> void ForEachTarget(Work work);

    void OnTargetParameterChanged(const Element& target, unsigned int id);
    void OnTargetDeleted(Element* target);
    void OnTargetChildAdded(Element* parent, Element* child);
    void OnTargetChildRemoved(Element* parent, Element* child);
    void OnTargetAliasChanged(Element* target, const String& aliasName);
    void OnTargetAliasAdded(Element* target, const String& aliasName);

    String path;
    std::set<Element*> targets;
    mutable Cache<float> floatCache;
    mutable Cache<std::int32_t> intCache;
    mutable Cache<bool> boolCache;
    mutable Cache<String> stringCache;
    /** Set by any target's change, taken by the next read: a change between two reads is never lost. */
    mutable std::atomic<std::uint8_t> stale{0};
    /** Dies with the proxy: a fan-out whose callee destroyed the last target stops there. */
    std::shared_ptr<const char> lifeToken = std::make_shared<const char>(0);
};
} // namespace vyr
