// The MIDI output of a program through the headless host: with "MidiChannel" 16 in front of the demo
// program, the file the host writes from what the plug-in sent holds the input file's notes, on channel 16,
// at the same times.
#include "BundleTestSupport.h"
#include "CommandRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

std::string StateWithMidiOut()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t program = xml.find("<Program ");
    EXPECT_NE(program, std::string::npos);
    if (program != std::string::npos)
        xml.insert(program, "<EventProcessors><MidiOut Name=\"MIDI Out\" Bypass=\"0\" MidiChannel=\"16\"/>"
                            "</EventProcessors>");
    return xml;
}

/** (tick at 960 per quarter note, status, key) of the notes of every track of a standard MIDI file, read
    here rather than with the engine's reader (whose stream headers clash with the SDK's in this program). */
std::vector<std::vector<long>> NotesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::vector<long>> notes;
    if (bytes.size() < 14)
    {
        ADD_FAILURE() << "no MIDI file at " << path;
        return notes;
    }
    const long division = (bytes[12] << 8) | bytes[13];
    std::size_t at = 14;
    while (at + 8 <= bytes.size())
    {
        const std::size_t length = (std::size_t{bytes[at + 4]} << 24) | (std::size_t{bytes[at + 5]} << 16) |
                                   (std::size_t{bytes[at + 6]} << 8) | bytes[at + 7];
        const std::size_t end = std::min(bytes.size(), at + 8 + length);
        at += 8;
        long tick = 0;
        unsigned char status = 0;
        const auto number = [&]
        {
            long value = 0;
            while (at < end)
            {
                const unsigned char byte = bytes[at++];
                value = (value << 7) | (byte & 0x7F);
                if ((byte & 0x80) == 0)
                    break;
            }
            return value;
        };
        while (at < end)
        {
            tick += number();
            if (at < end && (bytes[at] & 0x80) != 0)
                status = bytes[at++];
            if (status == 0xFF)
            {
                ++at;
                at += static_cast<std::size_t>(number());
                status = 0;
                continue;
            }
            const std::size_t size = (status & 0xE0) == 0xC0 ? 1 : 2;
            if ((status & 0xE0) == 0x80 && at < end)
                notes.push_back({tick * 960 / division, status, bytes[at]});
            at += size;
        }
        at = end;
    }
    return notes;
}

TEST(MidiOutHostRender, TheFileWrittenFromTheHostOutputHoldsTheNotesOnChannelSixteen)
{
    const fs::path folder = fs::temp_directory_path() / ("vyr-midi-out-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Key 60 at 0 for 480 ticks, key 64 at 480 for 480 ticks (division 480, 120 bpm).
    const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                  20, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x40, 0x50,
                                  0x83, 0x60, 0x80, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(folder / "in.mid", std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    std::ofstream(folder / "state.xml", std::ios::binary) << StateWithMidiOut();
    const CommandRun run = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, (folder / "in.mid").string(),
                                       (folder / "out").string(), "--sample-rate", "48000", "--tempo", "120",
                                       "--tail", "0.1", "--state-in", (folder / "state.xml").string(), "--midi-out",
                                       (folder / "sent.mid").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto sent = NotesOf(folder / "sent.mid");
    // Ticks at 960 per quarter note: the input's 480 per quarter, doubled.
    const std::vector<std::vector<long>> expected{
        {0, 0x9F, 60}, {960, 0x8F, 60}, {960, 0x9F, 64}, {1920, 0x8F, 64}};
    EXPECT_EQ(sent, expected);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
} // namespace
} // namespace vyr::host
