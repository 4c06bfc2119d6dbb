#pragma once

// One circular delay in which up to 16 allpass junctions sit at chosen positions, so that the whole line is a
// set of allpasses nested inside one another (the outermost spans the full delay). A new set of junctions is
// crossfaded in, gains and output read together, so that a change never clicks; a set given during a fade
// waits, and only the last one given is applied when the fade ends.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  Attach lays the line over memory the owner gives (a voice's arena); every other call is allocation-free
   and runs on the audio thread. */
class NestedAllpassLine
{
  public:
    static constexpr std::size_t kJunctions = 16;
    /** Two merged sets of 16. */
    static constexpr std::size_t kMaxTaps = 2 * kJunctions;

    struct Tap
    {
        std::uint32_t delay = 0;
        double gain = 0.0;
    };

    /** What a piece of a fade reads from the two sets (the fade kernels' own). */
    struct FadePlan;

    enum FadeState : std::int32_t
    {
        kSteady = 0,
        kFading = 1,
        kFadingWithWaiting = 2
    };

    /** `length` floats of memory, zeroed; the write position restarts. Null memory leaves the line silent. */
    void Attach(float* memory, std::uint32_t length) noexcept;
    void SetFadeLength(std::uint32_t samples) noexcept { fadeLength = samples > 0 ? samples : 1; }
    /** Segment lengths (truncated to whole samples) and junction gains of the next set; the outermost
        junction sits at the sum of the lengths, junction k at that sum less the first k lengths. */
    void SetTaps(const double* lengths, const double* gains) noexcept;
    /** In place: the line's output replaces the input. */
    void Process(float* samples, std::size_t n) noexcept;
    /** Two lines of the same length and position (a stereo pair), each in place, with the same output as two
        Process calls. While both fade alike, their chains through the junctions run side by side. */
    static void ProcessPair(NestedAllpassLine& first, NestedAllpassLine& second, float* firstSamples,
                            float* secondSamples, std::size_t n) noexcept;
    /** Zeroes the memory and abandons a fade; the active set stays. */
    void Clear() noexcept;

    std::int32_t GetFadeState() const noexcept { return fadeState; }
    std::uint32_t GetFadePosition() const noexcept { return fadePosition; }
    std::uint32_t GetFadeLength() const noexcept { return fadeLength; }
    std::uint32_t GetLength() const noexcept { return length; }
    std::size_t GetTapCount() const noexcept { return sets[active].count; }
    const Tap& GetTap(std::size_t index) const noexcept { return sets[active].taps[index]; }
    std::int32_t GetTotalDelay() const noexcept { return sets[active].totalDelay; }

  private:
    struct TapSet
    {
        std::array<Tap, kMaxTaps> taps{};
        std::size_t count = 0;
        std::int32_t totalDelay = 1;

        void RemoveSilentTaps() noexcept;
    };

    void StartFade() noexcept;
    void FinishFade() noexcept;
    void ProcessSteady(float* samples, std::size_t n) noexcept;
    void ProcessFade(float* samples, std::size_t n) noexcept;
    void PlanFade(FadePlan& plan) const noexcept;
    static void ProcessFadePair(NestedAllpassLine& first, NestedAllpassLine& second, float* firstSamples,
                                float* secondSamples, std::size_t n) noexcept;
    bool FadesAlike(const NestedAllpassLine& other) const noexcept;
    /** A position within the memory: 1 .. length - 1. */
    std::uint32_t Within(std::int64_t delay) const noexcept;

    std::array<double, kJunctions> pendingLengths{};
    std::array<double, kJunctions> pendingGains{};
    TapSet sets[2];
    std::int32_t fadeState = kSteady;
    std::int32_t active = 0;
    float* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t writeIndex = 0;
    std::uint32_t fadePosition = 0;
    std::uint32_t fadeLength = 500;
};
} // namespace vyr
