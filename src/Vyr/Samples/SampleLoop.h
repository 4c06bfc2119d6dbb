#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
/** A loop of a sample with its crossfade settings and the two gain tables the sample oscillators read
    while they play across the loop seam.

    The tables are rebuilt only by BuildCrossfadeTables and by the setters called with rebuild; a setter
    without rebuild marks them stale and leaves them (and their size) as they were.

    Threads: a plain record; whoever shares it serialises access. */
class SampleLoop
{
  public:
    enum Type : int32_t
    {
        Forward = 0,
        Alternate = 1,
        OneShot = 2,
    };

    SampleLoop() = default;
    SampleLoop(const Type& loopType, uint32_t loopStart, uint32_t loopEnd);
    SampleLoop(const SampleLoop&) = default;
    SampleLoop& operator=(const SampleLoop&) = default;
    virtual ~SampleLoop();

    void SetCrossfadeMidpoint(float position, bool rebuild);
    void SetCrossfadeMidpointGain(float gain, bool rebuild);
    /** With rebuild both tables take frames entries and are recomputed; without it only stale is set. */
    void SetCrossfadeLength(uint32_t frames, bool rebuild);
    void BuildCrossfadeTables();
    /** The tables themselves, not copies; valid until the next rebuild. */
    void GetCrossfadeTables(float*& fadeIn, float*& fadeOut);

    /** min(crossfade length, start, end - start): the crossfade never reaches before frame 0 nor exceeds
        the loop. */
    uint32_t GetEffectiveCrossfadeLength() const noexcept;

    Type type = Forward;
    uint32_t start = 0;
    /** One past the last looped frame. */
    uint32_t end = 0;
    bool crossfadeEnabled = false;
    /** Position of the midpoint within the crossfade, 0..1. */
    float crossfadeMidpoint = 0.5f;
    /** Gain of both curves at the midpoint; the single-precision 0.6666, not 2/3. */
    float crossfadeMidpointGain = 0.6666f;
    uint32_t crossfadeLength = 0;
    std::vector<float> fadeIn;
    std::vector<float> fadeOut;
    bool stale = false;
};
} // namespace vyr
