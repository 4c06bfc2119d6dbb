// The step sequencer through the headless host at 120 beats per minute, with a MIDI file that holds no notes:
// the part's sequencer plays track 0 (key 36) on the demo state's noise, following the host's transport.
// Four steps of a sixteenth in every quarter note sound every 24,000 samples; all sixteen steps under a
// groove that shifts the odd ones by half a step put every second onset 3,000 samples late.
#include "BundleTestSupport.h"
#include "CommandRun.h"
#include "DemoStates.h"
#include "HostOutputFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

/** The demo state with a release of 0 and, in its first part, a sequencer of one track whose steps
    (`every` apart, a quarter of a step long) are on; with `groove`, a groove at full depths that shifts
    the odd steps by half a step. */
std::string SequencerState(int every, bool groove)
{
    std::string xml = DemoStateWithoutRelease();

    std::string steps;
    for (int i = 0; i < 16; i += every)
        steps += "<Step State=\"1\" Velocity=\"1\" Length=\"0.25\" id=\"" + std::to_string(i) + "\"/>";
    std::string parts = "<EventProcessors><StepSequencer Name=\"StepSequencer\" Bypass=\"0\" MidiInput=\"-1\" "
                        "MidiChannel=\"-1\" GroovePath=\"" + std::string(groove ? "../Groove" : "") +
                        "\" GroovePositionDepth=\"1\" GrooveVelocityDepth=\"1\" maxNumSteps=\"16\" numTracks=\"1\" "
                        "numPatterns=\"1\"><Pattern name=\"\" numSteps=\"16\" resolution=\"16\">"
                        "<Track CurrentNumSteps=\"16\">" + steps + "</Track></Pattern>"
                        "<TrackPlayer Name=\"TrackPlayer 0\" GroovePositionDepth=\"1\" GrooveVelocityDepth=\"1\" "
                        "Note=\"36\"/></StepSequencer></EventProcessors>";
    if (groove)
    {
        std::string shifts;
        for (int i = 0; i < 16; ++i)
            shifts += std::string("<Step timeShift=\"") + (i % 2 == 1 ? "0.5" : "0") + "\" velocityShift=\"0\"/>";
        parts = "<ControlSignalSources><Groove Name=\"Groove\" GroovePositionDepth=\"1\" GrooveVelocityDepth=\"1\">"
                "<GrooveTemplate numSteps=\"16\" resolution=\"16\">" + shifts + "</GrooveTemplate></Groove>"
                "</ControlSignalSources>" + parts;
    }
    const std::size_t program = xml.find("<Program ");
    EXPECT_NE(program, std::string::npos);
    if (program != std::string::npos)
        xml.insert(program, parts);
    return xml;
}

class StepSequencerHostRenderTest : public ::testing::Test
{
  protected:
    StepSequencerHostRenderTest()
        : folder(fs::temp_directory_path() / ("vyr-seq-render-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(folder);
        // No notes, only the end of the track: the render lasts its tail (two bars).
        const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
        std::ofstream(folder / "empty.mid", std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    }
    ~StepSequencerHostRenderTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::vector<long> RenderOnsets(int every, bool groove)
    {
        const fs::path state = folder / "state.xml";
        std::ofstream(state, std::ios::binary) << SequencerState(every, groove);
        const fs::path output = folder / "out";
        const CommandRun run = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, (folder / "empty.mid").string(),
                                           output.string(), "--sample-rate", "48000", "--tempo", "120", "--tail",
                                           "4.05", "--state-in", state.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return LoudestOutputOnsets(output, 1000);
    }

    fs::path folder;
};

constexpr long kOneMillisecond = 48;

TEST_F(StepSequencerHostRenderTest, FourStepsOfSixteenSoundOnEveryBeat)
{
    const std::vector<long> onsets = RenderOnsets(4, false);
    ASSERT_GE(onsets.size(), 8u) << "two bars of quarter notes";
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i]), 24000.0 * static_cast<double>(i), kOneMillisecond) << i;
}

TEST_F(StepSequencerHostRenderTest, AGrooveAtFullDepthsPutsEverySecondStepHalfAStepLate)
{
    const std::vector<long> onsets = RenderOnsets(1, true);
    ASSERT_GE(onsets.size(), 16u) << "a bar of sixteenths";
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i]), 6000.0 * static_cast<double>(i) + (i % 2 == 1 ? 3000.0 : 0.0),
                    kOneMillisecond)
            << i;
}
} // namespace
} // namespace vyr::host
