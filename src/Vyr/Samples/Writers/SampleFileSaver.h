#pragma once

#include "Vyr/Samples/Writers/SampleWriter.h"

#include <optional>

namespace juce
{
class File;
class MemoryBlock;
}

namespace vyr
{
class MemorySample;
class Path;

/** Writes the whole sample beside target and moves it over target only when the file is complete, so a
    failed save leaves any old file as it was. A link is followed: the file it points at is replaced.
    False when the writer, the stream or the move failed.

    Threads: any thread but the audio thread (file I/O). */
bool SaveSampleFile(const juce::File& target, const MemorySample& sample, const SampleFileFormat& format);
/** The same for a path on the native disk (or on no volume); false, writing nothing, on any other volume,
    which cannot move a file written aside over another. */
bool SaveSampleFile(const Path& target, const MemorySample& sample, const SampleFileFormat& format);
/** The whole sample as the bytes of a WAV file; nothing when the writer fails. Threads: any. */
std::optional<juce::MemoryBlock> EncodeSampleAsWav(const MemorySample& sample);
} // namespace vyr
