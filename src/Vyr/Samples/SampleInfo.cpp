/*
 * Fills a sample's description and keeps its tempo in step with its musical length. The length
 * comes either from explicit bars and beats, where the tempo follows from the frame count, or from
 * a loop-analysis chunk, which supplies its own timing.
 */
#include "Vyr/Samples/SampleInfo.h"

#include "Vyr/Samples/Scoopex/Loop.h"

#include <limits>

namespace vyr
{
SampleInfo::SampleInfo(const int32_t& formatCode, uint32_t channelCount, uint32_t frameCount, uint32_t bits,
                       float rate)
    : format(formatCode), channels(channelCount), frames(frameCount), bitsPerSample(bits), sampleRate(rate),
      playbackOptions(0, static_cast<int32_t>(std::min<uint32_t>(frameCount, INT32_MAX)))
{
}

bool SampleInfo::HasMusicalLength() const noexcept
{
    return beatsPerBar != 0 && bars * beatsPerBar + beats != 0 && beatUnit != 0;
}

void SampleInfo::GetMusicalLength(uint32_t& barCount, uint32_t& beatCount, uint32_t& perBar,
                                  uint32_t& unit) const
{
    barCount = bars;
    beatCount = beats;
    perBar = beatsPerBar;
    unit = beatUnit;
}

void SampleInfo::SetMusicalLength(uint32_t barCount, uint32_t beatCount, uint32_t perBar, uint32_t unit)
{
    bars = barCount;
    beats = beatCount;
    beatsPerBar = perBar;
    beatUnit = unit;
    // Without frames there is no length to fit the beats into: the tempo stays unknown.
    if ((bars != 0 || beats != 0) && frames != 0)
    {
        // Beats over seconds: 2 bars of 4 at 44100 Hz over 176400 frames give 8 * 60 * 44100 /
        // 176400 = 120.
        const uint32_t totalBeats = bars * beatsPerBar + beats;
        tempo = static_cast<float>(totalBeats) * 60.0f * sampleRate / static_cast<float>(frames);
    }
    else
    {
        tempo = 0.0f;
    }
}

void SampleInfo::SetLupexChunk(const std::vector<uint8_t>& bytes)
{
    // The caller may pass this object's own chunk to have it parsed again; then there is nothing
    // to copy.
    if (&bytes != &lupexChunk)
        lupexChunk = bytes;
    if (lupexChunk.empty())
        return;
    Scoopex::SliceSettings settings;
    Scoopex::LoopTiming timing;
    Scoopex::SlicePlayback playback;
    // The chunk stays stored even when it does not parse; tempo and length keep their earlier
    // values.
    if (!Scoopex::Loop::ReadLoopData(lupexChunk, settings, timing, playback))
        return;
    const float rate = sampleRate;
    // Converting a float outside the uint32_t range is undefined, so a negative, too large or NaN
    // rate becomes 0.
    const uint32_t wholeRate = rate >= 0.0f && rate < 4294967296.0f ? static_cast<uint32_t>(rate) : 0u;
    tempo = static_cast<float>(Scoopex::ComputeTempo(wholeRate, settings, timing));
    bars = timing.bars;
    beats = timing.beats;
    beatsPerBar = timing.beatsPerBar;
    beatUnit = timing.beatUnit;
}
} // namespace vyr
