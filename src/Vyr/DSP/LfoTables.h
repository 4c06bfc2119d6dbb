#pragma once

#include <cstdint>

namespace vyr
{
/** The process-wide LFO waveforms: 256 points of one cycle plus a guard point for interpolation. */
inline constexpr std::uint32_t kLfoTableSize = 256;
inline constexpr std::uint32_t kLfoTableCount = 6;

/** Waveform numbers of the shared tables; 6 marks a table the caller owns. */
enum class LfoWaveform : std::uint32_t
{
    Sine = 0,
    Square = 1,
    Triangle = 2,
    RisingSaw = 3,
    FallingSaw = 4,
    SoftSquare = 5,
    Custom = 6,
};

/** Builds the six tables once; later calls return at once. Called at start-up (element registration) and by
    every LFO constructor, so a table is complete before anything reads it. Threads: any. */
void InitSineTables();
/** The shared table of a waveform (kLfoTableSize + 1 values); the sine table for a number above 5.
    Threads: any, after InitSineTables. */
const float* GetLfoTable(LfoWaveform waveform) noexcept;

/** Which table an LFO reads. */
struct TableRef
{
    const float* table = nullptr;
    LfoWaveform waveform = LfoWaveform::Sine;

    /** A caller's table of kLfoTableSize + 1 values. */
    void SetCustom(const float* custom) noexcept
    {
        table = custom;
        waveform = LfoWaveform::Custom;
    }
};

namespace dsp
{
/*  A 32-bit phase accumulator over a waveform table: one cycle is 2^32, the top 8 bits pick the point and
    the low 24 bits interpolate to the next. A plain value, copied whole into voice clones.
    Threads: the thread that renders its owner. */
struct LFOHelper
{
    /** The shared sine table, 44.1 kHz, 1 Hz, phase 0. Threads: any but the audio thread. */
    LFOHelper();

    /** Stores the rate and sets the increment from the frequency. */
    void SetSampleRate(float rate) noexcept;
    /** Stores the frequency and sets the increment; a non-finite or negative frequency counts as 0 Hz, since
        the increment would otherwise be undefined. */
    void SetFrequency(float hertz) noexcept;
    /** The table value at the phase (plus the offset), without moving. */
    float Read() const noexcept { return ReadAt(phase + phaseOffset); }
    float ReadAt(std::uint32_t at) const noexcept
    {
        const std::uint32_t index = at >> 24;
        const float fraction = static_cast<float>(at & 0x00FF'FFFFu) * 5.9604645e-8f;
        return table.table[index] + fraction * (table.table[index + 1] - table.table[index]);
    }
    /** Reads, then moves one sample on. */
    float Next() noexcept
    {
        const float value = Read();
        phase += increment;
        return value;
    }

    TableRef table;
    float sampleRate = 44100.0f;
    float frequency = 1.0f;
    std::uint32_t phase = 0;
    std::uint32_t increment = 97391;
    std::uint32_t phaseOffset = 0;

  private:
    void UpdateIncrement() noexcept;
};
} // namespace dsp
} // namespace vyr
