#pragma once

// The project's one real FFT, over FFTW3 in single precision. Spectra are in CCS order (real and imaginary
// parts of bins 0 to N/2, interleaved: N + 2 floats, FFTW's r2c layout); the forward transform is unscaled and
// the inverse divides by N, so a forward and inverse round trip gives the input back.
//
// FFTW's rules kept here: plans are made once per order under one lock (the planner is not thread-safe) and
// never on the audio thread; FFTW_ESTIMATE only, since measured plans differ run to run and would break
// bit-identical renders; transforms run on buffers aligned as the planning buffers were (ours copy through
// aligned buffers when a caller's are not); c2r destroys its input, so the inverse works on a copy.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
/** Largest order of the plan table: transforms of up to 2^20 points. */
inline constexpr std::uint32_t kMaxRealFftOrder = 20;

/** Float storage aligned for FFTW's SIMD (fftwf_malloc), zero-filled; fixed size. */
class AlignedFloats
{
  public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t count);
    ~AlignedFloats();
    AlignedFloats(AlignedFloats&& other) noexcept;
    AlignedFloats& operator=(AlignedFloats&& other) noexcept;
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    std::size_t size() const noexcept { return count; }
    float& operator[](std::size_t i) noexcept { return values[i]; }
    float operator[](std::size_t i) const noexcept { return values[i]; }

  private:
    float* values = nullptr;
    std::size_t count = 0;
};

/*  One real FFT of 2^order points with work buffers of its own. The plans are shared (process-wide table);
    the buffers are not, so one object must not run two transforms at once: a caller on another thread needs its
    own object. Construction (MakeRealFft) may plan and allocate: not on the audio thread. Forward and Inverse
    allocate nothing and take no lock: any thread. */
class FftWorkBuffers
{
  public:
    ~FftWorkBuffers();
    FftWorkBuffers(const FftWorkBuffers&) = delete;
    FftWorkBuffers& operator=(const FftWorkBuffers&) = delete;

    std::uint32_t GetOrder() const noexcept { return order; }
    std::uint32_t GetSize() const noexcept { return 1u << order; }

    /** in: N samples; out: N + 2 floats in CCS order, unscaled. in and out must not overlap. */
    void Forward(const float* in, float* out) noexcept;
    /** in: N + 2 floats in CCS order (left untouched); out: N samples, divided by N. */
    void Inverse(const float* in, float* out) noexcept;

  private:
    friend std::unique_ptr<FftWorkBuffers> MakeRealFft(std::uint32_t order);
    FftWorkBuffers(std::uint32_t order, void* forwardPlan, void* inversePlan);

    std::uint32_t order;
    void* forwardPlan;
    void* inversePlan;
    AlignedFloats timeWork;
    AlignedFloats spectrumWork;
};

/** A real FFT of 2^order points, order 1 to kMaxRealFftOrder (clamped). Plans are made on first use of an order,
    under the table's lock. Threads: any but the audio thread. */
std::unique_ptr<FftWorkBuffers> MakeRealFft(std::uint32_t order);

/** Alignment of the buffers a RealFftPlan transforms: at least what fftwf_malloc gives the planning buffers. */
inline constexpr std::size_t kRealFftAlignment = 64;

/*  The shared plans of one order without buffers of their own, for callers whose buffers come from elsewhere (a
    voice's pool). Transforms allocate nothing and take no lock: any thread, on buffers of the caller's. */
class RealFftPlan
{
  public:
    RealFftPlan() = default;
    bool IsValid() const noexcept { return forwardPlan != nullptr; }
    std::uint32_t GetSize() const noexcept { return 1u << order; }

    /** in: N samples (kept); out: N + 2 floats in CCS order, unscaled. Both aligned to kRealFftAlignment. */
    void Forward(const float* in, float* out) const noexcept;
    /** in: N + 2 floats in CCS order, overwritten; out: N samples, divided by N. Both aligned. */
    void InverseDestroyingInput(float* in, float* out) const noexcept;

  private:
    friend RealFftPlan GetRealFftPlan(std::uint32_t order);
    std::uint32_t order = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

/** The plans of 2^order points (order clamped as for MakeRealFft). Threads: any but the audio thread. */
RealFftPlan GetRealFftPlan(std::uint32_t order);

/** Plans every order up to maxOrder now, so that later MakeRealFft calls only allocate. Threads: start-up. */
void PrepareRealFftPlans(std::uint32_t maxOrder);
} // namespace vyr
