/*
 * Keeps the values of one step in fixed lists of ten slots, of which the first numFillEvents are
 * in use. Attributes are reached by number: 0 to 2 belong to the whole step, 6 is the integer list
 * semi, and List maps the other per-fill numbers to their arrays. Reading past the fills in use
 * gives the last one, while writing there does nothing.
 */
#include "Vyr/StepSequencer/Step.h"

#include <algorithm>
#include <cmath>

namespace vyr::stepseq
{
Step::Step(bool on, int semitones, std::uint32_t fills, double velocityValue, double panValue, double fineValue,
           double shift) noexcept
    : state(on), numFillEvents(std::clamp<std::uint32_t>(fills, 1, kMaxFills)), timeShift(shift)
{
    velocity.fill(velocityValue);
    length.fill(1.0);
    pan.fill(panValue);
    semi.fill(semitones);
    fine.fill(fineValue);
}

bool Step::operator==(const Step& other) const noexcept
{
    if (state != other.state || numFillEvents != other.numFillEvents || timeShift != other.timeShift)
        return false;
    // Only slots in use are compared; those beyond may hold leftovers from a larger count and must
    // not make equal steps differ.
    const auto same = [this](const auto& a, const auto& b)
    { return std::equal(a.begin(), a.begin() + numFillEvents, b.begin()); };
    return same(velocity, other.velocity) && same(length, other.length) && same(pan, other.pan) &&
           same(semi, other.semi) && same(fine, other.fine) && same(cutoffMod, other.cutoffMod) &&
           same(resonanceMod, other.resonanceMod) && same(decayMod, other.decayMod);
}

// Index 6 answers null because semi holds integers; callers handle it before coming here.
std::array<double, Step::kMaxFills>* Step::List(std::uint32_t index) noexcept
{
    switch (index)
    {
    case 3:
        return &velocity;
    case 4:
        return &length;
    case 5:
        return &pan;
    case 7:
        return &fine;
    case 8:
        return &cutoffMod;
    case 9:
        return &resonanceMod;
    case 10:
        return &decayMod;
    default:
        return nullptr;
    }
}

double Step::GetAttribute(std::uint32_t index, std::uint32_t fill) const noexcept
{
    switch (index)
    {
    case 0:
        return state ? 1.0 : 0.0;
    case 1:
        return numFillEvents;
    case 2:
        return timeShift;
    case 6:
        return semi[Clamped(fill)];
    default:
        break;
    }
    // The cast only lets this const method share List; nothing is written through the pointer.
    const auto* list = const_cast<Step*>(this)->List(index);
    return list != nullptr ? (*list)[Clamped(fill)] : 0.0;
}

void Step::SetNumFillEvents(std::uint32_t count) noexcept
{
    count = std::clamp<std::uint32_t>(count, 1, kMaxFills);
    if (count == numFillEvents)
        return;
    // Reads the old count, so it must run before numFillEvents changes: growing 0.5, 0.8 from two
    // fills to four gives 0.5, 0.8, 0.8, 0.8.
    const auto extend = [this, count](auto& list)
    { std::fill(list.begin() + numFillEvents, list.begin() + count, list[numFillEvents - 1]); };
    if (count > numFillEvents)
    {
        extend(velocity);
        extend(length);
        extend(pan);
        extend(semi);
        extend(fine);
        extend(cutoffMod);
        extend(resonanceMod);
        extend(decayMod);
    }
    numFillEvents = count;
}

void Step::SetAttribute(std::uint32_t index, double value) noexcept
{
    if (std::isnan(value))
        return;
    switch (index)
    {
    case 0:
        state = value != 0.0;
        return;
    case 1:
        // Limited before the cast, since converting a huge or infinite double to an integer is
        // undefined. 2.9 gives 2 fills, 0.4 gives 1.
        SetNumFillEvents(value < 1.0 ? 1u : static_cast<std::uint32_t>(std::min(value, double{kMaxFills})));
        return;
    case 2:
        timeShift = value;
        return;
    case 6:
        // Halves round upward: 2.5 gives 3 and -1.5 gives -1. The clamp keeps the cast in range,
        // for infinities too.
        semi.fill(static_cast<int>(std::clamp(std::floor(value + 0.5), -1.0e6, 1.0e6)));
        return;
    default:
        break;
    }
    if (auto* list = List(index))
        list->fill(value);
}

void Step::SetFillAttribute(std::uint32_t index, std::uint32_t fill, double value) noexcept
{
    if (fill >= numFillEvents || std::isnan(value))
        return;
    if (index == 6)
        semi[fill] = static_cast<int>(std::clamp(std::floor(value + 0.5), -1.0e6, 1.0e6));
    else if (auto* list = List(index); list != nullptr && index >= 3)
        (*list)[fill] = value;
}
} // namespace vyr::stepseq
