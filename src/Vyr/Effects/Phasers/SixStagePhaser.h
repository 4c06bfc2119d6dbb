#pragma once

#include "Vyr/DSP/LfoTables.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** One channel of the older phasers: six sections {coefficient, memory} and the last chain output. */
struct SixStageChain
{
    struct Section
    {
        float a = 0.0f;
        float m = 0.0f;
    };
    std::array<Section, 6> sections{};
    float memory = 0.0f;
};

/*  The sweep of the older phasers into w: normalised frequencies (1 is Nyquist) from lo at the sine's -1 to
    hi at its +1, linear in frequency, one per sample from the LFO's phase, which moves on. Threads: audio. */
inline void SixStageSweep(dsp::LFOHelper& lfo, float lo, float hi, float* w, std::uint32_t n) noexcept
{
    const float* table = lfo.table.table;
    const float half = (hi - lo) * 0.5f;
    std::uint32_t phase = lfo.phase;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint32_t p = phase + lfo.phaseOffset;
        const std::uint32_t k = p >> 24;
        const float fraction = static_cast<float>(p & 0xFFFFFFu) * 5.9604645e-8f;
        w[i] = ((table[k] + 1.0f) + (table[k + 1] - table[k]) * fraction) * half + lo;
        phase += lfo.increment;
    }
    lfo.phase = phase;
}

/*  One channel through the six all-passes (z^-1 - a) / (1 - a z^-1), a = (1 - w) / (1 + w) per sample,
    the chain fed with the input plus feedback x its last output; out = in + depth x chain. Threads: audio. */
inline void RunSixStageChain(SixStageChain& chain, float* x, const float* w, std::uint32_t n, float feedback,
                             float depth) noexcept
{
    float m = chain.memory;
    std::array<float, 6> s;
    for (std::size_t k = 0; k < 6; ++k)
        s[k] = chain.sections[k].m;
    float a = chain.sections[0].a;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float in = x[i];
        float v = m * feedback + in;
        a = (1.0f - w[i]) / (w[i] + 1.0f);
        for (std::size_t k = 0; k < 6; ++k)
        {
            const float y = s[k] - a * v;
            s[k] = v + a * y;
            v = y;
        }
        m = v;
        x[i] = m * depth + in;
    }
    for (std::size_t k = 0; k < 6; ++k)
    {
        chain.sections[k].m = s[k];
        chain.sections[k].a = a;
    }
    // A sample that is not finite must not stay in the recursion.
    chain.memory = m;
    if (!(m - m == 0.0f))
        chain = SixStageChain{};
}

/** The lowest and highest sweep frequencies as used: within 100 Hz..20 kHz, whatever was stored. */
inline float SixStageFrequency(float hertz) noexcept
{
    if (!(hertz >= 100.0f))
        return 100.0f;
    return hertz <= 20000.0f ? hertz : 20000.0f;
}
/** Feedback as used: 0 up to just below 1, where the loop around the unit-gain chain still decays. */
inline float SixStageFeedback(float value) noexcept
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value <= 0.99f ? value : 0.99f;
}
} // namespace vyr
