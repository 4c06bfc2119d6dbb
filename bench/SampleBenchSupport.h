#pragma once

// What the sample-playing benchmarks share: the element types and a native disk to read their files from, the
// tests' amplitude envelope, and little-endian writes for the WAV files they make.

#include "support/AmpEnvelope.h"

#include "Vyr/DSP/Vector/VectorLibrary.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vyr::bench
{
/** Registers the element types and mounts the native disk, once per process. */
inline void PrepareSampleBenchmarks()
{
    static const bool ready = []
    {
        // The vector paths the plug-in chooses at start-up (the readers' AVX2 loops among them).
        InitVectorLibrary();
        RegisterModulationElementTypes();
        RegisterOscillatorElementTypes();
        InstallVolumeSampleReaders();
        VFSHolder::GetInstance()->Mount(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
        return true;
    }();
    (void)ready;
}

inline void PutLittleEndian(std::ostream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

/** "WAVE" and the "fmt " chunk of stereo 16-bit PCM at 48 kHz. */
inline void PutStereo16FormatChunk(std::ostream& out)
{
    out.write("WAVEfmt ", 8);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 48000, 4);
    PutLittleEndian(out, 48000 * 4, 4);
    PutLittleEndian(out, 4, 2);
    PutLittleEndian(out, 16, 2);
}

/** Drops the file from the page cache, so that what is read of it next comes from the disk. */
inline void DropFromPageCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

/** A stereo 16-bit WAV at 48 kHz of `frames` frames of a sine of `hertz`, its "smpl" loop forward from 1 s to
    its end, written to `file`. */
inline void WriteLoopedStereoSine(const std::string& file, std::uint32_t frames, double hertz)
{
    std::ofstream out(file, std::ios::binary);
    const std::uint32_t dataBytes = frames * 4;
    const std::uint32_t smplBytes = 36 + 24;
    out.write("RIFF", 4);
    PutLittleEndian(out, 4 + 8 + 16 + 8 + smplBytes + 8 + dataBytes, 4);
    PutStereo16FormatChunk(out);
    out.write("smpl", 4);
    PutLittleEndian(out, smplBytes, 4);
    for (int i = 0; i < 7; ++i)
        PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 1, 4);
    PutLittleEndian(out, 0, 4);
    for (const std::uint32_t field : {0u, 0u, 48000u, frames - 1, 0u, 0u})
        PutLittleEndian(out, field, 4);
    out.write("data", 4);
    PutLittleEndian(out, dataBytes, 4);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        const auto value =
            static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * hertz * f / 48000.0)));
        PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
        PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
    }
}

/** A stereo 16-bit WAV at 48 kHz of two bars of 4/4 in `frames` frames, its loop data ("Qorv") cutting it
   into `slices` equal slices with the playback given; both channels hold value(frame). */
inline void WriteSlicedStereoLoop(const std::string& file, std::uint32_t frames, std::uint32_t slices,
                                  const Scoopex::SlicePlayback& playback,
                                  const std::function<std::int16_t(std::uint32_t)>& value)
{
    Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    for (std::uint32_t k = 1; k < slices; ++k)
    {
        Scoopex::SliceMarker marker;
        marker.kind = Scoopex::SliceMarker::SampleSlice;
        marker.position = marker.detectedPosition = k * (frames / slices);
        marker.forced = true;
        settings.markers.push_back(marker);
    }
    settings.regionEnd = frames;
    std::vector<std::uint8_t> block;
    Scoopex::Loop::WriteLoopData(settings, Scoopex::LoopTiming{2, 0, 4, 4, 120.0f, false}, playback, block);
    if (block.size() % 2 != 0)
        block.push_back(0);

    std::ofstream out(file, std::ios::binary);
    const std::uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + block.size() + 8 + dataBytes), 4);
    PutStereo16FormatChunk(out);
    out.write("Qorv", 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(block.size()), 4);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    out.write("data", 4);
    PutLittleEndian(out, dataBytes, 4);
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        const std::int16_t v = value(f);
        PutLittleEndian(out, static_cast<std::uint16_t>(v), 2);
        PutLittleEndian(out, static_cast<std::uint16_t>(v), 2);
    }
}
/** The files TemporaryStereoSine wrote, removed when the process ends. */
struct TemporaryBenchFiles
{
    ~TemporaryBenchFiles()
    {
        std::error_code ignored;
        for (const std::string& file : written)
            std::filesystem::remove(file, ignored);
    }
    std::vector<std::string> written;
};

/** A looped stereo 16-bit sine of `frames` at `hertz` (48 kHz), written once per process under the temporary
    folder and removed at exit. */
inline std::string TemporaryStereoSine(const char* name, double hertz, std::uint32_t frames)
{
    static TemporaryBenchFiles files;
    const std::string file =
        (std::filesystem::temp_directory_path() / ("vyr-bench-" + std::to_string(::getpid()) + "-" + name)).string();
    if (!std::filesystem::exists(file))
    {
        WriteLoopedStereoSine(file, frames, hertz);
        files.written.push_back(file);
    }
    return file;
}
} // namespace vyr::bench
