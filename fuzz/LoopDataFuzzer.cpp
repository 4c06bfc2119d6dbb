// Loop data blocks, as sample files ("Qorv" chunks) and programs ("LoopData") carry them: a block the reader
// accepts writes back to a block that reads to the same bytes again, and a loop built over a small sample from
// it slices, stretches and publishes without reading outside the sample.
#include "support/FuzzTarget.h"

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace LoopDataFuzzing
{
// Shared by the sample Run builds and the region and markers in Seeds. The last seeded marker is
// at 3000, so a much smaller value would put markers past the end.
constexpr std::uint32_t kFuzzLoopFrames = 4000;

// Copies byte for byte, zeros included, because ExpectSame and the seeds take strings.
std::string AsText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    vyr::Scoopex::SliceSettings settings;
    vyr::Scoopex::LoopTiming timing;
    vyr::Scoopex::SlicePlayback playback;
    if (!vyr::Scoopex::Loop::ReadLoopData(block, settings, timing, playback))
        return;
    // The input itself is not compared with the written block, so a block accepted in another form
    // still passes. The second read fills fresh objects; reusing the first ones could hide a field
    // that the writer leaves out.
    std::vector<std::uint8_t> written;
    vyr::Scoopex::Loop::WriteLoopData(settings, timing, playback, written);
    vyr::Scoopex::SliceSettings again;
    vyr::Scoopex::LoopTiming againTiming;
    vyr::Scoopex::SlicePlayback againPlayback;
    if (!vyr::Scoopex::Loop::ReadLoopData(written, again, againTiming, againPlayback))
        vyr::fuzz::Fail("a written block is refused");
    std::vector<std::uint8_t> rewritten;
    vyr::Scoopex::Loop::WriteLoopData(again, againTiming, againPlayback, rewritten);
    vyr::fuzz::ExpectSame("written twice", AsText(written), AsText(rewritten));

    // Blocks with very many markers have had their round trip checked by now and skip just the
    // slicing.
    if (settings.markers.size() > 10000)
        return;
    vyr::SampleInfo info(0, 2, kFuzzLoopFrames, 32, 48000.0f);
    info.lupexChunk = block;
    // Two floats a frame, with one zero frame before the audio and two after: 8006 values. The
    // loop fills the first float of frames 1 to 4000 with eight bursts of 20 frames, at 0, 500 and
    // so on to 3500, and the second stays zero.
    auto* values = static_cast<float*>(std::calloc(std::size_t{2} * (kFuzzLoopFrames + 3), sizeof(float)));
    for (std::uint32_t f = 0; f < kFuzzLoopFrames; ++f)
        values[2 * (f + 1)] = (f % 500) < 20 ? 0.5f : 0.0f;
    vyr::MemorySampleImpl<float> sample(info, values);
    vyr::Scoopex::Loop loop(&sample, true);
    loop.SetSampleRate(44100.0f);
    // The sum is taken in 64 bits, since a start near the 32-bit limit could wrap round to a small
    // end and pass. Start 3000 with length 1000 ends at 4000 and is accepted; length 1001 fails.
    for (const vyr::Scoopex::Slice& slice : loop.slices)
        if (slice.length == 0 || std::uint64_t{slice.start} + slice.length > kFuzzLoopFrames)
            vyr::fuzz::Fail("a slice lies outside the sample");
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    vyr::Scoopex::SliceSettings settings;
    settings.useSampleSlices = settings.useTransients = true;
    settings.regionEnd = kFuzzLoopFrames;
    // Gives markers at 1000, 2000 and 3000 with kinds 1, 2 and 0, the first one forced.
    for (std::uint32_t k = 1; k < 4; ++k)
    {
        vyr::Scoopex::SliceMarker marker;
        marker.kind = static_cast<std::int32_t>(k % 3);
        marker.position = marker.detectedPosition = k * 1000;
        marker.forced = k == 1;
        marker.strength = 0.3f * static_cast<float>(k);
        settings.markers.push_back(marker);
    }
    vyr::Scoopex::SlicePlayback playback;
    playback.decay = 0.5f;
    playback.sliceExtension = 1.0f;
    playback.autoSliceExtension = true;
    std::vector<std::uint8_t> block;
    vyr::Scoopex::Loop::WriteLoopData(settings, vyr::Scoopex::LoopTiming{1, 0, 4, 4, 120.0f, false}, playback,
                                      block);
    seeds.push_back(AsText(block));
    vyr::Scoopex::Loop::WriteLoopData({}, vyr::Scoopex::LoopTiming{0, 3, 6, 8, 90.0f, true}, {}, block);
    seeds.push_back(AsText(block));
    return seeds;
}
} // namespace LoopDataFuzzing

VYR_FUZZ_TARGET(LoopData, LoopDataFuzzing::Run, LoopDataFuzzing::Seeds)
