#pragma once

#include <cmath>
#include <cstdint>

namespace vyr
{
/*  What a tempo-syncable effect keeps in the element (the same for every voice): the "SyncToHost" flag and
    the host tempo last seen by its processing. While synced, the effect's rate (or time) parameter holds a
    cycle length in beats, snapped to a tempo division; otherwise a frequency in Hz (or a time in seconds).
    Threads: the flag is written by the parameter setter, the tempo by the audio thread; both are plain
    whole-word fields read anywhere. */
struct TempoSync
{
    /** 1/60 in single precision: the factor of every conversion, kept so that results match bit for bit. */
    static constexpr float kPerMinute = 0.016666668f;
    /** One step below 60 in single precision, the time conversions' factor. */
    static constexpr float kSecondsPerMinute = 59.999996f;

    /** Hz to a division length in beats at a tempo: (tempo x 1/60) / hz + 0.0001, snapped down to a
        division (128 beats for 0 Hz). */
    static float RateToDivisionBeats(float tempo, float hertz) noexcept;
    /** Beats per cycle to Hz at a tempo, limited to the range. */
    static float BeatsToRate(float tempo, float beats, float minimum, float maximum) noexcept;
    /** The oscillator rate of a stored value: the value itself unsynced, tempo / 60 / beats synced. A
        non-finite or negative result counts as 0 Hz (a cycle of 0 beats, stored or modulated). */
    float CurrentRate(float stored) const noexcept
    {
        const float hertz = sync ? (lastTempo * kPerMinute) / stored : stored;
        return std::isfinite(hertz) && hertz > 0.0f ? hertz : 0.0f;
    }
    /** The delay in samples of a stored delay time at a rate: synced values are beats, capped at
        `maxSeconds` (tempo 0 gives the cap); the result is kept within a line of `capacity` (capacity - 2,
        the interpolation's room), and a negative or non-finite value counts as 0, since modulation can
        carry the time anywhere. */
    double DelaySamples(float stored, float sampleRate, std::uint64_t capacity,
                        float maxSeconds = 10.0f) const noexcept;
    /** Seconds to the division length in beats at the last tempo (the longest not above the beats). */
    float SecondsToDivisionBeats(float seconds) const noexcept;
    /** Beats to seconds at the last tempo, held within low..high (NaN gives high: tempo 0). */
    float BeatsToSeconds(float beats, float low, float high) const noexcept;

    bool sync = false;
    float lastTempo = 120.0f;
};
} // namespace vyr
