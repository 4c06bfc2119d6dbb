#pragma once

// Keys 60 and 72 from a MIDI file through the built bundle, 48 kHz in blocks of 10 ms: the rig of the
// filters' end-to-end tests, and the energy of each note's part of the render.
#include "BundleTestSupport.h"
#include "HostRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
/** Key 72 starts 2.5 s in (1 s after key 60 ends, its release long over); the rendering ends at 5 s. */
inline constexpr std::size_t kSecondNote = 120000;
inline constexpr std::size_t kLength = 240000;

/** Format 0, 480 ticks per beat (120 beats per minute: a beat is 24,000 samples): key 60 for three beats from
    0, key 72 for three beats from beat 5. */
inline std::string WriteFilterMidiFile(const std::filesystem::path& folder)
{
    const std::vector<std::uint8_t> bytes = {
        'M',  'T',  'h',  'd',  0,   0, 0, 6,  0, 0, 0, 1, 0x01, 0xE0, //
        'M',  'T',  'r',  'k',  0,   0, 0, 23,                         //
        0x00, 0x90, 60,   100,                                         // key 60 at 0
        0x8B, 0x20, 0x80, 60,   0,                                     // off at 1440 ticks
        0x87, 0x40, 0x90, 72,   100,                                   // key 72 at 2400 ticks
        0x8B, 0x20, 0x80, 72,   0,                                     // off at 3840 ticks
        0x00, 0xFF, 0x2F, 0x00,
    };
    const std::filesystem::path path = folder / "keys-60-72.mid";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

class KeysSixtyAndSeventyTwoTest : public BundleTest
{
  protected:
    explicit KeysSixtyAndSeventyTwoTest(std::string folderPrefix) : prefix(std::move(folderPrefix)) {}

    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        RenderOptions options;
        options.sampleRate = kSampleRate;
        options.tempo = 120.0;
        std::string error;
        ASSERT_TRUE(ReadMidiFile(WriteFilterMidiFile(folder), options, midi, error)) << error;
        ASSERT_EQ(midi.size(), 4u);
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    /** The main output's left channel while the file plays. */
    std::vector<float> Play(const std::vector<std::uint8_t>& state)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kTenMsBlockSize, true, false, error)) << error;
        std::vector<float> out;
        for (std::size_t start = 0; start < kLength; start += kTenMsBlockSize)
        {
            std::vector<MidiMessage> messages;
            for (const TimedMidi& event : midi)
                if (event.sample >= static_cast<std::int64_t>(start) &&
                    event.sample < static_cast<std::int64_t>(start + kTenMsBlockSize))
                {
                    MidiMessage message = event.message;
                    message.offset = static_cast<int>(event.sample - static_cast<std::int64_t>(start));
                    messages.push_back(message);
                }
            EXPECT_TRUE(instance->Process(kTenMsBlockSize, messages, Transport{}));
            const float* samples = instance->GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kTenMsBlockSize);
        }
        return out;
    }

    static double Energy(const std::vector<float>& out, std::size_t from, std::size_t to)
    {
        double sum = 0.0;
        for (std::size_t n = from; n < to; ++n)
            sum += static_cast<double>(out[n]) * out[n];
        return sum;
    }

    /** Energy of key 72's note over key 60's. */
    static double SecondOverFirst(const std::vector<float>& out)
    {
        return Energy(out, kSecondNote, kLength) / Energy(out, 0, kSecondNote);
    }

    std::string prefix;
    std::filesystem::path folder;
    std::vector<TimedMidi> midi;
};

} // namespace vyr::host
