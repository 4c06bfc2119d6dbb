#pragma once

// Consecutive pieces of one block of floats that a kernel's owner hands it (a voice's arena, or the heap for
// a live state), each aligned for the FFT plans, so that a kernel prepared on the audio thread allocates
// nothing.

#include "Vyr/DSP/Fft/RealFft.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace vyr::dsp
{
class FloatCarver
{
  public:
    static constexpr std::size_t kAlignFloats = kRealFftAlignment / sizeof(float);

    /** `floats` rounded up to a whole number of aligned pieces. */
    static constexpr std::size_t Rounded(std::size_t floats) noexcept
    {
        return (floats + kAlignFloats - 1) / kAlignFloats * kAlignFloats;
    }
    /** Floats of a piece holding `count` objects of T. */
    template <class T> static constexpr std::size_t FloatsOf(std::size_t count) noexcept
    {
        return Rounded((count * sizeof(T) + sizeof(float) - 1) / sizeof(float));
    }
    /** The slack a block needs beyond the sum of its Rounded pieces, for aligning its start. */
    static constexpr std::size_t kSlack = kAlignFloats;

    explicit FloatCarver(float* memory) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        cursor = memory + (kAlignFloats - (address / sizeof(float)) % kAlignFloats) % kAlignFloats;
    }

    float* Take(std::size_t floats) noexcept
    {
        float* piece = cursor;
        cursor += Rounded(floats);
        return piece;
    }
    /** `count` value-initialised objects of a trivially destructible T. */
    template <class T> T* TakeArray(std::size_t count) noexcept
    {
        auto* piece = reinterpret_cast<unsigned char*>(cursor);
        cursor += FloatsOf<T>(count);
        T* first = nullptr;
        for (std::size_t i = 0; i < count; ++i)
        {
            T* made = new (piece + i * sizeof(T)) T{};
            if (i == 0)
                first = made;
        }
        return first;
    }

  private:
    float* cursor;
};
} // namespace vyr::dsp
