/*
 * Shifts the frequencies of each channel in place by turning the signal into a complex one,
 * low-passing both parts and turning it back. Process first renews the Butterworth designs whose
 * frequency has changed, then runs the channels one after another through the same scratch
 * buffers. All angles live in the channel record and continue from block to block, so block
 * borders leave no jump in the rotation. Prepare has to run first, as it sets the sample rate and
 * creates the records; Reset marks both designs as outdated.
 */
#include "Vyr/Effects/Pitch/FreqShifterCore.h"

#include "Vyr/DSP/BiquadSectionList.h"
#include "Vyr/DSP/ButterworthSections.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// The step per sample of an oscillator at a quarter of the rate: four samples make one turn.
constexpr float kQuarterTurn = 1.5707964f;

// Elliptic low-pass of order 20 at a quarter of the rate, whatever the rate: 0.02 dB ripple, at least 70 dB
// down up to half the rate, the transition within about 0.001 of the rate. Rows by rising pole radius.
constexpr std::array<BiquadDesign, TenSectionCascade::kSections> kSidebandSections{{
    {0.012624101326665551, 0.02329946869928741, 0.01262410132666555, 1.0, -0.6902983172258439,
     0.17010731488687167},
    {1.0, 1.087841032084443, 1.0000000000000002, 1.0, -0.4891845621505244, 0.4110723180390785},
    {1.0, 0.5169158717238309, 0.9999999999999998, 1.0, -0.27323276938016255, 0.6698168583275028},
    {1.0, 0.23365892243838615, 0.9999999999999999, 1.0, -0.13388237425177205, 0.8367843970213241},
    {1.0, 0.10519745746957365, 1.0, 1.0, -0.06109389303621789, 0.9240072456259231},
    {1.0, 0.04799714371821422, 1.0000000000000002, 1.0, -0.02641737705645028, 0.9655806555171655},
    {1.0, 0.022643960230804543, 1.0, 1.0, -0.010565103730325808, 0.9846322090159425},
    {1.0, 0.011469931669424581, 1.0000000000000002, 1.0, -0.003480906650612739, 0.9932513494599998},
    {1.0, 0.006670586750966132, 1.0, 1.0, -0.0004193528530173586, 0.9972155446040305},
    {1.0, 0.004892286520733606, 0.9999999999999999, 1.0, 0.0007183316416727867, 0.9992464483240012},
}};

// Brings an angle into -pi (included) to pi (excluded), for example 3.2 to about -3.083. Phases
// that grew without limit would lose float precision and the rotation would turn rough.
float WrapPhase(float phase) noexcept
{
    while (phase >= kPi)
        phase -= kTwoPi;
    while (phase < -kPi)
        phase += kTwoPi;
    return phase;
}

// Multiplies re + i im by e^(i angle). The new real part waits in r because the imaginary part
// still needs the old one.
void Rotate(float& re, float& im, float angle) noexcept
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float r = re * c - im * s;
    im = re * s + im * c;
    re = r;
}
} // namespace

void FreqShifterCore::Prepare(std::uint32_t, std::size_t channelCount, float rate) noexcept
{
    sampleRate = rate;
    channels.Resize(channelCount, FreqShifterChannel{});
    for (FreqShifterChannel& ch : channels)
    {
        // Both branches need the same sections: together they filter one complex signal, and a
        // difference between them would let the unwanted sideband through.
        ch.realBranch.SetCoefficients(kSidebandSections);
        ch.imaginaryBranch.SetCoefficients(kSidebandSections);
        for (std::size_t j = 0; j < 2; ++j)
        {
            ch.preHighPass[j].SetCoefficients(BiquadCoefficients{});
            ch.crossoverLow[j].SetCoefficients(BiquadCoefficients{});
            ch.crossoverHigh[j].SetCoefficients(BiquadCoefficients{});
        }
    }
    // Comes last so that the design markers are cleared and the next Process replaces the default
    // coefficients set above.
    Reset();
}

void FreqShifterCore::Reset() noexcept
{
    for (FreqShifterChannel& ch : channels)
    {
        ch.realBranch.Reset();
        ch.imaginaryBranch.Reset();
        for (std::size_t j = 0; j < 2; ++j)
        {
            ch.preHighPass[j].ResetState();
            ch.crossoverLow[j].ResetState();
            ch.crossoverHigh[j].ResetState();
        }
        ch.shiftPhase = ch.inputPhase = ch.outputPhase = ch.phaseOffset = ch.lastIncrement = 0.0f;
        ch.shiftAfterFilter = false;
        ch.incrementKnown = false;
    }
    // Lies outside the 20 Hz to 20 kHz of the parameters, so the comparison in the update methods
    // sees a change.
    lastPreHighPassDesign = -1.0f;
    lastCrossoverDesign = -1.0f;
}

void FreqShifterCore::ZeroShiftPhases() noexcept
{
    for (FreqShifterChannel& ch : channels)
        ch.shiftPhase = 0.0f;
}

float FreqShifterCore::GetChannelShift(std::size_t w, std::size_t count) const noexcept
{
    float shift = std::clamp(coarseFreq, -10000.0f, 10000.0f) + std::clamp(fineFreq, -200.0f, 200.0f);
    // Runs from minus half the spread on the first channel to plus half on the last: 100 Hz with a
    // spread of 10 gives 95 and 105 in stereo. A single channel gets no spread, which also avoids
    // dividing by 0.
    if (count >= 2)
        shift += (static_cast<float>(w) / static_cast<float>(count - 1) - 0.5f) *
                 std::clamp(channelSpread, -200.0f, 200.0f);
    return shift;
}

float FreqShifterCore::GetDesignFrequency(float hertz) const noexcept
{
    // Returned as a fraction of the rate. At 44100 Hz a corner of 20000 Hz is held at 19845 Hz and
    // gives 0.45.
    return std::min(hertz, 0.45f * sampleRate) / sampleRate;
}

void FreqShifterCore::UpdatePreHighPass() noexcept
{
    // Designs only on a change. NaN differs from everything, itself included, so without its own
    // test it would reach the design.
    if (!(preHighPassFreq != lastPreHighPassDesign) || std::isnan(preHighPassFreq) || sampleRate <= 0.0f)
        return;
    BiquadSectionList sections;
    DesignButterworthSections(4, 1, sections, 1, GetDesignFrequency(preHighPassFreq));
    for (FreqShifterChannel& ch : channels)
        for (std::size_t j = 0; j < 2 && j < sections.size(); ++j)
            ch.preHighPass[j].SetCoefficients(sections[j]);
    // Remembers the value as set, not the limited one. A new rate still leads to a new design
    // because Prepare resets the marker.
    lastPreHighPassDesign = preHighPassFreq;
}

void FreqShifterCore::UpdateCrossover() noexcept
{
    if (!(crossoverFreq != lastCrossoverDesign) || std::isnan(crossoverFreq) || sampleRate <= 0.0f)
        return;
    // Both halves are designed at the same frequency so that the bands meet there.
    const float frequency = GetDesignFrequency(crossoverFreq);
    BiquadSectionList low;
    BiquadSectionList high;
    DesignButterworthSections(4, 0, low, 1, frequency);
    DesignButterworthSections(4, 1, high, 1, frequency);
    for (FreqShifterChannel& ch : channels)
        for (std::size_t j = 0; j < 2; ++j)
        {
            if (j < low.size())
                ch.crossoverLow[j].SetCoefficients(low[j]);
            if (j < high.size())
                ch.crossoverHigh[j].SetCoefficients(high[j]);
        }
    lastCrossoverDesign = crossoverFreq;
}

void FreqShifterCore::Process(float* const* buffers, std::size_t bufferCount, std::size_t frames,
                              float* scratch) noexcept
{
    if (frames == 0 || sampleRate <= 0.0f)
        return;
    UpdatePreHighPass();
    UpdateCrossover();
    // Buffers beyond the prepared records stay untouched, and the spread is laid out over the
    // channels actually handled.
    const std::size_t count = std::min(bufferCount, channels.size());
    for (std::size_t w = 0; w < count; ++w)
        ProcessChannel(channels[w], buffers[w], frames, GetChannelShift(w, count), scratch, scratch + frames,
                       scratch + 2 * frames);
}

void FreqShifterCore::ProcessChannel(FreqShifterChannel& ch, float* x, std::size_t n, float shift, float* u,
                                     float* o, float* t) noexcept
{
    const float wetMix = std::clamp(mix, 0.0f, 1.0f);
    // The input is real, so its imaginary part starts at 0.
    VecFill(n, u, 0.0f);
    // Both copies are taken before the pre-high-pass, which therefore affects the shifted signal
    // only.
    if (crossoverEnabled)
        VecCopy(n, x, o);
    if (wetMix < 1.0f)
        VecCopy(n, x, t);
    if (preHighPassEnabled)
        for (BiquadState& section : ch.preHighPass)
            section.Process(x, n);

    // Keeping the angles of both rotations continuous when the shift moves to the other side of the filters.
    const bool after = mirror == (shift <= 0.0f);
    if (after != ch.shiftAfterFilter)
    {
        // With a the shift phase and d the offset, the angles are b + a - d and c + d before the
        // filters, b + d and c + a - d after them. Replacing d by a - d keeps both sums unchanged
        // at the switch, in either direction.
        ch.phaseOffset = ch.shiftPhase - ch.phaseOffset;
        ch.shiftAfterFilter = after;
    }
    // Negative for an upward shift, since the filters keep the sideband that came from negative
    // frequencies. 1000 Hz at 48000 Hz gives about -0.131 radians per sample.
    const float increment = shift * -kTwoPi / sampleRate;
    if (!ch.incrementKnown)
    {
        ch.lastIncrement = increment;
        ch.incrementKnown = true;
    }
    // A changed shift is approached linearly over the block; two samples are the least for which
    // the division by n - 1 works. From 0 to -0.4 in five samples the steps are 0, -0.1, -0.2,
    // -0.3 and -0.4.
    const bool glide = n >= 2 && increment != ch.lastIncrement;
    const float startIncrement = ch.lastIncrement;
    const auto stepAt = [&](std::size_t j)
    {
        return glide ? startIncrement + (increment - startIncrement) * static_cast<float>(j) /
                                            static_cast<float>(n - 1)
                     : increment;
    };

    // References, so the advanced phases remain in the record for the next block.
    float& a = ch.shiftPhase;
    float& b = ch.inputPhase;
    float& c = ch.outputPhase;
    const float d = ch.phaseOffset;
    for (std::size_t j = 0; j < n; ++j)
    {
        Rotate(x[j], u[j], after ? b + d : a - d + b);
        b = WrapPhase(b + kQuarterTurn);
        // The shift phase moves in one of the two loops only, the one whose rotation uses it;
        // moving it in both would double the shift.
        if (!after)
            a = WrapPhase(a + stepAt(j));
    }
    ch.realBranch.Process(x, n);
    ch.imaginaryBranch.Process(u, n);
    for (std::size_t j = 0; j < n; ++j)
    {
        Rotate(x[j], u[j], after ? a - d + c : c + d);
        // Runs against the input oscillator and so undoes its quarter-rate displacement.
        c = WrapPhase(c - kQuarterTurn);
        if (after)
            a = WrapPhase(a + stepAt(j));
    }
    if (glide)
        ch.lastIncrement = increment;
    // The difference taken at a switch can reach almost a full turn either way; wrapping leaves
    // the rotation the same.
    ch.phaseOffset = WrapPhase(ch.phaseOffset);

    // The 2 makes up for the removed sideband. The roots keep the power weights of wet and dry at
    // a sum of 1: a mix of 0.5 scales each by about 0.707, before the wet gain.
    VecScaleInPlace(n, x, 2.0f * std::pow(10.0f, std::clamp(wetGain, -12.0f, 12.0f) * 0.05f) * std::sqrt(wetMix));
    if (wetMix < 1.0f)
    {
        VecScaleInPlace(n, t, std::sqrt(1.0f - wetMix));
        VecAddInPlace(n, t, x);
    }
    // The high band is taken from the finished mix and the low band from the input copy, so
    // pre-high-pass, mix and wet gain leave the low band alone.
    if (crossoverEnabled)
    {
        for (BiquadState& section : ch.crossoverHigh)
            section.Process(x, n);
        for (BiquadState& section : ch.crossoverLow)
            section.Process(o, n);
        VecAddInPlace(n, o, x);
    }
}
} // namespace vyr
