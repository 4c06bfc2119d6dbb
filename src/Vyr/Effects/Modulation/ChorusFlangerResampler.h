#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::ChorusFlangerModel
{
/*  Reads a circular buffer at a fractional position through a Kaiser-windowed sinc stored split into phases
    (a polyphase table): one dot product of 16 or 17 taps per channel and sample, no trigonometry. The table
    of the model (1,024 phases, width 8) is designed once per process and shared read-only by every reader;
    other shapes get a table of their own. SetKernelWidth: not on the audio thread unless it finds the shared
    table (PrepareSharedKernel has run); Read: any number of threads at once. */
class Resampler
{
  public:
    static constexpr std::int32_t kModelPhases = 1024;
    static constexpr float kModelWidth = 8.0f;

    struct Kernel
    {
        std::int32_t phaseCount = 0;
        std::int32_t length = 1;
        std::vector<float> prototype;
        /** Per phase 0 to phaseCount: input samples between the first tap and the read position. */
        std::vector<std::int32_t> offsets;
        /** Per phase: its taps, in input order, `stride` floats apart; `tapCounts` how many. */
        std::vector<float> taps;
        std::vector<std::int32_t> tapCounts;
        std::int32_t stride = 0;
    };

    explicit Resampler(std::int32_t phaseCount) noexcept : phases(phaseCount) {}
    virtual ~Resampler() = default;

    /** Designs the kernel with `width` zero crossings on each side (at least 1), or takes the shared one. */
    void SetKernelWidth(float width);
    /** For every channel below `channels`: output[c][column] = input[c] (a ring of `length` samples) at the
        fractional position (0 <= position <= length); indices past either end wrap once. */
    void Read(const float* const* input, std::uint32_t channels, std::int32_t length, float* const* output,
              std::uint32_t column, double position) const noexcept;
    /** One channel's value at the position. */
    float ReadOne(const float* input, std::int32_t length, double position) const noexcept;

    const Kernel* GetKernel() const noexcept { return kernel; }
    /** The tap count of phase 0; 1 before a kernel is set. */
    std::int32_t GetFirstPhaseTaps() const noexcept { return kernel != nullptr ? kernel->tapCounts[0] : 1; }

    /** Designs the model's table once; later calls return at once. Threads: start-up (before audio). */
    static const Kernel& PrepareSharedKernel();
    static Kernel Design(std::int32_t phaseCount, float width);

  private:
    std::int32_t phases;
    const Kernel* kernel = nullptr;
    std::unique_ptr<Kernel> own;
};
} // namespace vyr::ChorusFlangerModel
