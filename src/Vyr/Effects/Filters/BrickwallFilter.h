#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/BiquadSectionList.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  "Brickwall Filter": a Butterworth low-pass or high-pass of order 4, 8 or 16 (24, 48 or 96 dB per octave)
   at the shared "Freq", with a "SoftBypass" that crossfades to the dry signal over 100 ms while the filter
   keeps running, so that switching back is click-free too. No key tracking. Tail: one second. Threads: as
   BasicProcessingElement. */
class BrickwallFilter : public BasicProcessingElement
{
  public:
    /** The largest bus layout. */
    static constexpr std::size_t kMaxChannels = 12;
    /** Sections of the steepest slope. */
    static constexpr std::size_t kMaxSections = 8;

    /*  The values, the shared design, every channel's cascade in fixed room (a voice's clone copies them with
        the state, no allocation) and the crossfade. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept = default;

        /** Everything, the running crossfade and the sections' memory included. */
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
        /** Designs at the prepared rate. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Clears the sections' memory below the output channel count; coefficients stay. */
        void Reset() override;
        /** Designs and installs the sections when dirty. */
        void UpdateSections() noexcept;

        float freq = 20000.0f;
        std::int32_t slope = 2;
        /** 0 low-pass; any other value a high-pass. */
        std::int32_t type = 0;
        std::array<std::array<BiquadState, kMaxSections>, kMaxChannels> sections{};
        /** Sections in use per channel. */
        std::array<std::uint8_t, kMaxChannels> sectionCounts{};
        BiquadSectionList design;
        bool softBypass = false;
        /** The filtered signal's share: 1 filtered, 0 dry. */
        LinearRamp wetGain{1.0f};
        bool processed = false;
        bool dirty = true;
    };

    /** Registers "Type", "Slope" and "SoftBypass" once per process, after the shared filter parameters.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetTypeId() noexcept;
    static ParameterId GetSlopeId() noexcept;
    static ParameterId GetSoftBypassId() noexcept;
    /** 4, 8 or 16 (any slope above 1). */
    static std::size_t OrderOfSlope(std::int32_t slope) noexcept;

    explicit BrickwallFilter(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** Starts the crossfade towards dry (true) or filtered; at once before the element is prepared, or
        before the state has processed while no fade runs. */
    void SetSoftBypass(State* state, bool value);

  private:
    float GetFreq(State* s) const { return s->freq; }
    void SetFreq(State* s, float v);
    std::int32_t GetType(State* s) const { return s->type; }
    void SetType(State* s, std::int32_t v);
    std::int32_t GetSlope(State* s) const { return s->slope; }
    void SetSlope(State* s, std::int32_t v);
    bool GetSoftBypass(State* s) const { return s->softBypass; }
};
} // namespace vyr
