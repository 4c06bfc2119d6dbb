#pragma once

// The WAV files the headless host's render command writes, read back for the checks.

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

/** The first channel of a WAV file the host wrote; empty when it cannot be read. */
inline std::vector<float> ReadLeftChannel(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (in == nullptr)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(in, frames.data(), info.frames);
    sf_close(in);
    std::vector<float> left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = frames[n * static_cast<std::size_t>(info.channels)];
    return left;
}

/** The frames where x sounds (above `floor`) after at least `gap` quieter frames; the first sound counts. */
inline std::vector<long> OnsetsAfterSilence(const std::vector<float>& x, long gap, float floor = 1e-6f)
{
    std::vector<long> onsets;
    long quiet = gap;
    for (long n = 0; n < static_cast<long>(x.size()); ++n)
    {
        if (std::abs(x[static_cast<std::size_t>(n)]) > floor)
        {
            if (quiet >= gap)
                onsets.push_back(n);
            quiet = 0;
        }
        else
            ++quiet;
    }
    return onsets;
}

/** The onsets (OnsetsAfterSilence) of the first channel of the loudest output the host wrote into `folder`. */
inline std::vector<long> LoudestOutputOnsets(const std::filesystem::path& folder, long gap)
{
    std::vector<long> best;
    double bestEnergy = -1.0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    {
        if (entry.path().extension() != ".wav")
            continue;
        const std::vector<float> left = ReadLeftChannel(entry.path());
        double energy = 0.0;
        for (const float x : left)
            energy += static_cast<double>(x) * x;
        if (energy > bestEnergy)
        {
            bestEnergy = energy;
            best = OnsetsAfterSilence(left, gap);
        }
    }
    return best;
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
