/*
 * Designs the two sides of the swept filter that the header's processing functions run.
 * SetPosition turns a position into a table value, a cutoff and the coefficients of one side;
 * SetSampleRate redesigns both from their stored cutoffs. These two may come in either order: a
 * cutoff set before the rate waits in its side, whose zero coefficients give silence until then.
 * Init comes first, as it fills the table.
 */
#include "Vyr/DSP/VyrFilterHelper.h"

#include "Vyr/DSP/BipolarCutoffTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vyr
{
namespace
{
constexpr float kNyquistOf441 = 22050.0f;
constexpr float kTwoPi = 6.2831855f;
/** 22,050 x 2 pi in single precision. */
constexpr float kCutoffToAngle = 138544.234375f;

/** The design angle stays below pi: above half the rate (rates under 44.1 kHz) the sections turn unstable. */
float DesignAngle(float cutoff, float rate) noexcept
{
    // At 32,000 Hz a cutoff of 22,028 Hz is held to 15,997 Hz. The rate must not be 0, which both
    // callers check.
    return std::min(cutoff, 0.4999f * rate) * kTwoPi / rate;
}

float ClampPosition(float x) noexcept
{
    // std::clamp hands NaN back unchanged, so it is turned into the centre first.
    if (std::isnan(x))
        return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}
} // namespace

void VyrFilterHelper::Side::ClearHistory() noexcept
{
    std::fill(std::begin(x1), std::end(x1), 0.0f);
    std::fill(std::begin(x2), std::end(x2), 0.0f);
    std::fill(std::begin(y1), std::end(y1), 0.0f);
    std::fill(std::begin(y2), std::end(y2), 0.0f);
}

void VyrFilterHelper::Init(std::int32_t channels)
{
    BipolarCutoffTable::Init();
    lowPass = Side{};
    highPass = Side{};
    lowPass.channels = std::clamp(channels, 1, kMaxChannels);
    highPass.channels = lowPass.channels;
    position = 0.0f;
}

void VyrFilterHelper::DesignHighPass(Side& side, float angle) noexcept
{
    side.angle = angle;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Q is 0.5 + 12 x resonance, from alpha = sin / (2 Q). The b coefficients sum to 0, which
    // blocks DC, and the gain at half the rate is 1.
    const float alpha = s / (1.0f + 24.0f * side.resonance);
    const float g = 1.0f / (1.0f + alpha);
    side.a1 = -2.0f * c * g;
    side.a2 = (1.0f - alpha) * g;
    side.b0 = 0.5f * (1.0f + c) * g;
    side.b2 = side.b0;
    side.b1 = -(1.0f + c) * g;
}

void VyrFilterHelper::DesignLowPass(Side& side, float angle) noexcept
{
    side.angle = angle;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float alpha = s / (1.0f + 12.0f * side.resonance);
    const float g = 1.0f / (1.0f + alpha);
    side.a1 = -2.0f * c * g;
    side.a2 = (1.0f - alpha) * g;
    side.b1 = (1.0f - c) * g;
    side.b0 = 0.5f * side.b1;
    side.b2 = side.b0;
}

void VyrFilterHelper::SetPosition(float requested) noexcept
{
    const float x = ClampPosition(requested);
    // Users set the position every block: the side in use already holds this design (a new rate redesigns it).
    if (x == position)
        return;
    float a = BipolarCutoffTable::Lookup(x);
    // A table value of 0 or less on the low-pass side counts as fully open, 0.999 after the clamp.
    if (x < 0.0f && !(a > 0.0f))
        a = 1.0f;
    a = std::clamp(a, 0.001f, 0.999f);
    if (x > 0.0f)
    {
        // Coming from the centre or the other side, this history is stale, since only the side in
        // use records samples.
        if (!(position > 0.0f))
            highPass.ClearHistory();
        highPass.cutoff = kNyquistOf441 * a;
        if (highPass.sampleRate != 0.0f)
            DesignHighPass(highPass, std::min(a * kCutoffToAngle / highPass.sampleRate,
                                              DesignAngle(highPass.cutoff, highPass.sampleRate)));
    }
    else if (x < 0.0f)
    {
        if (!(position < 0.0f))
            lowPass.ClearHistory();
        lowPass.cutoff = kNyquistOf441 * a;
        if (lowPass.sampleRate != 0.0f)
            DesignLowPass(lowPass, std::min(a * kCutoffToAngle / lowPass.sampleRate,
                                            DesignAngle(lowPass.cutoff, lowPass.sampleRate)));
    }
    position = x;
}

void VyrFilterHelper::SetSampleRate(float rate) noexcept
{
    lowPass.sampleRate = rate;
    highPass.sampleRate = rate;
    if (rate == 0.0f)
        return;
    // A cutoff of 0 marks a side not entered since Init: SetPosition stores at least 22.05 Hz.
    if (highPass.cutoff != 0.0f)
        DesignHighPass(highPass, DesignAngle(highPass.cutoff, rate));
    if (lowPass.cutoff != 0.0f)
        DesignLowPass(lowPass, DesignAngle(lowPass.cutoff, rate));
}

void VyrFilterHelper::Reset() noexcept
{
    lowPass.ClearHistory();
    highPass.ClearHistory();
}
} // namespace vyr
