#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <memory>

namespace vyr
{
/*  The values, the one triangle LFO every channel shares, and a line of 44 ms per channel. The live state's
    line memory comes from the heap when it is prepared (off the audio thread), a per-voice clone's from the
    voice's arena, which the element has the voice pool reserve up front; the prototype gets none. A clone
    copies the values and the LFO. */
class FlangerState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxLines = 16;

    explicit FlangerState(Element* owner) noexcept;
    /** The values and the LFO: no lines, no memory. */
    FlangerState(const FlangerState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The LFO at the rate; zeroed lines for the channels of the output bus. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The lines cleared; the LFO runs on. */
    void Reset() override;

    float speed = 0.8f;
    float feedback = 0.0f;
    float delayTime = 0.2f;
    float depth = 0.08f;
    float mix = 1.0f;
    dsp::LFOHelper lfo;
    std::int32_t lineCount = 0;
    std::array<SimpleDelayLine, kMaxLines> lines{};

  private:
    StateBufferMemory buffers;
};

/*  A feedback flanger: each channel's 44 ms line is read at a delay that one triangle LFO sweeps from
    DelayTime x 20 ms up by Depth x 20 ms (four-point cubic reads), the read fed back into the line by
    Feedback and added to the dry signal by Mix. The rate may follow the host tempo. The LFO runs on while
    the effect sleeps. Threads: as BasicProcessingElement. */
class Flanger : public BasicProcessingElement
{
  public:
    /** Registers "Speed", "Feedback", "DelayTime", "Depth", "Mix" (owner "Flanger"), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetMixId() noexcept;
    static constexpr float kMinRate = 0.01f;
    static constexpr float kMaxRate = 10.0f;
    /** Samples of line per channel: 44 ms, taken up to a whole sample. */
    static std::uint64_t LineLength(float sampleRate) noexcept;

    /** Generic ids "Param0" to "Param4": Speed, DelayTime, Depth, Feedback, Mix. */
    explicit Flanger(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the prototype's Speed (Hz to a division length and back). */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** DelayTime x -4.5 x rate / log10(Feedback) (endless at Feedback 1), and at least the longest delay,
        so that the last echo is heard; Feedback is held within 0..1. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The LFO moves on by the frames. */
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;
    /** Legacy documents: "WetMix" (a percentage above 1; 1 when absent), "FlangerSpeed", "FlangerFeedback",
        "FlangerDelayTime", "FlangerDepth". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    void UpdateLfoRate(RenderContext& context, FlangerState& state);
    void ReserveVoiceMemory();

    float GetSpeed(FlangerState* s) const { return s->speed; }
    void SetSpeed(FlangerState* s, float value) { s->speed = value; }
    float GetFeedback(FlangerState* s) const { return s->feedback; }
    void SetFeedback(FlangerState* s, float value)
    {
        s->feedback = value;
        InvalidateTail();
    }
    float GetDelayTime(FlangerState* s) const { return s->delayTime; }
    void SetDelayTime(FlangerState* s, float value)
    {
        s->delayTime = value;
        InvalidateTail();
    }
    float GetDepth(FlangerState* s) const { return s->depth; }
    void SetDepth(FlangerState* s, float value) { s->depth = value; }
    float GetMix(FlangerState* s) const { return s->mix; }
    void SetMix(FlangerState* s, float value) { s->mix = value; }

    TempoSync tempo;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
