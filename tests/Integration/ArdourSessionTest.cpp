// The built bundle in the DAW Debian ships: Ardour 7, driven headless through its Lua interpreter on its
// "None (Dummy)" audio backend, in the test program's own home folder. A session whose MIDI track plays the
// bundle is exported, saved, reopened and exported again, and a preset of the bundle is loaded into it.
#include "BundleTestSupport.h"
#include "CommandRun.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

/** Ardour's beat time has 1920 ticks a beat; the MIDI file is written at the same resolution. At the
    session's tempo of 120 a beat lasts half a second. */
constexpr int kArdourTicksPerBeat = 1920;
constexpr double kArdourSecondsPerBeat = 0.5;
/** A4, held from beat 2 to beat 4 of a region of 8 beats; the exports cover the region. */
constexpr int kArdourKey = 69;
constexpr int kArdourNoteOnBeat = 2;
constexpr int kArdourNoteOffBeat = 4;
constexpr int kArdourRegionBeats = 8;
constexpr double kArdourExportSeconds = kArdourRegionBeats * kArdourSecondsPerBeat;
/** The gain macro's value in the preset the test loads last. */
constexpr float kArdourPresetMacro = 0.25f;
/** The export preset the test gives Ardour: 32-bit float WAV without dither, so that two exports of the
    same session match sample for sample. Its format is one Ardour ships. */
constexpr const char* kArdourExportPresetId = "3f1e7a52-9c1b-4f5e-a1d0-6b7c2e9d4a11";
constexpr const char* kArdourFloatFormatId = "20b4ab09-6452-4cb3-bd66-b921cdbd2942";
/** The longest any one Ardour run may take before the test ends it: a preset load that never returns ends
    here. */
constexpr int kArdourRunSeconds = 45;
/** What Ardour is told its processor offers (ARDOUR_FPU_FLAGS, its override of what it detects): flush to
    zero, denormals are zero, SSE and SSE2, which every x86-64 processor has. Ardour 7.3's AVX-512 mixing
    routine stores eight samples once both pointers are 32-byte aligned even when fewer remain, and an
    export mixes a few samples at the end of its channel buffer so: it wrote past that buffer and Ardour died
    of the corrupted heap in about half of its runs, whether or not this bundle was in the session. */
constexpr const char* kArdourFpuFlags = "15";

std::string ArdourFileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ArdourWriteFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void ArdourPut(std::string& bytes, std::uint64_t value, int count, bool bigEndian)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * (bigEndian ? count - 1 - i : i))) & 0xFF));
}

/** A .vstpreset file holding the component state: header, the "Comp" chunk, the chunk list. */
std::string VstPreset(const std::string& componentState)
{
    // The bundle's component class, as its factory names it.
    const std::string classId = "ABCDEF019182FAEB56616E745473726E";
    constexpr std::uint64_t kHeaderSize = 48;
    std::string bytes = "VST3";
    ArdourPut(bytes, 1, 4, false);
    bytes += classId;
    ArdourPut(bytes, kHeaderSize + componentState.size(), 8, false);
    bytes += componentState;
    bytes += "List";
    ArdourPut(bytes, 1, 4, false);
    bytes += "Comp";
    ArdourPut(bytes, kHeaderSize, 8, false);
    ArdourPut(bytes, componentState.size(), 8, false);
    return bytes;
}

std::string ArdourVariableLength(std::uint32_t value)
{
    std::string bytes(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0)
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return bytes;
}

/** A format-0 MIDI file: the test's key held from its note-on beat to its note-off beat. */
std::string ArdourNoteFile()
{
    std::string track = ArdourVariableLength(kArdourNoteOnBeat * kArdourTicksPerBeat);
    track += {'\x90', static_cast<char>(kArdourKey), '\x64'};
    track += ArdourVariableLength((kArdourNoteOffBeat - kArdourNoteOnBeat) * kArdourTicksPerBeat);
    track += {'\x80', static_cast<char>(kArdourKey), '\x00', '\x00', '\xFF', '\x2F', '\x00'};
    std::string file = "MThd";
    ArdourPut(file, 6, 4, true);
    ArdourPut(file, 0, 2, true);
    ArdourPut(file, 1, 2, true);
    ArdourPut(file, kArdourTicksPerBeat, 2, true);
    file += "MTrk";
    ArdourPut(file, track.size(), 4, true);
    return file + track;
}

/** Ardour's Lua API makes no regions: the session file gets the MIDI file as a source and a region of it at
    the start of the track's playlist. False when the saved session is not as Ardour 7 writes it. */
bool AddNoteRegion(const fs::path& sessionFile, const std::string& midiName)
{
    std::string text = ArdourFileText(sessionFile);
    const std::string sourceId = "900001";
    const std::size_t sources = text.find("<Sources/>");
    const std::size_t playlist = text.find("<Playlist ");
    const std::size_t playlistEnd = text.find("/>", playlist);
    // The new session's one playlist is the MIDI track's, still empty.
    if (sources == std::string::npos || playlist == std::string::npos || playlistEnd == std::string::npos ||
        text.find('>', playlist) != playlistEnd + 1 || text.find("type=\"midi\"", playlist) > playlistEnd)
        return false;
    const std::string length = "b" + std::to_string(kArdourRegionBeats * kArdourTicksPerBeat) + "@b0";
    text.replace(playlistEnd, 2,
                 "><Region name=\"note\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" automatic=\"0\" "
                 "whole-file=\"0\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" "
                 "right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"b0\" "
                 "length=\"" + length + "\" sync-position=\"b0\" ancestral-start=\"b0\" ancestral-length=\"b0@b0\" "
                 "stretch=\"1\" shift=\"1\" layering-index=\"0\" tags=\"\" contents=\"0\" id=\"900002\" "
                 "type=\"midi\" first-edit=\"nothing\" source-0=\"" + sourceId + "\" master-source-0=\"" +
                     sourceId + "\"/></Playlist>");
    text.replace(sources, 10,
                 "<Sources><Source name=\"" + midiName + "\" type=\"midi\" flags=\"\" id=\"" + sourceId +
                     "\" natural-position=\"b0\" origin=\"\" take-id=\"\"/></Sources>");
    ArdourWriteFile(sessionFile, text);
    return true;
}

/** The export's channels, one vector each; empty when the file cannot be read. */
std::vector<std::vector<float>> ReadArdourExport(const fs::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
    {
        if (entry.path().extension() != ".wav")
            continue;
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        if (file == nullptr)
            return {};
        std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
        const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
        sf_close(file);
        if (read != info.frames || info.samplerate != static_cast<int>(kSampleRate))
            return {};
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(info.channels));
        for (std::size_t n = 0; n < frames.size(); ++n)
            channels[n % channels.size()].push_back(frames[n]);
        return channels;
    }
    return {};
}

double ArdourRms(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t>(fromSeconds * kSampleRate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>(toSeconds * kSampleRate));
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n)
        sum += static_cast<double>(samples[n]) * samples[n];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

float ArdourPeak(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t>(fromSeconds * kSampleRate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>(toSeconds * kSampleRate));
    float peak = 0.0f;
    for (std::size_t n = from; n < to; ++n)
        peak = std::max(peak, std::abs(samples[n]));
    return peak;
}

/** The pitch over the span from its rising zero crossings, between the first and the last. */
double ArdourPitch(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t>(fromSeconds * kSampleRate);
    const auto to = std::min(samples.size(), static_cast<std::size_t>(toSeconds * kSampleRate));
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n)
    {
        if (samples[n - 1] >= 0.0f || samples[n] < 0.0f)
            continue;
        const double at = static_cast<double>(n - 1) + samples[n - 1] / (samples[n - 1] - samples[n]);
        if (first < 0.0)
            first = at;
        last = at;
        ++crossings;
    }
    return crossings > 1 ? (crossings - 1) * kSampleRate / (last - first) : 0.0;
}

/** The number after `label` on a line of its own in the output, or NaN. */
double ArdourPrinted(const std::string& output, const std::string& label)
{
    const std::size_t at = output.find("\n" + label + " ");
    return at == std::string::npos ? std::nan("") : std::atof(output.c_str() + at + label.size() + 2);
}

class ArdourSessionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer build's bundle loads only into a process that starts with the sanitizer's runtime, and
        // Ardour 7 started so waits for ever on the C library's locale lock: scripts/test.sh runs this test
        // with the normal build's bundle.
        GTEST_SKIP() << "Ardour cannot load a sanitizer build's bundle";
#endif
        // The test program's home (support/TemporaryHome.h): Ardour keeps its configuration, plug-in cache
        // and scan log there, and finds VST3 bundles and their presets under ~/.vst3.
        const char* homeVariable = std::getenv("HOME");
        ASSERT_NE(homeVariable, nullptr);
        home = homeVariable;
        const char* configVariable = std::getenv("XDG_CONFIG_HOME");
        config = configVariable != nullptr ? fs::path(configVariable) : home / ".config";
        work = home / "ardour-session-test";
        fs::create_directories(work);
        fs::create_directories(home / ".vst3");
        std::error_code ignored;
        fs::remove(home / ".vst3" / "Tessorin.vst3", ignored);
        fs::create_directory_symlink(VYR_PLUGIN_BUNDLE, home / ".vst3" / "Tessorin.vst3");

        const std::vector<std::uint8_t> sine = DemoStateWithAnalogOscillator("Waveform=\"4\" NumOscillators=\"1\"");
        std::string quiet(sine.begin(), sine.end());
        AddHostDrivenGainMacro(quiet, kArdourPresetMacro);
        const fs::path presets = home / ".vst3" / "presets" / "Vantor" / "Tessorin";
        ArdourWriteFile(presets / "Sine.vstpreset", VstPreset(std::string(sine.begin(), sine.end())));
        ArdourWriteFile(presets / "Quiet.vstpreset", VstPreset(quiet));
        ArdourWriteFile(config / "ardour7" / "export" / "float.preset",
                        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") +
                            kArdourExportPresetId + "\" name=\"Float WAV\"><ExportFormat id=\"" +
                            kArdourFloatFormatId +
                            "\"/><ExportFilename><Folder relative=\"1\" path=\"export\"/>"
                            "<Field name=\"label\" enabled=\"1\"/></ExportFilename></ExportPreset>\n");
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    /** A DAW tool run with a time limit. */
    static CommandRun RunArdour(const std::vector<std::string>& command)
    {
        std::vector<std::string> words = {"timeout", "--kill-after=5", std::to_string(kArdourRunSeconds), "env",
                                          std::string("ARDOUR_FPU_FLAGS=") + kArdourFpuFlags};
        words.insert(words.end(), command.begin(), command.end());
        return RunCommand(words);
    }

    /** How the run ended and what it printed, for a failure's message. */
    static std::string Report(const CommandRun& run)
    {
        // 124: timeout ended the run.
        return "exit code " + std::to_string(run.exitCode) +
               (run.exitCode == 124 ? " (still running after " + std::to_string(kArdourRunSeconds) + " s)" : "") +
               ":\n" + run.output;
    }

    fs::path home;
    fs::path config;
    fs::path work;
};

TEST_F(ArdourSessionTest, ASessionPlaysTheBundleReopensIdenticallyAndLoadsAPresetAtOnce)
{
    // The plug-in list of Ardour's Lua session comes from the cache its scanner writes; it scans nothing itself.
    // Ardour leaves a module written in the last second or two out of that list (a bundle linked just before
    // the test fails so, one a few seconds old passes): the scan waits until the bundle is that old.
    const fs::path bundle = home / ".vst3" / "Tessorin.vst3";
    std::error_code unknown;
    const auto written =
        fs::last_write_time(fs::path(VYR_PLUGIN_BUNDLE) / "Contents" / "x86_64-linux" / "Tessorin.so", unknown);
    if (!unknown)
    {
        const auto settled = written + std::chrono::seconds(3);
        while (fs::file_time_type::clock::now() < settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const CommandRun scan = RunArdour({"LD_LIBRARY_PATH=" + fs::path(VYR_ARDOUR_VST3_SCANNER).parent_path().string(),
                                       VYR_ARDOUR_VST3_SCANNER, "-q", bundle.string()});
    ASSERT_EQ(scan.exitCode, 0) << Report(scan);

    const fs::path session = work / "session";
    const CommandRun made =
        RunArdour({VYR_ARDOUR_LUA, VYR_ARDOUR_SCRIPTS "/MakeSession.lua", session.string(), "session", "Sine"});
    ASSERT_EQ(made.exitCode, 0) << Report(made);
    ASSERT_NE(made.output.find("made " + session.string()), std::string::npos) << Report(made);
    ArdourWriteFile(session / "interchange" / "session" / "midifiles" / "note.mid", ArdourNoteFile());
    ASSERT_TRUE(AddNoteRegion(session / "session.ardour", "note.mid"))
        << ArdourFileText(session / "session.ardour").substr(0, 2000);

    const fs::path exports = work / "exports";
    const CommandRun played =
        RunArdour({VYR_ARDOUR_LUA, VYR_ARDOUR_SCRIPTS "/PlaySession.lua", session.string(), "session",
                   exports.string(), kArdourExportPresetId, std::to_string(kArdourExportSeconds), "Quiet",
                   std::to_string(kArdourPresetMacro)});
    ASSERT_NE(played.output.find("exported second"), std::string::npos) << Report(played);
    ASSERT_NE(played.output.find("preset-load-ms"), std::string::npos) << "the preset load never returned; "
                                                                       << Report(played);
    EXPECT_LT(ArdourPrinted(played.output, "preset-load-ms"), 10000.0) << Report(played);
    EXPECT_NEAR(ArdourPrinted(played.output, "parameter-0"), kArdourPresetMacro, 1e-3)
        << "Ardour sees the preset's value of host parameter 1; " << Report(played);
    ASSERT_EQ(played.exitCode, 0) << Report(played);
    ASSERT_NE(played.output.find("\ndone"), std::string::npos) << Report(played);

    const auto first = ReadArdourExport(exports / "first");
    const auto second = ReadArdourExport(exports / "second");
    const auto preset = ReadArdourExport(exports / "preset");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(first[0].size(), static_cast<std::size_t>(kArdourExportSeconds * kSampleRate));
    const double noteOn = kArdourNoteOnBeat * kArdourSecondsPerBeat;
    const double noteOff = kArdourNoteOffBeat * kArdourSecondsPerBeat;
    for (const std::vector<float>& channel : first)
    {
        EXPECT_EQ(ArdourPeak(channel, 0.0, noteOn - 0.01), 0.0f) << "silent before the note";
        EXPECT_GT(ArdourRms(channel, noteOn + 0.1, noteOff), 0.01) << "the note sounds while held";
        EXPECT_NEAR(ArdourPitch(channel, noteOn + 0.1, noteOff), 440.0, 0.5) << "A4 from the sine";
        EXPECT_LT(ArdourPeak(channel, noteOff + 0.5, kArdourExportSeconds), 1e-4f) << "released";
    }
    EXPECT_EQ(second, first) << "the reopened session exports the same samples";
    ASSERT_EQ(preset.size(), 2u);
    const double quietLevel = ArdourRms(preset[0], noteOn + 0.1, noteOff);
    EXPECT_GT(quietLevel, 0.0);
    EXPECT_LT(quietLevel, 0.9 * ArdourRms(first[0], noteOn + 0.1, noteOff)) << "the preset's macro lowers the gain";
}
} // namespace
} // namespace vyr::host
