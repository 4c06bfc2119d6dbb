#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vyr
{
/*  The parameter values, the pole and the memories: one per channel for any bus, and a separate pair for the
    two-channel path, so a bus that changes between two and another count continues from the memory of the
    path it enters. Plain values only: a clone is a copy. */
class OnePoleState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kMaxChannels = 12;

    explicit OnePoleState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** Reset, and the pole is recomputed at the next Process. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Clears both memories. */
    void Reset() override;

    /** The pole exp(-2 pi fc / rate) from the key-tracked cutoff, kept within 1 Hz and half the rate, when
        dirty; then clears dirty. */
    void UpdatePole() noexcept;
    float DesignFrequency() const noexcept;
    /** Filters the first `count` channels in place (at most kMaxChannels). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    std::array<float, 2> stereoMemory{};
    bool dirty = false;
    float freq = 1000.0f;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    float pole = 0.0f;
    std::array<float, kMaxChannels> channelMemory{};
    /** 0 low-pass, any other value high-pass. */
    std::int32_t mode = 0;
};

/*  A 6 dB per octave one-pole low-pass ("Mode" 0), or the matching high-pass (input minus low-pass), over the
    shared "Freq" and "KeyTracking"; per voice the cutoff follows the played note. The pole is recomputed at
    the start of the Process after a change of cutoff, tracking or note (Mode needs none). Tail: none.
    Threads: as BasicProcessingElement. */
class OnePole : public BasicProcessingElement
{
  public:
    /** Registers "Mode" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    /** "Lowpass", "Highpass"; an empty text outside 0..1. */
    static String ModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit OnePole(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(OnePoleState* state) const { return state->freq; }
    void SetFreq(OnePoleState* state, float value);
    float GetKeyTracking(OnePoleState* state) const { return state->keyTracking; }
    void SetKeyTracking(OnePoleState* state, float value);
    std::int32_t GetMode(OnePoleState* state) const { return state->mode; }
    void SetMode(OnePoleState* state, std::int32_t value) { state->mode = value; }
};
} // namespace vyr
