// A sample-player keygroup through the built bundle: the demo state with its noise replaced by a sample
// player on a sine written here, from a plain folder (the bundle loaded in this process) and from a sound
// bank that a user's preferences name a folder of (the headless host run in that user's home). Silent before
// the note, the sample's own frequency at BaseNote and twice it twelve notes up, silent once the region ends;
// streamed playback matches playback from memory.
#include "BankBuilder/BankBuilder.h"
#include "BundleTestSupport.h"
#include "HostOutputFiles.h"
#include "Editor/HeadlessHostRun.h"
#include "SamplePlayerDemoState.h"
#include "support/ScopedEnvironment.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include "Vyr/FileSystem/PreferencesFileFormat.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include <sndfile.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr double kPlayerSineHertz = 480.0;
constexpr int kPlayerSineFrames = 24000; // half a second: the region ends inside the render
constexpr int kPlayerNoteBlock = 2;
constexpr int kPlayerBlocks = 100;
// The host's note: 20 ticks at 480 per quarter note and 120 beats per minute, inside the host's second block.
constexpr std::size_t kHostNoteAt = 1000;
constexpr int kHostBlockSize = 512;

/** What each route plays: BaseNote and an octave above from memory, then BaseNote streamed. */
struct PlayerCase
{
    int key;
    double hertz;
    bool streaming;
};
constexpr PlayerCase kPlayerCases[] = {
    {60, kPlayerSineHertz, false}, {72, 2.0 * kPlayerSineHertz, false}, {60, kPlayerSineHertz, true}};

std::string PlayerSineWav()
{
    return vyr::test::Pcm16WavBytes(
        48000, 1,
        vyr::test::Pcm16Frames(kPlayerSineFrames, [](int f)
                               { return 16000.0 * std::sin(2.0 * M_PI * kPlayerSineHertz * f / 48000.0); }));
}

/** The left channel of a float WAV file; empty when it cannot be read. */
std::vector<float> HostLeftChannel(const juce::File& wav)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (file == nullptr || info.channels < 1)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = frames[n * static_cast<std::size_t>(info.channels)];
    return left;
}

class SamplePlayerEndToEndTest : public BundleFolderTest
{
  protected:
    /** The main output's left channel with `key` held from block kPlayerNoteBlock, offline (streaming waits).
     */
    std::vector<float> Play(const std::vector<std::uint8_t>& state, int key)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, true, error)) << error;
        return RenderNoteAtBlock(*instance, kPlayerBlocks, kPlayerNoteBlock, Transport{}, key, 100);
    }

    /** The main output's left channel from the headless host, started in this process's environment,
        rendering `state` with `key` held from kHostNoteAt; the sound bank must mount and the sample load. */
    std::vector<float> HostPlay(const std::vector<std::uint8_t>& state, int key)
    {
        const juce::File midi = folder.getChildFile("note.mid");
        const std::string midiBytes = HeldNoteMidi(key);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile("state.xml");
        EXPECT_TRUE(stateFile.replaceWithData(state.data(), state.size()));
        const juce::File output = folder.getChildFile("out" + juce::String(hostRuns++));
        // The tail renders past the region's end.
        const tzr::test::HeadlessHostRun host = tzr::test::RunHeadlessHost(
            {VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(), output.getFullPathName(),
             "--block", juce::String(kHostBlockSize), "--tail", "0.8", "--state-in",
             stateFile.getFullPathName()});
        EXPECT_EQ(host.status, 0) << host.output;
        EXPECT_TRUE(host.output.contains("Mounted the sound bank 'Player Sines.vyf'")) << host.output;
        EXPECT_FALSE(host.output.contains("Sample Not Found")) << host.output;
        const juce::Array<juce::File> mains = output.findChildFiles(juce::File::findFiles, false, "01-*.wav");
        if (mains.size() != 1)
        {
            ADD_FAILURE() << "no main output file: " << host.output;
            return {};
        }
        return HostLeftChannel(mains[0]);
    }

    /** Plays every case of kPlayerCases through `play` (state, key; the output with the note at `noteAt`) and
        checks silence, pitch and the region's end; streamed playback must match playback from memory. */
    static void
    CheckCases(const std::string& samplePath, std::size_t noteAt,
               const std::function<std::vector<float>(const std::vector<std::uint8_t>&, int)>& play)
    {
        std::vector<float> memory;
        for (const PlayerCase& playerCase : kPlayerCases)
        {
            SCOPED_TRACE("key " + std::to_string(playerCase.key) +
                         (playerCase.streaming ? " streamed" : " in memory"));
            const std::vector<float> out =
                play(SamplePlayerDemoState(samplePath, playerCase.streaming), playerCase.key);
            ASSERT_GT(out.size(), noteAt);
            EXPECT_EQ(vyr::test::PeakBetween(out, 0, noteAt), 0.0f) << "silent before the note";
            EXPECT_GT(vyr::test::PeakBetween(out, noteAt, noteAt + 4800), 0.05f) << "the sample sounds";
            const std::optional<double> measured =
                vyr::test::ZeroCrossingHertz(out, noteAt + 2400, 4800, kSampleRate);
            EXPECT_TRUE(measured.has_value());
            if (measured)
            {
                EXPECT_NEAR(*measured, playerCase.hertz, playerCase.hertz * 0.002);
            }
            const auto regionEnd =
                noteAt + static_cast<std::size_t>(kPlayerSineFrames * kPlayerSineHertz / playerCase.hertz);
            ASSERT_LT(regionEnd + kBlockSize, out.size()) << "the render lasts past the region";
            EXPECT_EQ(vyr::test::PeakBetween(out, regionEnd + kBlockSize, out.size()), 0.0f)
                << "silent once the region ends";
            if (playerCase.key == 60 && !playerCase.streaming)
                memory = out;
            else if (playerCase.key == 60)
            {
                ASSERT_EQ(memory.size(), out.size());
                for (std::size_t n = 0; n < memory.size(); ++n)
                    ASSERT_NEAR(memory[n], out[n], 1e-6f)
                        << "streamed playback matches memory playback at " << n;
            }
        }
    }

    int hostRuns = 0;
};

TEST_F(SamplePlayerEndToEndTest, ASampleFromAPlainFolderPlaysAtItsPitchStreamedAsFromMemory)
{
    const juce::File sine = folder.getChildFile("Sine.wav");
    const std::string wav = PlayerSineWav();
    ASSERT_TRUE(sine.replaceWithData(wav.data(), wav.size()));
    // The note comes in the first blocks after the state loads: the streamed head must be in memory by then.
    CheckCases(sine.getFullPathName().toStdString(), kPlayerNoteBlock * kBlockSize,
               [this](const std::vector<std::uint8_t>& state, int key) { return Play(state, key); });
}

TEST_F(SamplePlayerEndToEndTest, ASampleFromASoundBankInASearchFolderPlaysThroughTheHeadlessHost)
{
    // A user whose preferences name a folder holding a bank with the sine: the host finds the bank there at
    // start, as the plug-in would in any host run from that home.
    const juce::File home = folder.getChildFile("home");
    const juce::File banks = home.getChildFile("Banks");
    ASSERT_TRUE(banks.createDirectory());
    test::WriteBank(banks.getChildFile("Player Sines.vyf"), {{"Samples/sine.wav", PlayerSineWav()}});
    PreferencesTable preferences;
    preferences["SoundBanksFolders"] = PreferencesValue::Text(
        SearchPaths::PrintEntries({{Path(banks.getFullPathName().toRawUTF8()), false, true, true, true}})
            .ToStdString());
    const juce::File preferencesFile = home.getChildFile(".config/VyrPreferences/com.vantor.Tessorin.prefs");
    ASSERT_TRUE(preferencesFile.getParentDirectory().createDirectory());
    const std::string encoded = PreferencesFileFormat::Encode(preferences);
    ASSERT_TRUE(preferencesFile.replaceWithData(encoded.data(), encoded.size()));
    const test::ScopedEnvironmentVariable homeVariable("HOME", home.getFullPathName().toStdString());
    const test::ScopedEnvironmentVariable configVariable(
        "XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toStdString());
    const test::ScopedEnvironmentVariable dataVariable(
        "XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toStdString());

    CheckCases("$Player Sines.vyf/Samples/sine.wav", kHostNoteAt,
               [this](const std::vector<std::uint8_t>& state, int key) { return HostPlay(state, key); });
}
} // namespace
} // namespace vyr::host
