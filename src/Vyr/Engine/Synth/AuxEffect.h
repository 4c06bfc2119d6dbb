#pragma once

#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/Engine/Synth/MonitoringHelperLink.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"

#include <memory>

namespace vyr
{
class Bus;
class MonitoringHelper;
struct PanGainMixer;

/** The return's mix values. */
class AuxEffectState : public ProcessingElementState
{
  public:
    explicit AuxEffectState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** "Return Gain". */
    float gain = 1.0f;
    float pan = 0.0f;
};

/*  An effect return owned by a synth element (or a chain of the effect rack). Sends mix into its input bus
    (bus 0), its insert chain processes that bus in place, and the result is mixed with the return gain and
    pan (linear law) into bus 1, which its owner names. Only a chain with at least one active insert returns
    anything: an aux effect without effects adds nothing, whatever its sends fed it.

    It feeds its own level monitor with the returned signal, since bus 1 carries other signals too.

    Threads: chain, buses and loading on the message thread (or a loader holding the owner's lock); Render on
    the audio thread, under the chain's try-lock. */
class AuxEffect : public ProcessingElement, public HasInsertEffectsInterface
{
  public:
    RecursiveLock* GetInsertChainLockIfAny() const noexcept override { return &GetInsertChainLock(); }
    /** Registers "Gain", "Pan", "PreInsert" and "DisplayName" and the factory's creator of "AuxEffect",
        once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetGainId() noexcept;
    static ParameterId GetPanId() noexcept;
    static ParameterId GetPreInsertId() noexcept;
    static ParameterId GetDisplayNameId() noexcept;

    explicit AuxEffect(const String& elementName = String());
    ~AuxEffect() override;

    bool IsPreInsert() const noexcept { return preInsert.load(std::memory_order_relaxed); }
    void SetPreInsert(bool on) noexcept { preInsert.store(on, std::memory_order_relaxed); }
    String GetDisplayName() const { return displayName; }
    void SetDisplayName(const String& name) { displayName = name; }

    /** The effect rack's chains: other positional ids, and an empty chain still returns (silence). */
    bool IsChainMode() const noexcept { return chainMode; }
    void SetChainMode(bool on) noexcept { chainMode = on; }
    bool IsIdleWhenEmpty() const noexcept { return idleWhenEmpty; }
    void SetIdleWhenEmpty(bool on) noexcept { idleWhenEmpty = on; }

    /** The level monitor of the returned signal. Threads: message thread. */
    std::shared_ptr<MonitoringHelper> GetMonitoringHelper() { return monitor.Get(); }

    // ---- Insert chain (bus 0 is the chain bus)
    // -------------------------------------------------------------

    void SetInsertEffect(ProcessingElement* effect, unsigned index) override;
    void AddInsertEffectAt(ProcessingElement* effect, unsigned index) override;
    void AddInsertEffect(ProcessingElement* effect) override;
    void RemoveInsertEffect(ProcessingElement* effect) override;
    void RemoveInsertEffectAt(unsigned index) override;
    void RemoveAllInsertEffects() override;

    // ---- Processing
    // ----------------------------------------------------------------------------------------

    /** Bus 0 goes on to the inserts; bus 1 rebuilds the monitor bus in its layout. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** The base processing; a bypassed aux effect feeds its monitor silence. */
    void Process(RenderContext& context, std::uint32_t frames) override;
    /** The chain over bus 0, then the return into bus 1 and the monitor; the whole block at once. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;

    /** Param0 to Param3: "Bypass", "Gain", "Pan", "PreInsert"; in chain mode "DisplayName", "Bypass",
        "Gain", "Pan". */
    ParameterId ResolveParameterId(ParameterId id) const override;
    void PrepareSecondState() override;

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The base load, then the chain: the "Inserts" child, or in legacy documents every loadable child. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** Legacy documents: "Aux0" shows as "Aux 1"; "Volume" is the return gain. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetGainValue(AuxEffectState* state) const { return state->gain; }
    void SetGainValue(AuxEffectState* state, float gain) { state->gain = gain; }
    float GetPanValue(AuxEffectState* state) const { return state->pan; }
    void SetPanValue(AuxEffectState* state, float pan) { state->pan = pan; }
    bool GetPreInsertValue() const { return IsPreInsert(); }
    void SetPreInsertValue(bool on) { SetPreInsert(on); }

    void FeedMonitor(RenderContext& context, std::uint32_t frames, bool active, const PanGainMixer& mixer);

    ParameterInfo<float>* gainInfo = nullptr;
    ParameterInfo<float>* panInfo = nullptr;
    String displayName;
    std::unique_ptr<Bus> monitorBus;
    MonitoringHelperLink monitor{*this};
    std::atomic<bool> preInsert{true};
    bool idleWhenEmpty = true;
    bool chainMode = false;
};
} // namespace vyr
