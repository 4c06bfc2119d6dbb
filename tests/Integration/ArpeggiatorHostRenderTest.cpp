// A held note through the headless host with the part's arpeggiator on: the bundle renders the demo state's
// noise in sixteenth steps (half-length gates, no release) while the key is down, where the same state
// without the arpeggiator sounds once.
#include "BundleTestSupport.h"
#include "CommandRun.h"
#include "DemoStates.h"
#include "HostOutputFiles.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

/** The demo state with a release of 0 and, when asked, the part's arpeggiator: 1/16 steps of half length. */
std::string ArpRenderState(bool withArpeggiator)
{
    std::string xml = DemoStateWithoutRelease();
    if (withArpeggiator)
    {
        std::string arp = "<EventProcessors><Arpeggiator Name=\"Arpeggiator\" Bypass=\"0\" Resolution=\"22\" "
                          "NumSteps=\"16\" ArpeggiatorVersion=\"2\"";
        for (int step = 0; step < 16; ++step)
            arp += " Step" + std::to_string(step) + "State=\"1\" Step" + std::to_string(step) +
                   "Size=\"0.5\" Step" + std::to_string(step) + "Level=\"1\"";
        arp += "/></EventProcessors>";
        const std::size_t program = xml.find("<Program ");
        EXPECT_NE(program, std::string::npos);
        if (program != std::string::npos)
            xml.insert(program, arp);
    }
    return xml;
}

class ArpeggiatorHostRenderTest : public ::testing::Test
{
  protected:
    ArpeggiatorHostRenderTest()
        : folder(fs::temp_directory_path() / ("vyr-arp-render-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(folder);
        // Middle C held for one quarter note (480 ticks) at 120 beats per minute: four sixteenth steps.
        const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 13, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60,
                                      0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
        std::ofstream(folder / "note.mid", std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    }
    ~ArpeggiatorHostRenderTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::vector<long> RenderOnsets(bool withArpeggiator)
    {
        const fs::path state = folder / (withArpeggiator ? "arp.xml" : "plain.xml");
        std::ofstream(state, std::ios::binary) << ArpRenderState(withArpeggiator);
        const fs::path output = folder / (withArpeggiator ? "arp" : "plain");
        const CommandRun run = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, (folder / "note.mid").string(),
                                           output.string(), "--sample-rate", "48000", "--tail", "0.3", "--state-in",
                                           state.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return LoudestOutputOnsets(output, 1000);
    }

    fs::path folder;
};

TEST_F(ArpeggiatorHostRenderTest, AHeldNoteWithTheArpeggiatorOnSoundsOnEverySixteenthStep)
{
    const std::vector<long> plain = RenderOnsets(false);
    EXPECT_EQ(plain.size(), 1u) << "without the arpeggiator the key sounds once";
    const std::vector<long> stepped = RenderOnsets(true);
    ASSERT_EQ(stepped.size(), 4u) << "four sixteenths in the held quarter note";
    // An onset is the first sample above the threshold: noise under the attack's first steps can stay below it
    // for a few samples, so a step may show a little late, never early.
    for (std::size_t i = 0; i < stepped.size(); ++i)
    {
        EXPECT_GE(stepped[i], static_cast<long>(i) * 6000 - 2) << i;
        EXPECT_LE(stepped[i], static_cast<long>(i) * 6000 + 16) << i;
    }
}
} // namespace
} // namespace vyr::host
