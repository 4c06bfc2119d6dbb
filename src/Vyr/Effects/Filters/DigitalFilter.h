#pragma once

// The digital filter element and its section designer: seven response types at slopes of 6 to 96 dB per
// octave, as a cascade of double-precision biquads plus, for odd orders, one first-order section. The digital
// equaliser designs each of its bands with the designer too.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/BiquadSectionList.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** The running sections of one channel: section j of a design goes into state j. */
using DigitalFilterSectionStates = std::array<BiquadStateDouble, BiquadSectionList::kCapacity>;

/** One channel of the element: the 16 biquads and the first-order section. */
struct DigitalFilterChannelSections
{
    DigitalFilterSectionStates biquads{};
    FirstOrderSection firstOrder;
};

/*  "Digital Filter": one of seven responses at 6 to 96 dB per octave. Its cut-off follows the note by
    "KeyTracking", spreads by "Spread" semitones between the left- and right-hand channels, and glides when a
    parameter changes while a voice plays (the biquads' coefficients glide, the first-order section ramps over
    the block); a voice's first block starts on its design. The design runs only in blocks after a change.
    Tail: one second. Threads: as BasicProcessingElement. */
class DigitalFilter : public PerVoiceRecordsEffect<DigitalFilterChannelSections>
{
  public:
    using ChannelSections = DigitalFilterChannelSections;
    enum Type
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,
        Notch = 3,
        LowShelf = 4,
        HighShelf = 5,
        Peak = 6,
    };

    /** The designer's output: biquads in cascade order and the optional first-order section. A plain value in
        fixed room: designs and copies never allocate. */
    struct SectionSet
    {
        BiquadSectionList sections;
        /** Its coefficients only (b0, b1, a1); the state stays the running section's. */
        FirstOrderSection firstOrder;
        bool hasFirstOrder = false;
    };
    using SectionStates = DigitalFilterSectionStates;

    /** Channels of which the design's cut-off spreads (the positions of the spread table). */
    static constexpr std::size_t kMaxChannels = ChannelRecords<ChannelSections>::kMaxChannels;
    static constexpr std::int32_t kTypeCount = 7;
    static constexpr std::int32_t kSlopeCount = 8;
    static constexpr float kMinFreq = 10.0f;
    static constexpr float kMaxFreq = 22000.0f;

    /*  The values, the design and one record of sections per channel (a voice's from its arena). */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept = default;

        /** The values with both flags set, a fresh design and no sections: Prepare takes them from the pool.
         */
        ElementState* Clone(MemoryPool& pool) const override;
        /** One record per channel of the output bus (kept ones keep their values), then Reset. The element's
            prototype keeps none. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Every section's memory to zero; coefficients stay. */
        void Reset() override;

        std::int32_t type = LowPass;
        std::int32_t slope = 1;
        float freq = 1000.0f;
        float keyTracking = 0.0f;
        /** The voice's note; 60 outside voices. */
        float note = 60.0f;
        float spread = 0.0f;
        float q = 0.70710677f;
        float gain = 0.0f;
        float bandwidth = 1.0f;
        /** Set by every setter: the next Process redesigns. */
        bool parametersChanged = true;
        /** Set by Clone and StartVoice: the next Process installs the design at once instead of gliding. */
        bool jumpToTarget = true;
        SectionSet design;
        ChannelRecords<ChannelSections> channels;
    };

    /** Registers the eight descriptions once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetTypeId() noexcept;
    static ParameterId GetSlopeId() noexcept;
    static ParameterId GetFreqId() noexcept;
    static ParameterId GetKeyTrackingId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetQId() noexcept;
    static ParameterId GetGainId() noexcept;
    static ParameterId GetBandwidthId() noexcept;

    /** "None" at 0, "1.50 Semi" from one semitone, "25 Cents" below. */
    static String SpreadToText(ParameterOwner* element, const float& value);
    /** "1.00 Oct". */
    static String BandwidthToText(ParameterOwner* element, const float& value);
    /** The labels; an empty text out of range. */
    static String TypeToText(ParameterOwner* element, const std::int32_t& value);
    static String SlopeToText(ParameterOwner* element, const std::int32_t& value);
    /** The design order of a slope index (1, 2, 3, 4, 6, 8, 12, 16), the index clamped to 0..7. */
    static int OrderOfSlope(std::int32_t slope) noexcept;
    /** The spread position of channel `channel` on a bus of `channels` (-1 left, 1 right, 0 centre or a
        layout without a row). */
    static float SpreadPosition(std::size_t channels, std::size_t channel) noexcept;

    explicit DigitalFilter(const String& elementName = String());

    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** Replaces the set's contents with the design. order is one of 1, 2, 3, 4, 6, 8, 12, 16 (another is
       taken as the largest of those not above it, 1 at the least); f is the cut-off or centre in cycles per
       sample, held within [1e-5, 0.499] so that every section stays stable below Nyquist; gainDb serves the
       shelves and the peak; q the resonance of every order from 2 (at least 0.01); bandwidth the width in
       octaves of band pass, notch and peak (at least 0.01). Allocation-free. Threads: any. */
    static void DesignSections(SectionSet& set, int type, int order, double f, double gainDb, double q,
                               double bandwidth) noexcept;
    /** Identity coefficients, zero state, smoothing off in all 16 states. */
    static void ResetSections(SectionStates& sections) noexcept;

  private:
    /** Designs channel i's sections and installs or glides them into its biquads. */
    static void UpdateChannel(State& state, std::size_t channel, std::size_t channels) noexcept;

    std::int32_t GetType(State* s) const { return s->type; }
    void SetType(State* s, std::int32_t v);
    std::int32_t GetSlope(State* s) const { return s->slope; }
    void SetSlope(State* s, std::int32_t v);
    float GetFreq(State* s) const { return s->freq; }
    void SetFreq(State* s, float v);
    float GetKeyTracking(State* s) const { return s->keyTracking; }
    void SetKeyTracking(State* s, float v);
    float GetSpread(State* s) const { return s->spread; }
    void SetSpread(State* s, float v);
    float GetQ(State* s) const { return s->q; }
    void SetQ(State* s, float v);
    float GetGain(State* s) const { return s->gain; }
    void SetGain(State* s, float v);
    float GetBandwidth(State* s) const { return s->bandwidth; }
    void SetBandwidth(State* s, float v);
};

/** s^2 + linear s + constant. */
struct QuadraticFactor
{
    double linear = 0.0;
    double constant = 1.0;
};
struct QuadraticFactorPair
{
    QuadraticFactor first;
    QuadraticFactor second;
};

/** The two real quadratic factors of s^4 + p s^3 + q s^2 + p s + 1, each holding a conjugate pair of its
   roots (or, when p^2 - 4q + 8 > 0, two roots whose product is 1). */
QuadraticFactorPair SplitPalindromicQuartic(double p, double q) noexcept;
} // namespace vyr
