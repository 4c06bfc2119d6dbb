/*
 * Renders one oscillator block by adding what the previous block left in the carry, then walking
 * the samples and correcting each phase jump or pulse-width crossing where it falls. The core
 * keeps phase, segment flag and carry between blocks, so a block boundary does not interrupt a
 * cycle. Master and slave meet in the event list: the master clears and fills it, and the slave
 * reads positions from it, so both must render the same span of samples.
 */
#include "Vyr/Oscillators/BlepOscillatorRender.h"

#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr
{
BlepSyncEventList::BlepSyncEventList(MemoryPool& memory, std::uint32_t reserve) noexcept : pool(memory)
{
    events = pool.AllocateArray<BlepSyncEvent>(reserve);
    // A failed reservation leaves capacity 0, so the first Append tries the pool again.
    capacity = events != nullptr ? reserve : 0;
}

void BlepSyncEventList::Append(BlepSyncEvent event) noexcept
{
    if (size == capacity)
    {
        // size + 1 covers a capacity of 0, where doubling would stay at 0.
        const std::uint32_t grown = std::max(capacity * 2, size + 1);
        auto* larger = pool.AllocateArray<BlepSyncEvent>(grown);
        if (larger == nullptr)
            return;
        if (size > 0)
            std::memcpy(larger, events, size * sizeof(BlepSyncEvent));
        events = larger;
        capacity = grown;
    }
    events[size++] = event;
}

namespace
{
/** The part of a sample since an event; a quotient of 1 or more (the increment changed at the boundary)
    keeps only its fraction so that the correction still lands in this sample. */
float EventFraction(float past, float increment) noexcept
{
    // For example past = 0.03 with increment 0.02 gives 1.5, which becomes 0.5.
    const float f = past / increment;
    return f >= 1.0f ? f - std::floor(f) : f;
}

void RenderSamples(BlepOscillatorCore& core, float* buffer, std::uint32_t count, BlepSyncEventList& events) noexcept
{
    float increment = 0.0f;
    float width = 0.5f;
    if (core.starting)
    {
        core.UpdatePitch(increment, width);
        core.StartPhase();
        core.starting = false;
    }
    else
    {
        core.ComputePitch(increment, width);
    }

    const bool follows = !core.isMaster && core.hardSync;
    std::uint32_t nextEvent = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Events are stored in rising position, so one running index is enough to find the next.
        if (follows && nextEvent < events.GetSize() && events[nextEvent].position == i)
        {
            core.UpdatePitch(increment, width);
            // Puts the phase where a restart a part of a sample ago would have brought it:
            // increment 0.01 and fraction 0.25 give 0.0025.
            core.phase = increment * events[nextEvent].fraction;
            core.CorrectAtReset(i, buffer, count, width, increment, events[nextEvent].fraction);
            ++nextEvent;
        }

        const float p = core.phase;
        // A wrap that lands on exactly 0 has already set firstSegment, so it stays in this branch
        // and is not corrected a second time as a reset.
        if (p != 0.0f || core.firstSegment)
        {
            if (p >= 1.0f)
            {
                core.UpdatePitch(increment, width);
                core.phase -= 1.0f;
                core.firstSegment = true;
                // A zero increment gives no finite fraction: no correction, no event.
                if (increment > 0.0f)
                {
                    const float f = EventFraction(core.phase, increment);
                    core.CorrectAtWrap(i, buffer, count, width, increment, f);
                    if (core.isMaster)
                        events.Append({i, f});
                }
            }
            else if (p >= width && core.firstSegment)
            {
                // Clearing the flag lets the crossing fire once per cycle; the next wrap or reset
                // sets it again.
                core.firstSegment = false;
                if (increment > 0.0f)
                    core.CorrectAtBreakpoint(i, buffer, count, width, increment, EventFraction(p - width, increment));
            }
        }
        else
        {
            core.UpdatePitch(increment, width);
            core.firstSegment = true;
            core.CorrectAtReset(i, buffer, count, width, increment, 0.0f);
        }

        core.RenderNaive(i, i + 1, buffer, count, width, increment);
    }
}
} // namespace

void RenderBlepOscillator(BlepOscillatorCore& core, float* buffer, std::uint32_t count,
                          BlepSyncEventList& events) noexcept
{
    // Everything that follows adds to the buffer, so old content must go first.
    std::fill(buffer, buffer + count, 0.0f);
    if (core.isMaster)
        events.Clear();

    auto& carry = core.carry;
    constexpr std::uint32_t kResiduals = BlepOscillatorCore::kNaiveCarry;
    if (count >= kResiduals)
    {
        for (std::uint32_t j = 0; j < kResiduals; ++j)
            buffer[j] += carry[j];
        std::fill(carry.begin(), carry.begin() + kResiduals, 0.0f);
    }
    else
    {
        for (std::uint32_t j = 0; j < count; ++j)
            buffer[j] += carry[j];
        // A block shorter than the carry uses up its first count entries; the rest move to the
        // front for the next block. With count = 3, entry 3 becomes entry 0 and the last three are
        // zeroed.
        std::copy(carry.begin() + count, carry.begin() + kResiduals, carry.begin());
        std::fill(carry.begin() + (kResiduals - count), carry.begin() + kResiduals, 0.0f);
    }

    constexpr std::size_t kNaive = BlepOscillatorCore::kNaiveCarry;
    // The two late naive samples sit behind the residuals. A one-sample block takes the first and
    // moves the second up, so neither is lost or played twice.
    if (count >= 2)
    {
        buffer[0] += carry[kNaive];
        buffer[1] += carry[kNaive + 1];
        carry[kNaive] = 0.0f;
        carry[kNaive + 1] = 0.0f;
    }
    else if (count == 1)
    {
        buffer[0] += carry[kNaive];
        carry[kNaive] = carry[kNaive + 1];
        carry[kNaive + 1] = 0.0f;
    }

    RenderSamples(core, buffer, count, events);
}
} // namespace vyr
