#pragma once

// The demo state (tools/HeadlessHost/demo-state.xml) as the end-to-end tests vary it: a sine in place of its
// noise, an insert in the first part's chain.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
/** The demo state's text with its noise replaced by a sine: an FM oscillator with operator A alone. */
inline std::string DemoStateWithSine()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    if (begin != std::string::npos)
        xml.replace(begin, xml.find("/>", begin) + 2 - begin,
                    "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" "
                    "FmOscillatorVersion=\"1\" "
                    "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    return xml;
}

/** The demo state's text with its amplitude envelope's release at 0, so that notes end where they end. */
inline std::string DemoStateWithoutRelease()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string release = "ReleaseTime=\"0.40000001\"";
    const std::size_t at = xml.find(release);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        xml.replace(at, release.size(), "ReleaseTime=\"0\"");
    return xml;
}

/** The state's bytes with `insert` (when given) in the first part's insert chain. */
inline std::vector<std::uint8_t> WithFirstPartInsert(std::string xml, const std::string& insert)
{
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty() && place != std::string::npos)
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}
} // namespace vyr::host
