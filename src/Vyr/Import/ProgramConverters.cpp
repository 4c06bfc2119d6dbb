/*
 * Keeps one process-wide set of converters behind a mutex. It starts with the default functions,
 * the setter swaps the whole set, and the getter hands out a copy, so a load calls its converters
 * without holding the lock.
 */
#include "Vyr/Import/ProgramConverters.h"

#include "Vyr/Utils/InputStream.h"

#include <array>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
struct Installed
{
    std::mutex mutex;
    ProgramConverters converters = ProgramConverters::Defaults();
};

Installed& GetInstalled()
{
    // Built on the first call, which the language runs once even when threads race to it.
    static Installed installed;
    return installed;
}
} // namespace

bool IsLegacyMultiFile(const Path& file)
{
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return false;
    std::array<char, 4> head{};
    // A file shorter than four bytes reads short and is no multi, so a partly filled head is never
    // compared.
    return stream->Read(head.data(), static_cast<int>(head.size())) == static_cast<int>(head.size()) &&
           std::memcmp(head.data(), "mult", head.size()) == 0;
}

ProgramConverters ProgramConverters::Defaults()
{
    ProgramConverters converters;
    converters.loadHalvaneProgram = &LoadHalvaneProgram;
    converters.isLegacyMultiFile = &IsLegacyMultiFile;
    converters.loadLegacyMultiFile = &LoadLegacyMultiFile;
    converters.loadLegacyPreset = &LoadLegacyPreset;
    converters.buildProgramForSample = &BuildProgramForSample;
    return converters;
}

ProgramConverters GetProgramConverters()
{
    Installed& installed = GetInstalled();
    std::lock_guard<std::mutex> guard(installed.mutex);
    return installed.converters;
}

void SetProgramConverters(ProgramConverters converters)
{
    Installed& installed = GetInstalled();
    std::lock_guard<std::mutex> guard(installed.mutex);
    installed.converters = std::move(converters);
}
} // namespace vyr
