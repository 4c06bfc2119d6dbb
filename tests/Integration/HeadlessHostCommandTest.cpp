// The headless host's command line under bad input, run as a user runs it: a MIDI file that would render for
// days, a tail without bound, states the plug-in refuses, and samples that are not numbers. Each must end
// quickly with a non-zero exit and a message that says why. A state naming a damaged sample file plays the
// rest of its program and says which file it could not load; a state save that fails keeps the previous
// state whole.
#include "BundleTestSupport.h"
#include "CommandRun.h"
#include "HostRender.h"
#include "support/DamagedSampleFiles.h"
#include "support/ScopedFileSizeLimit.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

/** A host that has not ended by then hangs: it is killed and the run fails (exit code 137), whatever the
    machine's load. No test depends on how long a run takes below this guard. */
constexpr int kHostHangSeconds = 300;

/** Runs the host with these arguments; its exit code and everything it printed. */
CommandRun RunHost(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"timeout", "-s", "KILL", std::to_string(kHostHangSeconds), VYR_HEADLESS_HOST});
    return RunCommand(arguments);
}

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** The demo state with an Analog oscillator (the same samples every run) and, beside it in its keygroup, a
    sample player on `samplePath` when one is given. */
std::vector<std::uint8_t> AnalogStateWithSample(const std::string& samplePath)
{
    std::vector<std::uint8_t> bytes = DemoStateWithAnalogOscillator("");
    std::string xml(bytes.begin(), bytes.end());
    const std::size_t end = xml.find("</Oscillators>");
    EXPECT_NE(end, std::string::npos);
    if (!samplePath.empty() && end != std::string::npos)
        xml.insert(end, "<SamplePlayer Name=\"Sample\" SamplePath=\"" + samplePath + "\"/>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/** A format-0 file at 480 ticks per quarter note: middle C held `gapTicks` (a variable-length quantity of up
    to four bytes), then released. */
std::vector<std::uint8_t> OneNoteMidi(std::uint32_t gapTicks)
{
    std::vector<std::uint8_t> gap;
    gap.push_back(static_cast<std::uint8_t>(gapTicks & 0x7F));
    for (gapTicks >>= 7; gapTicks != 0; gapTicks >>= 7)
        gap.insert(gap.begin(), static_cast<std::uint8_t>(0x80 | (gapTicks & 0x7F)));
    std::vector<std::uint8_t> track = {0x00, 0x90, 0x3C, 0x64};
    track.insert(track.end(), gap.begin(), gap.end());
    track.insert(track.end(), {0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    // Header: format 0, one track, 480 ticks per quarter note.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
    file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

/** Every WAV file in the folder by name, its samples interleaved. */
std::map<std::string, std::vector<float>> ReadWavFiles(const fs::path& folder)
{
    std::map<std::string, std::vector<float>> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
    {
        if (entry.path().extension() != ".wav")
            continue;
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << entry.path();
        if (file == nullptr)
            continue;
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames) << entry.path();
        sf_close(file);
        files[entry.path().filename().string()] = std::move(samples);
    }
    return files;
}

bool HasWavFiles(const fs::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".wav")
            return true;
    return false;
}

class HeadlessHostCommandTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder =
            fs::temp_directory_path() / ("vyr-host-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        output = folder / "out";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    /** render <bundle> <midi> <output> followed by `options`. */
    CommandRun Render(const fs::path& midi, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = {"render", VYR_PLUGIN_BUNDLE, midi.string(), output.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunHost(arguments);
    }

    fs::path folder;
    fs::path output;
};
} // namespace

TEST_F(HeadlessHostCommandTest, AFileLongerThanTheLimitIsRefusedBeforeAnythingIsRendered)
{
    const fs::path midi = folder / "gap.mid";
    const std::vector<std::uint8_t> bytes = OneNoteMidi(0x0FFFFFFF);
    ASSERT_EQ(bytes.size(), 37u);
    WriteBytes(midi, bytes);

    const auto start = std::chrono::steady_clock::now();
    const CommandRun run = Render(midi);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("longer than the limit"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--max-length"), std::string::npos) << run.output;
    EXPECT_FALSE(HasWavFiles(output));
}

TEST_F(HeadlessHostCommandTest, TheLimitIsAnOptionAndCountsTheTail)
{
    // Two seconds of note at 120 bpm (four quarter notes of 480 ticks), then the tail.
    const fs::path midi = folder / "two-seconds.mid";
    WriteBytes(midi, OneNoteMidi(4 * 480));

    const CommandRun refused = Render(midi, {"--max-length", "2.5", "--tail", "1"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("longer than the limit"), std::string::npos) << refused.output;
    EXPECT_FALSE(HasWavFiles(output));

    const CommandRun rendered = Render(midi, {"--max-length", "3.5", "--tail", "1"});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_TRUE(HasWavFiles(output));
}

TEST_F(HeadlessHostCommandTest, OptionsOutOfRangeAreRefused)
{
    const fs::path midi = folder / "short.mid";
    WriteBytes(midi, OneNoteMidi(480));
    const std::vector<std::vector<std::string>> cases = {
        {"--tail", "1e9"},       {"--tail", "61"},      {"--tail", "-1"},
        {"--tail", "nan"},       {"--max-length", "0"}, {"--max-length", "1e12"},
        {"--max-length", "inf"}, {"--tempo", "1e-300"}, {"--tempo", "1e300"},
    };
    for (const std::vector<std::string>& options : cases)
    {
        SCOPED_TRACE(options[0] + " " + options[1]);
        const CommandRun run = Render(midi, options);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("out of range"), std::string::npos) << run.output;
        EXPECT_FALSE(HasWavFiles(output));
    }
}

TEST_F(HeadlessHostCommandTest, AStateThePlugInRefusesEndsTheRunWithThePlugInsMessage)
{
    const fs::path midi = folder / "short.mid";
    WriteBytes(midi, OneNoteMidi(480));
    std::mt19937 random(20);
    std::vector<std::uint8_t> noise(4096);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    const std::string otherXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<OtherSynthPreset version=\"3\"><Patch name=\"Lead\" cutoff=\"0.5\"/>"
                                 "</OtherSynthPreset>\n";
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* because;
    } cases[] = {
        {"random bytes", noise, "The plug-in state"},
        {"empty file", {}, "empty"},
        {"another product's XML", std::vector<std::uint8_t>(otherXml.begin(), otherXml.end()),
         "The plug-in state"},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.name);
        const fs::path state = folder / "state.bin";
        WriteBytes(state, refused.bytes);
        const CommandRun run = Render(midi, {"--state-in", state.string()});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("refused the state"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(refused.because), std::string::npos) << run.output;
        EXPECT_FALSE(HasWavFiles(output));
    }
}

// An Analog oscillator's settings survive a state saved by one run and restored by the next: the second run
// renders the first one's samples exactly.
TEST_F(HeadlessHostCommandTest, AnAnalogStateSavedByOneRunPlaysTheSameSamplesInTheNext)
{
    const fs::path midi = folder / "note.mid";
    WriteBytes(midi, OneNoteMidi(480));
    const fs::path analog = folder / "analog.xml";
    WriteBytes(analog, DemoStateWithAnalogOscillator(
                           "Waveform=\"1\" NumOscillators=\"4\" PhaseSpread=\"1\" MultiOscSpread=\"0.3\""));
    const fs::path saved = folder / "saved.state";

    output = folder / "first";
    const CommandRun first = Render(midi, {"--tail", "0.2", "--state-in", analog.string(), "--state-out", saved.string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_GT(fs::file_size(saved), 0u);
    output = folder / "second";
    const CommandRun second = Render(midi, {"--tail", "0.2", "--state-in", saved.string()});
    ASSERT_EQ(second.exitCode, 0) << second.output;

    const auto expected = ReadWavFiles(folder / "first");
    const auto played = ReadWavFiles(folder / "second");
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(played.size(), expected.size());
    double energy = 0.0;
    for (const auto& [name, samples] : expected)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(played.count(name), 1u);
        const std::vector<float>& other = played.at(name);
        ASSERT_EQ(other.size(), samples.size());
        for (std::size_t n = 0; n < samples.size(); ++n)
            ASSERT_EQ(other[n], samples[n]) << n;
        for (const float sample : samples)
            energy += static_cast<double>(sample) * sample;
    }
    EXPECT_GT(energy, 1.0);
}

// A program naming a sample whose chunks run past the end of its file (or that was cut off) still loads: the
// host prints the element's error and renders the rest of the program sample for sample as without the player.
TEST_F(HeadlessHostCommandTest, ADamagedSampleIsReportedAndTheRestOfTheProgramPlaysAsWithoutIt)
{
    const fs::path midi = folder / "note.mid";
    WriteBytes(midi, OneNoteMidi(480));
    const fs::path plain = folder / "plain.xml";
    WriteBytes(plain, AnalogStateWithSample(""));
    output = folder / "plain";
    const CommandRun reference = Render(midi, {"--tail", "0.2", "--state-in", plain.string()});
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    const auto expected = ReadWavFiles(output);
    ASSERT_FALSE(expected.empty());

    for (const test::DamagedSampleFile& damaged : test::DamagedSampleFiles())
    {
        SCOPED_TRACE(damaged.name);
        const fs::path sample = folder / damaged.name;
        WriteBytes(sample, std::vector<std::uint8_t>(damaged.bytes.begin(), damaged.bytes.end()));
        const fs::path state = folder / (damaged.name + ".xml");
        WriteBytes(state, AnalogStateWithSample(sample.string()));
        output = folder / ("out-" + damaged.name);
        const auto started = std::chrono::steady_clock::now();
        const CommandRun run = Render(midi, {"--tail", "0.2", "--state-in", state.string()});
        ::testing::Test::RecordProperty(
            "seconds-" + damaged.name,
            std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Sample Not Found: Couldn't load the file '" + sample.string() + "'"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ReadWavFiles(output), expected) << "the rest of the program plays, the player stays silent";
    }
}

// On a full disk the state save fails, and the state saved before survives whole: the new one is written
// beside it and moved over it only once complete.
TEST_F(HeadlessHostCommandTest, AStateSaveThatFailsLeavesThePreviousStateWhole)
{
    const fs::path midi = folder / "short.mid";
    WriteBytes(midi, OneNoteMidi(1));
    const fs::path analog = folder / "analog.xml";
    WriteBytes(analog, AnalogStateWithSample(""));
    const fs::path states = folder / "states";
    fs::create_directories(states);
    const fs::path saved = states / "saved.state";
    const CommandRun first = Render(midi, {"--tail", "0", "--state-in", analog.string(), "--state-out", saved.string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::vector<std::uint8_t> previous = FileBytes(saved);
    std::uintmax_t largestRender = 0;
    for (const auto& entry : fs::directory_iterator(output))
        largestRender = std::max(largestRender, entry.file_size());
    // Room for the rendered files, not for the state.
    ASSERT_LT(largestRender + 2, previous.size());
    CommandRun full;
    {
        const test::ScopedFileSizeLimit disk(static_cast<rlim_t>(largestRender + (previous.size() - largestRender) / 2));
        ASSERT_TRUE(disk.Applied());
        full = Render(midi, {"--tail", "0", "--state-in", analog.string(), "--state-out", saved.string()});
    }
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("cannot save the state to " + saved.string()), std::string::npos) << full.output;
    EXPECT_EQ(FileBytes(saved), previous);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(states))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"saved.state"}) << "nothing is left beside it";
}

// On a full disk the render's files cannot be written whole: the run fails and names the file, rather than
// ending as a success with a file cut short.
TEST_F(HeadlessHostCommandTest, ARenderWhoseFileCannotBeWrittenWholeFails)
{
    const fs::path midi = folder / "note.mid";
    WriteBytes(midi, OneNoteMidi(480));
    CommandRun full;
    {
        // Far less than the half second of 32-bit stereo samples.
        const test::ScopedFileSizeLimit disk(16384);
        ASSERT_TRUE(disk.Applied());
        full = Render(midi, {"--tail", "0.5"});
    }
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("cannot write " + (output / "01-").string()), std::string::npos)
        << full.output;
}

namespace
{
/** The CPU seconds of the children this process has waited for, theirs included. */
double WaitedChildrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

// The CPU report gives the blocks' time, a part of the run's own; a report that cannot be written fails the
// run, so that a comparison never reads figures left by an earlier one.
TEST_F(HeadlessHostCommandTest, TheCpuReportGivesTheBlocksShareOfTheRunsCpuTime)
{
    const fs::path midi = folder / "notes.mid";
    WriteBytes(midi, OneNoteMidi(4 * 480));
    const fs::path report = folder / "cpu.txt";
    const double before = WaitedChildrenCpuSeconds();
    const CommandRun run = Render(midi, {"--tail", "0.5", "--cpu-report", report.string()});
    const double runSeconds = WaitedChildrenCpuSeconds() - before;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(report);
    std::map<std::string, double> figures;
    std::string name;
    double seconds = 0.0;
    while (in >> name >> seconds)
        figures[name] = seconds;
    ASSERT_EQ(figures.size(), 3u);
    const double rendering = figures["render-thread"];
    const double others = figures["other-threads"];
    EXPECT_GT(rendering, 0.0);
    EXPECT_GE(others, 0.0);
    EXPECT_GE(figures["render-thread-page-faults"], 0.0);
    EXPECT_LE(rendering + others, runSeconds) << "loading and writing come on top of the blocks";

    const struct
    {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        const char* message;
    } refusals[] = {
        {"a folder that does not exist", {"--cpu-report", (folder / "missing" / "cpu.txt").string()}, 1,
         "cannot write the CPU report"},
        {"no file named", {"--cpu-report"}, 2, "--cpu-report file"},
    };
    for (const auto& refused : refusals)
    {
        SCOPED_TRACE(refused.name);
        const CommandRun failed = Render(midi, refused.options);
        EXPECT_EQ(failed.exitCode, refused.exitCode) << failed.output;
        EXPECT_NE(failed.output.find(refused.message), std::string::npos) << failed.output;
    }
}

TEST(HostBusMeterTest, CountsSamplesThatAreNotNumbersAndKeepsThePeakOfTheRest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    RenderedBus bus;
    bus.name = "Main Out";
    const std::vector<float> clean = {0.25f, -0.5f, 0.0f};
    MeasureSamples(bus, clean.data(), static_cast<int>(clean.size()));
    EXPECT_EQ(bus.peak, 0.5f);
    EXPECT_EQ(bus.nonFinite, 0u);

    // std::max(peak, NaN) keeps the peak: the NaN must be counted, not lost.
    const std::vector<float> broken = {nan, 0.75f, -infinity, infinity, nan};
    MeasureSamples(bus, broken.data(), static_cast<int>(broken.size()));
    EXPECT_EQ(bus.peak, 0.75f);
    EXPECT_EQ(bus.nonFinite, 4u);

    std::ostringstream report;
    std::string error;
    RenderedBus quiet;
    quiet.name = "Out 2";
    EXPECT_FALSE(ReportBuses({quiet, bus}, report, error));
    EXPECT_NE(report.str().find("4 non-finite"), std::string::npos) << report.str();
    EXPECT_NE(error.find("Main Out"), std::string::npos) << error;
    EXPECT_EQ(error.find("Out 2"), std::string::npos) << error;

    std::ostringstream fine;
    EXPECT_TRUE(ReportBuses({quiet}, fine, error));
    EXPECT_NE(fine.str().find("Out 2"), std::string::npos);
    EXPECT_NE(fine.str().find("-inf dBFS"), std::string::npos) << fine.str();
}
} // namespace vyr::host
