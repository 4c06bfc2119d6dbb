// The loop model: source, settings, slicing, stretch and the published slice tables.

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/OnsetDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr::Scoopex
{
namespace
{
/** Ordinary loops never reallocate their slice table. */
constexpr std::size_t kReservedSlices = 200;
/** A first onset this close to the start is the sample's own start, not a cut. */
constexpr float kLeadingOnsetSeconds = 0.002f;
/** Doubling the bars of a loop of no tempo would never reach 60 beats per minute: stop after this many. */
constexpr int kMaxHeuristicDoublings = 31;
constexpr double kMinimumHeuristicTempo = 60.0;
constexpr float kSoundEndWindowSeconds = 0.02f;
constexpr float kExtensionCrossfadeSeconds = 0.005f;

/** Loop data may carry any number: out-of-range and NaN values become the nearest representable count. */
int32_t RoundToInt32(double value) noexcept
{
    // Only NaN differs from itself. It would pass through the clamp unchanged, and casting it to
    // an integer is undefined.
    if (!(value == value))
        return 0;
    const double rounded = std::round(value);
    return static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

uint32_t RoundToUint32(double value) noexcept
{
    if (!(value == value))
        return 0;
    return static_cast<uint32_t>(std::clamp(std::round(value), 0.0, 4294967295.0));
}

// Drops the fraction, so 44,100.9 becomes 44,100. Negative, NaN and too large rates become 0, for
// which ComputeTempo reports no tempo.
uint32_t TruncatedRate(float rate) noexcept
{
    return rate >= 0.0f && rate < 4294967296.0f ? static_cast<uint32_t>(rate) : 0u;
}

// A loop of natural tempo 120 played at 100 gets ratio 1.2; its 88,200 frames recorded at 44,100
// and rendered at 48,000 then last 115,200 output frames. Without a natural tempo the playing
// tempo stands in, which gives ratio 1. A playing tempo that is not above 0 gives ratio 0 and
// length 0.
LoopStretch StretchOf(double natural, float tempo, uint32_t regionStart, uint32_t regionEnd, float renderRate,
                      float sampleRate) noexcept
{
    LoopStretch stretch;
    if (!(natural > 0.0))
        natural = tempo;
    // The trip through float makes the ratio equal to the one Loop keeps in its float
    // stretchRatio, so gates worked out from either agree.
    stretch.ratio = tempo > 0.0f ? static_cast<double>(static_cast<float>(natural / tempo)) : 0.0;
    if (sampleRate <= 0.0f || regionEnd <= regionStart)
        return stretch;
    const float frames = static_cast<float>(stretch.ratio) * static_cast<float>(regionEnd - regionStart) * renderRate
                         / sampleRate;
    stretch.length = RoundToUint32(static_cast<double>(frames));
    return stretch;
}

// Maps the region's first frame to 0 and its last to length - 1. In a region of 101 frames
// stretched to 201, frame 50 lands on 50 x 200 / 100 = 100. Frames outside the region give 0, the
// same answer as its first frame, so callers must tell the two apart themselves.
uint32_t OutputPosition(uint32_t regionStart, uint32_t regionEnd, uint32_t length, uint32_t frame) noexcept
{
    if (length == 0 || regionStart >= regionEnd || frame < regionStart || frame >= regionEnd)
        return 0;
    // A single frame would make the divisor below 0.
    if (regionEnd - regionStart == 1)
        return 0;
    const double position = std::round(static_cast<double>(frame - regionStart) * static_cast<double>(length - 1)
                                       / static_cast<double>(regionEnd - regionStart - 1));
    return static_cast<uint32_t>(std::min(static_cast<double>(length - 1), position));
}

// Works in milliseconds: L is the slice as recorded, P its length once transposed, S the room it
// gets in the stretched loop. The fades and the total are chosen from these, turned into output
// frames by k, and the sustain takes what is left, so the three parts add up to the total unless
// the fades alone exceed it.
SliceGate Gate(uint32_t length, float sampleRate, float renderRate, const SlicePlayback& playback,
               double ratio) noexcept
{
    SliceGate gate;
    if (sampleRate <= 0.0f)
        return gate;
    const double k = static_cast<double>(renderRate) * 0.001;
    const double L = static_cast<double>(length) * 1000.0 / static_cast<double>(sampleRate);
    const double semitones = static_cast<double>(playback.transpose) + static_cast<double>(playback.fineTune) * 0.01;
    const double P = L * std::exp2(-semitones / 12.0);
    const double S = ratio * L;
    double fadeIn = 0.0;
    double release = 0.0;
    double total = 0.0;
    // The slice runs out before its room does, so its tail is extended to fill the gap. With L and
    // P at 1000, ratio 1.2 and sliceExtension 1, the fade is 20, the extension 200, the release
    // 220 and the total 1200. At 48,000 that is 10 frames in, 47,030 held and 10,560 out.
    if (S >= P)
    {
        // The fade is 4 percent of the recorded slice, at most 20 ms and never longer than the
        // transposed slice.
        const double fade = std::min({0.04 * L, 20.0, P});
        fadeIn = std::min(P - fade, 0.2);
        const double extension = std::min((S - P) * static_cast<double>(playback.sliceExtension), P);
        release = fade + extension;
        total = P + extension;
    }
    else
    {
        // The room ends first, so the slice is cut with a short release that runs past it. With P
        // at 1000 and S at 800, the total is 801.5 ms, overlapping the next slice by 1.5 ms.
        release = std::min(P, 1.5);
        fadeIn = std::min(P - release, 0.2);
        total = std::min(S + release, P);
    }
    gate.fadeInFrames = std::max(0, RoundToInt32(fadeIn * k));
    gate.fadeOutFrames = std::max(0, RoundToInt32(release * k));
    // Subtracting in 64 bits avoids overflow when the counts sit at the 32-bit limits.
    const int64_t sustain = int64_t{RoundToInt32(total * k)} - gate.fadeInFrames - gate.fadeOutFrames;
    gate.sustainFrames = static_cast<int32_t>(std::clamp<int64_t>(sustain, 0, INT32_MAX));
    return gate;
}
} // namespace

// ---- Free functions ---------------------------------------------------------------------------------------

LoopStretch ComputeStretch(const SliceTable& table, float tempo) noexcept
{
    return StretchOf(table.naturalTempo, tempo > 0.0f ? tempo : table.tempo, table.regionStart, table.regionEnd,
                     table.renderRate, table.sampleRate);
}

uint32_t OutputPositionOf(const SliceTable& table, uint32_t length, uint32_t sampleFrame) noexcept
{
    return OutputPosition(table.regionStart, table.regionEnd, length, sampleFrame);
}

SliceGate GateOf(const SliceTable& table, uint32_t length, double stretchRatio) noexcept
{
    return Gate(length, table.sampleRate, table.renderRate, table.playback, stretchRatio);
}

// The order of the tests sets the precedence: the kind's switch and disabled beat forced, and
// forced beats hidden and the sensitivity. An index past the end counts as inactive.
bool IsMarkerActive(const SliceSettings& settings, std::size_t index, bool includeHidden)
{
    if (index >= settings.markers.size())
        return false;
    const SliceMarker& marker = settings.markers[index];
    bool switchOn = false;
    switch (marker.kind)
    {
    case SliceMarker::SampleSlice:
        switchOn = settings.useSampleSlices;
        break;
    case SliceMarker::Transient:
        switchOn = settings.useTransients;
        break;
    case SliceMarker::Other:
        switchOn = settings.useOtherMarkers;
        break;
    default:
        return false;
    }
    if (!switchOn || marker.disabled)
        return false;
    if (marker.forced)
        return true;
    if (marker.hidden && !includeHidden)
        return false;
    if (marker.kind == SliceMarker::Transient)
    {
        // Squaring gives finer control near full sensitivity: 0.5 asks for a strength of 0.25, 0.8
        // for 0.04, and 1 lets through every strength from 0 up. The other kinds ignore strength.
        const float threshold = (1.0f - settings.sensitivity) * (1.0f - settings.sensitivity);
        return marker.strength >= threshold;
    }
    return true;
}

PlaybackRates ComputePlaybackRate(float semitones, float sampleRate, float renderRate) noexcept
{
    PlaybackRates rates;
    if (renderRate <= 0.0f)
        return rates;
    rates.plain = static_cast<double>(sampleRate) / static_cast<double>(renderRate);
    rates.transposed = std::exp2(static_cast<double>(semitones) / 12.0) * rates.plain;
    return rates;
}

// Takes the final 20 ms as the noise floor and walks backwards from just before it to the first
// frame that stands clearly above. For a slice at 1000 of 10,000 frames at 44,100, the window is
// 882 frames, the floor is measured from 10,118 on and the walk starts at 10,117.
uint32_t FindSoundEnd(uint32_t start, uint32_t length, const LoopSource* source)
{
    const uint32_t window = static_cast<uint32_t>(std::max(0.0f, SampleRateOf(source) * kSoundEndWindowSeconds));
    const SampleView view = ViewOf(source);
    // A slice no longer than the window has nothing to compare with the floor, and the unsigned
    // arithmetic below relies on window being smaller than length. The end is formed in 64 bits so
    // that a large start cannot wrap past the check.
    if (window >= length || view.data == nullptr || uint64_t{start} + length > view.frames)
        return start;
    float peak = 0.0f;
    for (uint32_t frame = start + length - window; frame < start + length; ++frame)
        for (uint32_t c = 0; c < view.channels; ++c)
            peak = std::max(peak, std::abs(view.At(c, frame)));
    const float threshold = 2.0f * peak;
    for (uint32_t frame = start + length - window - 1; frame > start; --frame)
        for (uint32_t c = 0; c < view.channels; ++c)
            if (std::abs(view.At(c, frame)) > threshold)
                return frame;
    return start;
}

// ---- Construction -----------------------------------------------------------------------------------------

Loop::Loop(MemorySample* sample, bool useSimpleTempoHeuristic)
{
    slices.reserve(kReservedSlices);
    // Without a source no table is published, so AcquireTable returns null, and the operations
    // below store their values and stop there.
    if (sample == nullptr)
        return;
    auto made = std::make_unique<LoopSource>();
    const SampleInfo description = sample->GetInfo();
    made->slicePoints = description.markers;
    uint32_t bars = 0;
    uint32_t beats = 0;
    uint32_t perBar = 0;
    uint32_t unit = 0;
    description.GetMusicalLength(bars, beats, perBar, unit);
    // Without a bar length the beats cannot be split into bars, so the musical length stays unset
    // and InitialiseSettings assumes one 4/4 bar.
    if ((bars != 0 || beats != 0) && perBar != 0)
    {
        // Formed in 64 bits: a file may claim any bar count.
        const uint64_t total = uint64_t{bars} * perBar + beats;
        made->totalBeats = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
        made->beatsPerBar = perBar;
        made->beatUnit = unit;
    }
    made->chunk = description.lupexChunk;
    made->sample = sample;
    made->is16Bit = dynamic_cast<MemorySampleImpl<short>*>(sample) != nullptr;
    SetSource(std::move(made), useSimpleTempoHeuristic);
}

// Frees the current table here and the retired ones with their vector, without looking at user
// counts. Voices must have given back their tables before the loop goes.
Loop::~Loop()
{
    delete published.exchange(nullptr);
}

void Loop::SetSource(std::unique_ptr<LoopSource> newSource, bool useSimpleTempoHeuristic)
{
    source = std::move(newSource);
    analysed = false;
    if (source == nullptr)
        return;
    InitialiseSettings(useSimpleTempoHeuristic);
    // Also replaces a region that came with the loop data; a different one takes hold through
    // ApplySettings.
    settings.regionStart = 0;
    settings.regionEnd = NumFramesOf(source.get());
    // The slices must exist before the next three steps fill in their fields, and the gates need
    // the stretch ratio computed before them. Publishing comes last because it copies the results.
    BuildSlices();
    ComputeLoopStretch();
    UpdateSlicePlayback();
    UpdateSliceGates();
    Publish();
}

void Loop::InitialiseSettings(bool useSimpleTempoHeuristic)
{
    // Loop data wins over anything derived from the sample, and no onset detection runs then. A
    // refused block may have filled part of the records, so the code below sets every field again.
    if (!source->chunk.empty() && ReadLoopData(source->chunk, settings, timing, playback))
        return;
    const uint32_t frames = NumFramesOf(source.get());
    settings.useSampleSlices = true;
    settings.useTransients = true;
    settings.useOtherMarkers = true;
    settings.regionStart = 0;
    settings.regionEnd = frames;

    const uint32_t wholeRate = TruncatedRate(SampleRateOf(source.get()));
    if (source->beatsPerBar.value_or(0) != 0 && source->beatUnit.value_or(0) != 0
        && source->totalBeats.value_or(0) != 0)
    {
        // A total of 18 beats in bars of 4 becomes 4 bars and 2 beats.
        timing.bars = *source->totalBeats / *source->beatsPerBar;
        timing.beats = *source->totalBeats % *source->beatsPerBar;
        timing.beatsPerBar = *source->beatsPerBar;
        timing.beatUnit = *source->beatUnit;
    }
    else
    {
        timing.bars = 1;
        timing.beats = 0;
        timing.beatsPerBar = 4;
        timing.beatUnit = 4;
        if (useSimpleTempoHeuristic)
        {
            // A loop without a tempo (no frames, no rate) cannot be doubled into one: the doubling is bounded.
            for (int doubling = 0; doubling < kMaxHeuristicDoublings; ++doubling)
            {
                // A 12-second loop starts at 20 beats per minute for one bar and goes through 40
                // to 80, ending with 4 bars. The region has to be set before this, since the tempo
                // is measured over it.
                const double natural = ComputeTempo(wholeRate, settings, timing);
                if (!(natural > 0.0) || natural >= kMinimumHeuristicTempo || timing.bars > UINT32_MAX / 2)
                    break;
                timing.bars *= 2;
            }
        }
    }
    // The playing tempo starts at the natural one, so a fresh loop has ratio 1.
    timing.tempo = static_cast<float>(ComputeTempo(wholeRate, settings, timing));
    settings.sensitivity = 0.5f;
    playback = SlicePlayback{};
    playback.decay = 0.5f;
    playback.sliceExtension = 1.0f;
    playback.extensionTime = 0.5f;
    playback.autoSliceExtension = true;
    timing.timingFlag = false;

    settings.markers.clear();
    if (source->slicePoints.empty())
    {
        settings.useSampleSlices = false;
        DetectTransients();
        return;
    }
    // Points at or past the end of the sample are dropped.
    for (uint32_t point : source->slicePoints)
        if (point < frames)
        {
            SliceMarker marker;
            marker.kind = SliceMarker::SampleSlice;
            marker.detectedPosition = point;
            marker.position = point;
            // Sensitivity does not apply to the file's own points; the kind's switch or disabled
            // can still silence them.
            marker.forced = true;
            marker.strength = 0.75f;
            settings.markers.push_back(marker);
        }
    // BuildSlices stops at the first marker beyond the region, so the list has to be in ascending
    // order.
    std::sort(settings.markers.begin(), settings.markers.end(),
              [](const SliceMarker& a, const SliceMarker& b) { return a.position < b.position; });
}

void Loop::DetectTransients()
{
    const SampleView view = ViewOf(source.get());
    // The detector takes one float array per channel, so the samples are copied out. The pointers
    // refer into these buffers, which must not be resized until it returns.
    std::vector<std::vector<float>> buffers(view.channels, std::vector<float>(view.frames));
    std::vector<const float*> pointers(view.channels);
    for (uint32_t c = 0; c < view.channels; ++c)
    {
        for (uint32_t frame = 0; frame < view.frames; ++frame)
            buffers[c][frame] = view.At(c, frame);
        pointers[c] = buffers[c].data();
    }
    settings.markers.clear();
    const float rate = SampleRateOf(source.get());
    std::vector<Onset> onsets;
    DetectOnsets(TruncatedRate(rate), view.channels, view.frames, pointers.data(), onsets, onsetSpacing);
    const auto lead = static_cast<uint32_t>(std::max(0.0f, rate * kLeadingOnsetSeconds));
    // Only the first onset is tested. At 44,100 the limit is 88 frames, so one at 50 is skipped
    // and one at 88 is kept.
    std::size_t first = 0;
    if (!onsets.empty() && onsets.front().position < lead)
        first = 1;
    for (std::size_t i = first; i < onsets.size(); ++i)
    {
        SliceMarker marker;
        marker.kind = SliceMarker::Transient;
        marker.detectedPosition = onsets[i].position;
        marker.position = onsets[i].position;
        marker.strength = onsets[i].strength;
        settings.markers.push_back(marker);
    }
    analysed = true;
}

// ---- Slicing and stretch ----------------------------------------------------------------------------------

void Loop::BuildSlices()
{
    // Every active marker closes the slice before it and opens the next. A region of 0 to 1000
    // with markers at 250 and 600 gives slices of 250, 350 and 400 frames; if the one at 600 is
    // inactive, the second slice runs on to 1000.
    slices.clear();
    const uint32_t frames = NumFramesOf(source.get());
    uint32_t cur = settings.regionStart;
    std::size_t index = 0;
    const std::vector<SliceMarker>& markers = settings.markers;
    // The region's start is a boundary anyway, so markers on or before it add nothing.
    while (index < markers.size() && markers[index].position <= cur)
        ++index;
    for (; index < markers.size(); ++index)
    {
        const uint32_t position = markers[index].position;
        if (position >= settings.regionEnd)
            break;
        // The position test skips duplicates, which would otherwise produce slices of length 0.
        if (!IsMarkerActive(settings, index, false) || position <= cur)
            continue;
        // Slices are clipped to the sample, as the region may reach beyond its end; the test also
        // keeps the subtraction from wrapping.
        if (cur < frames)
            AddSlice(cur, std::min(frames - cur, position - cur));
        cur = position;
    }
    // A region that ends before it starts (loop data is taken as it is) gives no last slice.
    if (settings.regionEnd > cur && cur < frames)
        AddSlice(cur, std::min(frames - cur, settings.regionEnd - cur));
}

// Sets only what depends on the sample itself. The output position, envelope and gate stay 0 until
// the update steps run.
void Loop::AddSlice(uint32_t start, uint32_t length)
{
    Slice slice;
    slice.start = start;
    slice.length = length;
    slice.soundEnd = FindSoundEnd(start, length, source.get());
    slices.push_back(slice);
}

float Loop::GetRenderRate() const noexcept
{
    return renderSampleRate > 0.0f ? renderSampleRate : SampleRateOf(source.get());
}

float Loop::GetSampleRate() const noexcept
{
    if (renderSampleRate > 0.0f)
        return renderSampleRate;
    if (source != nullptr)
        return SampleRateOf(source.get());
    return 44100.0f;
}

void Loop::ComputeLoopStretch()
{
    const double natural = ComputeTempo(TruncatedRate(SampleRateOf(source.get())), settings, timing);
    const LoopStretch stretch = StretchOf(natural, timing.tempo, settings.regionStart, settings.regionEnd,
                                          GetRenderRate(), SampleRateOf(source.get()));
    stretchRatio = static_cast<float>(stretch.ratio);
    stretchedLength = stretch.length;
    // Without a stretched length the slices keep the output positions they had, which are 0 right
    // after BuildSlices.
    if (stretchedLength == 0 || settings.regionStart >= settings.regionEnd)
        return;
    for (Slice& slice : slices)
        if (slice.start >= settings.regionStart && slice.start < settings.regionEnd)
            slice.outputPosition =
                OutputPosition(settings.regionStart, settings.regionEnd, stretchedLength, slice.start);
}

void Loop::UpdateSlicePlayback()
{
    const float renderRate = GetRenderRate();
    const float sampleRate = SampleRateOf(source.get());
    const float ratio = renderRate > 0.0f ? sampleRate / renderRate : 0.0f;
    const double pitch = std::exp2((static_cast<double>(playback.transpose)
                                    + static_cast<double>(playback.fineTune) * 0.01)
                                   / 12.0);
    const float extension = std::clamp(playback.extensionTime, 0.0f, 1.0f);
    for (Slice& slice : slices)
    {
        // Envelope times are in seconds and counted in output frames: 0.01 at a render rate of
        // 48,000 is 480.
        slice.attackFrames = RoundToInt32(static_cast<double>(playback.attack * renderRate));
        slice.holdFrames = RoundToInt32(static_cast<double>(playback.hold * renderRate));
        slice.decayFrames = RoundToInt32(static_cast<double>(playback.decay * renderRate));
        slice.sustainLevel = playback.sustain;
        slice.envelopeEnabled = playback.envelopeEnabled;
        // Recorded at 44,100, rendered at 48,000 and transposed up 12 semitones, a slice is read
        // at 0.91875 x 2 = 1.8375 sample frames per output frame.
        slice.playbackRate = static_cast<double>(ratio) * pitch;
        // soundEnd is never below start, so this cannot wrap. When FindSoundEnd found nothing it
        // is 0, and the tail covers the whole slice.
        if (playback.autoSliceExtension)
            slice.extensionPoint = slice.soundEnd - slice.start;
        else
        {
            const float length = static_cast<float>(slice.length);
            // The extension is the share of the slice that forms the tail: 0.5 of 10,000 frames
            // puts the point at 5000, 0 at the end of the slice and 1 at its start.
            slice.extensionPoint = RoundToUint32(static_cast<double>(length - extension * length));
        }
        // Counted at the sample's rate, not the render rate, because it measures frames of the
        // sample: 240 at 48,000.
        slice.extensionCrossfade = RoundToUint32(static_cast<double>(sampleRate * kExtensionCrossfadeSeconds));
    }
}

void Loop::UpdateSliceGates()
{
    const float renderRate = GetRenderRate();
    const float sampleRate = SampleRateOf(source.get());
    for (Slice& slice : slices)
    {
        const SliceGate gate = Gate(slice.length, sampleRate, renderRate, playback, stretchRatio);
        slice.fadeInFrames = gate.fadeInFrames;
        slice.gateSustainFrames = gate.sustainFrames;
        slice.fadeOutFrames = gate.fadeOutFrames;
    }
}

// ---- Operations -------------------------------------------------------------------------------------------

void Loop::SetSampleRate(float rate)
{
    if (rate == renderSampleRate)
        return;
    renderSampleRate = rate;
    if (source == nullptr)
        return;
    // Slice boundaries and sound ends are sample frames and do not depend on the render rate, so
    // the slices are not rebuilt.
    ComputeLoopStretch();
    UpdateSlicePlayback();
    UpdateSliceGates();
    Publish();
}

void Loop::ApplySettings(const SliceSettings& newSettings, const LoopTiming& newTiming,
                         const SlicePlayback& newPlayback)
{
    settings = newSettings;
    // The loop's own flag survives; the one in newTiming is ignored.
    const bool flag = timing.timingFlag;
    timing = newTiming;
    timing.timingFlag = flag;
    playback = newPlayback;
    if (source == nullptr)
        return;
    BuildSlices();
    ComputeLoopStretch();
    UpdateSlicePlayback();
    UpdateSliceGates();
    Publish();
}

std::unique_ptr<Loop> Loop::CopyForRendering(float renderRate) const
{
    auto copy = std::make_unique<Loop>();
    copy->onsetSpacing = onsetSpacing;
    copy->settings = settings;
    copy->timing = timing;
    copy->playback = playback;
    // The copied slices already carry their boundaries and sound ends, so the sample is not
    // scanned again; only the values that depend on the render rate are recomputed below.
    copy->slices = slices;
    copy->analysed = analysed;
    copy->renderSampleRate = renderRate;
    if (source == nullptr)
        return copy;
    // The copy gets a source object of its own, so the table it publishes does not point into this
    // loop.
    copy->source = std::make_unique<LoopSource>(*source);
    copy->ComputeLoopStretch();
    copy->UpdateSlicePlayback();
    copy->UpdateSliceGates();
    copy->Publish();
    return copy;
}

void Loop::UpdateTiming(const LoopTiming& newTiming)
{
    timing.bars = newTiming.bars;
    timing.beats = newTiming.beats;
    timing.beatsPerBar = newTiming.beatsPerBar;
    timing.beatUnit = newTiming.beatUnit;
    timing.tempo = newTiming.tempo;
    UpdateStretch();
}

void Loop::UpdateStretch()
{
    if (source == nullptr)
        return;
    // Envelope frames and playback rates do not depend on the tempo and are left alone. The gates
    // do, through the stretch ratio.
    ComputeLoopStretch();
    UpdateSliceGates();
    Publish();
}

void Loop::RefreshSlices()
{
    if (source == nullptr)
        return;
    // Playback settings leave the stretch untouched, but transpose, fine tune and slice extension
    // change the gates.
    UpdateSlicePlayback();
    UpdateSliceGates();
    Publish();
}

// ---- Published tables -------------------------------------------------------------------------------------

void Loop::Publish()
{
    auto table = std::make_unique<SliceTable>();
    table->slices = slices;
    table->regionStart = settings.regionStart;
    table->regionEnd = settings.regionEnd;
    table->sampleRate = SampleRateOf(source.get());
    table->naturalTempo = ComputeTempo(TruncatedRate(table->sampleRate), settings, timing);
    table->tempo = timing.tempo;
    table->renderRate = GetRenderRate();
    table->timing = timing;
    table->playback = playback;
    // The table borrows the loop's source, so it must not be used after the loop is gone, even by
    // a voice still counted as a user.
    table->source = source.get();

    // The lock only keeps publishers apart; readers never take it.
    std::lock_guard<std::mutex> hold(publishLock);
    // The swap has to come before the wait below: a reader that starts after it can load only the
    // new table. The old one may still be playing, so it is retired rather than deleted.
    SliceTable* previous = published.exchange(table.release());
    if (previous != nullptr)
        retired.emplace_back(previous);
    // Once no reader is between loading the pointer and counting itself, no one can take a retired table any
    // more: those without users can go. Readers stay there for a few instructions.
    while (acquiring.load() != 0)
    {
    }
    // A table held by a voice stays in the list through any number of changes and goes at the
    // first publish after its last release, or with the loop.
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const std::unique_ptr<SliceTable>& old) { return old->users.load() == 0; }),
                  retired.end());
}

const SliceTable* Loop::AcquireTable() const noexcept
{
    // Announces the reader before it loads the pointer. Otherwise Publish could swap and free the
    // table between the load and the count.
    acquiring.fetch_add(1);
    const SliceTable* table = published.load();
    if (table != nullptr)
        table->users.fetch_add(1);
    // Must follow the count above; from here on, the table's own user count keeps it alive.
    acquiring.fetch_sub(1);
    return table;
}

void Loop::ReleaseTable(const SliceTable* table) noexcept
{
    // Each successful AcquireTable needs exactly one release. Dropping the count to 0 only marks
    // the table as free to go; a later Publish deletes it.
    if (table != nullptr)
        table->users.fetch_sub(1);
}
} // namespace vyr::Scoopex
