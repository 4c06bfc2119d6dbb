#pragma once

// The smear network: 2^order lines through up to eight stages, each stage delaying every line by its own
// random delay (slowly modulated, damped), with a normalised Hadamard mix before the first stage and after
// every stage, inside a feedback loop of one 32-sample chunk with a feed-forward path (an all-pass at full
// feed-forward). The owner writes the fields and raises the rebuild flag; the next chunk redesigns.

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  Memory: the owner hands Prepare one budget of floats, shared out equally among the lines in use at every
    redesign; each line carves its stages' taps from its share (the stages' delays add up to the network's,
    and a tap holds twice its delay). A tap that no longer fits is shortened to what is left, or bypassed.
    Threads: everything on the thread that renders the owner; nothing allocates. */
class SmearDsp
{
  public:
    static constexpr std::uint32_t kMaxOrder = 4;
    static constexpr std::size_t kMaxLines = 16;
    static constexpr std::size_t kMaxStages = 8;
    static constexpr std::uint32_t kChunk = 32;

    /** Floats one line needs for a network whose delays add up to at most `spanSeconds` (every stage's tap at
        twice its delay, plus each tap's block room). */
    static std::size_t LineFloats(float sampleRate, double spanSeconds) noexcept;
    /** Floats of the budget for `lines` lines of LineFloats each, plus the feedback lines. */
    static std::size_t BudgetFloats(float sampleRate, double spanSeconds, std::size_t lines) noexcept;

    /** Block size 32, the rate, the budget (BudgetFloats floats; null leaves the kernel unprepared), then the
        network and the feedback lines. */
    void Prepare(std::uint32_t blockSize, float rate, float* memory, std::size_t floats) noexcept;
    bool IsPrepared() const noexcept { return budget != nullptr; }
    /** Lets go of the memory without touching it (a copy's, which must not run on its original's lines). */
    void Detach() noexcept
    {
        budget = nullptr;
        budgetFloats = 0;
        feedbackLineCount = 0;
    }
    void Rebuild() noexcept;
    void BuildFeedbackLines() noexcept;
    /** Clears every tap line and feedback line; filter states and modulator phases run on. */
    void Reset() noexcept;
    void ProcessStage(std::uint32_t stage, float* const* buffers, std::size_t c) noexcept;
    /** The whole network on n frames of the 2^order buffers, in place. */
    void Process(float* const* buffers, std::size_t n) noexcept;

    std::uint32_t LineCount() const noexcept { return 1u << UsedOrder(); }
    std::uint32_t UsedOrder() const noexcept;
    std::uint32_t UsedStages() const noexcept;
    std::uint32_t GetTapDelay(std::uint32_t stage, std::uint32_t line) const noexcept
    {
        return tapDelays[Index(stage, line)];
    }
    std::uint32_t GetTapPhase(std::uint32_t stage, std::uint32_t line) const noexcept
    {
        return tapModulators[Index(stage, line)].phase;
    }
    /** The tap's modulation rate in Hz (set as the tap is processed with a depth above 0). */
    float GetTapRate(std::uint32_t stage, std::uint32_t line) const noexcept
    {
        return tapModulators[Index(stage, line)].frequency;
    }
    float GetTapCoefficient(std::uint32_t stage, std::uint32_t line) const noexcept
    {
        return tapFilters[Index(stage, line)].c;
    }

    std::int32_t distribution = 0;
    float delay = 0.05f;
    float damping = 0.0f;
    float spread = 1.0f;
    std::uint32_t blockSize = 0;
    float sampleRate = 0.0f;
    std::uint32_t stages = 4;
    std::uint32_t order = 4;
    float modulationDepth = 0.0f;
    bool rebuildPending = false;
    float feedback = 0.0f;
    float feedforward = 1.0f;
    /** Asks the caches ahead for the taps each stage reaches. For a voice's copy: many voices' lines lie far
        beyond the caches, while one insert's stay in them and would only pay for the hints. */
    bool prefetchLines = false;

  private:
    static std::size_t Index(std::uint32_t stage, std::uint32_t line) noexcept
    {
        return static_cast<std::size_t>(stage) * kMaxLines + line;
    }
    static constexpr std::size_t kTaps = kMaxStages * kMaxLines;

    /** Asks the caches for the taps stage s reaches in a chunk of c frames. */
    void PrefetchStage(std::uint32_t s, std::size_t c) const noexcept;

    std::array<dsp::PhantomDelay, kTaps> tapLines{};
    std::array<OnePoleFilter, kTaps> tapFilters{};
    std::array<std::uint32_t, kTaps> tapDelays{};
    std::array<dsp::LFOHelper, kTaps> tapModulators{};
    std::array<dsp::PhantomDelay, kMaxLines> feedbackLines{};
    std::uint32_t feedbackLineCount = 0;
    float* budget = nullptr;
    std::size_t budgetFloats = 0;
};
} // namespace vyr
