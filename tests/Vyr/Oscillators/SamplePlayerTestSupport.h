#pragma once

// Sample-player fixtures: 16-bit WAV files written by the tests (with a "smpl" loop when asked), the native
// root mounted so that sample paths resolve, and an instrument (engine, synth, part, program, layer,
// keygroup) whose keygroup plays a sample player.

#include "support/AmpEnvelope.h"
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyr::test::sampler
{
/** A loop stored in a WAV's "smpl" chunk: type 0 forward, 1 alternate; end is the last looped frame. */
struct WavLoop
{
    std::int32_t type = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

inline void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void PutU16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void PutTag(std::vector<std::uint8_t>& bytes, const char* tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

/** A 16-bit PCM WAV of interleaved values at rate, written to path. */
inline void WriteSamplerWav(const std::string& path, std::uint32_t channels, std::uint32_t rate,
                            const std::vector<std::int16_t>& values, std::optional<WavLoop> loop = std::nullopt)
{
    std::vector<std::uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    PutU32(body, 16);
    PutU16(body, 1);
    PutU16(body, static_cast<std::uint16_t>(channels));
    PutU32(body, rate);
    PutU32(body, rate * channels * 2);
    PutU16(body, static_cast<std::uint16_t>(channels * 2));
    PutU16(body, 16);
    if (loop)
    {
        PutTag(body, "smpl");
        PutU32(body, 36 + 24);
        for (int i = 0; i < 7; ++i)
            PutU32(body, 0);
        PutU32(body, 1);
        PutU32(body, 0);
        PutU32(body, 0);
        PutU32(body, static_cast<std::uint32_t>(loop->type));
        PutU32(body, static_cast<std::uint32_t>(loop->start));
        PutU32(body, static_cast<std::uint32_t>(loop->end));
        PutU32(body, 0);
        PutU32(body, 0);
    }
    PutTag(body, "data");
    PutU32(body, static_cast<std::uint32_t>(values.size() * 2));
    for (const std::int16_t value : values)
        PutU16(body, static_cast<std::uint16_t>(value));
    std::vector<std::uint8_t> file;
    PutTag(file, "RIFF");
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

/** frames of a sine of `hertz` at `rate`, amplitude 0.5, in `channels` equal channels. */
inline std::vector<std::int16_t> SamplerSine(std::uint32_t frames, double hertz, double rate, std::uint32_t channels = 1)
{
    std::vector<std::int16_t> values;
    values.reserve(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        const auto value = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * hertz * f / rate)));
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(value);
    }
    return values;
}

/** A ramp whose frame f holds (f + 1) x 8: a frame's position can be read back from its value. */
inline std::vector<std::int16_t> SamplerRamp(std::uint32_t frames)
{
    std::vector<std::int16_t> values(frames);
    for (std::uint32_t f = 0; f < frames; ++f)
        values[f] = static_cast<std::int16_t>((f + 1) * 8);
    return values;
}

/** The native root mounted and the volumes' sample readers installed, for the test's lifetime. */
class SamplerFiles
{
  public:
    SamplerFiles() { InstallVolumeSampleReaders(); }
    std::string File(const char* name) const { return folder.Child(name).getFullPathName().toStdString(); }

    vyr::test::TempFolder folder;

  private:
    vyr::test::ScopedMount root{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
};

/** An amplitude envelope ("Amp. Env") on the keygroup's Gain: full level while held, then a release of
    releaseSeconds, so that a voice plays on after its note-off. */
inline void AddSamplerAmpEnvelope(Keygroup& keygroup, float releaseSeconds)
{
    AddAmpEnvelope(keygroup, {.attack = 0.0f, .sustain = 1.0f, .release = releaseSeconds});
}

/** An instrument whose keygroup plays one sample player. */
class SamplerRig : public SamplerFiles
{
  public:
    /** Prepared for blocks of up to maxBlock frames. */
    explicit SamplerRig(std::uint16_t maxBlock = instrument::kBlockSize) : rig(maxBlock)
    {
        instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<SamplePlayer>(String("Sample"));
        player = made.get();
        rig.keygroup->AddOscillator(made);
    }

    /** Writes a mono 16-bit file and loads it into the player. */
    void LoadWav(const char* name, std::uint32_t rate, const std::vector<std::int16_t>& values,
                 std::optional<WavLoop> loop = std::nullopt)
    {
        WriteSamplerWav(File(name), 1, rate, values, loop);
        player->LoadSample(Path(String(File(name).c_str())));
    }

    /** Renders seconds after a note-on of key at the start of the first block. */
    void Play(int key, double seconds)
    {
        rig.Block({instrument::KeyDown(key)});
        rig.Run(seconds);
    }

    instrument::Instrument rig;
    SamplePlayer* player = nullptr;
};

/** A second of a 16-bit sine, its level and rate the first channel's or the second's, loaded into the rig's
    player and read linearly, under a fast amplitude envelope that settles at 0.3, panned left when mono: a
    voice whose blocks the layer's loop renders by its record once the decay has settled. */
inline void LoadSteadySine(SamplerRig& s, const char* name, std::uint32_t channels, const double (&levels)[2],
                           const double (&rates)[2])
{
    s.rig.program->SetStreaming(false);
    constexpr std::uint32_t kLength = 48000;
    std::vector<std::int16_t> values;
    for (std::uint32_t f = 0; f < kLength; ++f)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            values.push_back(static_cast<std::int16_t>(std::lround(levels[ch == 0 ? 0 : 1] *
                                                                   std::sin(rates[ch == 0 ? 0 : 1] * f))));
    WriteSamplerWav(s.File(name), channels, 48000, values, std::nullopt);
    s.player->LoadSample(Path(String(s.File(name).c_str())));
    s.player->SetInterpolationMode(1);
    AddAmpEnvelope(*s.rig.keygroup, {.attack = 0.005f, .decay = 0.05f, .sustain = 0.3f});
    s.rig.keygroup->SetParameter(Keygroup::GetPanId(), channels == 1 ? -0.5f : 0.0f);
}

/** Output values of the ramp (SamplerRamp) turned back into the positions read: value x 4096 - 1. */
inline std::vector<double> SamplerPositions(const std::vector<float>& out, std::size_t from, std::size_t count)
{
    std::vector<double> positions;
    for (std::size_t n = from; n < from + count && n < out.size(); ++n)
        positions.push_back(static_cast<double>(out[n]) * 4096.0 - 1.0);
    return positions;
}
} // namespace vyr::test::sampler
