#pragma once

#include <cstdint>

namespace vyr
{
/** The input after the feedback at the last sample (s0) and the four stages' outputs. */
struct MoogFilterMemory
{
    float s0 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;
};

/** The ladder's feedback gain and stage coefficients. */
struct MoogFilterDesign
{
    float k = 0.0f;
    float g = 0.0f;
    float p = 0.0f;
};

/** The builds of the steps' design and of FilterMoogChannels, which tests compare: eight lanes (AVX2) and
   four (every processor), the same multiplies and adds lane by lane. */
enum class MoogFilterBuild
{
    kEightLanes,
    kFourLanes
};

/*  The LowPass 24's ladder eight frames a step. Its four stages and the feedback are one linear system over
    the five values of a memory, so a step's eight outputs and the memory after it are sums of the step's
    inputs and the memory before it, each times a fixed response. Frame by frame, each sample waits on the
    whole loop through the last; a step waits on the memory once. The memory is the system's own basis: every
    response stays below 7 at any cutoff and resonance, so their rounding cancels no large terms. */
struct MoogFilterSteps
{
    static constexpr int kFrames = 8;
    static constexpr int kStates = 5;

    /** Lane m of row j: the output at frame m of an input at frame j. */
    float fromInput[kFrames][kFrames];
    /** Lane m of row i: the output at frame m of memory value i (s0 to s4). */
    float fromState[kStates][kFrames];
    /** Lane i of row j: memory value i after the step of an input at frame j (lanes past the values 0). */
    float stateFromInput[kFrames][kFrames];
    /** Lane i of row j: memory value i after the step of memory value j. */
    float stateFromState[kStates][kFrames];

    /** A design costs what some 50 frames of steps save: under a design that moves every block (a modulated
        cutoff's sub-blocks), shorter blocks run frame by frame. */
    static constexpr std::uint32_t kFramesWorthADesign = 64;

    /** Whether the responses are the current design's. */
    bool designed = false;
    /** Whether a block ran frame by frame under the current design. */
    bool waited = false;

    /** The responses of the recursion with these single-precision coefficients, run in double precision,
        then rounded, through one build (each gives the same responses); false, with nothing done, where the
        processor lacks it. */
    bool DesignWith(MoogFilterBuild build, const MoogFilterDesign& design) noexcept;

    /** A new design: its responses wait for a block that repays them. */
    void Invalidate() noexcept
    {
        designed = false;
        waited = false;
    }
    /** Before a block of `frames` under `design`: designs the responses when they are wanted and the block
        has at least kFramesWorthADesign frames or the design has already served a block. */
    void BeforeBlock(const MoogFilterDesign& design, std::uint32_t frames) noexcept;
    /** BeforeBlock through one build; false, with nothing designed, where the processor lacks it. */
    bool BeforeBlockWith(MoogFilterBuild build, const MoogFilterDesign& design,
                         std::uint32_t frames) noexcept;
};

/** Filters the first `count` channels' n samples in place, each with its memory: once `steps` are designed
    (for `design`), whole steps through them and the frames after the last by the recursion itself; until
    then all by the recursion, channel pairs side by side. Every processor gives the same samples. */
void FilterMoogChannels(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                        MoogFilterMemory* memory, float* const* channels, std::uint32_t count,
                        std::uint32_t n) noexcept;

/** FilterMoogChannels through one build; false, with nothing done, where the processor lacks it. */
bool FilterMoogChannelsWith(MoogFilterBuild build, const MoogFilterSteps& steps,
                            const MoogFilterDesign& design, MoogFilterMemory* memory, float* const* channels,
                            std::uint32_t count, std::uint32_t n) noexcept;
} // namespace vyr
