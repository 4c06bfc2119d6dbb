#pragma once

#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** Number of tempo divisions, from "32x" (index 0) to "1/64 tri" (index 29). */
inline constexpr int32_t kTempoDivisionCount = 30;

/** Length in beats (quarter notes) of each tempo division, falling strictly with the index. Single
    precision on purpose: synced mappers and displays compare against these exact values. */
extern const std::array<float, kTempoDivisionCount> TempoDivisionBeats;

/** The division's name ("1/4", "1/8 dot", ...); the empty text for an index outside 0..29.
    Threads: any. */
String TempoDivisionName(int32_t index);

/** The first division whose length is at most beats + 0.0001 (the tolerance absorbs float rounding of
    stored lengths); 29 when none is. Threads: any; the audio thread too. */
int32_t TempoDivisionFromBeats(float beats) noexcept;

/** The first division whose name equals the text byte for byte; 30 and found = false when none does.
    Threads: any. */
int32_t TempoDivisionFromText(const String& text, bool* found = nullptr) noexcept;
} // namespace vyr
