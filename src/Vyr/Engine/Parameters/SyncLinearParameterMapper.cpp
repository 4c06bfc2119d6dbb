/*
 * Maps a 0..1 position onto a configurable span of tempo divisions while the element is synced,
 * and falls back to the linear mapper otherwise. Map and Unmap both work from the same division
 * range, so a position made by one is read back by the other.
 */
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"

#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
SyncLinearParameterMapper::SyncLinearParameterMapper(ParameterRange range) noexcept : LinearParameterMapper(range)
{
}

void SyncLinearParameterMapper::Map(const ParameterOwner* element, float& value) const
{
    if (!IsSynced(element))
    {
        LinearParameterMapper::Map(element, value);
        return;
    }
    // With divisions 10 to 20, a value of 0.5 gives position 15 and so 4/3 beats.
    const int32_t first = divisions_.first;
    const int32_t last = divisions_.last;
    // The product and sum are single precision, the rounding double, as stored settings expect.
    const float position = static_cast<float>(first) + static_cast<float>(last - first) * value;
    const double rounded = std::floor(static_cast<double>(position) + 0.5);
    // Clamped before conversion so that NaN and huge positions cannot overflow the integer.
    int32_t index = first;
    if (rounded > static_cast<double>(last))
        index = last;
    else if (rounded >= static_cast<double>(first))
        index = static_cast<int32_t>(rounded);
    // SetDivisionRange takes any indices, so one outside the table gives 0 beats here instead of a
    // read past its end.
    value = (index >= 0 && index < kTempoDivisionCount) ? TempoDivisionBeats[static_cast<std::size_t>(index)] : 0.0f;
}

void SyncLinearParameterMapper::MapBlock(const ParameterOwner* element, float* values, uint32_t count) const
{
    // The linear formula does not give division lengths, so synced blocks take the general
    // mapper's path.
    if (IsSynced(element))
        ParameterMapper::MapBlock(element, values, count);
    else
        LinearParameterMapper::MapBlock(element, values, count);
}

void SyncLinearParameterMapper::Unmap(const ParameterOwner* element, float& value) const
{
    if (!IsSynced(element))
    {
        LinearParameterMapper::Unmap(element, value);
        return;
    }
    const int32_t first = divisions_.first;
    const int32_t last = divisions_.last;
    // std::clamp needs its lower bound first, hence min and max for a range given in reverse.
    const int32_t index = std::clamp(TempoDivisionFromBeats(value), std::min(first, last), std::max(first, last));
    // A range of one division has a single position, 0; the check also avoids dividing by zero.
    value = last == first ? 0.0f : static_cast<float>(index - first) / static_cast<float>(last - first);
}
} // namespace vyr
