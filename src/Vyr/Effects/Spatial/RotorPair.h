#pragma once

// What the two simple rotary speakers share: a rotor whose sound source turns on the unit circle in front of
// two microphones at (-1, -distance) and (+1, -distance), read from four lines (input i to output o) at the
// delays of the source and its mirror image, each line over memory its state carves (a voice's arena).

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/DSP/LfoTables.h"

#include <array>
#include <cstdint>

namespace vyr
{
class MemoryPool;

/*  One rotor's angle and lines. Threads: the audio thread (Process); Attach where the state is prepared. */
struct RotorPair
{
    /** Half a second of line at the rate. */
    static std::uint64_t LineFloats(float sampleRate) noexcept;
    /** The four lines over memory of 4 x LineFloats floats (zeroed), the angle back at 0. */
    void Attach(float* memory, float sampleRate) noexcept;
    void Clear() noexcept;
    bool IsReady() const noexcept { return lines[0].HasMemory(); }

    /** One frame: the source at the rotor's angle, delays of `samplesPerUnit` a unit of distance (held inside
        the lines), and the angle one sample on. Writes the two outputs. */
    void Step(float left, float right, float micDistance, float samplesPerUnit, float& outLeft,
              float& outRight) noexcept;

    dsp::LFOHelper lfo;
    /** [output][input]. */
    std::array<SimpleDelayLine, 4> lines{};
};
} // namespace vyr
