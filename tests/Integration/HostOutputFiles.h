#pragma once

// The WAV files the headless host's render command writes, read back for the checks.

#include <sndfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vyr::host
{
/** A MIDI file of one track at 480 ticks per quarter note: `key` pressed at tick 20 and held to the end. */
inline std::string HeldNoteMidi(int key)
{
    const std::string header("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    const std::string track("MTrk\0\0\0\x08", 8);
    const char events[] = {20, '\x90', static_cast<char>(key), 100, 0, '\xFF', 0x2F, 0};
    return header + track + std::string(events, sizeof events);
}

/** The left channel of the main output the host wrote into `output` (its "01-Main_Out.wav"). */
inline std::vector<float> ReadMainOutLeft(const std::filesystem::path& output)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "01-Main_Out.wav").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << output;
    if (file == nullptr)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<float> left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = frames[n * static_cast<std::size_t>(info.channels)];
    return left;
}

/** Every channel of the main output the host wrote into `output`, channel by channel. */
inline std::vector<std::vector<float>> ReadMainOutChannels(const std::filesystem::path& output)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "01-Main_Out.wav").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << output;
    if (file == nullptr)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(info.frames)));
    for (std::size_t n = 0; n < out[0].size(); ++n)
        for (std::size_t c = 0; c < channels; ++c)
            out[c][n] = frames[n * channels + c];
    return out;
}
} // namespace vyr::host
