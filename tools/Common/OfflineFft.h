#pragma once

// The offline generators' radix-2 transform (the tables they write are built once, by hand, so a plain
// transform serves; the plug-in's own FFT layer is not linked into them).

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace vyr::tools
{
inline constexpr double kOfflinePi = 3.14159265358979323846;

using Complex = std::complex<double>;

/** In place, size a power of two; the inverse is scaled by 1/n. */
inline void Fft(std::vector<Complex>& data, bool inverse)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * kOfflinePi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len)
        {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = data[i + k];
                const Complex v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (Complex& value : data)
            value /= static_cast<double>(n);
}

} // namespace vyr::tools
