#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace vyr
{
class MemoryPool;

/** What the tape echo's parameters set in its kernel. Distances are seconds at tape speed 1, or beats while
    synced. */
struct TapeEchoSettings
{
    float speed = 2.0f;
    float feedback = 0.5f;
    std::int32_t mode = 1;
    float bass = 0.0f;
    float treble = 0.0f;
    std::array<float, 3> distance{0.165f, 0.324f, 0.487f};
    float mix = 0.5f;
    float reverbGain = 1.0f;
    float noiseLevel = 0.0001f;
    bool tapeStop = false;
    bool sync = false;
    float tempo = 120.0f;
};

/** The spring reverb a kernel's Process runs on the mono reverb input, in place; null: none. */
struct TapeEchoReverb
{
    void* owner = nullptr;
    void (*run)(void* owner, float* io, std::uint32_t n) = nullptr;
};

/*  A tape-loop echo: the channels' sum recorded through pre-emphasis, tanh saturation and a speed-dependent
    low-pass onto a short circular tape (over memory its owner provides), read back by up to three playback
    heads, de-emphasised and band-limited, fed back, shaped by bass and treble shelves and mixed at equal
    power. Wow, flutter and a random jitter modulate the speed; tape stop glides it to 0. Modes 5 to 12 add
    the spring reverb of the input and the echo. Copies copy everything (a voice's kernel starts from the
    prototype's), the generator included; none owns memory.
    Threads: the thread that renders its owner; Prepare where the owner is prepared. */
class TapeEchoDsp
{
  public:
    static constexpr float kMinDistance = 0.05f;
    static constexpr float kMaxDistance = 0.5f;
    static constexpr float kMaxSpeed = 3.0f;

    TapeEchoDsp() noexcept;

    /** Tape cells for a rate: ceil(0.7 x rate) + 10. */
    static std::size_t TapeLength(float sampleRate) noexcept;
    static const char* GetModeName(std::int32_t mode) noexcept;
    /** Gains of heads 1 to 3 in a mode (all 0 outside 1 to 11). */
    static std::array<float, 3> HeadGains(std::int32_t mode) noexcept;
    static bool ModeHasReverb(std::int32_t mode) noexcept { return mode >= 5 && mode <= 12; }

    /** Takes TapeLength(rate) cells of tape, designs the filters for the rate, restarts the tape and resets.
     */
    void Prepare(float* tape, std::size_t cells, float sampleRate) noexcept;
    bool IsPrepared() const noexcept { return tape != nullptr; }
    /** The heads at the current distances (converted from beats while synced at a tempo above 0, held in
        0.05 to 0.5 s), the tape cleared. Nothing before Prepare. */
    void RestartTape() noexcept;
    /** Tape and filter memories cleared; the speed glide at the speed; heads and generators stay. */
    void Reset() noexcept;
    /** A head distance in seconds as the heads use it. */
    float EffectiveDistance(std::size_t head) const noexcept;
    /** Samples until a 100 dB decay plus one second; -1 (endless) from feedback 1 or before Prepare, and
        where the count would not fit. */
    std::int32_t GetTailLength() const noexcept;

    /** Replaces the first `count` channels in place: dry, echo and (modes 5 to 12) reverb. Restarts the tape
        first when a distance, the sync flag or a synced tempo changed since the heads were placed. Scratch
        from the pool, given back on return. */
    void Process(float* const* channels, std::uint32_t count, std::uint32_t frames, MemoryPool& scratch,
                 const TapeEchoReverb& reverb) noexcept;

    float GetHeadPosition(std::size_t head) const noexcept { return heads[head]; }
    float GetWritePosition() const noexcept { return writePos; }
    float GetSpeedGlide() const noexcept { return speedGlide.s; }

    TapeEchoSettings settings;

  private:
    struct OnePole
    {
        float c = 0.0f;
        float s = 0.0f;
        float Step(float x) noexcept
        {
            s += (x - s) * (1.0f - c);
            return s;
        }
    };
    static float Shelf(FirstOrderSection& section, float x) noexcept
    {
        const float y = section.b0 * x + section.s;
        section.s = section.b1 * x - section.a1 * y;
        return y;
    }
    bool HeadsOutOfDate() const noexcept;

    float* tape = nullptr;
    std::size_t length = 0;
    float sampleRate = 0.0f;
    float writePos = 0.0f;
    std::size_t lastWritten = 0;
    float lastValue = 0.0f;
    float erasePos = 0.0f;
    std::size_t lastErased = 0;
    std::array<float, 3> heads{};
    /** What the heads were placed for. */
    std::array<float, 3> placedDistance{};
    bool placedSync = false;
    float placedTempo = 0.0f;
    BiquadState tone;
    FirstOrderSection preEmphasis;
    FirstOrderSection deEmphasis;
    OnePole recordLowPass;
    OnePole low5k;
    OnePole low14k;
    OnePole low400;
    OnePole speedGlide;
    dsp::LFOHelper wow;
    dsp::LFOHelper flutter;
    std::mt19937 generator;
};
} // namespace vyr
