/*
 * Lets a test compare what a source played with what an effect saw. A source writes table values
 * into its control buffer, connections turn them into parameter values in a ModulatedState, and
 * the effect copies that state into a record when it is processed. The host is the common parent
 * through which an effect reaches a source by a path such as "../S0", and the bus supplies audio
 * to work on. The bus has to be detached from an effect before it is destroyed, since the effect
 * may outlive it.
 */
#pragma once

// Modulation test kit: a source that plays a table of values (one per 32-sample slot) and counts its renders,
// and an effect with one parameter of each kind modulation treats differently, recording what each Process
// call saw.

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Utils/Bus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vyr::test
{
/** Plays `table` slot after slot from each block's start (the last entry holds on), or `constant` when the
    table is empty. */
class TableSource : public ControlSignalSource
{
  public:
    // The comma expression registers the parameters before the base class is constructed and
    // passes on only the name.
    explicit TableSource(const String& elementName, std::int32_t sourcePolarity = kUnipolar)
        : ControlSignalSource((RegisterEngineTestParameters(), "TableSource"), elementName, sourcePolarity)
    {
        table.reserve(64);
    }

    // Writes the value at the start of each slot plus one end value, so `slots` + 1 entries go
    // into the buffer. With `wholeRange`, 100 frames make (100 + 31) / 32 = 4 slots and 5 entries;
    // otherwise one slot is written as 2 entries. The first slot comes from the sum of both
    // offsets, in samples: 64 gives slot 2. With an empty table it returns before asking for a
    // buffer.
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override
    {
        ++renders;
        state.BeginOutput();
        if (table.empty())
        {
            state.SetOutput(constant);
            return;
        }
        float* out = state.GetOutputBlock(context);
        const std::uint64_t first = (context.GetSubBlockOffset() + state.subBlockOffset) / 32;
        const std::uint64_t slots = wholeRange ? (frames + 31) / 32 : 1;
        for (std::uint64_t k = 0; k <= slots; ++k)
            out[k] = At(first + k);
        state.SetOutputConstant(false);
    }

    // Needs a non-empty table, since size() - 1 would wrap around at 0; RenderControl calls it
    // only once that is ruled out.
    float At(std::uint64_t slot) const { return table[slot < table.size() ? slot : table.size() - 1]; }

    std::vector<float> table;
    float constant = 0.0f;
    int renders = 0;
};

/** The kit's parameter ids, registered once per process. */
struct ModulatedIds
{
    ParameterId gain = 0;  // float 0..10, linear, bounded
    ParameterId steps = 0; // int -8..8
    ParameterId count = 0; // int 0..10
    ParameterId on = 0;    // bool
    ParameterId level = 0; // float 0..1, multiplicative modulation

    // A function-local static is initialised once even with several threads, so the names are
    // registered a single time however many elements ask.
    static const ModulatedIds& Get()
    {
        static const ModulatedIds ids = Register();
        return ids;
    }

  private:
    static ModulatedIds Register()
    {
        RegisterEngineTestParameters();
        ParameterRegistry& registry = ParameterRegistry::Instance();
        ModulatedIds ids;
        ParameterDescription<float> gain("MGain", ParameterRange{0.0f, 10.0f}, ParameterUnit::Generic, nullptr, 2.0f);
        // Unsmoothed, so that a test can expect the exact value in each sub-block.
        gain.smoothed = false;
        ids.gain = registry.Register(gain);
        ParameterDescription<std::int32_t> steps("MSteps", 0, IntParameterRange{-8, 8});
        ids.steps = registry.Register(steps);
        ParameterDescription<std::int32_t> count("MCount", 5, IntParameterRange{0, 10});
        ids.count = registry.Register(count);
        ParameterDescription<bool> on("MOn", false);
        ids.on = registry.Register(on);
        ParameterDescription<float> level("MLevel", ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.8f);
        // Level scales its base, where the other parameters add to a position in their range: a
        // base of 0.8 and a factor of 0.55 give 0.44.
        level.modulationType = std::make_shared<MultiplicativeParameterModulation>();
        level.multiplicative = 1;
        ids.level = registry.Register(level);
        return ids;
    }
};

// The values one Process call works with. Modulation changes them between calls, and a voice works
// on its own copy made through Clone. The initial values equal the registered defaults and must
// change together with them.
struct ModulatedState : ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float gain = 2.0f;
    std::int32_t steps = 0;
    std::int32_t count = 5;
    bool on = false;
    float level = 0.8f;
};

/** Records every Process and ProcessIdle call (without allocating: a fixed table, later calls counted only)
    and adds `gain` to its input so that its output shows. */
class ModulatedEffect : public BasicProcessingElement
{
  public:
    struct Call
    {
        std::uint32_t frames;
        std::uint32_t offset;
        float gain;
        std::int32_t steps;
        std::int32_t count;
        bool on;
        float level;
        bool silent;
    };

    // The accessors bound here take the state as an argument, so one ParameterInfo serves any
    // ModulatedState, a voice's clone included.
    explicit ModulatedEffect(const String& elementName = "Effect")
        : BasicProcessingElement((ModulatedIds::Get(), "ModulatedEffect"), elementName)
    {
        const ModulatedIds& ids = ModulatedIds::Get();
        SetStates(new ModulatedState(this), new ModulatedState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gain, this, &ModulatedEffect::GetGain,
                                                               &ModulatedEffect::SetGain));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.steps, this, &ModulatedEffect::GetSteps,
                                                                      &ModulatedEffect::SetSteps));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.count, this, &ModulatedEffect::GetCount,
                                                                      &ModulatedEffect::SetCount));
        infos.push_back(
            std::make_unique<ParameterInfo<bool>>(ids.on, this, &ModulatedEffect::GetOn, &ModulatedEffect::SetOn));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.level, this, &ModulatedEffect::GetLevel,
                                                               &ModulatedEffect::SetLevel));
        AddParameterInfos(std::move(infos));
    }

    using BasicProcessingElement::Process;
    // Records first, so that the entry holds `silent` as it came in, then adds a fixed 1.0 to each
    // sample: a bus filled with 0.5 reads 1.5 afterwards. The flag is cleared because the channels
    // now carry signal.
    void Process(RenderContext&, ProcessingElementState& stateBase, std::uint32_t frames, float* const* channels,
                 bool& silent) override
    {
        auto& state = static_cast<ModulatedState&>(stateBase);
        Record(calls, callCount, Call{frames, state.subBlockOffset, state.gain, state.steps, state.count, state.on,
                                      state.level, silent});
        for (std::uint32_t c = 0; c < GetChannelCount(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] += 1.0f;
        silent = false;
    }

    void ProcessIdle(RenderContext&, ProcessingElementState& stateBase, std::uint32_t frames) override
    {
        auto& state = static_cast<ModulatedState&>(stateBase);
        Record(idleCalls, idleCount, Call{frames, state.subBlockOffset, state.gain, state.steps, state.count, state.on,
                                          state.level, true});
    }

    std::int32_t GetTailLength(RenderContext&) override { return tail; }

    // Returns a copy, which allocates, so call it outside an allocation check. Past 256 calls the
    // back of the list is the 256th call, not the latest.
    std::vector<Call> Calls() const { return {calls.begin(), calls.begin() + std::min<std::size_t>(callCount, kKept)}; }
    std::vector<Call> IdleCalls() const
    {
        return {idleCalls.begin(), idleCalls.begin() + std::min<std::size_t>(idleCount, kKept)};
    }
    void ClearCalls() { callCount = idleCount = 0; }
    std::size_t CallCount() const { return callCount; }

    ElementParamEnvelope* Holder(ParameterId id) const { return GetParameterModulation(id); }
    ModulatedState& Prototype() const { return *static_cast<ModulatedState*>(GetPrototypeState()); }

    std::int32_t tail = -1;

  private:
    static constexpr std::size_t kKept = 256;

    // Goes on counting when the table is full, so CallCount stays exact while storage stays fixed.
    static void Record(std::array<Call, kKept>& into, std::size_t& count, const Call& call)
    {
        if (count < kKept)
            into[count] = call;
        ++count;
    }

    float GetGain(ModulatedState* state) const { return state->gain; }
    void SetGain(ModulatedState* state, float value) { state->gain = value; }
    std::int32_t GetSteps(ModulatedState* state) const { return state->steps; }
    void SetSteps(ModulatedState* state, std::int32_t value) { state->steps = value; }
    std::int32_t GetCount(ModulatedState* state) const { return state->count; }
    void SetCount(ModulatedState* state, std::int32_t value) { state->count = value; }
    bool GetOn(ModulatedState* state) const { return state->on; }
    void SetOn(ModulatedState* state, bool value) { state->on = value; }
    float GetLevel(ModulatedState* state) const { return state->level; }
    void SetLevel(ModulatedState* state, float value) { state->level = value; }

    std::array<Call, kKept> calls{};
    std::array<Call, kKept> idleCalls{};
    std::size_t callCount = 0;
    std::size_t idleCount = 0;
};

/** A stereo bus over buffers of its own, for effects to process in place. */
class TestBus
{
  public:
    // Members are initialised in the order of their declaration: the buffers must exist before
    // `pointers` takes their addresses, and `pointers` before the bus receives it. A copy would
    // still point at the buffers of the first object.
    explicit TestBus(int frames = 512)
        : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)),
          pointers{left.data(), right.data()}, bus(ChannelLayout::Stereo, frames, pointers.data())
    {
    }

    /** Starts a block of `frames`: filled with `value`, or marked silent when `silent`. */
    void Begin(int frames, bool silent, float value = 0.5f)
    {
        bus.SetNumFrames(frames);
        for (std::size_t n = 0; n < left.size(); ++n)
            left[n] = right[n] = silent ? 0.0f : value;
        bus.SetSilent(silent);
    }

    Bus& Get() { return bus; }
    float Left(std::size_t n) const { return left[n]; }

  private:
    std::vector<float> left;
    std::vector<float> right;
    std::array<float*, 2> pointers;
    Bus bus;
};

/** A parent that holds sources and effects and renders them as an owner would. */
class ModulationHost : public ProcessingElement
{
  public:
    ModulationHost() : ProcessingElement((RegisterEngineTestParameters(), "Host"), "Host") {}

    // Returns the concrete type, so that a test can add a source and keep a usable pointer in one
    // statement.
    template <typename Source> Source* AddSource(Source* source)
    {
        AddControlSignalSource(source);
        return source;
    }

    // The effect becomes a child, which lets its connections find the sources, but its own Process
    // still has to be called by the test.
    template <typename Effect> Effect* AddEffect(Effect* effect)
    {
        AdoptChild(effect);
        return effect;
    }
};
} // namespace vyr::test
