#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <cstdint>

namespace vyr
{
enum class CompGateType : std::int32_t
{
    Compressor = 0,
    Gate = 1,
};

/** The parameters and the gain envelope of one instance; a plain record (a voice clone is one copy). */
template <CompGateType Type> class CompGateState : public ProcessingElementState
{
  public:
    explicit CompGateState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float threshold = 0.5f;
    float attack = 0.02f;
    float release = 0.05f;
    /** 1 barely reduces, 0 holds the peak just under the threshold (compressor only). */
    float ratio = 1.0f;
    float makeUp = 1.0f;
    float mix = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float gainStep = 0.0f;
    std::uint64_t attackCountdown = 0;
    std::uint64_t releaseCountdown = 0;
};

/*  Peak-triggered dynamics on linear amplitudes: the detector is the largest magnitude over the channels at
    each sample, and the gain moves along straight ramps as long as the attack and release times. The
    compressor ramps down to the gain that brings the peak towards the threshold, then back to 1; the gate
    opens to 1 on every peak above the threshold and closes to 0 after the attack time. One gain for all
    channels. Tail one second. Threads: as BasicProcessingElement. */
template <CompGateType Type> class CompGate : public BasicProcessingElement
{
  public:
    using State = CompGateState<Type>;

    /** Compressor: generic ids 0-5 Ratio, Threshold, Attack, Release, MakeUp, Mix; gate: 0-2 Threshold,
        Attack, Release. */
    explicit CompGate(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "CompGateThreshold", "CompGateAttack", "CompGateRelease", and for the compressor
        "CompGateRatio" and "CompGateMakeUp". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetThreshold(State* state) const { return state->threshold; }
    void SetThreshold(State* state, float value) { state->threshold = value; }
    float GetAttack(State* state) const { return state->attack; }
    void SetAttack(State* state, float value) { state->attack = value; }
    float GetRelease(State* state) const { return state->release; }
    void SetRelease(State* state, float value) { state->release = value; }
    float GetRatio(State* state) const { return state->ratio; }
    void SetRatio(State* state, float value) { state->ratio = value; }
    float GetMakeUp(State* state) const { return state->makeUp; }
    void SetMakeUp(State* state, float value) { state->makeUp = value; }
    float GetMix(State* state) const { return state->mix; }
    void SetMix(State* state, float value) { state->mix = value; }
};

using Compressor = CompGate<CompGateType::Compressor>;
using Gate = CompGate<CompGateType::Gate>;

/** The shared parameter descriptions of both instances. */
struct CompGateParameters
{
    /** Registers "Threshold", "Attack", "Release", "Ratio", "MakeUp", "Mix", once per process.
        Threads: start-up. */
    static void Register();

    ParameterId threshold = 0;
    ParameterId attack = 0;
    ParameterId release = 0;
    ParameterId ratio = 0;
    ParameterId makeUp = 0;
    ParameterId mix = 0;
};
/** The ids, valid after CompGateParameters::Register. */
const CompGateParameters& GetCompGateParameterIds() noexcept;

extern template class CompGate<CompGateType::Compressor>;
extern template class CompGate<CompGateType::Gate>;
} // namespace vyr
