#pragma once

// Loop-library fixtures: memory samples built in the test (float frames from a function, a description with
// a musical length, slice points or a loop chunk), and clicks at known frames.

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace vyr::test::loops
{
/** What a test sample's description says beyond its size and rate. */
struct LoopSampleSpec
{
    std::uint32_t channels = 1;
    std::uint32_t frames = 0;
    float rate = 44100.0f;
    std::vector<std::uint32_t> slicePoints;
    std::vector<std::uint8_t> chunk;
    /** bars, beats, beats per bar, beat unit; all 0 for none. */
    std::uint32_t bars = 0;
    std::uint32_t beats = 0;
    std::uint32_t beatsPerBar = 0;
    std::uint32_t beatUnit = 0;
};

/** A float memory sample whose frame f of channel c holds value(f, c). */
inline std::unique_ptr<MemorySampleImpl<float>> MakeLoopSample(const LoopSampleSpec& spec,
                                                               const std::function<float(std::uint32_t, std::uint32_t)>& value)
{
    SampleInfo info(0, spec.channels, spec.frames, 32, spec.rate);
    info.markers = spec.slicePoints;
    info.bars = spec.bars;
    info.beats = spec.beats;
    info.beatsPerBar = spec.beatsPerBar;
    info.beatUnit = spec.beatUnit;
    info.lupexChunk = spec.chunk;
    const std::size_t count = std::size_t{spec.channels} * (spec.frames + 3);
    auto* data = static_cast<float*>(std::calloc(count, sizeof(float)));
    for (std::uint32_t f = 0; f < spec.frames; ++f)
        for (std::uint32_t c = 0; c < spec.channels; ++c)
            data[std::size_t{spec.channels} * (f + 1) + c] = value(f, c);
    return std::make_unique<MemorySampleImpl<float>>(info, data);
}

/** Silence with a short decaying click (0.9, -0.6, 0.3) at each of the frames. */
inline std::function<float(std::uint32_t, std::uint32_t)> LoopClicksAt(std::vector<std::uint32_t> frames)
{
    return [frames](std::uint32_t f, std::uint32_t)
    {
        for (const std::uint32_t at : frames)
        {
            if (f == at)
                return 0.9f;
            if (f == at + 1)
                return -0.6f;
            if (f == at + 2)
                return 0.3f;
        }
        return 0.0f;
    };
}

/** Loop data with forced sample-slice markers at the frames, the whole sample as region and the timing. */
inline std::vector<std::uint8_t> LoopDataBlock(const std::vector<std::uint32_t>& cuts, std::uint32_t frames,
                                               Scoopex::LoopTiming timing, Scoopex::SlicePlayback playback = {})
{
    Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    for (const std::uint32_t at : cuts)
    {
        Scoopex::SliceMarker marker;
        marker.kind = Scoopex::SliceMarker::SampleSlice;
        marker.position = marker.detectedPosition = at;
        marker.forced = true;
        settings.markers.push_back(marker);
    }
    settings.regionEnd = frames;
    std::vector<std::uint8_t> block;
    Scoopex::Loop::WriteLoopData(settings, timing, playback, block);
    return block;
}
} // namespace vyr::test::loops
