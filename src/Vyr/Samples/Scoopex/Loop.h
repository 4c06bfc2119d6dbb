#pragma once

#include <cstdint>
#include <vector>

namespace vyr::Scoopex
{
/** A candidate slice boundary of a loop. */
struct SliceMarker
{
    enum Kind : int32_t
    {
        SampleSlice = 0,
        Transient = 1,
        Other = 2,
    };

    int32_t kind = Other;
    uint32_t detectedPosition = 0;
    uint32_t position = 0;
    bool forced = false;
    bool hidden = false;
    bool disabled = false;
    float strength = 1.0f;
};

/** Which markers cut a loop into slices, and the sliced region [regionStart, regionEnd). */
struct SliceSettings
{
    float sensitivity = 0.5f;
    bool useSampleSlices = false;
    bool useTransients = false;
    bool useOtherMarkers = false;
    std::vector<SliceMarker> markers;
    uint32_t regionStart = 0;
    uint32_t regionEnd = 0;
};

/** Musical length and the tempo a loop is to play at. */
struct LoopTiming
{
    uint32_t bars = 0;
    uint32_t beats = 0;
    uint32_t beatsPerBar = 0;
    uint32_t beatUnit = 0;
    float tempo = 0.0f;
    /** Kept and written back; nothing acts on it. */
    bool timingFlag = false;
};

/** Per-slice playback settings of a loop. */
struct SlicePlayback
{
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    bool envelopeEnabled = false;
    float sliceExtension = 0.0f;
    float extensionTime = 0.0f;
    bool autoSliceExtension = false;
    float transpose = 0.0f;
    float fineTune = 0.0f;
    float gain = 0.0f;
};

/** The loop-slicing analysis of a sample. Samples hold it only through weak handles; its analysis and
    slicing come with the loop oscillators. Here: the reader of its stored form, the loop data block. */
class Loop
{
  public:
    virtual ~Loop();

    /** Parses a loop data block (versions 0 to 2) into the three records. False when the block is refused:
        wrong magic, a version above 2, a payload size outside the block, more than 1,000,000 markers, or
        fewer bytes than the markers and the fields after them need. On false the records may hold the
        fields read before the refusal. Any thread. */
    static bool ReadLoopData(const std::vector<uint8_t>& bytes, SliceSettings& settings, LoopTiming& timing,
                             SlicePlayback& playback);
};

/** Beats per minute of the region: (bars x beatsPerBar + beats) x sampleRate x 60 / (regionEnd -
    regionStart); 0 when the rate is 0, there are no beats or the region is empty. The beat count is
    formed in 64 bits. */
double ComputeTempo(uint32_t sampleRate, const SliceSettings& settings, const LoopTiming& timing);
} // namespace vyr::Scoopex
