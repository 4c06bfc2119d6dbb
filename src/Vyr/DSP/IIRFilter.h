#pragma once

// The engine's double-precision IIR filter: one direct-form filter of any order, or a cascade of
// second-order sections, with the work buffers its owners convert single-precision blocks through.

#include "Vyr/Utils/PoolAllocator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mathOptim
{
template <typename Sample> class IIRFilter;

/*  Taps follow the layout of the vector library it stands in for: per section the numerator b0..bN, then the
    denominator a0..aN (six taps per second-order section). All memory (taps, normalised coefficients,
    history) is taken at construction, so InitState and Process never allocate and never throw: a filter can
    be redesigned from a setter on the audio thread.
    Threads: the thread that prepares and renders its owner; construction off the audio thread (it
    allocates). */
template <> class IIRFilter<double>
{
  public:
    /** sections 1: one direct-form filter of `order`; more: that many second-order sections (order 2). Null
        taps make every section a pass-through. Throws std::invalid_argument "Filter order cannot be zero."
        for order 0, and std::runtime_error "IPP failure during IIR state initialization." for a section
        count the filter cannot run (0, or a cascade of sections that are not second order). */
    IIRFilter(std::uint32_t order, const double* taps, std::uint32_t sections);
    /** The same with every buffer from `pool` (a voice's arena; null: the heap). Throws std::bad_alloc when
        the pool refuses. */
    IIRFilter(std::uint32_t order, const double* taps, std::uint32_t sections, vyr::MemoryPool* pool);

    /** Copies sections x 2 x (order + 1) taps over the filter's own (null: every section a pass-through)
        and clears the history, so the new response starts from silence. A section whose a0 is 0 or whose
        taps are not all finite passes its input through; the result is false when any did. */
    bool InitState(const double* newTaps) noexcept;
    /** The same taps, with the history kept: a redesign of a running filter that does not click. */
    bool SetTaps(const double* newTaps) noexcept;
    /** Clears the history without new taps. */
    void ClearDelayLine() noexcept;
    /** Filters `length` values; source and destination may be the same buffer. A history that has turned
        non-finite (from a non-finite input) is cleared after the block. */
    void Process(const double* source, double* destination, std::size_t length) noexcept;

    std::uint32_t GetOrder() const noexcept { return order; }
    std::uint32_t GetSectionCount() const noexcept { return sections; }
    /** The taps as installed (before normalisation). */
    std::span<const double> GetTaps() const noexcept { return {taps.data(), taps.size()}; }

    // Work buffers of the owners' float-to-double conversions, sized by the owner in its Prepare step
    // (16-byte aligned, as the global allocator aligns on this platform).
    using Buffer = std::vector<double, vyr::PoolAllocator<double>>;
    Buffer inputBuffer;
    Buffer outputBuffer;

  private:
    std::size_t TapsPerSection() const noexcept { return 2 * (static_cast<std::size_t>(order) + 1); }
    void ProcessDirectForm(double* buffer, std::size_t length) noexcept;
    void ProcessCascade(double* buffer, std::size_t length) noexcept;

    std::uint32_t order;
    std::uint32_t sections;
    Buffer taps;
    /** Per section b0..bN, a1..aN divided by a0. */
    Buffer coefficients;
    /** Transposed direct form II: order values per section. */
    Buffer history;
};
} // namespace mathOptim
