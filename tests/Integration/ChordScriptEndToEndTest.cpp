// A script that plays a guitar through the built bundle: it recognises the chord the player holds and plays
// its fingering instead, one note per sounded string, on a program with one sine keygroup per key. Holding C,
// E and G gives the five notes of "CM" (x 3 2 0 1 0) in the block of the third key, and not the held G.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
const char* const kGuitarScript = R"(
require "vyr.ChordRec"
require "vyr.GuitarChords"
local names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}
local open = {40, 45, 50, 55, 59, 64}
local held = {}
function onNote(e)
  held[#held + 1] = e.note
  if #held == 3 then
    local root, kind = ChordRec.chordKind(held)
    local frets = root and GuitarChords[names[root + 1] .. kind]
    if frets then
      for s = 1, 6 do
        if frets[s] >= 0 then playNote(open[s] + frets[s], e.velocity, 1000) end
      end
    end
  end
end
function onRelease(e) end
)";

/** The demo state with the script in its program and its keygroup, a sine at the played pitch, copied once
    for every key from 28 to 100. */
std::vector<std::uint8_t> GuitarState()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t noise = xml.find("<NoiseOscillator ");
    xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                R"(<MinBlepGenerator Name="Sine" Gain="1" BaseNote="60" NoteTracking="1" Waveform="4"/>)");
    const std::size_t begin = xml.find("<Keygroup ");
    const std::string closing = "</Keygroup>";
    const std::size_t end = xml.find(closing, begin) + closing.size();
    const std::string keygroup = xml.substr(begin, end - begin);
    const std::string range = R"(LowKey="0" HighKey="127")";
    EXPECT_NE(keygroup.find(range), std::string::npos);
    std::string keygroups;
    for (int key = 28; key <= 100; ++key)
    {
        std::string one = keygroup;
        one.replace(one.find(range), range.size(),
                    "LowKey=\"" + std::to_string(key) + "\" HighKey=\"" + std::to_string(key) + "\"");
        keygroups += one;
    }
    xml.replace(begin, end - begin, keygroups);
    xml.insert(xml.find("<Layers>"),
               std::string(R"(<EventProcessors><ScriptProcessor Name="Script" Bypass="0" )") +
                   R"(API_version="22"><script><![CDATA[)" + kGuitarScript +
                   "]]></script></ScriptProcessor></EventProcessors>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** The level of the frequency in the signal: one bin of a Hann-windowed DFT over the whole signal, so that
    a neighbouring key's sine leaks far below it. */
double LevelAt(const std::vector<float>& x, double hz)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double window =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(x.size()));
        const double phase = 2.0 * M_PI * hz * static_cast<double>(n) / kSampleRate;
        re += window * x[n] * std::cos(phase);
        im += window * x[n] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size());
}

double KeyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

using ChordScriptEndToEndTest = BundleTest;

TEST_F(ChordScriptEndToEndTest, HoldingCEGPlaysTheFingeringOfCMajor)
{
    std::unique_ptr<Vst3Instance> instance = MakeInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->LoadState(GuitarState()));
    std::string error;
    ASSERT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
    // The keys arrive one block apart; the chord sounds from the third key's block on.
    std::vector<float> out;
    int firstSounding = -1;
    for (int block = 0; block < 40; ++block)
    {
        std::vector<MidiMessage> midi;
        const std::uint8_t held[] = {60, 64, 67};
        if (block < 3)
            midi.push_back(MidiMessage{0, 0x90, held[block], 100});
        ASSERT_TRUE(instance->Process(kBlockSize, midi, Transport{}));
        const float* samples = instance->GetOutput(0, 0);
        for (int i = 0; i < kBlockSize; ++i)
            if (firstSounding < 0 && samples[i] != 0.0f)
                firstSounding = block;
        if (block >= 3)
            out.insert(out.end(), samples, samples + kBlockSize);
    }
    EXPECT_EQ(firstSounding, 2) << "the held keys themselves are swallowed; the chord comes with the third";
    const double reference = LevelAt(out, KeyHz(60));
    ASSERT_GT(reference, 1e-3);
    for (int key : {48, 52, 55, 60, 64})
        EXPECT_GT(LevelAt(out, KeyHz(key)), 0.5 * reference) << "key " << key;
    for (int key : {67, 50, 57, 59})
        EXPECT_LT(LevelAt(out, KeyHz(key)), 0.05 * reference) << "key " << key;
}
} // namespace
} // namespace vyr::host
