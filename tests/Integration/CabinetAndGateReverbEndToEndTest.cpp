// The guitar cabinet and the gate reverb through the headless host at 48 kHz, as a user renders them: a sine
// played into a part whose inserts hold "Riradu Ravez" (a model and a microphone set) comes out as the same
// render with the cabinet bypassed, convolved offline with the built-in response as it is prepared at 48 kHz;
// and a program holding a "Gate Reverb" synced to the host's 120 beats per minute falls exactly silent 64
// samples after one synced gate time past the pre-delayed note's last sample above the gate's trigger level.
#include "BundleTestSupport.h"

#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"
#include "Vyr/DSP/Convolution/CabinetModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state playing a sine four times as loud as the demo's, with `partInsert` in the first part's
    inserts and `programInsert` in its program's, and the engine following the host's tempo. */
std::vector<std::uint8_t> CabinetSineState(const std::string& partInsert, const std::string& programInsert)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    xml.replace(begin, xml.find("/>", begin) + 2 - begin,
                "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" "
                "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    const std::string keygroup = "<Keygroup Name=\"Keygroup 1\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\"";
    const std::size_t louder = xml.find(keygroup);
    EXPECT_NE(louder, std::string::npos);
    xml.replace(louder, keygroup.size(), "<Keygroup Name=\"Keygroup 1\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"4\"");
    const std::string ownTempo = "SyncToHost=\"0\" Tempo=\"120\"";
    const std::size_t engine = xml.find(ownTempo);
    EXPECT_NE(engine, std::string::npos);
    xml.replace(engine, ownTempo.size(), "SyncToHost=\"1\" Tempo=\"90\"");
    if (!programInsert.empty())
    {
        const std::size_t layers = xml.find("<Layers>", xml.find("<Program Name=\"Program\""));
        EXPECT_NE(layers, std::string::npos);
        xml.insert(layers, "<Inserts>" + programInsert + "</Inserts>");
    }
    if (!partInsert.empty())
    {
        const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
        EXPECT_NE(place, std::string::npos);
        xml.insert(place, "<Inserts>" + partInsert + "</Inserts>");
    }
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** A4 held for half a second (480 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteCabinetMidi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, 0x64, 0x83, 0x60, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4-half.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

class CabinetAndGateReverbEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-cabinet-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    /** The left channel of the main output the headless host renders from `state` at 48 kHz and 120 bpm. */
    std::vector<float> Render(const std::vector<std::uint8_t>& state, const std::string& name)
    {
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteCabinetMidi(folder)), juce::String(output.string()),
                                        "--sample-rate", "48000", "--block", "256", "--tempo", "120", "--tail",
                                        "1.5", "--state-in", juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOutLeft(output);
    }

    std::filesystem::path folder;
};

TEST_F(CabinetAndGateReverbEndToEndTest, TheCabinetIsTheBypassedRenderConvolvedWithItsResponse)
{
    const std::string cabinet = "<DurAdududa Name=\"Cabinet\" Bypass=\"%\" Mix=\"1\" Model=\"4\" MicType=\"2\"/>";
    auto withBypass = [&](const char* bypass)
    {
        std::string insert = cabinet;
        insert.replace(insert.find('%'), 1, bypass);
        return insert;
    };
    const std::vector<float> dry = Render(CabinetSineState(withBypass("1"), ""), "bypassed");
    const std::vector<float> wet = Render(CabinetSineState(withBypass("0"), ""), "cabinet");
    ASSERT_GE(dry.size(), 48000u);
    ASSERT_EQ(wet.size(), dry.size());

    const vyr::dsp::CabinetResponses responses(48000.0f);
    const std::vector<float>& h = responses.GetResponse(responses.EntryOf(4, 2));
    ASSERT_EQ(h.size(), 1692u) << "1554 samples at 44.1 kHz";
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t n = 0; n < dry.size(); ++n)
    {
        double y = 0.0;
        for (std::size_t k = 0; k < h.size() && k <= n; ++k)
            y += static_cast<double>(h[k]) * dry[n - k];
        error += (wet[n] - y) * (wet[n] - y);
        energy += y * y;
    }
    ASSERT_GT(energy, 1.0) << "the cabinet is heard";
    EXPECT_LT(10.0 * std::log10(error / energy), -90.0);
}

TEST_F(CabinetAndGateReverbEndToEndTest, TheSyncedGateClosesOneGateTimeAfterTheLastTrigger)
{
    // At 120 bpm: a pre-delay of half a beat (12,000 samples) and a gate of a quarter beat (6,000 samples).
    const std::string gate = "<GateReverb Name=\"Gate\" Bypass=\"%\" SyncToHost=\"1\" PreDelay=\"0.5\" "
                             "GateTime=\"0.25\" DecayTime=\"3\" HighDamp=\"0.2\" Mix=\"1\"/>";
    auto withBypass = [&](const char* bypass)
    {
        std::string insert = gate;
        insert.replace(insert.find('%'), 1, bypass);
        return insert;
    };
    const std::vector<float> dry = Render(CabinetSineState("", withBypass("1")), "gate-bypassed");
    const std::vector<float> wet = Render(CabinetSineState("", withBypass("0")), "gate");
    ASSERT_EQ(wet.size(), dry.size());
    // The program plays into the part at unity: the gate listens to what the bypassed render carries.
    std::size_t lastAbove = 0;
    for (std::size_t n = 0; n < dry.size(); ++n)
        if (std::abs(dry[n]) > 0.1f)
            lastAbove = n;
    ASSERT_GT(lastAbove, 0u) << "the note rises above the trigger level";
    const std::size_t closed = lastAbove + 12000 + 6000 + 64;
    ASSERT_LT(closed + 4800, wet.size());
    std::size_t firstLoud = wet.size();
    for (std::size_t n = closed; n < wet.size(); ++n)
        if (wet[n] != 0.0f)
        {
            firstLoud = n;
            break;
        }
    EXPECT_EQ(firstLoud, wet.size()) << "sound at " << firstLoud << ", the gate closed at " << closed;
    float before = 0.0f;
    for (std::size_t n = closed - 2000; n < closed - 100; ++n)
        before = std::max(before, std::abs(wet[n]));
    EXPECT_GT(before, 1e-3f) << "the reverb sounds until the gate closes";
    std::size_t lastSound = 0;
    for (std::size_t n = 0; n < wet.size(); ++n)
        if (wet[n] != 0.0f)
            lastSound = n;
    EXPECT_GE(lastSound + 100, closed) << "the gate's release ends within its 64 samples of ramps";
}
} // namespace
} // namespace vyr::host
