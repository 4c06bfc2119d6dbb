#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
class Path;

/** One point of a brightness or pitch curve. */
struct CurvePoint
{
    /** Seconds from the start of the file. */
    float time = 0.0f;
    float value = 0.0f;
};

/*  Offline analyses that turn an audio file into a control curve an envelope can replay: its level, its
    brightness and its pitch. Each loads the whole file into memory once and works on it there; a path without
   a reader, a file without frames, a rate or a hop of 0 give an empty curve. Values that are not finite count
   as silence. SampleException for a file that cannot be decoded and std::bad_alloc from the load pass to the
   caller.

    Threads: the calling thread (not the audio thread: file I/O and allocation). */

/** The RMS (or peak) level per hop of `hop` frames, smoothed by a follower that closes two thirds of a step
   in attackMs rising and releaseMs falling; valuesPerSecond receives the curve's rate (0 for no curve). */
std::vector<float> AnalyzeLevelCurve(const Path& file, uint32_t hop, bool peak, float& valuesPerSecond,
                                     float attackMs, float releaseMs);
/** One point per hop: the spectral centroid as log base 1000 of (centroid / 20 Hz), within 0..1. */
std::vector<CurvePoint> AnalyzeBrightnessCurve(const Path& file, uint32_t hop);
/** MIDI note numbers of the voiced 40 ms blocks (the YIN method), stepping where unvoiced blocks lie between.
 */
std::vector<CurvePoint> AnalyzePitchCurve(const Path& file);
} // namespace vyr
