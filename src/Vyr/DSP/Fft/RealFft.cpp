#include "Vyr/DSP/Fft/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace vyr
{
namespace
{
struct RealFftPlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

/*  Plans live for the whole process: objects made from them may be destroyed at any time, and FFTW's planner
    (plan creation and destruction) must never run concurrently with itself. */
class RealFftPlanTable
{
  public:
    static RealFftPlanTable& Instance()
    {
        static RealFftPlanTable table;
        return table;
    }

    /** At exit, or when the plug-in is unloaded: the plans are ours to free. FFTW's own caches are left alone
        (fftwf_cleanup would end the plans of anything else in the host that uses the same library). */
    ~RealFftPlanTable()
    {
        for (RealFftPlans& plans : entries)
        {
            if (plans.forward != nullptr)
                fftwf_destroy_plan(plans.forward);
            if (plans.inverse != nullptr)
                fftwf_destroy_plan(plans.inverse);
        }
    }

    RealFftPlans Get(std::uint32_t order)
    {
        std::lock_guard<std::mutex> hold(lock);
        RealFftPlans& plans = entries[order];
        if (plans.forward == nullptr)
        {
            const int n = 1 << order;
            // Planning buffers come from fftwf_malloc: every buffer executed later is aligned the same way.
            float* time = fftwf_alloc_real(static_cast<std::size_t>(n));
            fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
            if (time == nullptr || spectrum == nullptr)
            {
                fftwf_free(time);
                fftwf_free(spectrum);
                throw std::bad_alloc();
            }
            plans.forward = fftwf_plan_dft_r2c_1d(n, time, spectrum, FFTW_ESTIMATE);
            plans.inverse = fftwf_plan_dft_c2r_1d(n, spectrum, time, FFTW_ESTIMATE);
            fftwf_free(time);
            fftwf_free(spectrum);
        }
        return plans;
    }

  private:
    std::mutex lock;
    std::array<RealFftPlans, kMaxRealFftOrder + 1> entries{};
};

bool FftAligned(const float* p) noexcept
{
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}
} // namespace

AlignedFloats::AlignedFloats(std::size_t n)
{
    if (n == 0)
        return;
    values = fftwf_alloc_real(n);
    if (values == nullptr)
        throw std::bad_alloc();
    count = n;
    std::memset(values, 0, n * sizeof(float));
}

AlignedFloats::~AlignedFloats()
{
    fftwf_free(values);
}

AlignedFloats::AlignedFloats(AlignedFloats&& other) noexcept
    : values(std::exchange(other.values, nullptr)), count(std::exchange(other.count, 0))
{
}

AlignedFloats& AlignedFloats::operator=(AlignedFloats&& other) noexcept
{
    if (this != &other)
    {
        fftwf_free(values);
        values = std::exchange(other.values, nullptr);
        count = std::exchange(other.count, 0);
    }
    return *this;
}

FftWorkBuffers::FftWorkBuffers(std::uint32_t fftOrder, void* forward, void* inverse)
    : order(fftOrder), forwardPlan(forward), inversePlan(inverse), timeWork((std::size_t{1} << fftOrder)),
      spectrumWork((std::size_t{1} << fftOrder) + 2)
{
}

FftWorkBuffers::~FftWorkBuffers() = default;

void FftWorkBuffers::Forward(const float* in, float* out) noexcept
{
    const std::size_t n = GetSize();
    const bool direct = FftAligned(in) && FftAligned(out);
    const float* source = in;
    if (!direct)
    {
        std::memcpy(timeWork.data(), in, n * sizeof(float));
        source = timeWork.data();
    }
    float* target = direct ? out : spectrumWork.data();
    // The r2c plan preserves its input (FFTW's default for out-of-place real-to-complex).
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forwardPlan), const_cast<float*>(source),
                          reinterpret_cast<fftwf_complex*>(target));
    if (!direct)
        std::memcpy(out, target, (n + 2) * sizeof(float));
}

void FftWorkBuffers::Inverse(const float* in, float* out) noexcept
{
    const std::size_t n = GetSize();
    // c2r overwrites its input: always transform a copy.
    std::memcpy(spectrumWork.data(), in, (n + 2) * sizeof(float));
    float* target = FftAligned(out) ? out : timeWork.data();
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan),
                          reinterpret_cast<fftwf_complex*>(spectrumWork.data()), target);
    const float scale = 1.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = target[i] * scale;
}

std::unique_ptr<FftWorkBuffers> MakeRealFft(std::uint32_t order)
{
    order = std::clamp(order, 1u, kMaxRealFftOrder);
    const RealFftPlans plans = RealFftPlanTable::Instance().Get(order);
    return std::unique_ptr<FftWorkBuffers>(new FftWorkBuffers(order, plans.forward, plans.inverse));
}

RealFftPlan GetRealFftPlan(std::uint32_t order)
{
    order = std::clamp(order, 1u, kMaxRealFftOrder);
    const RealFftPlans plans = RealFftPlanTable::Instance().Get(order);
    RealFftPlan plan;
    plan.order = order;
    plan.forwardPlan = plans.forward;
    plan.inversePlan = plans.inverse;
    return plan;
}

void RealFftPlan::Forward(const float* in, float* out) const noexcept
{
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forwardPlan), const_cast<float*>(in),
                          reinterpret_cast<fftwf_complex*>(out));
}

void RealFftPlan::InverseDestroyingInput(float* in, float* out) const noexcept
{
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan), reinterpret_cast<fftwf_complex*>(in), out);
    const float scale = 1.0f / static_cast<float>(GetSize());
    for (std::size_t i = 0, n = GetSize(); i < n; ++i)
        out[i] *= scale;
}

void PrepareRealFftPlans(std::uint32_t maxOrder)
{
    maxOrder = std::min(maxOrder, kMaxRealFftOrder);
    for (std::uint32_t order = 1; order <= maxOrder; ++order)
        RealFftPlanTable::Instance().Get(order);
}
} // namespace vyr
