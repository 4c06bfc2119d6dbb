// Scripts that read and write files through the built bundle while it renders offline at 48 kHz: one loads a
// MIDI file in onInit and plays its notes at their times from the load's callback; one saves a table as JSON
// data and another loads it back and transposes by it.
#include "BundleTestSupport.h"
#include "DemoStates.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state playing a sine at the played pitch, with the script in its program. */
std::vector<std::uint8_t> SineStateWithScript(const std::string& script)
{
    std::string xml = DemoStateWithSine();
    xml.insert(xml.find("<Layers>"),
               std::string(R"(<EventProcessors><ScriptProcessor Name="Script" Bypass="0" )") +
                   R"(API_version="22"><script><![CDATA[)" + script + "]]></script></ScriptProcessor></EventProcessors>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** Channel 0 of `blocks` offline blocks, with a note-on of `key` at the start of block `noteBlock` (-1: none). */
std::vector<float> Render(Vst3Instance& instance, int blocks, int noteBlock = -1, std::uint8_t key = 60)
{
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        std::vector<MidiMessage> midi;
        if (block == noteBlock)
            midi.push_back(MidiMessage{0, 0x90, key, 100});
        EXPECT_TRUE(instance.Process(kBlockSize, midi, Transport{}));
        const float* samples = instance.GetOutput(0, 0);
        out.insert(out.end(), samples, samples + kBlockSize);
    }
    return out;
}

using ScriptCommandsEndToEndTest = BundleTest;

TEST_F(ScriptCommandsEndToEndTest, AScriptPlaysTheNotesOfAMidiFileItLoadsAtTheirTimes)
{
    const std::filesystem::path folder = vyr::test::MakeTemporaryFolder("script-midi");
    // A format-0 file at 960 ticks per quarter note: notes 60, 64 and 67 on beats 0, 1 and 2, half a beat long.
    std::string track;
    const auto delta = [&track](int ticks)
    {
        if (ticks >= 128)
            track += static_cast<char>(0x80 | (ticks >> 7));
        track += static_cast<char>(ticks & 0x7F);
    };
    for (const int note : {60, 64, 67})
    {
        delta(note == 60 ? 0 : 480);
        track += {static_cast<char>(0x90), static_cast<char>(note), 100};
        delta(480);
        track += {static_cast<char>(0x80), static_cast<char>(note), 0};
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    const auto be = [](std::uint32_t value, int bytes)
    {
        std::string text;
        for (int i = bytes - 1; i >= 0; --i)
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        return text;
    };
    const std::string file = "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(960, 2) + "MTrk" +
                             be(static_cast<std::uint32_t>(track.size()), 4) + track;
    const std::filesystem::path midiFile = folder / "three.mid";
    std::ofstream(midiFile, std::ios::binary) << file;

    // At 120 beats per minute a beat is 500 ms; each note sounds for 100 ms.
    const std::string script = R"(
function onInit()
  loadMidi(')" + midiFile.string() + R"(', function(cmd)
    local seq = cmd.midi
    local elapsed = 0
    for i = 1, seq:getNumEventsForTrack(1) do
      local e = seq:getEvent(1, i)
      if e.type == 144 and e.byte2 > 0 then
        local at = e.timestamp * 500 / seq.ppq
        if at > elapsed then wait(at - elapsed) elapsed = at end
        playNote(e.byte1, e.byte2, 100)
      end
    end
  end)
end
)";
    std::unique_ptr<Vst3Instance> instance = MakeInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->LoadState(SineStateWithScript(script)));
    std::string error;
    ASSERT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
    const std::vector<float> out = Render(*instance, 120);

    // Onsets: the first loud sample after 50 ms near silence (a note's release tail has died down by then).
    std::vector<std::size_t> onsets;
    std::size_t quiet = 0;
    bool armed = true;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const float level = std::abs(out[i]);
        quiet = level < 0.01f ? quiet + 1 : 0;
        armed = armed || quiet >= 2400;
        if (armed && level > 0.05f)
        {
            onsets.push_back(i);
            armed = false;
        }
    }
    ASSERT_EQ(onsets.size(), 3u);
    // Delivered one block after the load was posted; each note then at its beat, within one block.
    EXPECT_LE(onsets[0], static_cast<std::size_t>(2 * kBlockSize));
    for (std::size_t beat = 1; beat < 3; ++beat)
        EXPECT_NEAR(static_cast<double>(onsets[beat]), static_cast<double>(onsets[0]) + 24000.0 * static_cast<double>(beat),
                    kBlockSize)
            << "beat " << beat;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(ScriptCommandsEndToEndTest, DataSavedByOneScriptTransposesTheNotesOfAnother)
{
    const std::filesystem::path folder = vyr::test::MakeTemporaryFolder("script-data");
    const std::string dataFile = (folder / "shift.json").string();
    {
        std::unique_ptr<Vst3Instance> saver = MakeInstance();
        ASSERT_NE(saver, nullptr);
        ASSERT_TRUE(saver->LoadState(SineStateWithScript("function onInit() saveData({shift = 7}, '" + dataFile + "') end")));
        std::string error;
        ASSERT_TRUE(saver->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        Render(*saver, 4);
    }
    ASSERT_TRUE(std::filesystem::exists(dataFile));

    std::unique_ptr<Vst3Instance> player = MakeInstance();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->LoadState(SineStateWithScript(R"(
shift = 0
function onInit() loadData(')" + dataFile + R"(', function(value) shift = value.shift end) end
function onNote(e) e.note = e.note + shift postEvent(e) end
)")));
    std::string error;
    ASSERT_TRUE(player->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
    const std::vector<float> out = Render(*player, 60, 4);
    // The pitch from the rising zero crossings of the steady part.
    std::vector<double> crossings;
    for (std::size_t i = 10 * kBlockSize; i + 1 < out.size(); ++i)
        if (out[i] <= 0.0f && out[i + 1] > 0.0f)
            crossings.push_back(static_cast<double>(i) + out[i] / (out[i] - out[i + 1]));
    ASSERT_GT(crossings.size(), 20u);
    const double hz = kSampleRate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    EXPECT_NEAR(hz, 392.0, 1.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
} // namespace vyr::host
