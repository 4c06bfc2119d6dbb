#pragma once

// Elements for the element tests: a plain element of any type name (and one that owns its lock), a probe
// element with one parameter of each kind the element base treats differently (modulatable or not, read-only,
// element-held, text); the wait the race tests meet their threads with; and a top that can hold an error's
// walk, and the links' guard with it.

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vyr::test
{
/** Waits for a flag another thread raises; false after 20 s, so that a broken hand-over fails the test
    instead of hanging it. */
inline bool AwaitRaisedFlag(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load(std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

/** An element that is only its names and its place in a tree. */
class PlainElement : public Element
{
  public:
    PlainElement(const String& type, const String& elementName) : Element(type, elementName) {}
};

/** A plain element that owns its lock, as a program does. */
class LockOwner : public PlainElement
{
  public:
    using PlainElement::PlainElement;
    RecursiveLock& GetLock() override { return lock; }
    RecursiveLock lock;
};

/** Makes a plain element owned by a shared pointer, for trees built with InsertOwnedChild. */
inline ElementPtr MakePlain(const String& type, const String& elementName)
{
    return std::make_shared<PlainElement>(type, elementName);
}

/** Adopts a new plain element into parent and answers it. */
inline Element* AddPlain(Element& parent, const String& type, const String& elementName)
{
    auto* child = new PlainElement(type, elementName);
    parent.AdoptChild(child);
    return child;
}

struct ProbeState : ElementState
{
    using ElementState::ElementState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void Prepare(std::uint32_t blockSize, float rate) override
    {
        preparedBlockSize = blockSize;
        preparedRate = rate;
    }
    void Reset() override { ++resets; }

    float gain = 1.0f;
    float trim = 0.0f;
    float level = 0.0f;
    std::int32_t mode = 0;
    bool on = false;
    String label;
    std::uint32_t preparedBlockSize = 0;
    float preparedRate = 0.0f;
    int resets = 0;
};

/** The probe's parameter ids, registered once per process. */
struct ProbeIds
{
    ParameterId gain = 0;  // float, modulatable, serialized
    ParameterId trim = 0;  // float, neither modulatable nor serialized
    ParameterId level = 0; // float, read-only (modulatable flag set, yet no holder)
    ParameterId mode = 0;  // int, modulatable
    ParameterId on = 0;    // bool, modulatable
    ParameterId label = 0; // text (modulatable flag set, yet no holder)
    ParameterId held = 0;  // float, element-held
    ParameterId twin = 0;  // float named "Gain" too, registered later: a larger id

    static const ProbeIds& Get()
    {
        static const ProbeIds ids = Register();
        return ids;
    }

  private:
    static ProbeIds Register()
    {
        Element::RegisterParameters();
        ParameterRegistry& registry = ParameterRegistry::Instance();
        const ParameterRange unit{0.0f, 1.0f};
        ProbeIds ids;
        ids.gain =
            registry.Add(ParameterDescription<float>("Gain", unit, ParameterUnit::Generic, nullptr, 1.0f));
        ParameterDescription<float> trim("Trim", unit, ParameterUnit::Generic, nullptr, 0.0f);
        trim.SetFlag(ParameterFlag::modulatable, false);
        trim.SetFlag(ParameterFlag::serialize, false);
        ids.trim = registry.Add(trim);
        ParameterDescription<float> level("Level", unit, ParameterUnit::Generic, nullptr, 0.0f, true);
        level.SetFlag(ParameterFlag::modulatable, true);
        ids.level = registry.Add(level);
        ids.mode = registry.Add(ParameterDescription<std::int32_t>("Mode", 0, IntParameterRange{-8, 8}));
        ids.on = registry.Add(ParameterDescription<bool>("On", false));
        ParameterDescription<String> label("Label", String("none"));
        label.SetFlag(ParameterFlag::modulatable, true);
        ids.label = registry.Add(label);
        ParameterDescription<float> held("Held", unit, ParameterUnit::Generic, nullptr, 0.0f, false, true);
        ids.held = registry.Add(held);
        ids.twin =
            registry.Add(ParameterDescription<float>("Gain", unit, ParameterUnit::Generic, nullptr, 0.0f));
        return ids;
    }
};

/** An element with the probe parameters (bound in a scrambled order, so that sorting shows) and two probe
    states. With modulation false it binds only the parameters that get no holder. */
class ProbeElement : public Element
{
  public:
    explicit ProbeElement(const String& elementName = "Probe", bool withModulation = true)
        : Element("Probe", elementName)
    {
        const ProbeIds& ids = ProbeIds::Get();
        SetStates(new ProbeState(this), new ProbeState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<String>>(ids.label, this, &ProbeElement::GetLabel,
                                                                &ProbeElement::SetLabel));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(ids.level, this, &ProbeElement::GetLevel, nullptr));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.trim, this, &ProbeElement::GetTrim,
                                                               &ProbeElement::SetTrim));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.held, this, &ProbeElement::GetHeld,
                                                               &ProbeElement::SetHeld));
        if (withModulation)
        {
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
                ids.mode, this, &ProbeElement::GetMode, &ProbeElement::SetMode));
            infos.push_back(std::make_unique<ParameterInfo<float>>(ids.twin, this, &ProbeElement::GetTrim,
                                                                   &ProbeElement::SetTrim));
            infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.on, this, &ProbeElement::GetOn,
                                                                  &ProbeElement::SetOn));
            infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gain, this, &ProbeElement::GetGain,
                                                                   &ProbeElement::SetGain));
        }
        AddParameterInfos(std::move(infos));
    }

    ProbeState& Prototype() const { return *static_cast<ProbeState*>(GetPrototypeState()); }
    ProbeState& Live() const { return *static_cast<ProbeState*>(GetLiveState()); }

    float GetGain(ProbeState* state) const { return state->gain; }
    void SetGain(ProbeState* state, float value) { state->gain = value; }
    float GetTrim(ProbeState* state) const { return state->trim; }
    void SetTrim(ProbeState* state, float value) { state->trim = value; }
    float GetLevel(ProbeState* state) const { return state != nullptr ? state->level : levelReading; }
    std::int32_t GetMode(ProbeState* state) const { return state->mode; }
    void SetMode(ProbeState* state, std::int32_t value) { state->mode = value; }
    bool GetOn(ProbeState* state) const { return state->on; }
    void SetOn(ProbeState* state, bool value) { state->on = value; }
    String GetLabel(ProbeState* state) const { return state->label; }
    void SetLabel(ProbeState* state, const String& value) { state->label = value; }
    float GetHeld() const { return held; }
    void SetHeld(float value) { held = value; }

    float levelReading = 0.25f;
    float held = 0.0f;
};

/** A top that takes errors in, as an engine does; it can hold the first one's walk inside its AddError, and
    with it the links' guard that the walk holds. */
class ErrorWalkTop : public PlainElement
{
  public:
    ErrorWalkTop() : PlainElement("Top", "top") { SetTakesErrors(true); }
    ~ErrorWalkTop() override { SetTakesErrors(false); }

    void AddError(std::unique_ptr<Error> error) override
    {
        {
            const std::lock_guard<std::mutex> hold(taken);
            sources.push_back(error->GetSource().ToStdString());
        }
        if (holdFirstWalk && !firstWalkHeld.exchange(true))
        {
            inWalk.store(true, std::memory_order_release);
            walkReleasedInTime = AwaitRaisedFlag(releaseWalk);
        }
    }

    std::vector<std::string> Sources()
    {
        const std::lock_guard<std::mutex> hold(taken);
        return sources;
    }

    bool holdFirstWalk = false;
    std::atomic<bool> firstWalkHeld{false};
    std::atomic<bool> inWalk{false};
    std::atomic<bool> releaseWalk{false};
    bool walkReleasedInTime = false;

  private:
    std::mutex taken;
    std::vector<std::string> sources;
};
} // namespace vyr::test
