#pragma once

// The demo state with its noise oscillator replaced by a sample player, for the tests that play a sample file
// through the bundle.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
/** The demo state whose keygroup plays `samplePath`, streamed or from memory. */
inline std::vector<std::uint8_t> SamplePlayerDemoState(const std::string& samplePath, bool streaming)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t noise = xml.find("<NoiseOscillator");
    EXPECT_NE(noise, std::string::npos);
    xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                "<SamplePlayer Name=\"Sample\" SamplePath=\"" + samplePath + "\"/>");
    const std::string flag = streaming ? "Streaming=\"1\"" : "Streaming=\"0\"";
    for (std::size_t at = xml.find("Streaming=\""); at != std::string::npos;
         at = xml.find("Streaming=\"", at + 1))
        xml.replace(at, flag.size(), flag);
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}
} // namespace vyr::host
