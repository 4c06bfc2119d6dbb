#pragma once

#include <cstdint>

namespace vyr
{
/** The six process-wide waveform tables of LFOs and modulation effects, in this order: sine, square,
    triangle, rising saw, falling saw, soft square (odd harmonics 1 to 17). */
inline constexpr std::uint32_t kLfoTableCount = 6;
/** Points of one cycle; every table has one guard point more, read by the interpolation at index 255. */
inline constexpr std::uint32_t kLfoTablePoints = 256;
/** The waveform number of a table the caller owns. */
inline constexpr std::uint32_t kCustomLfoTable = 6;

/** Builds the six tables once per process; later calls only wait for the first to finish. Call it before
    the audio thread reads a table: the LFO elements call it from their constructors.
    Threads: any but the audio thread. */
void InitSineTables();

/** Table `waveform` (0 to 5; other numbers give the sine), kLfoTablePoints + 1 values. Built by
    InitSineTables, which must have run. Threads: any. */
const float* GetLfoTable(std::uint32_t waveform) noexcept;

/** A table to read: one of the shared tables by number, or a caller's own (number kCustomLfoTable). */
struct TableRef
{
    const float* table = nullptr;
    std::uint32_t waveform = 0;

    void SetShared(std::uint32_t number) noexcept
    {
        waveform = number < kLfoTableCount ? number : 0;
        table = GetLfoTable(waveform);
    }
    /** A table of kLfoTablePoints + 1 values that the caller keeps alive. */
    void SetCustom(const float* custom) noexcept
    {
        table = custom;
        waveform = kCustomLfoTable;
    }
};

namespace dsp
{
/*  A 32-bit phase accumulator over a waveform table (one cycle = 2^32): the top 8 bits of the phase pick the
    point, the low 24 bits interpolate towards the next. A plain value type kept in modulator states.
    Threads: its owner's (the audio thread). */
struct LFOHelper
{
    /** The shared sine, 44.1 kHz, 1 Hz. */
    LFOHelper() noexcept { table.SetShared(0); }

    /** Stores the rate and sets the increment for the current frequency. */
    void SetSampleRate(float rate) noexcept
    {
        sampleRate = rate;
        increment = IncrementFor(frequency, rate);
    }
    void SetFrequency(float hertz) noexcept
    {
        // Users set their rate every block: the increment of the same frequency and rate is the one held.
        if (hertz == frequency)
            return;
        frequency = hertz;
        increment = IncrementFor(hertz, sampleRate);
    }

    /** The phase step per sample of a frequency: trunc(f * 2^32 / rate), 0 for a step that is not finite or
        not positive, and at most 2^32 - 1 (a frequency at or above the rate would wrap every sample). */
    static std::uint32_t IncrementFor(float hertz, float rate) noexcept
    {
        const float step = hertz * 4294967296.0f / rate;
        if (!(step > 0.0f))
            return 0;
        if (!(step < 4294967296.0f))
            return 0xFFFFFFFFu;
        return static_cast<std::uint32_t>(step);
    }

    /** The table's value at phase q plus the phase offset. */
    float ValueAt(std::uint32_t q) const noexcept
    {
        const std::uint32_t t = q + phaseOffset;
        const std::uint32_t index = t >> 24;
        const float fraction = static_cast<float>(t & 0xFFFFFFu) * (1.0f / 16777216.0f);
        const float a = table.table[index];
        return a + (table.table[index + 1] - a) * fraction;
    }
    float Value() const noexcept { return ValueAt(phase); }
    /** The value at the current phase, then one sample on. */
    float Next() noexcept
    {
        const float value = Value();
        phase += increment;
        return value;
    }

    /** Next n times into out, four at a time with ValueAt's operations: a group between two table points
        reads them once, a group that passes one reads each lane's own (see RenderInto). */
    void Render(float* out, std::uint32_t n) noexcept;
    /** Render's values handed to `sink` as they are made, for users that consume them at once: whole
        groups of Width (4, or 8 inside an avx2 function) to sink.Group(i, lanes), then single ones to
        sink.One(i, value); every i below n once, in order. Defined in LfoBlockRender.h; inlined, so that
        eight lanes take the caller's instruction set. */
    template <std::uint32_t Width, class Sink>
    [[gnu::always_inline]] void RenderGroupsInto(std::uint32_t n, Sink& sink) noexcept;

    TableRef table;
    float sampleRate = 44100.0f;
    float frequency = 1.0f;
    std::uint32_t phase = 0;
    std::uint32_t increment = 97391;
    std::uint32_t phaseOffset = 0;
};
} // namespace dsp
} // namespace vyr
