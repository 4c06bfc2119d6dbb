/*
 * Reads a region frame by frame and keeps its tail going back and forth. Setup fixes the
 * boundaries and rewinds; Render then steps a state machine kept in the members, so a region can
 * be rendered in blocks of varying size. Two read positions, forward and backward, move by the
 * same increment, and both are heard only during a turn. They are relative to the region; AddFrame
 * adds regionStart when it fetches a frame.
 */
#include "Vyr/Samples/Scoopex/PingPongReader.h"

#include <algorithm>
#include <cmath>

namespace vyr::Scoopex
{
void PingPongReader::Setup(uint32_t newRegionStart, uint32_t length, uint32_t newLoopStart,
                           uint32_t requestedCrossfade, double newIncrement) noexcept
{
    regionStart = newRegionStart;
    end = length;
    loopStart = newLoopStart;
    // Half the loop is the most a turn may take, so the two turns never overlap: length 1000,
    // loopStart 600 and a request of 300 give a crossfade of 200, with crossfadeStart and
    // crossfadeEnd both at 800. A loopStart at or past the end gives 0, and the region plays once.
    const uint32_t half = end > loopStart ? (end - loopStart) / 2 : 0;
    crossfade = std::min(half, requestedCrossfade);
    crossfadeStart = end - crossfade;
    crossfadeEnd = loopStart + crossfade;
    forward = 0.0;
    backward = 0.0;
    increment = newIncrement;
    state = Forward;
    looped = false;
}

void PingPongReader::AddFrame(const SampleView& view, float* const* channels, uint32_t count, uint32_t index,
                              double position, double gain) const noexcept
{
    // With an empty region, end - 1 below would wrap.
    if (end == 0)
        return;
    const double whole = std::floor(position);
    // From the end on, both indices are the last frame, so the fraction has no effect. Position
    // 2.25 mixes three quarters of frame 2 with one quarter of frame 3.
    uint32_t i0 = whole <= 0.0 ? 0u : whole >= static_cast<double>(end) ? end - 1 : static_cast<uint32_t>(whole);
    uint32_t i1 = i0 + 1 >= end ? end - 1 : i0 + 1;
    i0 = std::min(i0, end - 1);
    const double fraction = position - whole;
    const uint32_t channelsRead = std::min(count, view.channels);
    for (uint32_t c = 0; c < channelsRead; ++c)
    {
        const double a = view.At(c, regionStart + i0);
        const double b = view.At(c, regionStart + i1);
        channels[c][index] += static_cast<float>((a + (b - a) * fraction) * gain);
    }
}

void PingPongReader::Render(uint32_t n, float* const* channels, uint32_t count, uint32_t offset,
                            uint32_t* positionOut) noexcept
{
    // AddFrame accumulates because a turn sums two reads, so the buffers must start at zero.
    // Frames left over after a stop stay silent.
    for (uint32_t c = 0; c < count; ++c)
        std::fill(channels[c] + offset, channels[c] + offset + n, 0.0f);
    const SampleView view = ViewOf(source);
    // A region that no longer fits the sample (edited since it started) reads nothing.
    const bool readable = view.data != nullptr && uint64_t{regionStart} + end <= view.frames;
    // Without a crossfade both spans are 0, but the turn states that divide by them are then not
    // entered.
    const double endTurnSpan = static_cast<double>(end - crossfadeStart);
    const double startTurnSpan = static_cast<double>(crossfadeEnd - loopStart);
    for (uint32_t i = 0; i < n && readable && state != Stopped; ++i)
    {
        const uint32_t index = offset + i;
        switch (state)
        {
        case Forward:
            AddFrame(view, channels, count, index, forward, 1.0);
            forward += increment;
            if (forward >= static_cast<double>(crossfadeStart))
            {
                // A step can jump over the whole crossfade, and without one it lands here
                // directly: the direction flips at once, or a region without a loop stops.
                if (forward >= static_cast<double>(end))
                {
                    if (loopStart >= end)
                        state = Stopped;
                    else
                    {
                        state = Backward;
                        backward = static_cast<double>(end);
                    }
                }
                else
                {
                    state = EndTurn;
                    // The overshoot is mirrored from the end: with crossfadeStart 800 and end
                    // 1000, forward 800.5 puts backward at 999.5. Their sum stays constant, so the
                    // gains (here 0.9975 and 0.0025) add up to 1 throughout the turn.
                    backward = static_cast<double>(end) - (forward - static_cast<double>(crossfadeStart));
                }
            }
            break;
        case EndTurn:
            AddFrame(view, channels, count, index, forward,
                     1.0 - (forward - static_cast<double>(crossfadeStart)) / endTurnSpan);
            AddFrame(view, channels, count, index, backward,
                     1.0 - (backward - static_cast<double>(crossfadeStart)) / endTurnSpan);
            forward += increment;
            backward -= increment;
            if (forward >= static_cast<double>(end))
            {
                // By the same symmetry backward has now come down to crossfadeStart and goes on
                // alone at full gain.
                state = Backward;
                looped = true;
            }
            break;
        case Backward:
            AddFrame(view, channels, count, index, backward, 1.0);
            backward -= increment;
            if (backward <= static_cast<double>(crossfadeEnd))
            {
                if (backward > static_cast<double>(loopStart))
                {
                    state = StartTurn;
                    // Mirrored from the loop start: with loopStart 600 and crossfadeEnd 800,
                    // backward 799.5 puts forward at 600.5, and again the two gains add up to 1.
                    forward = static_cast<double>(loopStart) + (static_cast<double>(crossfadeEnd) - backward);
                }
                else
                {
                    state = Forward;
                    forward = static_cast<double>(loopStart);
                }
            }
            break;
        case StartTurn:
            AddFrame(view, channels, count, index, forward,
                     (forward - static_cast<double>(loopStart)) / startTurnSpan);
            AddFrame(view, channels, count, index, backward,
                     (backward - static_cast<double>(loopStart)) / startTurnSpan);
            forward += increment;
            backward -= increment;
            if (backward <= static_cast<double>(loopStart))
                state = Forward;
            break;
        case Stopped:
            break;
        }
    }
    // Once a crossfaded end turn has completed, the region's end is reported; until then it is the
    // rounded forward position.
    if (positionOut != nullptr)
        *positionOut = looped ? regionStart + end
                              : regionStart + static_cast<uint32_t>(std::max(0.0, std::round(forward)));
}
} // namespace vyr::Scoopex
