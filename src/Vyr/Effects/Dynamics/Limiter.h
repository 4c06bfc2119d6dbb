#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <memory>

namespace vyr
{
/*  The settings, the gain's movement and one delay line of just under a millisecond per stereo channel. The
    live state's lines come from the heap when it is prepared; a voice's copy's from the voice's arena, which
    the element has the voice pool reserve up front. */
class LimiterState : public ProcessingElementState
{
  public:
    explicit LimiterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The settings and the gain's movement: the lines come with Prepare. */
    LimiterState(const LimiterState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines of ceil(fs / 1000) samples for a stereo bus (the prototype gets none). At a new rate the old
        contents are kept where they fit and the position is brought inside the new length. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Unity gain, no ramp, the lines cleared: a loud passage before a reset does not attenuate what follows.
     */
    void Reset() override;

    /** The line length in use, floor(samples per millisecond), within the prepared lines. */
    std::uint32_t GetLineLength() const noexcept { return lineLength; }
    float* GetLine(std::uint32_t channel) const noexcept { return lines[channel]; }

    float gain = 1.0f;
    float threshold = 0.5f;
    float release = 0.01f;
    float ceiling = 1.0f;
    float mix = 1.0f;
    float currentGain = 1.0f;
    float step = 0.0f;
    float target = 1.0f;
    float samplesPerMillisecond = 0.0f;
    std::uint32_t delayPosition = 0;

  private:
    float* lines[2] = {nullptr, nullptr};
    std::uint32_t lineLength = 0;
    MemoryPool* voicePool = nullptr;
    std::unique_ptr<float[]> heapMemory;
    std::uint32_t heapLength = 0;
};

/*  The older stereo peak limiter ("Limiter", documents only): input gain, a delay of just under a
    millisecond, a peak detector on the gained signal, a gain pulled down over a millisecond to bring each
    peak to the threshold and then returned straight to unity over "Release", a fixed make-up of
    Ceiling / Threshold and a dry/wet mix. Buses of other than two channels pass unchanged. Tail one second.
    Threads: as BasicProcessingElement. */
class Limiter : public BasicProcessingElement
{
  public:
    /** Registers "Gain", "Threshold", "Release", "Ceiling", "Mix", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetGainId() noexcept;
    static ParameterId GetThresholdId() noexcept;
    static ParameterId GetReleaseId() noexcept;
    static ParameterId GetCeilingId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids 0-4: Gain, Threshold, Release, Ceiling, Mix. */
    explicit Limiter(const String& elementName = String());

    /** Documents in the older layout: "LimiterGain", "LimiterThreshold", "LimiterRelease", "LimiterCeiling",
        over the current names and unclamped. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    /** Per-voice bytes at the rate: the state record and its two lines. */
    static std::size_t VoiceBytes(float sampleRate) noexcept;

  private:
    float GetValue(LimiterState* s, std::uint16_t which) const;
    void SetValue(LimiterState* s, std::uint16_t which, float value);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
