#pragma once

#include "Vyr/Oscillators/Grain/GrainRandom.h"
#include "Vyr/Oscillators/Grain/GrainRing.h"

#include <array>
#include <cstdint>
#include <limits>

namespace vyr
{
/*  One stream of grains cut from one interleaved float source around a moving play position. At onsets one
    period apart (jittered at random) a grain is copied into the grain buffer, faded in and out, resampled at
    its transposition with four-point cubic interpolation and added whole into the output ring; each Process
    drains one block of the ring into the caller's channels. The ring therefore holds the longest grain output
    (maxGrainFrames x maxRatio) plus one block.

    The engine allocates nothing: the caller owns the grain buffer (grainChannels x (maxGrainFrames + 5)
    floats: one guard frame, the grain, kGuardFrames guard frames) and the ring (outputChannels rows of RingLength
    frames), neither of which need be zeroed (ring frames are cleared on first use). Out-of-range settings are
    clamped or ignored; nothing fails.

    Threads: the audio thread that renders the owning voice; Init when the voice state is prepared. */
class GrainEngine
{
  public:
    static constexpr int kInterpolationEntries = 256;
    /** Silent frames after a grain: the interpolator's three, and one more for a length ending inside the
        last frame. */
    static constexpr int kGuardFrames = 4;
    using Weights = std::array<float, 4>;

    /** The cubic weights for the fractions i / 256 (frames n - 1, n, n + 1, n + 2). Built on first use;
        registration touches it so that it exists before any audio runs. Threads: any. */
    static const std::array<Weights, kInterpolationEntries>& InterpolationTable() noexcept;

    /** Grain buffer floats for a limit and channel count. */
    static std::size_t GrainBufferFloats(int maxGrainFrames, int channels) noexcept;
    /** Ring frames per channel for the limits. */
    static int RingLength(int maxGrainFrames, double maxRatio, int ringExtra, int maxBlock) noexcept;

    /** Resets every setting and the play state; zeroes the grain buffer's guard frames when there is one. */
    void Init(float* grainBuffer, float* ring, int maxGrainFrames, int grainChannels, int outputChannels,
              double maxRatio, double sampleRate, int ringExtra, int maxBlock, std::uint32_t seed) noexcept;
    /** Slot 0 only; other indices are ignored. */
    void SetSource(int index, const float* frames, int frameCount, int channelCount) noexcept;
    /** One block into outputs[0 .. outputCount - 1] (rows past outputCount are drained unseen); every output
        frame is written, zeros where no grain sounds. frames must not exceed the maxBlock of Init. */
    void Process(float* const* outputs, int outputCount, int frames) noexcept;

    void SetWrapStart(int frame) noexcept { wrapStart = frame; }
    /** 0 stops at the range edge, 1 wraps, 2 reflects; other values pass the edges. */
    void SetLoopMode(int mode) noexcept { loopMode = mode; }
    void SetPosition(double frame) noexcept
    {
        pendingPosition = frame;
        positionPending = true;
    }
    void SetSpeed(double framesPerFrame) noexcept
    {
        pendingSpeed = framesPerFrame * directionSign;
        speedPending = true;
    }
    void SetRangeStart(double frame) noexcept { rangeStart = frame; }
    void SetRangeEnd(double frame) noexcept { rangeEnd = frame; }
    void SetGrainPeriod(double frames) noexcept { period = frames < 2.0 ? 2.0 : frames; }
    void SetGrainLength(double frames) noexcept
    {
        length = frames < 0.0 ? 0.0 : frames;
        lengthSet = true;
    }
    void SetFadeIn(double fraction) noexcept { fadeIn = fraction; }
    void SetFadeOut(double fraction) noexcept { fadeOut = fraction; }
    void SetTransposition(double cents) noexcept;
    void SetGain(double decibels) noexcept;
    void SetPositionJitter(double frames) noexcept { positionJitter = frames < 0.0 ? -frames : frames; }
    void SetPeriodJitter(double fraction) noexcept { periodJitter = fraction > 0.0 ? fraction : 0.0; }
    void SetTranspositionJitter(double cents) noexcept;
    void SetWindow(const float* attack, const float* release, int bits) noexcept;

    // What tests and the oscillator's display read.
    double GetPosition() const noexcept { return position; }
    double GetSpeed() const noexcept { return speed; }
    double GetDirectionSign() const noexcept { return directionSign; }
    double GetNextOnset() const noexcept { return nextOnset; }
    double GetElapsed() const noexcept { return elapsed; }
    double GetRatio() const noexcept { return ratio; }
    double GetGain() const noexcept { return gain; }
    double GetGrainPeriod() const noexcept { return period; }
    double GetGrainLength() const noexcept { return lengthSet ? length : period; }
    double GetFadeIn() const noexcept { return fadeIn; }
    double GetFadeOut() const noexcept { return fadeOut; }
    double GetPositionJitter() const noexcept { return positionJitter; }
    double GetPeriodJitter() const noexcept { return periodJitter; }
    double GetTranspositionJitter() const noexcept { return transpositionJitter; }
    double GetMaxCents() const noexcept { return maxCents; }
    int GetWrapStart() const noexcept { return wrapStart; }
    int GetLoopMode() const noexcept { return loopMode; }
    double GetRangeStart() const noexcept { return rangeStart; }
    double GetRangeEnd() const noexcept { return rangeEnd; }
    const float* GetAttackTable() const noexcept { return attackTable; }
    int GetRingLength() const noexcept { return ring.length; }
    /** Grains started since Init. */
    std::uint64_t GetGrainCount() const noexcept { return grainsStarted; }
    /** The last grain read: its frames, channels, origin fraction and length. */
    int GetGrainFrames() const noexcept { return grainFrames; }
    int GetGrainChannelCount() const noexcept { return grainChannelCount; }
    double GetGrainOrigin() const noexcept { return grainOrigin; }
    double GetGrainLengthRead() const noexcept { return grainLength; }
    const float* GetGrainData() const noexcept { return grain; }
    GrainRandom& GetRandom() noexcept { return random; }

    // The steps of a grain, public for the tests of each.
    void Advance(double& position, double& speed, double frames) noexcept;
    void StartGrain(double offset, double position, double length) noexcept;
    void ReadGrain(double start, double length) noexcept;
    void ShapeGrain(double fadeInFrames, double fadeOutFrames) noexcept;
    void MixGrain(double offset, double grainGain, double grainRatio) noexcept;

  private:

    // Source.
    const float* source = nullptr;
    int sourceFrames = 0;
    int sourceChannels = 0;

    // Grain buffer: grain points just past the leading guard frame.
    float* grain = nullptr;
    int grainCapacityChannels = 0;
    int grainFrames = 0;
    int grainChannelCount = 0;
    double grainOrigin = 0.0;
    double grainLength = 0.0;

    GrainRing ring;

    // Limits.
    int maxGrainFrames = 0;
    double maxRatio = 1.0;
    double maxCents = 0.0;
    double sampleRate = 0.0;

    // Play state.
    double elapsed = 0.0;
    double position = 0.0;
    double speed = 0.0;
    double directionSign = 1.0;
    double nextOnset = 0.0;
    double pendingPosition = 0.0;
    double pendingSpeed = 0.0;
    bool positionPending = false;
    bool speedPending = false;

    // Controls.
    int wrapStart = -1;
    int loopMode = 0;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    double period = 0.0;
    double length = 0.0;
    bool lengthSet = false;
    double fadeIn = 0.5;
    double fadeOut = 0.5;
    double ratio = 1.0;
    double gain = 1.0;
    double positionJitter = 0.0;
    double periodJitter = 0.0;
    double transpositionJitter = 0.0;
    const float* attackTable = nullptr;
    const float* releaseTable = nullptr;
    int tableBits = 0;

    std::uint64_t grainsStarted = 0;
    GrainRandom random;
};
} // namespace vyr
