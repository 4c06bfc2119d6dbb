#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr::dsp
{
/** One built-in response: 16-bit mono samples at 44,100 Hz (value x 2^-15) and its name. */
struct ImpulseRecord
{
    std::uint32_t byteSize;
    const std::int16_t* samples;
    const char* name;
};

constexpr std::size_t kCabinetImpulseCount = 45;
constexpr float kCabinetImpulseRate = 44100.0f;

/*  The guitar-cabinet effect's 45 responses, "Model%d.dat%d" (model 0 to 14, microphone 0 to 2) sorted by
    name in plain character order, then an entry of zeros. Constant data made offline by
    tools/CabinetImpulses/GenerateCabinetImpulses.cpp. */
extern const std::array<ImpulseRecord, kCabinetImpulseCount + 1> kCabinetImpulses;
} // namespace vyr::dsp
