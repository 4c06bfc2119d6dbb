#pragma once

namespace vyr
{
/*  One channel of a trapezoidal (zero-delay-feedback) state-variable filter: low-pass, band-pass,
    high-pass, peak or notch from one core, optionally soft-saturating its two integrator states.
    A plain record: untuned when constructed (g and damping 0), so a new kernel passes its input only as a
    high-pass. Linear, the core runs as one two-state system in double precision, designed in the setters;
    soft, it runs the trapezoidal steps in single precision, the curve between them.
    Threads: whoever owns it; no allocation. */
struct SVFKernel
{
    /** Responses; any other value is the low-pass. */
    static constexpr int kBandPass = 1;
    static constexpr int kHighPass = 2;
    static constexpr int kPeak = 3;
    static constexpr int kNotch = 4;
    /** Drive 1 saturates the states; any other value is linear. */
    static constexpr int kSoftDrive = 1;
    /** The states leave each call within this bound: undamped and linear, the core is lossless, so a sine
        at its cutoff would otherwise grow without end. */
    static constexpr float kStateBound = 1.0e5f;
    /** The linear core's largest g, reached within 0.0002 Hz of half a 48 kHz rate (tan(pi / 2) in double is
        1.6e16). Its response is any larger g's to parts in 10^7 up to 20 kHz; beyond it, the states'
        conversion s2 = g s1 - z would round away s2 beside terms g times s1. */
    static constexpr double kLargestCoreG = 1.0e8;

    /** Damping R = 1 - resonance: 0 gives a Q of 0.5, 1 no damping at all. Designs the linear core. */
    void SetResonance(float resonance) noexcept;
    /** g = tan(pi frequency / rate) in double precision; the caller keeps frequency at most rate / 2. */
    void SetFrequency(float newFrequency, float rate) noexcept;
    /** The linear core's coefficients below from g and the damping (the setters run it, so that a call
        starts on its samples at once). */
    void Design() noexcept;
    /** Clears the two states; damping, frequency and g stay. */
    void ResetState() noexcept
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }
    /** Filters n samples in place. */
    void Process(float* samples, unsigned n, int response, int drive) noexcept;
    /** Process on two channels at once (a stereo pair), each with its own kernel: the same samples. */
    static void ProcessPair(SVFKernel& left, SVFKernel& right, float* leftSamples, float* rightSamples,
                            unsigned n, int response, int drive) noexcept;

    /** The soft curve s (s^2 + 27) / (9 s^2 + 27): slope 1 at 0, exactly 1 at 3. On a float, or lane by lane
        on a vector of floats. */
    template <class T> static T Soft(T s) noexcept { return s * (s * s + 27.0f) / (9.0f * s * s + 27.0f); }

    float damping = 0.0f;
    float frequency = 0.0f;
    float g = 0.0f;
    /** Band-pass memory. */
    float s1 = 0.0f;
    /** Low-pass memory. */
    float s2 = 0.0f;
    /** The linear core's g: g itself up to kLargestCoreG. */
    double coreG = 0.0;
    /** The linear core's steps over z = g s1 - s2 and s1 (see SVFKernel.cpp), designed in double precision
        from coreG and the damping: z gains zFromBand s1, s1 becomes bandKeeps s1 + bandFromSum (x + z). */
    double zFromBand = 0.0;
    double bandKeeps = 1.0;
    double bandFromSum = 0.0;
    /** Per response (low-pass, band-pass, high-pass, peak, notch), the output's share of x + z and of s1;
        here an untuned kernel's. */
    double outputRows[5][2] = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {-1.0, 0.0}, {1.0, 0.0}};
};
} // namespace vyr
