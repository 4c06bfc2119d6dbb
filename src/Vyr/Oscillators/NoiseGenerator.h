#pragma once

#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** The generators of the noise oscillator, by "NoiseType" value. */
enum class NoiseType : std::int32_t
{
    Band = 0,
    SampleAndHold = 1,
    StaticI = 2,
    StaticII = 3,
    Violet = 4,
    Blue = 5,
    White = 6,
    Pink = 7,
    Brown = 8,
    Lorenz = 9,
    Rossler = 10,
    Crackle = 11,
    Logistic = 12,
    Dust = 13,
    Velvet = 14,
};

/*  One channel of noise: fifteen generators sharing one record, picked by type. The value (0..1) shapes each
    in its own way (band width, hold length, event density, map parameter); the frequency sets the band-pass
    centre, the attractors' speed and the logistic map's update rate.

    A plain record: copied with the state that holds it into voice memory, owning nothing.
    Threads: the user of its state (the audio thread for voice states). */
class NoiseGenerator
{
  public:
    static constexpr std::int32_t kNumTypes = 15;

    /** Type Band, value 0, frequency 440 for the attractors, rates of 44.1 kHz for the attractors only,
        attractors at (1, 1, 1), density 1, its random source seeded from the process. */
    NoiseGenerator() noexcept;

    /** Sample rate fs: the band-pass rate, 16 x fs for the attractors and their steps. */
    void Prepare(float sampleRate) noexcept;
    /** The generator to render from the next sample on; no reset. Types outside 0..14 render as Band. */
    void SetType(std::int32_t newType) noexcept { type = newType; }
    /** The shape: band width, hold length, event density, map parameter. */
    void SetValue(float newValue) noexcept;
    /** Band-pass centre, attractor speed and logistic rate, in Hz. */
    void SetFrequency(float hertz) noexcept;
    /** A voice's start: fresh random words, positions and seed drawn from the source, histories cleared. */
    void Reset(RandomSource& source) noexcept;
    /** Writes frames samples of the current type. Inline: the band, the default type, costs its caller no
        dispatch of its own. */
    void Render(float* output, std::uint32_t frames) noexcept
    {
        if (RendersBand())
            RenderBand(output, frames);
        else
            RenderOtherType(output, frames);
    }
    /** first.Render(firstOutput, frames) and second.Render(secondOutput, frames), the same samples, each
        then multiplied by `gain`; two band generators step side by side, so that each one's recursion runs
        while the other's waits, and the gain costs no pass of its own. The outputs must not overlap. */
    static void RenderPair(NoiseGenerator& first, float* firstOutput, NoiseGenerator& second,
                           float* secondOutput, std::uint32_t frames, float gain = 1.0f) noexcept;

    std::int32_t GetType() const noexcept { return type; }
    float GetValue() const noexcept { return value; }
    float GetSampleRate() const noexcept { return sampleRate; }
    float GetFrequency() const noexcept { return frequency; }
    float GetDensity() const noexcept { return density; }
    float GetHoldLength() const noexcept { return holdLength; }
    float GetQuality() const noexcept { return q; }
    float GetLorenzFrequency() const noexcept { return lorenzFrequency; }
    float GetRosslerFrequency() const noexcept { return rosslerFrequency; }

  private:
    /** One draw of the white source from its two words, in [-0.5, 0.5); the words move on. Static, so that a
        render loop can keep the words in registers. */
    static float NextWhite(std::uint32_t& wordA, std::uint32_t& wordB) noexcept
    {
        // The low byte is dropped so that the conversion to float cannot round the largest words up to 0.5.
        const auto word = static_cast<std::int32_t>(wordB & 0xFFFFFF00u);
        wordA ^= wordB;
        wordB += wordA;
        return static_cast<float>(word) * 2.3283064e-10f;
    }
    float White() noexcept { return NextWhite(a, b); }
    float Pink() noexcept;
    void UpdateBandPass() noexcept;
    void UpdateShape() noexcept;

    void RenderBand(float* output, std::uint32_t frames) noexcept;
    /** Render of every type but Band. */
    void RenderOtherType(float* output, std::uint32_t frames) noexcept;
    /** Band, or a type outside 0..14, which renders as Band. */
    bool RendersBand() const noexcept
    {
        return type == static_cast<std::int32_t>(NoiseType::Band) || type < 0 || type >= kNumTypes;
    }
    void RenderSampleAndHold(float* output, std::uint32_t frames) noexcept;
    void RenderStatic(float* output, std::uint32_t frames, bool exponential) noexcept;
    void RenderLorenz(float* output, std::uint32_t frames) noexcept;
    void RenderRossler(float* output, std::uint32_t frames) noexcept;
    void RenderLogistic(float* output, std::uint32_t frames) noexcept;
    void RenderSparse(float* output, std::uint32_t frames, bool velvet) noexcept;

    // What a band block reads and writes comes first, on as few cache lines as it can: the type, the white
    // source's words and the band-pass (its coefficients normalised by a0; the x[n-1] coefficient of this
    // band-pass is always 0).
    std::int32_t type = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    float b0 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    float sampleRate = 0.0f;
    float value = 0.0f;
    /** Events per sample. */
    float density = 1.0f;
    float brown = 0.0f;
    std::array<float, 5> rows{};
    float runningSum = 0.0f;
    /** Picks the pink row to redraw; wraps instead of overflowing after days of playing. */
    std::uint32_t counter = 1;
    float previous = 0.0f;

    float filterRate = 0.0f;
    float frequency = 0.0f;
    float q = 0.0f;

    float held = 0.0f;
    float countdown = 0.0f;
    float holdLength = 1.0f;
    RandomSource random;

    float lorenzStep = 0.0f;
    float lorenzFrequency = 440.0f;
    float lorenzX = 1.0f;
    float lorenzY = 1.0f;
    float lorenzZ = 1.0f;
    float lorenzRate = 44100.0f;

    float rosslerStep = 0.0f;
    float rosslerFrequency = 440.0f;
    float rosslerX = 1.0f;
    float rosslerY = 1.0f;
    float rosslerZ = 1.0f;
    float rosslerRate = 44100.0f;

    float mapX0 = 0.0f;
    float mapX1 = 0.0f;
};
} // namespace vyr
