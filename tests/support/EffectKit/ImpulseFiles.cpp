#include "support/EffectKit/ImpulseFiles.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

namespace vyr::test::effects
{
namespace
{
std::filesystem::path ImpulseFolder()
{
    static const std::filesystem::path folder = []
    {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("vyr-impulses-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(
                    std::filesystem::temp_directory_path() / ("vyr-impulses-" + std::to_string(::getpid())), ignored);
            });
        return made;
    }();
    return folder;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

void EnableImpulseFiles()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       InstallVolumeSampleReaders();
                       const std::string folder = ImpulseFolder().string();
                       VFSHolder* registry = VFSHolder::GetInstance();
                       if (registry->FindVolume(String(folder.c_str())) == nullptr)
                           registry->Mount(std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk));
                   });
}

std::string WriteImpulseWav(const std::string& name, const std::vector<std::vector<float>>& channels,
                            std::uint32_t sampleRate)
{
    const auto count = static_cast<std::uint32_t>(channels.size());
    const auto frames = static_cast<std::uint32_t>(channels.empty() ? 0 : channels[0].size());
    const std::uint32_t dataBytes = frames * count * 4;
    std::string bytes = "RIFF";
    PutLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 3, 2); // IEEE float
    PutLittleEndian(bytes, count, 2);
    PutLittleEndian(bytes, sampleRate, 4);
    PutLittleEndian(bytes, sampleRate * count * 4, 4);
    PutLittleEndian(bytes, count * 4, 2);
    PutLittleEndian(bytes, 32, 2);
    bytes += "data";
    PutLittleEndian(bytes, dataBytes, 4);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            std::uint32_t word = 0;
            std::memcpy(&word, &channels[c][f], 4);
            PutLittleEndian(bytes, word, 4);
        }
    const std::filesystem::path path = ImpulseFolder() / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<float> DecayingNoise(std::size_t length, float decaySamples, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(length);
    for (std::size_t i = 0; i < length; ++i)
        values[i] = dist(generator) * std::exp(-static_cast<float>(i) / decaySamples);
    return values;
}
} // namespace vyr::test::effects
