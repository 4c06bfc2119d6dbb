#pragma once

// Denormal suppression for the length of an audio block. Any thread; the setting belongs to the
// calling thread only (MXCSR is per thread).

#include <immintrin.h>

#include <cstdint>

namespace vyr
{
/** MXCSR bits: denormal inputs read as zero, and denormal results are flushed to zero. */
inline constexpr std::uint32_t kDenormalsAreZeroBit = 0x0040;
inline constexpr std::uint32_t kFlushToZeroBit = 0x8000;

/** Saves the calling thread's SSE control-and-status word into saved, then turns denormals off. */
inline void BeginFlushToZero(std::uint32_t& saved)
{
    saved = _mm_getcsr();
    _mm_setcsr(saved | kDenormalsAreZeroBit | kFlushToZeroBit);
}

/** Restores the word that BeginFlushToZero saved. */
inline void EndFlushToZero(std::uint32_t saved)
{
    _mm_setcsr(saved);
}

/** Denormals off from construction to destruction, so that the host's setting comes back on every
    way out of an audio block, an exception included. Not copyable: it restores exactly once. */
class ScopedFlushToZero
{
  public:
    ScopedFlushToZero() { BeginFlushToZero(saved); }
    ~ScopedFlushToZero() { EndFlushToZero(saved); }

    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

  private:
    std::uint32_t saved = 0;
};
} // namespace vyr
