#pragma once

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vyr
{
/*  The values a key-tracking filter binds, and one `Memory` per channel of the output bus. The element's own
    two states keep their memories on the heap; a per-voice clone (constructed with the pool it was cloned
    into) takes them from the voice's arena. `Derived` designs in `UpdateCoefficients`, which Prepare runs
    at once, so that a prepared state has no design pending: its own, or this one's, which takes the
    coefficients `Derived::Design()` forms from the current values through `Derived::ApplyDesign`. */
template <class Derived, class Memory> class TrackingFilterState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit TrackingFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values of another state, with no memories, drawing on `pool` (null: the heap). */
    TrackingFilterState(const TrackingFilterState& other, MemoryPool* pool) noexcept
        : ProcessingElementState(other), freq(other.freq), q(other.q), keyTracking(other.keyTracking),
          note(other.note), memory(PoolAllocator<Memory>(pool))
    {
    }

    /** One memory per channel of the output bus, cleared; the coefficients designed at once. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override
    {
        ProcessingElementState::Prepare(maxBlockSize, sampleRate);
        try
        {
            // Reserved whole, so that Reset can follow a bus that gains channels without allocating.
            memory.reserve(kMaxChannels);
        }
        catch (const std::bad_alloc&)
        {
            // A voice arena that cannot grow: the voice passes its sound unfiltered.
        }
        Reset();
        dirty = true;
        static_cast<Derived*>(this)->UpdateCoefficients();
    }
    /** The memories follow the output bus's channel count (within what Prepare reserved), all cleared. */
    void Reset() override
    {
        const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
        memory.resize(std::min(wanted, memory.capacity()));
        std::fill(memory.begin(), memory.end(), Memory{});
    }
    /** The coefficients from `Derived::Design()` when out of date, once prepared; clears dirty. */
    void UpdateCoefficients() noexcept
    {
        if (!dirty)
            return;
        dirty = false;
        if (!(GetSampleRate() > 0.0f))
            return;
        auto& self = *static_cast<Derived*>(this);
        self.ApplyDesign(self.Design());
    }
    /** The channels of a bus of `busChannels` that have a memory: a bus that gained channels since Prepare
        passes the others unchanged. */
    std::uint32_t PreparedChannels(std::uint32_t busChannels) const noexcept
    {
        return static_cast<std::uint32_t>(std::min<std::size_t>(memory.size(), busChannels));
    }

    float freq = 1000.0f;
    float q = 0.0f;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    bool dirty = true;
    std::vector<Memory, PoolAllocator<Memory>> memory;
};

/*  What the key-tracking filters share: the shared "Freq", "Q" and "KeyTracking" bound to a state's `freq`,
    `q` and `keyTracking`, each setter marking its design out of date (`dirty`) and, as the tail follows the
    design, the tail too (`InvalidateTail`), the names "Freq" and "Q", and
    the played note stored in the voice's state at voice start and re-trigger. `State` has those fields and
    `note`. Threads: as BasicProcessingElement. */
template <class State> class TrackingFilter : public BasicProcessingElement
{
  public:
    using BasicProcessingElement::BasicProcessingElement;

    ParameterId GetParameterId(const char* parameterName) const override
    {
        if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
            return found;
        return FilterParameters::SharedIdOf(parameterName);
    }
    void StartVoice(RenderContext& context, const Event& event) override
    {
        BasicProcessingElement::StartVoice(context, event);
        FollowNote(context, event);
    }
    void NoteOn(RenderContext& context, const Event& event) override
    {
        BasicProcessingElement::NoteOn(context, event);
        FollowNote(context, event);
    }

  protected:
    std::unique_ptr<ParameterInfoBase> BindFreq()
    {
        return std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this,
                                                      &TrackingFilter::GetFreq, &TrackingFilter::SetFreq);
    }
    std::unique_ptr<ParameterInfoBase> BindQ()
    {
        return std::make_unique<ParameterInfo<float>>(FilterParameters::QId(), this, &TrackingFilter::GetQ,
                                                      &TrackingFilter::SetQ);
    }
    std::unique_ptr<ParameterInfoBase> BindKeyTracking()
    {
        return std::make_unique<ParameterInfo<float>>(FilterParameters::KeyTrackingId(), this,
                                                      &TrackingFilter::GetKeyTracking,
                                                      &TrackingFilter::SetKeyTracking);
    }
    /** A filter's own "Mode" bound to the state's `mode`, its setter marking the design out of date. */
    std::unique_ptr<ParameterInfoBase> BindMode(ParameterId modeId)
    {
        return std::make_unique<ParameterInfo<std::int32_t>>(modeId, this, &TrackingFilter::GetMode,
                                                             &TrackingFilter::SetMode);
    }
    State& PrototypeState() { return *static_cast<State*>(GetPrototypeState()); }
    /** The state this render uses; the element's own outside a render. */
    State& RenderedState(RenderContext& context)
    {
        auto* state = static_cast<State*>(context.GetElementState(*this));
        return state != nullptr ? *state : PrototypeState();
    }

  private:
    void MarkDesignChanged(State& state)
    {
        state.dirty = true;
        InvalidateTail();
    }
    void FollowNote(RenderContext& context, const Event& event)
    {
        auto* state = static_cast<State*>(context.GetElementState(*this));
        if (state == nullptr)
            return;
        state->note = static_cast<float>(event.data1);
        MarkDesignChanged(*state);
    }

    float GetFreq(State* state) const { return state->freq; }
    void SetFreq(State* state, float value)
    {
        state->freq = value;
        MarkDesignChanged(*state);
    }
    float GetQ(State* state) const { return state->q; }
    void SetQ(State* state, float value)
    {
        state->q = value;
        MarkDesignChanged(*state);
    }
    std::int32_t GetMode(State* state) const { return state->mode; }
    void SetMode(State* state, std::int32_t value)
    {
        state->mode = value;
        MarkDesignChanged(*state);
    }
    float GetKeyTracking(State* state) const { return state->keyTracking; }
    void SetKeyTracking(State* state, float value)
    {
        state->keyTracking = value;
        MarkDesignChanged(*state);
    }
};

/** The lowest frequency a key-tracking filter designs with: modulation can carry "Freq" to 0, below or to
    NaN. */
inline constexpr float kLowestDesignFreq = 1.0f;
} // namespace vyr
