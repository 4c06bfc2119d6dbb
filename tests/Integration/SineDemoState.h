#pragma once

// The demo state with its noise replaced by a sine (an FM oscillator with operator A alone), for the
// end-to-end tests that measure an effect on a steady tone, and the MIDI file holding A4 for a second.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
/** The demo state playing a sine, its program's opening attributes `program` (when given) instead of the
    demo's ("Gain" and "Pan" at 1 and 0), and `insert` (when given) in the first part's insert chain. */
inline std::vector<std::uint8_t> SineDemoState(const std::string& insert, const std::string& program = "")
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    xml.replace(
        begin, xml.find("/>", begin) + 2 - begin,
        "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" "
        "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    if (!program.empty())
    {
        const std::string demo = "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\" Pan=\"0\"";
        const std::size_t at = xml.find(demo);
        EXPECT_NE(at, std::string::npos);
        xml.replace(at, demo.size(), "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" " + program);
    }
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty())
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** A4 held for one second (960 ticks at 480 a quarter note and 120 beats per minute), written into `folder`. */
inline std::string WriteHeldA4Midi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, 0x64, 0x87, 0x40, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}
} // namespace vyr::host
