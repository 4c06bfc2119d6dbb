#pragma once

// The three builds of the partial bank's render loops. Every build computes each recursion step as a
// multiply then a subtract, and each amplitude step as one add, element by element: the oscillator states
// come out identical whichever build runs. Only the order of the output sums differs.

#include <cstdint>

namespace vyr::partial_kernels
{
bool CpuSupportsAvx() noexcept;

void SteadyPortable(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
                    const float* amplitude, std::uint32_t count) noexcept;
void RampPortable(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
                  float* amplitude, const float* amplitudeStep, std::uint32_t count) noexcept;
void SteadySse(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
               const float* amplitude, std::uint32_t count) noexcept;
void RampSse(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
             float* amplitude, const float* amplitudeStep, std::uint32_t count) noexcept;
void SteadyAvx(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
               const float* amplitude, std::uint32_t count) noexcept;
void RampAvx(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
             float* amplitude, const float* amplitudeStep, std::uint32_t count) noexcept;
} // namespace vyr::partial_kernels
