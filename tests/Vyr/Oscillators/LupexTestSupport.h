#pragma once

// Loop-slicing fixtures: a WAV written by the test holding one 4/4 bar with a sine burst on every beat and a
// "Qorv" chunk that cuts it on the beats, and an instrument whose keygroup plays a loop-slicing oscillator.

#include "SamplePlayerTestSupport.h"

#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::test::lupex
{
inline constexpr std::uint32_t kLupexRate = 48000;
/** One bar of 4/4 at 120 beats per minute. */
inline constexpr std::uint32_t kLupexBeatFrames = 24000;
inline constexpr std::uint32_t kLupexBarFrames = 4 * kLupexBeatFrames;
inline constexpr double kLupexBurstHertz = 1000.0;
/** The burst on each beat: 20 ms of the sine. */
inline constexpr std::uint32_t kLupexBurstFrames = 960;

/** The loop data that cuts the bar on its beats, 1 bar of 4/4 at 120. */
inline std::vector<std::uint8_t> LupexBeatLoopData()
{
    Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    for (std::uint32_t beat = 1; beat < 4; ++beat)
    {
        Scoopex::SliceMarker marker;
        marker.kind = Scoopex::SliceMarker::SampleSlice;
        marker.position = marker.detectedPosition = beat * kLupexBeatFrames;
        marker.forced = true;
        marker.strength = 0.75f;
        settings.markers.push_back(marker);
    }
    settings.regionEnd = kLupexBarFrames;
    Scoopex::SlicePlayback playback;
    playback.decay = 0.5f;
    playback.sliceExtension = 1.0f;
    playback.extensionTime = 0.5f;
    playback.autoSliceExtension = true;
    std::vector<std::uint8_t> block;
    Scoopex::Loop::WriteLoopData(settings, Scoopex::LoopTiming{1, 0, 4, 4, 120.0f, false}, playback, block);
    return block;
}

/** A mono 16-bit WAV of the bar with a burst on every beat and, when given, the loop data as "Qorv". */
inline void WriteLupexBeatWav(const std::string& path, const std::vector<std::uint8_t>& loopData)
{
    using sampler::PutTag;
    using sampler::PutU16;
    using sampler::PutU32;
    std::vector<std::uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    PutU32(body, 16);
    PutU16(body, 1);
    PutU16(body, 1);
    PutU32(body, kLupexRate);
    PutU32(body, kLupexRate * 2);
    PutU16(body, 2);
    PutU16(body, 16);
    if (!loopData.empty())
    {
        PutTag(body, "Qorv");
        PutU32(body, static_cast<std::uint32_t>(loopData.size()));
        body.insert(body.end(), loopData.begin(), loopData.end());
        if (loopData.size() % 2 != 0)
            body.push_back(0);
    }
    PutTag(body, "data");
    PutU32(body, kLupexBarFrames * 2);
    for (std::uint32_t f = 0; f < kLupexBarFrames; ++f)
    {
        const std::uint32_t into = f % kLupexBeatFrames;
        const double value = into < kLupexBurstFrames
                                 ? 0.5 * std::sin(2.0 * M_PI * kLupexBurstHertz * into / kLupexRate)
                                 : 0.0;
        PutU16(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))));
    }
    std::vector<std::uint8_t> file;
    PutTag(file, "RIFF");
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

/** Frames where the output leaves 0.01 after at least 10 ms below it and passes 0.1 within 1 ms. */
inline std::vector<std::size_t> LupexOnsets(const std::vector<float>& out)
{
    std::vector<std::size_t> onsets;
    std::size_t quiet = 480;
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const float level = std::abs(out[n]);
        if (level >= 0.01f && quiet >= 480)
        {
            float peak = 0.0f;
            for (std::size_t k = n; k < std::min(out.size(), n + 48); ++k)
                peak = std::max(peak, std::abs(out[k]));
            if (peak > 0.1f)
                onsets.push_back(n);
        }
        quiet = level < 0.01f ? quiet + 1 : 0;
    }
    return onsets;
}

/** An instrument (48 kHz, blocks of 256) whose keygroup plays one loop-slicing oscillator. */
class LupexRig : public sampler::SamplerFiles
{
  public:
    LupexRig()
    {
        instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<LupexOscillator>(String("Loop"));
        oscillator = made.get();
        rig.keygroup->AddOscillator(made);
    }

    /** Writes the beat bar (with its loop data unless told otherwise) and loads it. */
    void LoadBeatBar(const char* name = "beats.wav", bool withLoopData = true)
    {
        WriteLupexBeatWav(File(name), withLoopData ? LupexBeatLoopData() : std::vector<std::uint8_t>{});
        oscillator->LoadSample(Path(String(File(name).c_str())));
    }

    /** The engine follows a playing host at this tempo from the next block on. */
    void HostTempo(float beatsPerMinute)
    {
        rig.engine->SetHostSync(true);
        RenderContext::HostTransport transport;
        transport.playing = true;
        transport.tempo = beatsPerMinute;
        rig.context.SetHostTransport(transport);
    }

    instrument::Instrument rig;
    LupexOscillator* oscillator = nullptr;
};
} // namespace vyr::test::lupex
