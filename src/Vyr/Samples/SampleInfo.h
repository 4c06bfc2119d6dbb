#pragma once

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The description of a sample: format, size, playback options, tuning and ranges, musical length, slice
    markers and the analysis chunks of its file. Readers and chunk parsers fill it, samples carry it,
    writers store it back.

    Threads: a plain copyable record. */
class SampleInfo
{
  public:
    /** Format codes of the source file. */
    enum Format : int32_t
    {
        FormatWav = 0,
        FormatAiff = 1,
        FormatSoundDesigner2 = 2,
        FormatCaf = 3,
        FormatLegacyBank = 4,
        FormatRex = 5,
        FormatFlac = 7,
        FormatMultiFile = 8,
        FormatOther = 9,
    };

    /** Every other field at its default; the playback options play frames 0 to frames. */
    SampleInfo(const int32_t& formatCode, uint32_t channelCount, uint32_t frameCount, uint32_t bitsPerSample,
               float sampleRate);

    /** True when beats per bar, the beat count and the beat unit are all non-zero. */
    bool HasMusicalLength() const noexcept;
    void GetMusicalLength(uint32_t& barCount, uint32_t& beatCount, uint32_t& perBar, uint32_t& unit) const;
    /** Stores the musical length and derives the tempo from it (0 when bars and beats are 0, or when the
        sample has no frames). */
    void SetMusicalLength(uint32_t barCount, uint32_t beatCount, uint32_t perBar, uint32_t unit);
    /** Stores the loop-analysis chunk and, when it parses, takes tempo and musical length from it. */
    void SetLupexChunk(const std::vector<uint8_t>& bytes);
    bool IsFlac() const noexcept { return format == FormatFlac; }

    String sourcePath;
    int32_t format;
    /** Multi-file samples: the format code of each part. */
    std::vector<int32_t> partFormats;
    String comment;
    uint32_t channels;
    uint32_t frames;
    uint32_t bitsPerSample;
    float sampleRate;
    SamplePlaybackOptions playbackOptions;
    /** The Lupex chunk came before the Zavi chunk in the file; writers keep that order. */
    bool lupexFirst = false;
    /** Beats per minute; 0 for none. */
    float tempo = 0.0f;
    float gain = 1.0f;
    /** Cents. */
    int32_t fineTune = 0;
    uint8_t rootKey = 60;
    uint8_t lowKey = 0;
    uint8_t highKey = 127;
    uint8_t lowVelocity = 0;
    uint8_t highVelocity = 127;
    std::vector<uint8_t> lupexChunk;
    uint32_t bars = 0;
    uint32_t beats = 0;
    uint32_t beatsPerBar = 0;
    uint32_t beatUnit = 0;
    /** Frame positions of transients or slices. */
    std::vector<uint32_t> markers;
    std::vector<uint8_t> zaviChunk;
    /** Each file of a multi-file sample supplies two channels. */
    bool stereoPairFiles = false;
    /** Streamed blocks are interleaved frames (ReadFrames); false means one buffer per channel. */
    bool interleaved = true;
};
} // namespace vyr
