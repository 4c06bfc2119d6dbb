/*
 * Holds the lengths and names of the tempo divisions and looks them up by index, length or text.
 * The two tables run in parallel, so one index means the same division in both.
 */
#include "Vyr/Engine/Parameters/TempoDivision.h"


namespace vyr
{
// The falling order matters: TempoDivisionFromBeats stops at the first entry that is short enough.
const std::array<float, kTempoDivisionCount> TempoDivisionBeats = {
    128.0f,       64.0f,   32.0f,        28.0f,   24.0f,        20.0f,    16.0f,        12.0f,
    8.0f,         6.0f,    4.0f,         3.0f,    8.0f / 3.0f,  2.0f,     1.5f,         4.0f / 3.0f,
    1.0f,         0.75f,   2.0f / 3.0f,  0.5f,    0.375f,       1.0f / 3.0f, 0.25f,     0.1875f,
    1.0f / 6.0f,  0.125f,  0.09375f,     1.0f / 12.0f, 0.0625f, 1.0f / 24.0f,
};

namespace
{
constexpr std::array<const char*, kTempoDivisionCount> kTempoDivisionNames = {
    "32x",      "16x",     "8x",       "7x",      "6x",       "5x",       "4x",      "3x",
    "2x",       "1/1 dot", "1/1",      "1/2 dot", "1/1 tri",  "1/2",      "1/4 dot", "1/2 tri",
    "1/4",      "1/8 dot", "1/4 tri",  "1/8",     "1/16 dot", "1/8 tri",  "1/16",    "1/32 dot",
    "1/16 tri", "1/32",    "1/64 dot", "1/32 tri", "1/64",    "1/64 tri",
};
} // namespace

String TempoDivisionName(int32_t index)
{
    if (index < 0 || index >= kTempoDivisionCount)
        return String::Empty;
    return String(kTempoDivisionNames[static_cast<std::size_t>(index)]);
}

int32_t TempoDivisionFromBeats(float beats) noexcept
{
    // A length between two divisions falls to the shorter one: 1.9 beats gives index 14, which is
    // 1.5 beats.
    const float tolerant = beats + 0.0001f;
    // The last entry is not compared, as it is the answer for whatever is left: shorter lengths,
    // negative ones and NaN.
    for (int32_t i = 0; i < kTempoDivisionCount - 1; ++i)
    {
        if (TempoDivisionBeats[static_cast<std::size_t>(i)] <= tolerant)
            return i;
    }
    return kTempoDivisionCount - 1;
}

int32_t TempoDivisionFromText(const String& text, bool* found) noexcept
{
    const std::string_view bytes = text.View();
    for (int32_t i = 0; i < kTempoDivisionCount; ++i)
    {
        if (bytes == kTempoDivisionNames[static_cast<std::size_t>(i)])
        {
            if (found != nullptr)
                *found = true;
            return i;
        }
    }
    if (found != nullptr)
        *found = false;
    // One past the last index, which TempoDivisionName turns into the empty text.
    return kTempoDivisionCount;
}
} // namespace vyr
