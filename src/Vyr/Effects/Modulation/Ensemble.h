#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <memory>

namespace vyr
{
/*  The four-branch ensemble chorus: the channels summed to mono and low-passed feed four modulated delay
    lines, each followed by three one-pole low-passes; branches 0 and 1 make the left output, 2 and 3 the
    right. Two slow triangle LFOs sweep the pairs (the second branch of each pair the other way); mode "II"
    adds a fast sine vibrato to branches 1 and 3, mode "III" feeds each branch back into its line. Mix
    crossfades from the filtered mono input to the ensemble. The LFOs stand still while it sleeps.
    Threads: as BasicProcessingElement. */
class Ensemble : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kBranches = 4;
    /** Samples per inner step: the scratch buffers' size. */
    static constexpr std::uint32_t kChunk = 64;
    /** The lines' block size: a chunk with room to spare. */
    static constexpr std::uint64_t kLineBlock = 128;

    /** The constant row of a branch: its LFO and its delay range. */
    struct Row
    {
        float periodSeconds;
        std::uint32_t waveform;
        float minimumMs;
        float maximumMs;
    };
    static const std::array<Row, kBranches>& Rows() noexcept;

    /*  The values, the filters, the LFOs and the lines of one ensemble. The live state's line memory comes
        from the heap when it is prepared (off the audio thread), a per-voice clone's from the voice's arena,
        which the element has the voice pool reserve up front. A clone copies the values, LFOs and filters;
        its preparation gives it its own lines. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** Lines for the longest delay, the coefficients for Tone and the LFO rates; the phases stay. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** The lines and filter states cleared; phases and coefficients stay. */
        void Reset() override;
        /** Stores Tone and, once the element is prepared, recomputes the fourteen coefficients. */
        void SetTone(float value);
        void Process(RenderContext& context, float* const* channels, std::uint32_t frames);

        struct Branch
        {
            dsp::PhantomDelay line;
            std::array<OnePoleFilter, 3> lowPasses{};
        };

        std::array<OnePoleFilter, 2> inputLowPasses{};
        std::array<Branch, kBranches> branches{};
        std::array<dsp::LFOHelper, kBranches> lfos{};
        std::int32_t mode = 0;
        float mix = 1.0f;
        float tone = 6000.0f;
        bool hasLines = false;
        /** Samples of the running sub-block done, and its LFO values at its start and end. */
        std::uint32_t subBlockDone = 0;
        std::array<float, kBranches> subBlockStart{};
        std::array<float, kBranches> subBlockEnd{};

      private:
        void UpdateCoefficients(float sampleRate);

        StateBufferMemory buffers;
    };

    /** Registers "Mode", "Tone", "Mix" (owner "Ensemble"), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    static ParameterId GetToneId() noexcept;
    static ParameterId GetMixId() noexcept;
    /** Samples of delay a line holds: the longest any branch reads, with room to spare. */
    static std::uint64_t LongestDelay(float sampleRate) noexcept;
    /** Floats of one line's memory at a rate. */
    static std::uint64_t LineFloats(float sampleRate) noexcept;
    /** The samples per sub-block at a rate: the shortest minimum delay, at least one. */
    static std::uint32_t SubBlockBound(float sampleRate) noexcept;

    /** Generic ids "Param0" to "Param2": Mode, Tone, Mix. */
    explicit Ensemble(const String& elementName = String());

    /** One second. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

    float GetTone(State* s) const { return s->tone; }
    void SetTone(State* s, float value) { s->SetTone(value); }
    float GetMix(State* s) const { return s->mix; }
    void SetMix(State* s, float value) { s->mix = value; }
    std::int32_t GetMode(State* s) const { return s->mode; }
    void SetMode(State* s, std::int32_t value) { s->mode = value; }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
