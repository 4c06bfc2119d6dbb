#pragma once

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/TrackingFilter.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstdint>
#include <memory>

namespace vyr
{
/*  The parameter values, the delay and one circular line of past outputs per channel. The live state's lines
    come from the heap when it is prepared (off the audio thread); a per-voice clone's from the voice's arena,
    which the element asks the voice pool for up front. Clones copy the values only.
    What every block reads (the loop gain, the delay, the line and its write position) shares the state's
    first cache line with the base's fields: with hundreds of voices each state is out of cache by its turn,
    and the block then waits for one line, not three. The parameter values behind are read only when the
    delay is out of date. */
class alignas(64) CombFilterState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit CombFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only: no lines. */
    CombFilterState(const CombFilterState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines of `LineLength` samples for each channel of the output bus, cleared, and the delay at once; the
        prototype gets none. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every line cleared. */
    void Reset() override;

    /** The loop gain from "Q" and the mode, and the delay of one period of the key-tracked cutoff (at least
        1 Hz, at most half the rate), held within 2 samples and the line's length less 2; clears dirty. */
    void UpdateDelay() noexcept;
    /** Filters the first `count` channels in place (at most the lines there are). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    // ---- Read every block ----
    /** The gain or the delay is out of date (first: it takes the base's padding). */
    bool dirty = true;
    /** Channel c's line starts at c * length. */
    float* lines = nullptr;
    /** CombFilter::LoopGain of q and mode. */
    float gain = 0.0f;
    std::int32_t delayInt = 2;
    float delayFrac = 0.0f;
    /** The next write position, shared by every channel. */
    std::int32_t writeIndex = 0;
    /** Samples of each line, a power of two (0 without lines). */
    std::int32_t length = 0;
    /** Lines in use: the channels at Prepare (0 when memory was refused). */
    std::int32_t lineCount = 0;

    // ---- Read when dirty ----
    float freq = 1000.0f;
    float q = 0.0f;
    /** 0 positive feedback, any other value negative. */
    std::int32_t mode = 0;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;

    StateBufferMemory memory;
};

/*  A feedback comb tuned by frequency: a delay of one period of the key-tracked "Freq", linearly
   interpolated, fed back with the gain "Q", positive ("Mode" Plus: peaks at multiples of the cutoff) or
   negative (Minus: at its odd half multiples). Per voice with KeyTracking 1 and "Freq" at C3 it resonates at
   the played note. The loop gain stays below 1 and the delay within the line. Older documents name the mode
   by their tags "PlusCombFilter" and "MinusCombFilter" and load at 20 Hz without a readable "Freq"; the older
   save form writes those tags. Tail: one second, endless from Q 0.6. Threads: as BasicProcessingElement. */
class CombFilter : public TrackingFilter<CombFilterState>
{
  public:
    /** Registers "Mode" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    /** "Plus", "Minus"; an empty text outside 0..1. */
    static String ModeToText(ParameterOwner* element, const std::int32_t& value);
    /** Samples of each channel's line: the smallest power of two that holds a block, 50 ms and one more. */
    static std::int32_t LineLength(std::uint32_t maxBlockSize, float sampleRate) noexcept;
    /** The loop gain of a stored "Q" and mode: within 0..0.999, negated for Minus. */
    static float LoopGain(float q, std::int32_t mode) noexcept;

    explicit CombFilter(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** Older documents: the tag names the mode. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The older save form writes the mode's tag. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** Inside a keygroup, the voice pool is asked for the per-voice lines ahead of the first note. */
    void PrepareSecondState() override;
    /** Owners prepare an insert before they adopt it: entering a keygroup asks the voice pool too. */
    void SetParent(Element* newParent) override;

  private:
    /** Lines for the channels of the output bus, per voice of the keygroup the element lies in. */
    void ReserveVoiceMemory();

    float GetQ(CombFilterState* state) const { return state->q; }
    void SetQ(CombFilterState* state, float value);
    std::int32_t GetMode(CombFilterState* state) const { return state->mode; }
    void SetMode(CombFilterState* state, std::int32_t value);

    VoiceArenaRequest voiceMemory;
};

/** The factory's creator: a comb filter with an empty name, whatever (older) name was asked for; older
    documents set the mode from their tag when they load. */
std::shared_ptr<Element> CreateCombFilter(const String& requestedName);
} // namespace vyr
