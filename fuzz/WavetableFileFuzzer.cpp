// A ".wt" wavetable file as an oscillator names it (harmonic, "vawt" and PCM kinds, chosen by the first
// bytes and the length): the loader builds a table or refuses the file. Whatever the header claims, nothing
// may read outside the file, allocate beyond the table's caps, or hand back a table without frame 0.
#include "support/FuzzTarget.h"
#include "support/WavetableFuzzing.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace WavetableFileFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    vyr::MipMap table;
    if (vyr::fuzz::LoadWavetableInput("fuzz.wt", data, size, table))
        vyr::fuzz::CheckLoadedTable(table, vyr::MipMap::kMaxFrames);
}

void Put(std::string& bytes, const void* value, std::size_t count)
{
    bytes.append(static_cast<const char*>(value), count);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // vawt: 2 frames of 64 samples.
    std::string vawt = "vawt";
    const std::uint32_t samples = 64;
    const std::uint16_t frames = 2;
    const std::uint16_t flags = 0;
    Put(vawt, &samples, 4);
    Put(vawt, &frames, 2);
    Put(vawt, &flags, 2);
    for (std::uint32_t i = 0; i < samples * frames; ++i)
    {
        const float v = std::sin(static_cast<float>(i) * 0.1f);
        Put(vawt, &v, 4);
    }
    seeds.push_back(vawt);
    // PCM: 4 frames of 32 samples, width 1.
    std::string pcm(352, '\0');
    pcm[0] = 2;
    pcm[12] = 32;
    pcm[16] = 1;
    pcm[20] = 4;
    for (int i = 0; i < 32 * 4; ++i)
    {
        const auto v = static_cast<std::int16_t>(i * 200 - 12000);
        Put(pcm, &v, 2);
    }
    seeds.push_back(pcm);
    // Harmonic: a fundamental in frame 0 and a third harmonic in frame 32.
    std::string harmonic(8448, '\0');
    const float one = 1.0f;
    std::memcpy(harmonic.data(), &one, 4);
    std::memcpy(harmonic.data() + 256 * 32 + 8, &one, 4);
    seeds.push_back(harmonic);
    return seeds;
}
} // namespace WavetableFileFuzzing

VYR_FUZZ_TARGET(WavetableFile, WavetableFileFuzzing::Run, WavetableFileFuzzing::Seeds)
