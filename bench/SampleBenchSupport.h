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
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <cstdint>
#include <memory>
#include <ostream>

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
} // namespace vyr::bench
