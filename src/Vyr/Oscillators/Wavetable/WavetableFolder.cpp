#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace vyr
{
bool MipMap::LoadFolder(const Path& folder)
{
    frames.assign(1, Frame());
    const String stem = folder.GetFileNameWithoutExtension();
    // Cycles by octave key ceil(log2(length)), widest first; a later file of the same key replaces one
    // before.
    std::map<std::uint32_t, std::vector<float>, std::greater<>> cycles;
    for (std::uint32_t index = 0;; ++index)
    {
        const Path file(String("%1/%2_%3.wav").Arg(folder.ToString()).Arg(stem).Arg(index));
        if (!file.Exists())
            break;
        std::shared_ptr<SampleReader> reader = file.CreateSampleReader();
        if (reader == nullptr)
            return false;
        const SampleInfo info = reader->ReadInfo();
        const std::uint32_t length = std::min(info.frames, kMaxCycleLength);
        // An empty file has no octave: ceil(log2(0)) is no level.
        if (length == 0 || info.channels == 0)
            return false;
        std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
        if (sample == nullptr)
            return false;
        std::vector<float> cycle(length);
        sample->ReadChannel(0, 0, cycle.data(), length);
        cycles[static_cast<std::uint32_t>(std::countr_zero(std::bit_ceil(length)))] = std::move(cycle);
    }
    if (cycles.empty())
        return false;

    Frame& levels = frames[0];
    const std::uint32_t widest = cycles.begin()->first;
    for (auto& [key, cycle] : cycles)
    {
        ResampleCycle(cycle, 1u << key);
        const std::uint32_t level = widest - key;
        if (levels.size() <= level)
            levels.resize(level + 1);
        levels[level] = std::move(cycle);
    }

    // Levels no file gave are rebuilt from the last file level above them, band-limited to their length.
    const std::size_t widestLength = levels[0].size();
    if (widestLength > 3)
    {
        std::size_t source = 0;
        std::vector<float> spectrum = CycleSpectrum(levels[0]);
        for (std::uint32_t g = 1; (widestLength >> g) >= 2; ++g)
        {
            const std::size_t length = widestLength >> g;
            if (levels.size() > g && levels[g].size() == length)
            {
                source = g;
                spectrum = CycleSpectrum(levels[g]);
                continue;
            }
            if (levels.size() <= g)
                levels.resize(g + 1);
            const auto sourceLength = static_cast<std::uint32_t>(levels[source].size());
            MakeBandLimitedLevel(levels[g], spectrum.data(), sourceLength,
                                 static_cast<std::uint32_t>(std::countr_zero(sourceLength / length)));
        }
    }
    // A level still empty (a file whose octave lies below the last rebuilt one) cannot be read.
    const auto firstEmpty =
        std::find_if(levels.begin(), levels.end(), [](const Level& level) { return level.empty(); });
    levels.erase(firstEmpty, levels.end());
    return !levels.empty();
}
} // namespace vyr
