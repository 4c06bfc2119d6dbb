/*
 * Shapes audio in place with a staged gain curve. Configure stores the stage lengths and level,
 * Restart rewinds to the beginning, and Apply walks through the stages, having the ramp write each
 * stretch of curve into the caller's scratch and multiplying the channels by it. EnterStage
 * prepares the ramp anew at each stage change, so stage and ramp have to change together. Restart
 * picks its stage from the stored values and therefore belongs after Configure.
 */
#include "Vyr/Samples/Scoopex/SliceEnvelope.h"

#include <algorithm>
#include <cmath>

namespace vyr::Scoopex
{
namespace
{
// Shapes for Ramp::Prepare, which turns them into the share covered at half time: 0.5 gives 0.25,
// a slow start, and -0.97 gives 0.985, a steep drop with a long tail.
constexpr double kAttackCurve = 0.5;
constexpr double kDecayCurve = -0.97;
constexpr double kMinimumShare = 0.0001;
constexpr double kMaximumShare = 0.9999;
} // namespace

// ---- Ramp -------------------------------------------------------------------------------------------------

void Ramp::Prepare(uint32_t steps, double from, double to, double shape) noexcept
{
    // Zero steps start at the target, which makes the ramp constant and avoids dividing by steps
    // below.
    startValue = steps != 0 ? from : to;
    targetValue = to;
    currentValue = startValue;
    totalSteps = steps;
    remaining = steps;
    // Equal ends would make the ratio below 0/0.
    if (targetValue == startValue || std::isnan(targetValue) || std::isnan(startValue))
    {
        curve = 0.5;
        constant = true;
        return;
    }
    double share = 0.5 - 0.5 * shape;
    constant = false;
    const double distance = targetValue - startValue;
    // A share of 0 or 1 has no usable ratio below. The negated test also sends a NaN shape to the
    // minimum.
    if (!(share >= kMinimumShare))
        share = kMinimumShare;
    else if (share > kMaximumShare)
        share = kMaximumShare;
    curve = share;
    // An even share would make factor 1 and the increment 0/0, so a straight line gets a plain
    // step per frame.
    if (share == 0.5)
    {
        increment = distance / static_cast<double>(steps);
        return;
    }
    // Each step computes value * factor + increment. The distance cancels out, leaving (1 - share)
    // / share as the growth over half the steps; the increment is then solved so that the last
    // step lands on the target. From 0 to 1 in 4 steps with share 0.25: factor 1.732, total 9,
    // increment 0.0915, and the values run 0, 0.0915, 0.25, 0.5245, then 1.
    factor = std::pow((distance - share * distance) / (share * distance), 2.0 / static_cast<double>(steps));
    const double total = std::pow(factor, static_cast<double>(steps));
    increment = (targetValue - startValue * total) * (factor - 1.0) / (total - 1.0);
}

void Ramp::Render(uint32_t n, float* out) noexcept
{
    const uint32_t k = std::min(remaining, n);
    if (constant)
    {
        currentValue = targetValue;
        std::fill(out, out + k, static_cast<float>(targetValue));
    }
    else if (curve == 0.5)
    {
        const uint32_t done = totalSteps - remaining;
        // Computed from the step index rather than by repeated addition, so rounding errors don't
        // build up across blocks.
        for (uint32_t i = 0; i < k; ++i)
            out[i] = static_cast<float>(startValue + increment * static_cast<double>(done + i));
        currentValue = startValue + increment * static_cast<double>(done + k);
    }
    else
    {
        for (uint32_t i = 0; i < k; ++i)
        {
            out[i] = static_cast<float>(currentValue);
            currentValue = currentValue * factor + increment;
        }
    }
    const bool finished = k == remaining;
    remaining -= k;
    // The steps begin at the start value and stop one short of the target, which first appears
    // here: 4 straight steps from 0 to 1 write 0, 0.25, 0.5, 0.75, and then 1.
    if (finished && n > k)
        std::fill(out + k, out + n, static_cast<float>(targetValue));
}

// ---- Envelope ---------------------------------------------------------------------------------------------

uint32_t SliceEnvelope::StageLength() const noexcept
{
    switch (stage)
    {
    case Attack:
        return attackFrames;
    case Hold:
        return holdFrames;
    case Decay:
        return decayFrames;
    default:
        return sustainFrames;
    }
}

void SliceEnvelope::EnterStage(bool continueFromCurrent) noexcept
{
    // Continuing starts an attack or decay from the ramp's present value, so that a changed
    // configuration doesn't make the gain jump; otherwise the stage starts from its nominal value.
    switch (stage)
    {
    case Attack:
        ramp.Prepare(attackFrames, continueFromCurrent ? ramp.GetCurrentValue() : 0.0, 1.0,
                     linear != 0 ? 0.0 : kAttackCurve);
        break;
    case Hold:
        ramp.Prepare(holdFrames, 1.0, 1.0, 0.0);
        break;
    case Decay:
        ramp.Prepare(decayFrames, continueFromCurrent ? ramp.GetCurrentValue() : 1.0, sustainLevel,
                     linear != 0 ? 0.0 : kDecayCurve);
        break;
    case Sustain:
        ramp.Prepare(sustainFrames, sustainLevel, sustainLevel, 0.0);
        break;
    case Off:
        break;
    }
}

void SliceEnvelope::Configure(uint32_t attack, uint32_t hold, uint32_t decay, bool withSustain, bool isEnabled,
                              float level, int32_t isLinear) noexcept
{
    attackFrames = attack;
    holdFrames = hold;
    decayFrames = decay;
    hasSustain = withSustain;
    enabled = isEnabled;
    sustainLevel = level;
    linear = isLinear;
    // Summed in 64 bits so that long stages can't wrap the boundaries compared below.
    const uint64_t toHold = uint64_t{attack} + hold;
    const uint64_t toDecay = toHold + decay;
    if ((attack == 0 && hold == 0 && decay == 0 && level == 0.0f) || !enabled)
    {
        stage = Off;
        stagePosition = 0;
    }
    else if (elapsed < attack)
    {
        stage = Attack;
        stagePosition = elapsed;
    }
    else if (elapsed < toHold)
    {
        stage = Hold;
        stagePosition = elapsed - attack;
    }
    else if (elapsed < toDecay)
    {
        stage = Decay;
        stagePosition = static_cast<uint32_t>(elapsed - toHold);
    }
    else if (hasSustain)
    {
        stage = Sustain;
        stagePosition = static_cast<uint32_t>(elapsed - toDecay);
    }
    else
    {
        stage = Off;
        stagePosition = 0;
    }
    EnterStage(true);
}

void SliceEnvelope::Restart() noexcept
{
    elapsed = 0;
    stagePosition = 0;
    // Attack is entered even when only hold or decay has a length; Apply passes through empty
    // stages without using up a frame.
    if (!enabled)
        stage = Off;
    else if (attackFrames != 0 || holdFrames != 0 || decayFrames != 0)
        stage = Attack;
    else
        stage = hasSustain ? Sustain : Off;
    EnterStage(false);
}

void SliceEnvelope::Apply(float* const* channels, uint32_t channelCount, uint32_t n, uint32_t offset) noexcept
{
    // An envelope that is already off leaves the audio as it is, whereas one that closes inside
    // the loop below zeroes the rest of that call. A caller that wants silence afterwards has to
    // check IsActive.
    if (stage == Off || n == 0)
        return;
    uint32_t done = 0;
    while (done < n)
    {
        if (stage == Sustain)
        {
            for (uint32_t c = 0; c < channelCount; ++c)
                for (uint32_t i = done; i < n; ++i)
                    channels[c][offset + i] *= sustainLevel;
            return;
        }
        if (stage == Off)
        {
            for (uint32_t c = 0; c < channelCount; ++c)
                std::fill(channels[c] + offset + done, channels[c] + offset + n, 0.0f);
            return;
        }
        const uint32_t length = StageLength();
        // An empty stage gives m = 0 and moves straight on. With attack 0, hold 3, a linear decay
        // of 2 to level 0 and no sustain, 8 frames are scaled by 1, 1, 1, 1, 0.5, 0, 0, 0.
        uint32_t m = std::min(n - done, length > stagePosition ? length - stagePosition : 0u);
        m = std::min(m, curveCapacity);
        if (m > 0)
        {
            ramp.Render(m, curveBuffer);
            for (uint32_t c = 0; c < channelCount; ++c)
            {
                float* data = channels[c] + offset + done;
                for (uint32_t i = 0; i < m; ++i)
                    data[i] *= curveBuffer[i];
            }
            stagePosition += m;
            done += m;
        }
        if (stagePosition >= length)
        {
            const Stage left = stage;
            // Relies on the enum listing the stages in playing order; only a decay without sustain
            // skips one.
            stage = static_cast<Stage>(stage + 1);
            stagePosition = 0;
            if (left == Decay && !hasSustain)
                stage = Off;
            EnterStage(false);
        }
        else if (m == 0)
            return; // no scratch to work with
    }
}
} // namespace vyr::Scoopex
