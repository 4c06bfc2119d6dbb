#pragma once

// Wavetable sources written by the tests: WAV files of known cycles and ".wt" files byte by byte, in a
// temporary folder on the mounted native root.

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "support/WavBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::wavetable
{
/** One cycle of `length` samples of a sum of sine harmonics (harmonic h at amplitude weights[h - 1]). */
inline std::vector<double> Cycle(int length, const std::vector<double>& weights)
{
    std::vector<double> cycle(static_cast<std::size_t>(length), 0.0);
    for (int i = 0; i < length; ++i)
        for (std::size_t h = 1; h <= weights.size(); ++h)
            cycle[static_cast<std::size_t>(i)] +=
                weights[h - 1] * std::sin(2.0 * M_PI * static_cast<double>(h) * i / length);
    return cycle;
}

/** A square of `harmonics` odd harmonics (1/h), scaled to stay inside full scale. */
inline std::vector<double> OddHarmonics(int length, int harmonics)
{
    std::vector<double> weights(static_cast<std::size_t>(harmonics), 0.0);
    for (int h = 1; h <= harmonics; h += 2)
        weights[static_cast<std::size_t>(h - 1)] = 0.6 / h;
    return Cycle(length, weights);
}

/** The table loaded from `name`, or null. */
inline std::unique_ptr<MipMap> LoadTable(const String& name)
{
    auto table = std::make_unique<MipMap>();
    if (!table->Load(name))
        return nullptr;
    return table;
}

/** Keeps the errors it reports. */
class RecordingWavetable : public WaveTableOscillator
{
  public:
    explicit RecordingWavetable(const String& path) : WaveTableOscillator(path) {}
    void AddError(std::unique_ptr<Error> error) override
    {
        errors.push_back(std::string(error->GetContext().CStr()) + ": " + error->GetDetail().CStr());
    }
    std::vector<std::string> errors;
};

inline void PutBytes(std::string& bytes, const void* data, std::size_t count)
{
    bytes.append(static_cast<const char*>(data), count);
}

/** The native root mounted, the sample readers installed and a folder to write into. */
class WavetableFiles
{
  public:
    WavetableFiles() { InstallVolumeSampleReaders(); }

    String PathOf(const char* name) const
    {
        return String(folder.Child(name).getFullPathName().toStdString().c_str());
    }

    String Write(const char* name, const std::string& bytes) const
    {
        std::ofstream(folder.Child(name).getFullPathName().toStdString(), std::ios::binary) << bytes;
        return PathOf(name);
    }

    /** A 16-bit WAV of `channels` interleaved channels from consecutive frame values (-1..1). */
    String WriteWav(const char* name, const std::vector<double>& values, int channels = 1,
                    const std::vector<std::pair<std::string, std::string>>& chunks = {}) const
    {
        std::vector<std::int16_t> samples(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(values[i], -1.0, 1.0) * 32767.0));
        return Write(name, Pcm16WavBytes(48000, channels, samples, chunks));
    }

    /** A vawt file: magic, S, F, flags and `dataFloats` floats (S x F unless told). */
    String WriteVawt(
        const char* name, std::uint32_t samples, std::uint16_t frames, std::size_t dataFloats,
        const std::function<float(std::size_t)>& value = [](std::size_t) { return 0.25f; }) const
    {
        std::string bytes = "vawt";
        PutLittleEndian(bytes, samples, 4);
        PutLittleEndian(bytes, frames, 2);
        PutLittleEndian(bytes, 0, 2);
        for (std::size_t i = 0; i < dataFloats; ++i)
        {
            const float v = value(i);
            PutBytes(bytes, &v, 4);
        }
        return Write(name, bytes);
    }

    /** A PCM file: mark 2, S at 12, W at 16, F at 20, samples from 352 (`dataSamples` of them). */
    String WritePcm16(const char* name, std::int16_t samples, std::int8_t width, std::int8_t frames,
                      std::size_t dataSamples) const
    {
        std::string bytes(352, '\0');
        bytes[0] = 2;
        std::memcpy(bytes.data() + 12, &samples, 2);
        std::memcpy(bytes.data() + 16, &width, 1);
        std::memcpy(bytes.data() + 20, &frames, 1);
        for (std::size_t i = 0; i < dataSamples; ++i)
            PutLittleEndian(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(8192)), 2);
        return Write(name, bytes);
    }

    /** A harmonic file: 33 frames of 64 amplitudes from amplitude(frame, harmonic). */
    String WriteHarmonic(const char* name, const std::function<float(int, int)>& amplitude) const
    {
        std::string bytes;
        for (int f = 0; f < 33; ++f)
            for (int h = 1; h <= 64; ++h)
            {
                const float a = amplitude(f, h);
                PutBytes(bytes, &a, 4);
            }
        return Write(name, bytes);
    }

    TempFolder folder;

  private:
    ScopedMount root{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
};
} // namespace vyr::test::wavetable
