/*
 * Runs a recursive filter over blocks of doubles, either as one direct form of any order from 1 up
 * or as a chain of second-order sections. The constructor checks the shape, sizes the storage and
 * installs the first taps. SetTaps turns taps into normalised coefficients, which Process reads
 * together with the history that carries each section's state from one block to the next.
 * InitState also clears that history, while SetTaps alone lets the state run on under the new
 * response.
 */
#include "Vyr/DSP/IIRFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace mathOptim
{
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "work buffers are read with aligned vector loads");

IIRFilter<double>::IIRFilter(std::uint32_t filterOrder, const double* initialTaps, std::uint32_t sectionCount)
    : IIRFilter(filterOrder, initialTaps, sectionCount, nullptr)
{
}

IIRFilter<double>::IIRFilter(std::uint32_t filterOrder, const double* initialTaps, std::uint32_t sectionCount,
                             vyr::MemoryPool* pool)
    : inputBuffer(vyr::PoolAllocator<double>(pool)), outputBuffer(vyr::PoolAllocator<double>(pool)),
      order(filterOrder), sections(sectionCount), taps(vyr::PoolAllocator<double>(pool)),
      coefficients(vyr::PoolAllocator<double>(pool)), history(vyr::PoolAllocator<double>(pool))
{
    if (order == 0)
        throw std::invalid_argument("Filter order cannot be zero.");
    // ProcessCascade steps through five coefficients and two history values per section, so
    // several sections must all be second order.
    if (sections == 0 || (sections > 1 && order != 2))
        throw std::runtime_error("IPP failure during IIR state initialization.");
    // Three second-order sections take 18 taps, 15 coefficients and 6 history values. SetTaps and
    // ClearDelayLine rely on these sizes and write in place.
    taps.assign(sections * TapsPerSection(), 0.0);
    coefficients.assign(sections * (2 * static_cast<std::size_t>(order) + 1), 0.0);
    history.assign(sections * static_cast<std::size_t>(order), 0.0);
    InitState(initialTaps);
}

bool IIRFilter<double>::InitState(const double* newTaps) noexcept
{
    const bool usable = SetTaps(newTaps);
    ClearDelayLine();
    return usable;
}

bool IIRFilter<double>::SetTaps(const double* newTaps) noexcept
{
    const std::size_t perSection = TapsPerSection();
    const std::size_t n = order;
    if (newTaps != nullptr)
        std::copy(newTaps, newTaps + taps.size(), taps.begin());
    else
        for (std::size_t s = 0; s < sections; ++s)
        {
            std::fill_n(taps.begin() + static_cast<std::ptrdiff_t>(s * perSection), perSection, 0.0);
            taps[s * perSection] = 1.0;
            // With b0 and a0 both 1 and the rest 0, the section's output equals its input.
            taps[s * perSection + n + 1] = 1.0;
        }

    bool usable = true;
    for (std::size_t s = 0; s < sections; ++s)
    {
        const double* b = taps.data() + s * perSection;
        const double* a = b + n + 1;
        double* c = coefficients.data() + s * (2 * n + 1);
        const bool finite = std::all_of(b, b + perSection, [](double t) { return std::isfinite(t); });
        // Tested before the division below. One unusable section becomes a pass-through while the
        // others keep their response.
        if (!finite || a[0] == 0.0)
        {
            usable = false;
            std::fill_n(c, 2 * n + 1, 0.0);
            c[0] = 1.0;
            continue;
        }
        // Dividing by a0 spares the sample loops a division: b = 2, 0, 0 with a = 2, 1, 0 is
        // stored as 1, 0, 0, 0.5, 0.
        const double inverse = 1.0 / a[0];
        for (std::size_t i = 0; i <= n; ++i)
            c[i] = b[i] * inverse;
        for (std::size_t i = 1; i <= n; ++i)
            c[n + i] = a[i] * inverse;
    }
    return usable;
}

void IIRFilter<double>::ClearDelayLine() noexcept
{
    std::fill(history.begin(), history.end(), 0.0);
}

void IIRFilter<double>::Process(const double* source, double* destination, std::size_t length) noexcept
{
    // Both kernels work in place on the destination; memmove also copes with ranges that partly
    // overlap.
    if (source != destination)
        std::memmove(destination, source, length * sizeof(double));
    // A single second-order filter has the layout of one cascade section.
    if (sections == 1 && order != 2)
        ProcessDirectForm(destination, length);
    else
        ProcessCascade(destination, length);
    // Feedback would carry a NaN or infinity into later blocks. The samples already written for
    // this block stay as they are.
    if (!std::all_of(history.begin(), history.end(), [](double z) { return std::isfinite(z); }))
        ClearDelayLine();
}

void IIRFilter<double>::ProcessDirectForm(double* buffer, std::size_t length) noexcept
{
    const std::size_t n = order;
    const double* b = coefficients.data();
    // a0 is not stored, so a[1] lands just after b[n].
    const double* a = b + n; // a[1..n]
    double* z = history.data();
    if (n == 1)
    {
        // With b = 1, 0 and a1 = -0.5, an input of 1, 0, 0 gives 1, 0.5, 0.25.
        double z0 = z[0];
        for (std::size_t i = 0; i < length; ++i)
        {
            const double x = buffer[i];
            const double y = b[0] * x + z0;
            z0 = b[1] * x - a[1] * y;
            buffer[i] = y;
        }
        z[0] = z0;
        return;
    }
    for (std::size_t i = 0; i < length; ++i)
    {
        const double x = buffer[i];
        const double y = b[0] * x + z[0];
        // Ascending order matters: each step reads z[k] before the next one overwrites it.
        for (std::size_t k = 1; k < n; ++k)
            z[k - 1] = (b[k] * x + z[k]) - a[k] * y;
        z[n - 1] = b[n] * x - a[n] * y;
        buffer[i] = y;
    }
}

void IIRFilter<double>::ProcessCascade(double* buffer, std::size_t length) noexcept
{
    // Section by section over the whole block, the state in registers. The output feeds back through one
    // multiply and one subtraction per step: the terms that do not wait for it are summed first.
    for (std::size_t s = 0; s < sections; ++s)
    {
        const double* c = coefficients.data() + s * 5;
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        double z1 = history[2 * s];
        double z2 = history[2 * s + 1];
        for (std::size_t i = 0; i < length; ++i)
        {
            const double x = buffer[i];
            const double y = b0 * x + z1;
            z1 = (b1 * x + z2) - a1 * y;
            z2 = b2 * x - a2 * y;
            // Written in place, this section's output becomes the next section's input.
            buffer[i] = y;
        }
        history[2 * s] = z1;
        history[2 * s + 1] = z2;
    }
}
} // namespace mathOptim
