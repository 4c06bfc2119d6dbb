#pragma once

// What the wavetable harnesses share: the input written as a file the loader reaches by name, and the
// oracle every loaded table must meet.

#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Utils/String.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vyr::fuzz
{
/** Writes the input as `fileName` in the scratch folder (the native disk mounted on first use) and loads it
    into table; true when a table was built. */
inline bool LoadWavetableInput(const char* fileName, const std::uint8_t* data, std::size_t size, MipMap& table)
{
    static const bool mounted = []
    {
        VFSHolder::GetInstance()->Mount(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
        return true;
    }();
    (void)mounted;
    const std::filesystem::path file = ScratchFolder() / fileName;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return table.Load(String(file.string().c_str()));
}

/** A reader dereferences frame 0 and its levels; the caps bound the memory; no value may be NaN or
    infinite. */
inline void CheckLoadedTable(const MipMap& table, std::uint32_t maxFrames)
{
    if (table.GetNumFrames() == 0 || table.GetNumFrames() > maxFrames || table.GetNumLevels() == 0)
        Fail("a loaded table has no frame 0 or too many frames");
    for (std::uint32_t f = 0; f < table.GetNumFrames(); ++f)
        for (std::uint32_t L = 0; L < table.GetNumLevels(); ++L)
            for (const float v : table.GetLevel(L, f))
                if (!std::isfinite(v))
                    Fail("a loaded table holds a value that is not finite");
}
} // namespace vyr::fuzz
