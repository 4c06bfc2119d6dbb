#pragma once

// Zero-latency convolution of multichannel audio with impulse responses of any length, at any block size. The
// impulse response is cut into a plan of segments: a head filtered directly, then partitioned segments of growing
// block sizes computed inline at their block boundaries, and optionally a long tail on a worker thread.

#include "Vyr/DSP/Convolution/DirectFir.h"
#include "Vyr/DSP/Convolution/UniformPartConvWrapper.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
struct ConvolutionSegment
{
    /** 0: the head, filtered directly; 1: partitioned. */
    std::int32_t kind = 1;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t block = 0;
    bool useThread = false;
};

/*  Built complete (every partition transformed, workers started) off the audio thread, then only processed and
    reset on one thread at a time; destroyed off the audio thread (it stops its workers). Process allocates
    nothing. */
class ConvolutionEngine
{
  public:
    ConvolutionEngine(std::uint32_t numChannels, std::uint32_t irLength, const float* const* irs,
                      const std::vector<ConvolutionSegment>& plan, std::uint32_t zeroLead, bool matrixMode);
    ~ConvolutionEngine();
    ConvolutionEngine(const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator=(const ConvolutionEngine&) = delete;

    /** Convolves n samples of every channel; outputs may be the inputs. */
    void Process(float* const* outputs, const float* const* inputs, std::uint32_t n) noexcept;
    /** Silences the memory of past input. */
    void Reset() noexcept;

    std::uint32_t GetNumChannels() const noexcept { return numChannels; }
    std::uint32_t GetIrLength() const noexcept { return irLength; }
    std::uint32_t GetMinBlock() const noexcept { return minBlock; }
    std::uint32_t GetRingLength() const noexcept { return ringLength; }
    const std::vector<ConvolutionSegment>& GetPlan() const noexcept { return plan; }
    /** Worker threads this engine runs (the tail). */
    std::size_t CountThreads() const noexcept;

  private:
    std::uint32_t numChannels;
    std::uint32_t irLength;
    std::uint32_t zeroLead;
    std::uint32_t minBlock = 1;
    std::uint32_t ringLength = 1;
    std::uint32_t position = 0;
    bool matrixMode;
    std::vector<ConvolutionSegment> plan;
    std::vector<std::unique_ptr<UniformPartConvWrapper>> wrappers;
    /** C filters, or C x C in matrix mode (filter c + C x k carries input k to output c); empty without head. */
    std::vector<mathOptim::FIRFilter> headFilters;
    std::vector<std::vector<float>> inputRings;
    std::vector<std::vector<float>> outputRings;
    std::vector<const float*> handOverInputs;
    std::vector<float*> handOverOutputs;
};

/** Growing plan: a head of 2^minOrder taps (none when the zero lead covers it), inline segments of doubling block
    sizes from 2^minOrder to 2^threadOrder, and, with limitInline and irLength above 2 x 2^maxOrder, a tail of
    2^maxOrder blocks on a worker thread from sample 2 x 2^maxOrder on. Needs irLength >= 1,
    minOrder <= threadOrder <= maxOrder (clamped here) and zeroLead < irLength. */
std::unique_ptr<ConvolutionEngine> CreateGrowingFirFromBuffers(std::uint32_t numChannels, std::uint32_t irLength,
                                                               const float* const* irs, std::uint32_t minOrder,
                                                               std::uint32_t maxOrder, std::uint32_t threadOrder,
                                                               std::uint32_t zeroLead, bool limitInline,
                                                               bool matrixMode);

/** Three-segment plan: a head of 2^headOrder taps, an inline segment of 2^headOrder blocks up to 2^maxOrder, and
    an inline segment of 2^maxOrder blocks beyond. */
std::unique_ptr<ConvolutionEngine> CreateFirFromBuffers(std::uint32_t numChannels, std::uint32_t irLength,
                                                        const float* const* irs, std::uint32_t headOrder,
                                                        std::uint32_t maxOrder, bool matrixMode);

/** The plans the two builders use, for tests and for sizing. */
std::vector<ConvolutionSegment> MakeGrowingConvolutionPlan(std::uint32_t irLength, std::uint32_t minOrder,
                                                           std::uint32_t maxOrder, std::uint32_t threadOrder,
                                                           std::uint32_t zeroLead, bool limitInline);
std::vector<ConvolutionSegment> MakeThreeSegmentConvolutionPlan(std::uint32_t irLength, std::uint32_t headOrder,
                                                                std::uint32_t maxOrder);
} // namespace vyr
