#include "Vyr/Oscillators/NoiseGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
constexpr float kDefaultAttractorRate = 44100.0f;
constexpr float kDefaultAttractorFrequency = 440.0f;
/** Euler steps of the attractors per output sample. */
constexpr int kAttractorSteps = 16;
constexpr float kRosslerSpeed = 2.91f;
/** The Rössler attractor's frequency stays below this share of the sample rate, where its Euler steps are
    stable. */
constexpr float kRosslerLimit = 0.184375f;
/** The Lorenz attractor's Euler steps diverge to infinity from about 0.4 x fs (16 steps per sample): its
    frequency is held below 0.3 x fs so that extreme notes and pitch modulation cannot produce NaN. */
constexpr float kLorenzLimit = 0.3f;
constexpr float kSigma = 10.0f;
constexpr float kRho = 28.0f;
constexpr float kBeta = 2.666f;
constexpr float kRosslerA = 0.15f;
constexpr float kRosslerB = 0.2f;
constexpr float kRosslerC = 10.0f;
constexpr float kLorenzGain = 0.05107f;
constexpr float kRosslerGain = 0.05757f;

/** The band-pass centre is kept below the Nyquist frequency, where its poles would sit on the unit circle. */
constexpr double kMaxBandPassFrequency = 0.49;
/** Band width in octaves: 1 at value 0, 1/64 at value 1. */
constexpr double kBandWidthSpan = 0.984375;

/** 2^-32, 2^-31 and the two scalings of the first random word for the maps. */
constexpr float kLogisticSpread = 2.3283064e-11f;
constexpr float kCrackleSpread = 1.3969839e-10f;
constexpr float kUnitSpread = 4.656613e-10f;

/** ln(0.001) and ln(0.05): the hold length runs from 50 ms at value 0 to 50 us at value 1. */
constexpr float kHoldSlope = -6.907755f;
constexpr float kHoldOffset = -2.9957323f;
/** ln(20000): from 1 to 20000 events per second. */
constexpr float kDensitySlope = 9.903487f;

constexpr float kPinkLimit = 8.0f;
constexpr float kBrownLimit = 16.0f;
/** The smallest non-zero draw: -ln(0) would hold the exponential interval forever. */
constexpr float kSmallestDraw = 2.3283064e-10f;
} // namespace

NoiseGenerator::NoiseGenerator() noexcept
    : lorenzStep(kDefaultAttractorFrequency / kDefaultAttractorRate),
      rosslerStep(kDefaultAttractorFrequency * kRosslerSpeed / kDefaultAttractorRate)
{
}

void NoiseGenerator::Prepare(float rate) noexcept
{
    sampleRate = rate;
    filterRate = rate;
    lorenzRate = kAttractorSteps * rate;
    rosslerRate = kAttractorSteps * rate;
    lorenzStep = rate > 0.0f ? lorenzFrequency * 0.0625f / rate : 0.0f;
    rosslerStep = rate > 0.0f ? rosslerFrequency * 0.181875f / rate : 0.0f;
}

void NoiseGenerator::SetValue(float newValue) noexcept
{
    // Outside 0..1 the band would close (endless resonance) and the intervals collapse.
    value = std::isnan(newValue) ? 0.0f : std::clamp(newValue, 0.0f, 1.0f);
    UpdateBandPass();
    UpdateShape();
}

void NoiseGenerator::SetFrequency(float hertz) noexcept
{
    frequency = hertz;
    lorenzFrequency = std::min(hertz, sampleRate * kLorenzLimit);
    lorenzStep = lorenzRate > 0.0f ? lorenzFrequency / lorenzRate : 0.0f;
    rosslerFrequency = std::min(sampleRate * kRosslerLimit, hertz);
    rosslerStep = rosslerRate > 0.0f ? rosslerFrequency * kRosslerSpeed / rosslerRate : 0.0f;
    UpdateBandPass();
}

void NoiseGenerator::UpdateShape() noexcept
{
    const float length = std::floor(std::exp(kHoldSlope * value + kHoldOffset) * sampleRate + 0.5f);
    holdLength = std::max(1.0f, length);
    if (sampleRate > 0.0f)
        density = std::exp(value * kDensitySlope) / sampleRate;
}

void NoiseGenerator::UpdateBandPass() noexcept
{
    // The constant-skirt band-pass of the audio-EQ cookbook, designed in double precision.
    const double width = 1.0 - kBandWidthSpan * static_cast<double>(value);
    const double quality = 0.5 / std::sinh(width * std::numbers::ln2 / 2.0);
    double normalised = static_cast<double>(frequency) / static_cast<double>(filterRate);
    if (!(normalised <= kMaxBandPassFrequency)) // also a rate of 0
        normalised = kMaxBandPassFrequency;
    normalised = std::max(normalised, 0.0);
    const double w0 = 2.0 * std::numbers::pi * normalised;
    const double sine = std::sin(w0);
    const double alpha = sine / (2.0 * quality);
    const double a0 = 1.0 + alpha;
    q = static_cast<float>(quality);
    b0 = static_cast<float>(sine / 2.0 / a0);
    b2 = static_cast<float>(-(sine / 2.0) / a0);
    a1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);
}

void NoiseGenerator::Reset(RandomSource& source) noexcept
{
    previous = 0.0f;
    a = static_cast<std::uint32_t>(source.NextInt());
    b = static_cast<std::uint32_t>(source.NextInt());
    brown = 0.0f;
    rows.fill(0.0f);
    runningSum = 0.0f;
    counter = 1;
    const auto r0 = static_cast<float>(source.NextInt());
    const auto r1 = static_cast<float>(source.NextInt());
    const auto r2 = static_cast<float>(source.NextInt());
    UpdateShape();
    held = 0.0f;
    countdown = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    if (type == static_cast<std::int32_t>(NoiseType::Logistic))
        mapX0 = 0.5f + r0 * kLogisticSpread;
    else if (type == static_cast<std::int32_t>(NoiseType::Crackle))
        mapX0 = 0.3f;
    else
        mapX0 = 0.0f;
    mapX1 = r0 * kCrackleSpread;
    lorenzX = rosslerX = r0 * kUnitSpread;
    lorenzY = rosslerY = r1 * kUnitSpread;
    lorenzZ = rosslerZ = r2 * kUnitSpread;
    random.SetSeed(source.NextSeed());
}

// ---- Rendering --------------------------------------------------------------------------------------------

void NoiseGenerator::RenderOtherType(float* output, std::uint32_t frames) noexcept
{
    switch (static_cast<NoiseType>(type))
    {
    case NoiseType::SampleAndHold:
        RenderSampleAndHold(output, frames);
        return;
    case NoiseType::StaticI:
        RenderStatic(output, frames, false);
        return;
    case NoiseType::StaticII:
        RenderStatic(output, frames, true);
        return;
    case NoiseType::Violet:
    {
        // Loops keep their float state in locals: the output could alias the members.
        float last = previous;
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float w = White();
            output[n] = w - last;
            last = w;
        }
        previous = last;
        return;
    }
    case NoiseType::Blue:
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float p = Pink();
            output[n] = p - previous;
            previous = p;
        }
        return;
    case NoiseType::White:
        for (std::uint32_t n = 0; n < frames; ++n)
            output[n] = White();
        return;
    case NoiseType::Pink:
        for (std::uint32_t n = 0; n < frames; ++n)
            output[n] = Pink();
        return;
    case NoiseType::Brown:
    {
        float walk = brown;
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            float next = 0.0f;
            do
                next = walk + White();
            while (next < -kBrownLimit || next > kBrownLimit);
            walk = next;
            output[n] = walk * 0.0625f;
        }
        brown = walk;
        return;
    }
    case NoiseType::Lorenz:
        RenderLorenz(output, frames);
        return;
    case NoiseType::Rossler:
        RenderRossler(output, frames);
        return;
    case NoiseType::Crackle:
    {
        const float g = 2.0f - 1.5f * value;
        float current = mapX0;
        float last = mapX1;
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float next = std::fabs(g * current - last - 0.05f);
            last = current;
            current = next;
            output[n] = next - 0.5f;
        }
        mapX0 = current;
        mapX1 = last;
        return;
    }
    case NoiseType::Logistic:
        RenderLogistic(output, frames);
        return;
    case NoiseType::Dust:
        RenderSparse(output, frames, false);
        return;
    case NoiseType::Velvet:
        RenderSparse(output, frames, true);
        return;
    case NoiseType::Band:
    default:
        RenderBand(output, frames);
        return;
    }
}

float NoiseGenerator::Pink() noexcept
{
    // Voss-McCartney: row k is redrawn every 2^(k+1) samples, row 4 takes the rest.
    const std::uint32_t low = counter & 0x0Fu;
    const int k = low != 0 ? std::countr_zero(low) : 4;
    const float old = rows[static_cast<std::size_t>(k)];
    float w = White();
    float sum = w - old + runningSum;
    while (sum < -kPinkLimit || sum > kPinkLimit)
    {
        w = White();
        sum = w - old + runningSum;
    }
    rows[static_cast<std::size_t>(k)] = w;
    runningSum = sum;
    const float w2 = White();
    ++counter;
    return (w2 + sum) * 0.25f;
}

void NoiseGenerator::RenderBand(float* output, std::uint32_t frames) noexcept
{
    // The history, the coefficients and the random words live in locals: the output could alias the members,
    // which would otherwise be stored and reloaded every sample. The band-pass has no x[n-1] term, and the term
    // of the last output goes in last, so that the recursion waits for one multiply and one subtraction per
    // sample, not the whole sum.
    float in1 = x1;
    float in2 = x2;
    float out1 = y1;
    float out2 = y2;
    const float cb0 = b0;
    const float cb2 = b2;
    const float ca1 = a1;
    const float ca2 = a2;
    std::uint32_t wordA = a;
    std::uint32_t wordB = b;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        const float w = NextWhite(wordA, wordB);
        const float y = (cb0 * w + cb2 * in2 - ca2 * out2) - ca1 * out1;
        in2 = in1;
        in1 = w;
        out2 = out1;
        out1 = y;
        output[n] = y;
    }
    a = wordA;
    b = wordB;
    x1 = in1;
    x2 = in2;
    y1 = out1;
    y2 = out2;
}

void NoiseGenerator::RenderPair(NoiseGenerator& first, float* firstOutput, NoiseGenerator& second,
                                float* secondOutput, std::uint32_t frames, float gain) noexcept
{
    if (!first.RendersBand() || !second.RendersBand() || &first == &second)
    {
        first.Render(firstOutput, frames);
        second.Render(secondOutput, frames);
        if (gain != 1.0f)
            for (std::uint32_t n = 0; n < frames; ++n)
            {
                firstOutput[n] *= gain;
                secondOutput[n] *= gain;
            }
        return;
    }
    // RenderBand's loop for both at once: each band-pass waits one multiply and one subtraction per sample
    // for its own last output, and the other's work fills that wait. Each one's operations are its own, in
    // RenderBand's order.
    float in1 = first.x1;
    float in2 = first.x2;
    float out1 = first.y1;
    float out2 = first.y2;
    const float cb0 = first.b0;
    const float cb2 = first.b2;
    const float ca1 = first.a1;
    const float ca2 = first.a2;
    std::uint32_t wordA = first.a;
    std::uint32_t wordB = first.b;
    float otherIn1 = second.x1;
    float otherIn2 = second.x2;
    float otherOut1 = second.y1;
    float otherOut2 = second.y2;
    const float otherB0 = second.b0;
    const float otherB2 = second.b2;
    const float otherA1 = second.a1;
    const float otherA2 = second.a2;
    std::uint32_t otherWordA = second.a;
    std::uint32_t otherWordB = second.b;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        const float w = NextWhite(wordA, wordB);
        const float otherW = NextWhite(otherWordA, otherWordB);
        const float y = (cb0 * w + cb2 * in2 - ca2 * out2) - ca1 * out1;
        const float otherY =
            (otherB0 * otherW + otherB2 * otherIn2 - otherA2 * otherOut2) - otherA1 * otherOut1;
        in2 = in1;
        in1 = w;
        out2 = out1;
        out1 = y;
        otherIn2 = otherIn1;
        otherIn1 = otherW;
        otherOut2 = otherOut1;
        otherOut1 = otherY;
        // The recursion keeps the unscaled outputs; only the written samples are scaled.
        firstOutput[n] = y * gain;
        secondOutput[n] = otherY * gain;
    }
    first.a = wordA;
    first.b = wordB;
    first.x1 = in1;
    first.x2 = in2;
    first.y1 = out1;
    first.y2 = out2;
    second.a = otherWordA;
    second.b = otherWordB;
    second.x1 = otherIn1;
    second.x2 = otherIn2;
    second.y1 = otherOut1;
    second.y2 = otherOut2;
}

void NoiseGenerator::RenderSampleAndHold(float* output, std::uint32_t frames) noexcept
{
    float left = countdown;
    float current = held;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        if (left <= 0.0f)
        {
            left += holdLength;
            current = White();
        }
        output[n] = current;
        left -= 1.0f;
    }
    countdown = left;
    held = current;
}

void NoiseGenerator::RenderStatic(float* output, std::uint32_t frames, bool exponential) noexcept
{
    float left = countdown;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        if (left <= 0.0f)
        {
            const float r = random.NextFloat();
            // Uniform intervals average 1/density samples; exponential ones give a Poisson process.
            const float interval =
                exponential ? -std::log(std::max(r, kSmallestDraw)) / density : 2.0f * r / density;
            left += std::max(interval, 1.0f);
            output[n] = White();
        }
        else
        {
            output[n] = 0.0f;
        }
        left -= 1.0f;
    }
    countdown = left;
}

void NoiseGenerator::RenderLorenz(float* output, std::uint32_t frames) noexcept
{
    const float dt = lorenzStep;
    float x = lorenzX;
    float y = lorenzY;
    float z = lorenzZ;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        for (int step = 0; step < kAttractorSteps; ++step)
        {
            const float nextX = x + dt * kSigma * (y - x);
            const float nextY = y + dt * (x * (kRho - z) - y);
            const float nextZ = z + dt * (x * y - kBeta * z);
            x = nextX;
            y = nextY;
            z = nextZ;
        }
        output[n] = x * kLorenzGain;
    }
    lorenzX = x;
    lorenzY = y;
    lorenzZ = z;
}

void NoiseGenerator::RenderRossler(float* output, std::uint32_t frames) noexcept
{
    const float dt = rosslerStep;
    float x = rosslerX;
    float y = rosslerY;
    float z = rosslerZ;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        for (int step = 0; step < kAttractorSteps; ++step)
        {
            const float nextX = x - dt * (y + z);
            const float nextY = y + dt * (x + kRosslerA * y);
            const float nextZ = z + dt * (kRosslerB + z * (x - kRosslerC));
            x = nextX;
            y = nextY;
            z = nextZ;
        }
        output[n] = x * kRosslerGain;
    }
    rosslerX = x;
    rosslerY = y;
    rosslerZ = z;
}

void NoiseGenerator::RenderLogistic(float* output, std::uint32_t frames) noexcept
{
    const float period = sampleRate / frequency;
    const float r = value + 3.0f;
    float left = countdown;
    float x = mapX0;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        if (left <= 0.0f)
        {
            left += period;
            x = x * r * (1.0f - x);
        }
        output[n] = x;
        // Above one update per sample the countdown would sink further every sample and stall the map for
        // as long once the rate falls again; one sample behind is all it needs to remember.
        left = std::max(left - 1.0f, -1.0f);
    }
    countdown = left;
    mapX0 = x;
}

void NoiseGenerator::RenderSparse(float* output, std::uint32_t frames, bool velvet) noexcept
{
    const float squared = value * value;
    if (velvet)
    {
        const float half = squared / 2.0f;
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float r = random.NextFloat();
            output[n] = r < half ? -1.0f : (r < squared ? 1.0f : 0.0f);
        }
        return;
    }
    const float d = std::max(squared, 0.0001f);
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        const float r = random.NextFloat();
        output[n] = r < d ? r * 2.0f / d - 1.0f : 0.0f;
    }
}
} // namespace vyr
