#pragma once

#include "Vyr/Samples/Scoopex/LoopSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
class MemorySample;
}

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

    bool operator==(const SliceMarker&) const = default;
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

    bool operator==(const SliceSettings&) const = default;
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

    bool operator==(const LoopTiming&) const = default;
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

    bool operator==(const SlicePlayback&) const = default;
};

/** One entry of a loop's slice table: where the slice lies in the sample and what a player needs to play it. */
struct Slice
{
    uint32_t start = 0;
    uint32_t length = 0;
    /** Absolute frame where the slice's sound ends (see FindSoundEnd). */
    uint32_t soundEnd = 0;
    /** First frame of the slice in the stretched output. */
    uint32_t outputPosition = 0;
    int32_t attackFrames = 0;
    int32_t holdFrames = 0;
    int32_t decayFrames = 0;
    float sustainLevel = 0.0f;
    bool envelopeEnabled = false;
    /** Sample frames read per output frame. */
    double playbackRate = 0.0;
    /** Offset from start where the loopable tail begins. */
    uint32_t extensionPoint = 0;
    uint32_t extensionCrossfade = 0;
    int32_t fadeInFrames = 0;
    int32_t gateSustainFrames = 0;
    int32_t fadeOutFrames = 0;
};

/** The declick gate of a slice in one stretch. */
struct SliceGate
{
    int32_t fadeInFrames = 0;
    int32_t sustainFrames = 0;
    int32_t fadeOutFrames = 0;
};

/** A loop stretched to one tempo: how many times longer it lasts than recorded, and its length in output
    frames. */
struct LoopStretch
{
    double ratio = 0.0;
    uint32_t length = 0;
};

/** What the audio thread reads of a loop: an immutable copy of its slice table and of the settings that
    playing it needs, published by the loop whenever they change. Voices stretch it to their own tempo
    (ComputeStretch, OutputPositionOf, GateOf), so voices at different tempos share one table. */
struct SliceTable
{
    std::vector<Slice> slices;
    uint32_t regionStart = 0;
    uint32_t regionEnd = 0;
    /** The loop's natural tempo (0 when it has none) and the tempo it was set to play at. */
    double naturalTempo = 0.0;
    float tempo = 0.0f;
    float sampleRate = 0.0f;
    float renderRate = 0.0f;
    LoopTiming timing;
    SlicePlayback playback;
    const LoopSource* source = nullptr;
    /** Voices that hold the table; it is freed off the audio thread once none does. */
    mutable std::atomic<int32_t> users{0};
};

/** The stretch of the table's region to a playing tempo; a tempo of 0 or less plays at the table's own. */
LoopStretch ComputeStretch(const SliceTable& table, float tempo) noexcept;
/** Where a slice starting at sampleFrame begins in a stretch of `length` output frames. */
uint32_t OutputPositionOf(const SliceTable& table, uint32_t length, uint32_t sampleFrame) noexcept;
/** The declick gate of a slice of `length` frames at a stretch ratio. */
SliceGate GateOf(const SliceTable& table, uint32_t length, double stretchRatio) noexcept;

/*  The model of one loop sample: its slices, its musical length and natural tempo, its stretch to a playing
    tempo and, per slice, what a player needs. Markers of three kinds (the file's slice points, onsets found
    by the transient detection, other markers) cut the sample; sensitivity and per-kind switches decide which.

    Threads: settings, timing and playback change on one thread at a time, off the audio thread (loading,
    the message thread); every change publishes a new SliceTable. The audio thread reads only published
    tables (AcquireTable, ReleaseTable), never the fields below, and never frees a table. */
class Loop
{
  public:
    /** A loop over the sample (null: an empty loop); the heuristic doubles the bars of a sample without a
        musical length until its tempo reaches 60 beats per minute. */
    explicit Loop(MemorySample* sample = nullptr, bool useSimpleTempoHeuristic = false);
    virtual ~Loop();

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    /** Parses a loop data block (versions 0 to 2) into the three records. False when the block is refused:
        wrong magic, a version above 2, a payload size outside the block, more than 1,000,000 markers, or
        fewer bytes than the markers and the fields after them need. On false the records may hold the
        fields read before the refusal. Any thread. */
    static bool ReadLoopData(const std::vector<uint8_t>& bytes, SliceSettings& settings, LoopTiming& timing,
                             SlicePlayback& playback);
    /** Writes the version-2 block of the records into bytes (replacing what it held); on an allocation
        failure bytes stay as they were. Any thread. */
    static void WriteLoopData(const SliceSettings& settings, const LoopTiming& timing,
                              const SlicePlayback& playback, std::vector<uint8_t>& bytes);

    /** renderSampleRate when set, else the sample's rate, else 44,100. */
    float GetSampleRate() const noexcept;
    void SetSampleRate(float rate);
    void ApplySettings(const SliceSettings& newSettings, const LoopTiming& newTiming,
                       const SlicePlayback& newPlayback);
    void UpdateTiming(const LoopTiming& newTiming);
    /** After timing.tempo was written directly. */
    void UpdateStretch();
    /** After a playback field was written directly. */
    void RefreshSlices();

    /** A loop of its own over the same sample, with this loop's settings, timing, playback and slices, rendered
        at renderRate: an export plays it while the voices keep this one, whose render rate it never changes.
        The copy does not own the sample either. Threads: the thread that changes this loop's settings. */
    std::unique_ptr<Loop> CopyForRendering(float renderRate) const;

    const LoopSource* GetSource() const noexcept { return source.get(); }
    bool IsAnalysed() const noexcept { return analysed; }

    /** The current table with one more user, or null before the loop has a source. Threads: any (the audio
        thread included); lock-free. */
    const SliceTable* AcquireTable() const noexcept;
    /** Gives back a table taken with AcquireTable. Threads: any; never frees. */
    static void ReleaseTable(const SliceTable* table) noexcept;
    /** The current table without taking it; compare only. Threads: any. */
    const SliceTable* PeekTable() const noexcept { return published.load(); }

    float onsetSpacing = 75.0f;
    SliceSettings settings;
    LoopTiming timing;
    SlicePlayback playback;
    std::vector<Slice> slices;
    float stretchRatio = 0.0f;
    uint32_t stretchedLength = 0;

  private:
    void SetSource(std::unique_ptr<LoopSource> newSource, bool useSimpleTempoHeuristic);
    void InitialiseSettings(bool useSimpleTempoHeuristic);
    void DetectTransients();
    void BuildSlices();
    void AddSlice(uint32_t start, uint32_t length);
    void ComputeLoopStretch();
    void UpdateSlicePlayback();
    void UpdateSliceGates();
    float GetRenderRate() const noexcept;
    /** Copies the slice table and what playing it needs into a new table and makes it the current one;
        frees the retired tables no voice holds any more. */
    void Publish();

    std::unique_ptr<LoopSource> source;
    bool analysed = false;
    float renderSampleRate = 0.0f;

    std::atomic<SliceTable*> published{nullptr};
    /** Readers between loading the current pointer and counting themselves as users of it. */
    mutable std::atomic<int32_t> acquiring{0};
    std::vector<std::unique_ptr<SliceTable>> retired;
    std::mutex publishLock;
};

/** Beats per minute of the region: (bars x beatsPerBar + beats) x sampleRate x 60 / (regionEnd -
    regionStart); 0 when the rate is 0, there are no beats or the region is empty. The beat count is
    formed in 64 bits. */
double ComputeTempo(uint32_t sampleRate, const SliceSettings& settings, const LoopTiming& timing);
/** Whether the marker at index cuts: its kind's switch, disabled, forced, hidden and the sensitivity. */
bool IsMarkerActive(const SliceSettings& settings, std::size_t index, bool includeHidden);
/** 2^(semitones/12) x sampleRate / renderRate, and sampleRate / renderRate. */
struct PlaybackRates
{
    double transposed = 0.0;
    double plain = 0.0;
};
PlaybackRates ComputePlaybackRate(float semitones, float sampleRate, float renderRate) noexcept;
/** The last frame of the slice louder than twice the peak of its final 20 ms; start when there is none. */
uint32_t FindSoundEnd(uint32_t start, uint32_t length, const LoopSource* source);
} // namespace vyr::Scoopex
