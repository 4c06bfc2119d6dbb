#pragma once

// A short note through an instance of the bundle, both channels of the main output kept, and the probes the
// delays' end-to-end tests read echoes with.

#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

inline double WindowEnergy(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t n = begin; n < std::min(end, x.size()); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return sum;
}

inline std::size_t FirstAbove(const std::vector<float>& x, std::size_t from, float threshold = 1e-4f)
{
    for (std::size_t n = from; n < x.size(); ++n)
        if (std::abs(x[n]) > threshold)
            return n;
    return x.size();
}

/** The state's engine follows the host tempo (written as `tempo`), and the first part takes `inserts`. */
inline std::vector<std::uint8_t> FollowingHostTempoWithInserts(std::string xml, const std::string& tempo,
                                                               const std::string& inserts)
{
    const std::string ownTempo = "SyncToHost=\"0\" Tempo=\"120\"";
    const std::size_t engine = xml.find(ownTempo);
    EXPECT_NE(engine, std::string::npos);
    if (engine != std::string::npos)
        xml.replace(engine, ownTempo.size(), "SyncToHost=\"1\" Tempo=\"" + tempo + "\"");
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (place != std::string::npos)
        xml.insert(place, "<Inserts>" + inserts + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** The main output of a note on key 60 released after 50 ms, over `samples`, at the host tempo. */
inline Stereo RenderShortNote(Vst3Instance& instance, const std::vector<std::uint8_t>& state, double tempo,
                              std::size_t samples)
{
    std::string refusal;
    EXPECT_TRUE(instance.LoadState(state, &refusal)) << refusal;
    std::string error;
    EXPECT_TRUE(instance.Prepare(kSampleRate, kTenMsBlockSize, true, false, error)) << error;
    Transport transport;
    transport.tempo = tempo;
    Stereo out;
    const auto blocks = static_cast<int>(samples / kTenMsBlockSize);
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<MidiMessage> midi;
        if (b == 0)
            midi.push_back(MidiMessage{0, 0x90, 60, 127});
        if (b == 5)
            midi.push_back(MidiMessage{0, 0x80, 60, 0});
        EXPECT_TRUE(instance.Process(kTenMsBlockSize, midi, transport));
        out.left.insert(out.left.end(), instance.GetOutput(0, 0), instance.GetOutput(0, 0) + kTenMsBlockSize);
        out.right.insert(out.right.end(), instance.GetOutput(0, 1),
                         instance.GetOutput(0, 1) + kTenMsBlockSize);
    }
    return out;
}
} // namespace vyr::host
