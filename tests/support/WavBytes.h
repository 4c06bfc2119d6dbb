#pragma once

// WAV files written byte by byte, for tests that need a file on disk with exactly known frames and chunks.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vyr::test
{
inline void PutLittleEndian(std::string& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutBigEndian(std::string& bytes, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

/** The rounded 16-bit values of `frames` mono frames, value(f) in sample units (±32767 full scale). */
inline std::vector<std::int16_t> Pcm16Frames(int frames, const std::function<double(int)>& value)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        samples[static_cast<std::size_t>(f)] = static_cast<std::int16_t>(std::lround(value(f)));
    return samples;
}

/** A 16-bit PCM WAV file of interleaved `samples`, with the extra chunks (id, body) between "fmt " and
    "data"; odd chunk bodies get their pad byte. */
inline std::string Pcm16WavBytes(int rate, int channels, const std::vector<std::int16_t>& samples,
                                 const std::vector<std::pair<std::string, std::string>>& chunks = {})
{
    std::string extra;
    for (const auto& [id, body] : chunks)
    {
        extra += id;
        PutLittleEndian(extra, static_cast<std::uint32_t>(body.size()), 4);
        extra += body;
        if (body.size() % 2 != 0)
            extra.push_back('\0');
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes = "RIFF";
    PutLittleEndian(bytes, 4 + 24 + static_cast<std::uint32_t>(extra.size()) + 8 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(rate), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(channels * 2), 2);
    PutLittleEndian(bytes, 16, 2);
    bytes += extra;
    bytes += "data";
    PutLittleEndian(bytes, dataBytes, 4);
    for (const std::int16_t sample : samples)
        PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    return bytes;
}

/** A mono 32-bit float WAV file of `samples`. */
inline std::string Float32MonoWavBytes(int rate, const std::vector<float>& samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::string bytes = "RIFF";
    PutLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 3, 2);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(rate), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(rate) * 4, 4);
    PutLittleEndian(bytes, 4, 2);
    PutLittleEndian(bytes, 32, 2);
    bytes += "data";
    PutLittleEndian(bytes, dataBytes, 4);
    for (const float sample : samples)
    {
        std::uint32_t word = 0;
        std::memcpy(&word, &sample, 4);
        PutLittleEndian(bytes, word, 4);
    }
    return bytes;
}
} // namespace vyr::test
