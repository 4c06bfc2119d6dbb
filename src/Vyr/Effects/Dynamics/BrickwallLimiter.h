#pragma once

#include "Vyr/Effects/Dynamics/BrickwallLimiterCore.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <memory>
#include <vector>

namespace vyr
{
/*  The settings and the limiter core. The live state's rings and lines come from the heap when it is prepared
    (off the audio thread); a per-voice clone's from the voice's arena, which the element has the voice pool
    reserve up front. A clone takes the settings only and is prepared before its first use. */
class BrickwallLimiterState : public ProcessingElementState
{
  public:
    /** No layout has more channels. */
    static constexpr std::uint32_t kMaxChannels = 16;

    explicit BrickwallLimiterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The settings only: an unprepared state that owns nothing. */
    BrickwallLimiterState(const BrickwallLimiterState& other) noexcept
        : ProcessingElementState(other), settings(other.settings)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override;
    /** Rings and lines for each channel of output bus 0 (the prototype gets none), the envelope's decay for
        the rate, then Reset. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Detector, gain and every buffer cleared. */
    void Reset() override;

    BrickwallLimiterCore::Settings settings{};
    BrickwallLimiterCore core;

  private:
    MemoryPool* voicePool = nullptr;
    std::vector<float> heapMemory;
};

/*  "Studio Limiter": a channel-linked lookahead brickwall limiter (BrickwallLimiterCore). The signal leaves
    262 samples late at every rate; no latency is reported. The multiband limiters run one per band.
    Threads: as BasicProcessingElement. */
class BrickwallLimiter : public BasicProcessingElement
{
  public:
    /** Registers "Threshold", "Margin", "Release", "Mix", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetThresholdId() noexcept;
    static ParameterId GetMarginId() noexcept;
    static ParameterId GetReleaseId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids 0-3: Threshold, Margin, Release, Mix. */
    explicit BrickwallLimiter(const String& elementName = String());

    /** Documents in the older layout: "BrickwallLimiterThreshold", "BrickwallLimiterMargin" and
        "BrickwallLimiterRelease", over the current names and unclamped. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** The release time in samples, and at least the fixed delay. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Inside a keygroup the voice pool is asked for each voice's rings and lines. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    /** Per-voice bytes for a bus of `channels` channels: the state record and its buffers. */
    static std::size_t VoiceBytes(std::int32_t channels) noexcept;

  private:
    void ReserveVoiceMemory();

    float GetThreshold(BrickwallLimiterState* s) const { return s->settings.thresholdDb; }
    void SetThreshold(BrickwallLimiterState* s, float v) { s->settings.thresholdDb = v; }
    float GetMargin(BrickwallLimiterState* s) const { return s->settings.marginDb; }
    void SetMargin(BrickwallLimiterState* s, float v) { s->settings.marginDb = v; }
    float GetRelease(BrickwallLimiterState* s) const { return s->settings.releaseMs; }
    void SetRelease(BrickwallLimiterState* s, float v) { s->settings.releaseMs = v; }
    float GetMix(BrickwallLimiterState* s) const { return s->settings.mix; }
    void SetMix(BrickwallLimiterState* s, float v) { s->settings.mix = v; }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
