#pragma once

// Small single-precision first-order filters embedded by value: a general section with its designers (shelf,
// matched low-pass and high-pass) and a per-block coefficient ramp, the one-pole smoother, first- and
// second-order all-passes, and the product of two sections as a biquad (the three-band shelf). None allocates;
// each runs on the thread that renders its owner.

#include "Vyr/DSP/Biquad.h"

#include <cstddef>

namespace vyr
{
/** H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1). */
struct FirstOrderSection
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float s = 0.0f;

    void SetIdentity() noexcept { *this = FirstOrderSection{}; }
    void ResetState() noexcept { s = 0.0f; }
    void Process(float* buffer, std::size_t n) noexcept;
    /** Whether Process would hand finite samples back unchanged: b0 1 and b1 = a1 (a shelf of equal gains
        among them) with no history, which the recursion then keeps at 0. */
    bool PassesThrough() const noexcept { return b0 == 1.0f && b1 == a1 && s == 0.0f; }
    /** first.Process then second.Process on each of two buffers, all four in one pass, bit for bit as four
        passes: the four recursions overlap where one alone waits on each sample's multiply and add. */
    static void ProcessTwoInSeriesOnTwo(FirstOrderSection& firstA, FirstOrderSection& secondA, float* a,
                                        FirstOrderSection& firstB, FirstOrderSection& secondB, float* b,
                                        std::size_t n) noexcept;
    /** first[k].Process then second[k].Process on buffers[k] for up to kMaxLanes chains, bit for bit as those
        passes: the chains run side by side in vector lanes, each sample's recursions overlapping. */
    static constexpr std::size_t kMaxLanes = 8;
    static void ProcessTwoInSeriesInLanes(FirstOrderSection* const* first, FirstOrderSection* const* second,
                                          float* const* buffers, std::size_t chains, std::size_t n) noexcept;
    /** ProcessTwoInSeriesInLanes for up to kMaxWideLanes chains (two networks' bands), bit for bit as those
        passes: two vectors of chains side by side, so that their recursions overlap. */
    static constexpr std::size_t kMaxWideLanes = 16;
    static void ProcessTwoInSeriesInWideLanes(FirstOrderSection* const* first, FirstOrderSection* const* second,
                                              float* const* buffers, std::size_t chains, std::size_t n) noexcept;
    /** Moves the coefficients linearly towards target's across the block (the first sample uses the old ones)
        and ends on target's exactly. */
    void ProcessRamped(float* buffer, const FirstOrderSection& target, std::size_t n) noexcept;
    void CopyCoefficients(const FirstOrderSection& from) noexcept
    {
        b0 = from.b0;
        b1 = from.b1;
        a1 = from.a1;
    }

    /** Linear gain dcGain at 0 Hz and nyquistGain at Nyquist, the transition centred on normFreq. */
    static FirstOrderSection DesignShelf(double normFreq, double dcGain, double nyquistGain) noexcept;
    /** Matched low-pass: 1 at 0 Hz, the analogue low-pass's gain at Nyquist. */
    static FirstOrderSection DesignFromFrequency(double normFreq) noexcept;
    /** Matched high-pass: 0 at 0 Hz, the analogue high-pass's gain at Nyquist. */
    static FirstOrderSection DesignFromFrequencyAlt(double normFreq) noexcept;
};

/** The biquad that is the product of two first-order sections. */
void CombineFirstOrderSections(BiquadCoefficients& out, const FirstOrderSection& first,
                               const FirstOrderSection& second) noexcept;

/** A three-band shelving biquad: the low gain at 0 Hz, the mid gain between the two frequencies (cycles per
    sample), the high gain at Nyquist. In decibels, and with linear gains. */
void DesignShelfPair(BiquadCoefficients& out, double lowGainDb, double midGainDb, double highGainDb,
                     double lowFreq, double highFreq) noexcept;
void DesignShelfPairLinear(BiquadCoefficients& out, double lowGain, double midGain, double highGain,
                           double lowFreq, double highFreq) noexcept;

/** One-pole smoother: s += (x - s)(1 - c). */
struct OnePoleFilter
{
    float c = 0.0f;
    float s = 0.0f;

    void Clear() noexcept { c = s = 0.0f; }
    void SetState(float value) noexcept { s = value; }
    void ProcessLowPass(const float* src, float* dst, std::size_t n) noexcept;
    void ProcessHighPass(const float* src, float* dst, std::size_t n) noexcept;
    /** ProcessHighPass, then ProcessLowPass, of a filter pair over two channels in place in one pass (a
        stereo pair: the four recursions interleave). The same results as the four calls. */
    static void ProcessHighThenLowPair(OnePoleFilter& highFirst, OnePoleFilter& lowFirst, float* first,
                                       OnePoleFilter& highSecond, OnePoleFilter& lowSecond, float* second,
                                       std::size_t n) noexcept;
    /** exp(-2 pi normFreq). */
    static double CoefficientFromFrequency(double normFreq) noexcept;
    static float CoefficientFromFrequency(float normFreq) noexcept;
    /** The pole whose smoother has the gain gainDb (negative: an attenuation) at normFreq; 0 for 0 dB, and 0
        where no pole reaches that gain there (rather than a pole that is not a number). */
    static double CoefficientForAttenuation(double gainDb, double normFreq) noexcept;
};

/** H(z) = (c + z^-1) / (1 + c z^-1). */
struct FirstOrderAllpass
{
    float c = 0.0f;
    float s = 0.0f;

    void Clear() noexcept { c = s = 0.0f; }
    void ResetState() noexcept { s = 0.0f; }
    void SetCoefficient(float coefficient) noexcept { c = coefficient; }
    void Process(float* buffer, std::size_t n) noexcept;

    /** (1 - t) / (1 + t), t being tan(pi normFreq) at the call sites. */
    static float CoefficientFromTan(float t) noexcept { return (1.0f - t) / (1.0f + t); }
    /** The section's phase delay in samples at w radians per sample. */
    static float PhaseDelay(float c, float w) noexcept;
};

/** H(z) = (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct SecondOrderAllpass
{
    struct Coefficients
    {
        float a1 = 0.0f;
        float a2 = 0.0f;
    };

    float a1 = 0.0f;
    float a2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;

    void SetCoefficients(Coefficients next) noexcept
    {
        a1 = next.a1;
        a2 = next.a2;
    }
    void ResetState() noexcept { y1 = y2 = x1 = x2 = 0.0f; }
    void Process(float* buffer, std::size_t n) noexcept;

    /** Poles at normFreq with radius exp(-2 / (width + 1)): a wider width rings longer. */
    static Coefficients Design(float normFreq, float width) noexcept;
};
} // namespace vyr
