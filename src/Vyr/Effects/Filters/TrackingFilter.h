#pragma once

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <memory>

namespace vyr
{
/*  What the key-tracking filters share: the shared "Freq", "Q" and "KeyTracking" bound to a state's `freq`,
    `q` and `keyTracking`, each setter marking its design out of date (`dirty`), the names "Freq" and "Q", and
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
        return std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this, &TrackingFilter::GetFreq,
                                                      &TrackingFilter::SetFreq);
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
    State& PrototypeState() { return *static_cast<State*>(GetPrototypeState()); }

  private:
    void FollowNote(RenderContext& context, const Event& event)
    {
        auto* state = static_cast<State*>(context.GetElementState(*this));
        if (state == nullptr)
            return;
        state->note = static_cast<float>(event.data1);
        state->dirty = true;
    }

    float GetFreq(State* state) const { return state->freq; }
    void SetFreq(State* state, float value)
    {
        state->freq = value;
        state->dirty = true;
    }
    float GetQ(State* state) const { return state->q; }
    void SetQ(State* state, float value)
    {
        state->q = value;
        state->dirty = true;
    }
    float GetKeyTracking(State* state) const { return state->keyTracking; }
    void SetKeyTracking(State* state, float value)
    {
        state->keyTracking = value;
        state->dirty = true;
    }
};

/** A design frequency from a key-tracked cutoff: at least 1 Hz (modulation can carry "Freq" to 0, below or
    to NaN) and at most `highest`. Threads: any. */
inline float FloorAndCap(float fc, float highest) noexcept
{
    constexpr float kLowestFreq = 1.0f;
    if (!(fc > kLowestFreq))
        fc = kLowestFreq;
    return fc < highest ? fc : highest;
}

/** A resonance within [0, highest] where it is used; NaN is 0. Threads: any. */
inline float HeldResonance(float q, float highest) noexcept
{
    if (!(q > 0.0f))
        return 0.0f;
    return q < highest ? q : highest;
}
} // namespace vyr
