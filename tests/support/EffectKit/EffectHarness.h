#pragma once

// One effect on a bus of its own, processed through the element's own entry (ProcessingElement::Process:
// parameter apply step, modulation, sleeping, sub-blocks) with the live state, for the exact-value cases
// that the keygroup's gain and fades would blur. The kit's checks use EffectRig instead.

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/ChannelLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class MeterFifo;
}

namespace vyr::test::effects
{
/** Every value waiting in a meter, read out. */
std::vector<float> DrainMeter(MeterFifo& meter);

class EffectHarness
{
  public:
    static constexpr std::uint16_t kMaxBlock = 512;

    EffectHarness(std::shared_ptr<Element> effectToDrive, ChannelLayout layout = ChannelLayout::Stereo,
                  float sampleRate = 48000.0f);
    ~EffectHarness();
    EffectHarness(const EffectHarness&) = delete;
    EffectHarness& operator=(const EffectHarness&) = delete;

    /** Processes the input (the same on every channel unless `channels` gives one per channel) in blocks of
        `block`, a silent-flagged block wherever the input is null; returns each channel's output. */
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& channels,
                                        std::uint32_t block = 64);
    std::vector<float> RunMono(const std::vector<float>& input, std::uint32_t block = 64);
    /** `frames` of silence, flagged silent as an idle bus is. */
    std::vector<std::vector<float>> RunSilence(std::uint32_t frames, std::uint32_t block = 64);

    /** The effect as an in-place effect (for one that is). */
    BasicProcessingElement& Effect() { return static_cast<BasicProcessingElement&>(*effect); }
    template <class State> State& LiveState() { return *static_cast<State*>(effect->GetLiveState()); }
    RenderContext& Context() { return context; }
    int GetNumChannels() const { return bus->GetNumChannels(); }

  private:
    void Block(std::uint32_t frames, const std::vector<std::vector<float>>* input, std::size_t offset,
               std::vector<std::vector<float>>& out);

    std::shared_ptr<Element> owner;
    /** Any processing element that works on its bus 0 in place (the ducker and the swell are no
        BasicProcessingElement). */
    ProcessingElement* effect;
    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> bus;
};
} // namespace vyr::test::effects
