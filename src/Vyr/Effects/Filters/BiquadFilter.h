#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/*  The parameter values, the designed coefficients and one memory per channel. The element's own two states
    keep their memories on the heap; a per-voice clone takes them from the voice's arena. */
class BiquadFilterState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    /** Direct form I: the last two inputs and outputs. */
    struct Memory
    {
        float x1 = 0.0f;
        float x2 = 0.0f;
        float y1 = 0.0f;
        float y2 = 0.0f;
    };

    explicit BiquadFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values of another state, with no memories, drawing on `pool` (null: the heap). */
    BiquadFilterState(const BiquadFilterState& other, MemoryPool* pool) noexcept;

    /** Values only; the clone's memories come from the pool when it is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** One zeroed memory per channel of the output bus, then Reset; the coefficients are redesigned at the
        next Process. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The memories follow the output bus's channel count (within what Prepare reserved): new ones start at
        zero, kept ones keep their values. Threads: audio; no allocation. */
    void Reset() override;

    /** Designs the coefficients when dirty, then clears dirty. */
    void UpdateCoefficients() noexcept;
    /** The frequency the design uses: key-tracked, kept above 0 and below 0.499 of the rate. */
    float DesignFrequency() const noexcept;
    /** Filters the first `count` channels in place (count at most the memories there are). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    std::int32_t mode = 1;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    // Divided by a0: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. Pass-through until the first design, which
    // leaves them so for a mode it does not know.
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    std::vector<Memory, PoolAllocator<Memory>> memory;
    bool dirty = true;
};

/*  The plain second-order filter: high-pass, low-pass, band-pass or notch ("Mode" 0 to 3) from the audio
    cookbook, over the shared "Freq", "Q" and "KeyTracking". Per voice its cutoff follows the played note.
    Coefficients are designed at the start of the Process after a change (once per sub-block at most). Loads
    the older single-purpose tags "HPFBiQuad", "LPFBiQuad", "BandBiQuad" and "NotchBiQuad", and writes the
    first three back in the older save form. Tail: one second. Threads: as BasicProcessingElement. */
class BiquadFilter : public BasicProcessingElement
{
  public:
    /** Registers "Mode" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    /** "HP", "LP", "BP", "Notch"; an empty text outside 0..3. */
    static String ModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit BiquadFilter(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    /** Older documents without a readable "Freq" start at 20 Hz. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** Older documents: the tag names the mode. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The older save form writes the mode's older tag (the notch keeps "BiquadFilter"). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(BiquadFilterState* state) const { return state->freq; }
    void SetFreq(BiquadFilterState* state, float value);
    float GetQ(BiquadFilterState* state) const { return state->q; }
    void SetQ(BiquadFilterState* state, float value);
    float GetKeyTracking(BiquadFilterState* state) const { return state->keyTracking; }
    void SetKeyTracking(BiquadFilterState* state, float value);
    std::int32_t GetMode(BiquadFilterState* state) const { return state->mode; }
    void SetMode(BiquadFilterState* state, std::int32_t value);
};

/** The factory's creator: a biquad filter with an empty name, whatever (older) name was asked for; older
    documents set the mode from their tag when they load. */
std::shared_ptr<Element> CreateBiquadFilter(const String& requestedName);

/** A foreign program's linear resonance as "Q": (2q - 1) / 12, within 0..1. Threads: any. */
float LegacyQToResonance(float q) noexcept;
} // namespace vyr
