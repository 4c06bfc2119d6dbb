#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** One voice's random value. */
class RandomModulationState : public ControlSignalSourceState
{
  public:
    explicit RandomModulationState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    RandomModulationState(const RandomModulationState& other) noexcept = default;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float value = 0.0f;
};

/*  "@Random" (-1..1) and "@UnipolarRandom" (0..1): a random value drawn when a voice starts and held for its
    life, for a random detune, pan or level per note. Made by programs on first use of the name, built in
    (never saved). Threads: voice starts and rendering on the audio thread. */
class RandomModulation : public ControlSignalSource
{
  public:
    /** Named "@Random" when bipolar, "@UnipolarRandom" otherwise; its generator seeded from the process's
        entropy. Threads: not the audio thread. */
    explicit RandomModulation(bool bipolar);

    /** Seeds the generator word (tests). Threads: while the audio thread does not render. */
    void SetSeed(std::uint64_t seed) noexcept { word = seed; }

    using ControlSignalSource::StartVoice;
    /** The voice draws its value: one step of a 64-bit LCG, the word scaled to -1..1 or 0..1. */
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    std::uint64_t word;
};
} // namespace vyr
