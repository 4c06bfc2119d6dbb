#pragma once

// The demo state with its noise replaced by a sine (an FM oscillator with operator A alone) and an insert in
// the first part's chain, rendered through the headless host and the built bundle at 48 kHz while A4 is held
// for a second: the rig of the effects' end-to-end tests.

#include "BundleTestSupport.h"
#include "DemoStates.h"

#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
/** The demo state playing a sine with its program at `programGain`, and `insert` (when given) in the first
    part's insert chain. */
inline std::vector<std::uint8_t> SineStateWithInsert(const std::string& insert,
                                                     const std::string& programGain)
{
    std::string xml = DemoStateWithSine();
    const std::string program = "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\"";
    const std::size_t louder = xml.find(program);
    EXPECT_NE(louder, std::string::npos);
    if (louder != std::string::npos)
        xml.replace(louder, program.size(),
                    "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"" + programGain +
                        "\"");
    return WithFirstPartInsert(xml, insert);
}

/** A4 at `velocity` held for one second (960 ticks at 480 a quarter note and 120 beats per minute). */
inline std::string WriteHeldA4Midi(const std::filesystem::path& folder, unsigned char velocity)
{
    const unsigned char midi[] = {'M',  'T',      'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0,     'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, velocity, 0x87, 0x40, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / ("a4-" + std::to_string(velocity) + ".mid");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** A4 from one second in (960 ticks at 480 a quarter note and 120 beats per minute) for 24 ticks (25 ms). */
inline std::string WriteA4BurstMidi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x87, 0x40,
                                  0x90, 0x45, 0x64, 0x18, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4-burst.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** A temporary folder per test, and renders of states in it. */
class SineInsertRenderTest : public BundleTest
{
  protected:
    explicit SineInsertRenderTest(std::string folderPrefix, unsigned char noteVelocity)
        : prefix(std::move(folderPrefix)), velocity(noteVelocity)
    {
    }

    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    /** The left channel of the main output the headless host renders from `state` at 48 kHz: the held A4, or
        the MIDI file `midi` when given, and `tail` seconds after it. */
    std::vector<float> Render(const std::vector<std::uint8_t>& state, const std::string& name,
                              const std::string& midi = std::string(), const char* tail = "0.5")
    {
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(midi.empty() ? WriteHeldA4Midi(folder, velocity) : midi),
                                        juce::String(output.string()), "--sample-rate", "48000", "--block",
                                        juce::String(kTenMsBlockSize), "--tail", tail, "--state-in",
                                        juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOutLeft(output);
    }

    std::filesystem::path folder;

  private:
    std::string prefix;
    unsigned char velocity;
};
} // namespace vyr::host
