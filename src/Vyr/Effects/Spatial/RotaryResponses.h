#pragma once

// The rotary speaker model's built-in responses at 44.1 kHz (tools/RotaryResponses writes them): the four
// rotor filters and the cabinet's impulse response.

#include <cstddef>

namespace vyr
{
inline constexpr double kRotaryResponseRate = 44100.0;

inline constexpr std::size_t kRotaryHornALength = 100;
inline constexpr std::size_t kRotaryHornBLength = 300;
inline constexpr std::size_t kRotaryHornCLength = 307;
inline constexpr std::size_t kRotaryDrumALength = 200;
inline constexpr std::size_t kRotaryCabinetLength = 4778;

extern const float kRotaryHornA[kRotaryHornALength];
extern const float kRotaryHornB[kRotaryHornBLength];
extern const float kRotaryHornC[kRotaryHornCLength];
extern const float kRotaryDrumA[kRotaryDrumALength];
extern const float kRotaryCabinet[kRotaryCabinetLength];
} // namespace vyr
