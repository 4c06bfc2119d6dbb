#pragma once

#include <cstddef>

namespace vyr
{
/** H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/** What the cookbook designers write: already divided by the raw a0, so a0 is 1. */
struct BiquadDesign
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;

    BiquadCoefficients ToCoefficients() const noexcept { return {b0, b1, b2, a1, a2}; }
};

/*  A second-order section in transposed direct form II with single-precision state, and optional per-sample
    smoothing of its coefficients towards a target. A plain value embedded in element states.
    Threads: the thread that renders its owner. */
struct BiquadState
{
    void ResetState() noexcept
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }
    /** Takes the record at once; smoothing stops. */
    void SetCoefficients(const BiquadCoefficients& next) noexcept;
    /** Glides towards the record by `glide` of the distance per sample, until every coefficient is within
        `closeEnough`; a record already that close is taken at once. */
    void SetTargetCoefficients(const BiquadCoefficients& next, float glide, float closeEnough) noexcept;
    /** Filters n samples in place. */
    void Process(float* buffer, std::size_t n) noexcept;
    /** Whether Process would hand finite samples back unchanged: identity coefficients, no glide, no
        history. */
    bool PassesThrough() const noexcept
    {
        return !smoothing && s1 == 0.0f && s2 == 0.0f && coefficients.b0 == 1.0 && coefficients.b1 == 0.0 &&
               coefficients.b2 == 0.0 && coefficients.a1 == 0.0 && coefficients.a2 == 0.0;
    }
    /** Process of two sections over two buffers (a stereo pair) in one pass: the two recursions interleave,
        so each waits on its own previous sample half as often. The same results as two Process calls. */
    static void ProcessPair(BiquadState& first, float* firstBuffer, BiquadState& second, float* secondBuffer,
                            std::size_t n) noexcept;
    /** Process of `count` sections, each over its own buffer of n samples, eight at a time in the lanes of
        one vector where the processor has them: eight recursions side by side, where one alone waits on
        each sample. Each section's results are those of its own Process. */
    static void ProcessLanes(BiquadState* const* sections, float* const* buffers, std::size_t count,
                             std::size_t n) noexcept;

    BiquadCoefficients coefficients;
    BiquadCoefficients target;
    float rate = 1.0f;
    float threshold = 1e-10f;
    bool smoothing = false;
    float s1 = 0.0f;
    float s2 = 0.0f;
};

/** The same section with double-precision state and smoothing. */
struct BiquadStateDouble
{
    void ResetState() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }
    void SetCoefficients(const BiquadCoefficients& next) noexcept;
    void SetTargetCoefficients(const BiquadCoefficients& next, double glide, double closeEnough) noexcept;
    void Process(float* buffer, std::size_t n) noexcept;
    void ProcessSmoothed(float* buffer, std::size_t n) noexcept;
    /** `left` over `l` and `right` over `r`, each as its own Process would, in one loop: the two recurrences
        overlap, where one alone waits on each sample's multiply and add. */
    static void ProcessPair(BiquadStateDouble& left, BiquadStateDouble& right, float* l, float* r,
                            std::size_t n) noexcept;
    /** `first` and then `second` over `buffer`, as their two Process calls would, in one loop: `first`'s
        next sample overlaps `second`'s current one. */
    static void ProcessCascade(BiquadStateDouble& first, BiquadStateDouble& second, float* buffer,
                               std::size_t n) noexcept;

    BiquadCoefficients coefficients;
    BiquadCoefficients target;
    double rate = 1.0;
    double threshold = static_cast<double>(1e-10f);
    bool smoothing = false;
    double s1 = 0.0;
    double s2 = 0.0;
};

// Cookbook designers (Hz, decibels). Above half the sample rate (or for a frequency that is not a number)
// every designer but the high-pass gives the identity, the high-pass silence.
void DesignLowPass(BiquadDesign& out, double sampleRate, double freq, double q);
void DesignHighPass(BiquadDesign& out, double sampleRate, double freq, double q);
void DesignBandPass(BiquadDesign& out, double sampleRate, double freq, double q);
/** Shelves use A = 10^(gainDb / 20): the plateau is 2 x gainDb. */
void DesignLowShelf(BiquadDesign& out, double sampleRate, double freq, double gainDb, double slope);
void DesignHighShelf(BiquadDesign& out, double sampleRate, double freq, double gainDb, double slope);
void DesignPeak(BiquadDesign& out, double sampleRate, double freq, double gainDb, double q);

// Normalised frequencies (cycles per sample, Nyquist 0.5).
BiquadCoefficients MakeLowPassCoefficients(double normFreq, double q);
BiquadCoefficients MakeHighPassCoefficients(double normFreq, double q);
BiquadCoefficients MakeBandPassCoefficients(double normFreq, double q);
/** Band-pass between two edges, 0 dB peak. */
BiquadCoefficients DesignBandPassByEdges(double lowFreq, double highFreq);
/** Band-pass with peak gain q. */
BiquadCoefficients DesignBandPassQ(double normFreq, double q);

// Bilinear transforms of (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0); w in radians per sample.
void BilinearTransform2(BiquadCoefficients& out, double num2, double num1, double num0, double den2,
                        double den1, double den0, double w, double scale);
void BilinearTransform2Warped(BiquadCoefficients& out, double num2, double num1, double num0, double den1,
                              double den0, double w, double scale);
void BilinearTransform2Scaled(BiquadCoefficients& out, double num2, double num1, double num0, double den2,
                              double den1, double den0, double T);
} // namespace vyr
