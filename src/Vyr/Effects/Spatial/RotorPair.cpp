#include "Vyr/Effects/Spatial/RotorPair.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The read before the write: a delay of d samples back from the sample about to be written (d already held
    inside the line). */
float RotorTap(SimpleDelayLine& line, float x, float delay) noexcept
{
    const float y = line.ReadLinear(static_cast<double>(delay));
    line.Write(x);
    return y;
}
} // namespace

std::uint64_t RotorPair::LineFloats(float sampleRate) noexcept
{
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(0.5f * sampleRate), 4);
}

void RotorPair::Attach(float* memory, float sampleRate) noexcept
{
    const std::uint64_t floats = LineFloats(sampleRate);
    for (std::size_t k = 0; k < lines.size(); ++k)
        lines[k].Attach(memory + k * floats, floats);
    lfo.SetSampleRate(sampleRate);
    lfo.phase = 0;
    lfo.phaseOffset = 0;
}

void RotorPair::Clear() noexcept
{
    for (SimpleDelayLine& line : lines)
        if (line.HasMemory())
            line.Clear();
}

void RotorPair::Step(float left, float right, float micDistance, float samplesPerUnit, float& outLeft,
                     float& outRight) noexcept
{
    const float s = lfo.ValueAt(lfo.phase);
    const float c = lfo.ValueAt(lfo.phase + 0x40000000u);
    lfo.phase += lfo.increment;
    const float m = c + micDistance;
    // A legacy document's distance can ask for more than the lines hold; the reads stay inside them.
    const auto limit = static_cast<float>(lines[0].GetLength() - 2);
    const float dl = std::min(std::sqrt((s + 1.0f) * (s + 1.0f) + m * m) * samplesPerUnit, limit);
    const float dr = std::min(std::sqrt((1.0f - s) * (1.0f - s) + m * m) * samplesPerUnit, limit);
    // The left input at the source, the right at its mirror image.
    outLeft = RotorTap(lines[0], left, dl) + RotorTap(lines[1], right, dr);
    outRight = RotorTap(lines[2], left, dr) + RotorTap(lines[3], right, dl);
}
} // namespace vyr
