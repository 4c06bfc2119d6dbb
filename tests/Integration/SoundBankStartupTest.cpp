// A freshly installed plug-in in a host, for a user whose preferences name a folder of sound banks: at start
// the good bank mounts and a state whose sample lives in it plays; the damaged bank and the folder on an
// unplugged disk are reported, and the preferences keep every folder. Run through the headless host, in a
// home folder of its own.
#include "BankBuilder/BankBuilder.h"
#include "HostHome.h"
#include "support/WavBytes.h"

#include "Vyr/FileSystem/PreferencesFileFormat.h"
#include "Vyr/FileSystem/SearchPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kStartupBankName = "Startup Strings.vyf";

/** A second of a 480 Hz sine at 48 kHz, 16-bit mono. */
std::string StartupSineWav()
{
    constexpr int frames = 48000;
    return vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(frames, [](int f) { return 16000.0 * std::sin(2.0 * M_PI * 480.0 * f / 48000.0); }));
}

class SoundBankStartupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(home / "Banks");
        test::WriteBank(juce::File((home / "Banks" / kStartupBankName).string()),
                        {{"Samples/sine.wav", StartupSineWav()}});
        test::WriteBytes(juce::File((home / "Banks" / "Damaged.vyf").string()), "not a sound bank");

        folders = {{Path((home / "Banks").c_str()), false, true, true, true},
                   {Path((home / "Unplugged Disk").c_str()), false, true, true, true}};
        hostHome.NameSoundBankFolders(folders);
    }

    int RunHost(const std::vector<std::string>& arguments, std::string& output)
    {
        return hostHome.RunHost(arguments, output);
    }

    /** The demo state whose keygroup plays the bank's sine from memory. */
    fs::path WriteBankState()
    {
        std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t noise = xml.find("<NoiseOscillator");
        EXPECT_NE(noise, std::string::npos);
        xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                    std::string("<SamplePlayer Name=\"Sample\" SamplePath=\"$") + kStartupBankName +
                        "/Samples/sine.wav\"/>");
        for (std::size_t at = xml.find("Streaming=\"1\""); at != std::string::npos;
             at = xml.find("Streaming=\"1\"", at))
            xml.replace(at, 13, "Streaming=\"0\"");
        const fs::path state = home / "state.xml";
        std::ofstream(state.string(), std::ios::binary) << xml;
        return state;
    }

    HostHome hostHome{"vyr-startup-home"};
    const fs::path home = hostHome.Folder();
    std::vector<SearchPaths::Entry> folders;
};

TEST_F(SoundBankStartupTest, TheBankMountsAtStartAndItsSamplePlaysWhileProblemsAreReportedAndNothingIsLost)
{
    std::string output;
    const int exitCode = RunHost(
        {"render", VYR_PLUGIN_BUNDLE, (fs::path(VYR_DEMO_STATE).parent_path() / "demo.mid").string(),
         (home / "out").string(), "--block", "256", "--tail", "0.2", "--state-in", WriteBankState().string()},
        output);
    ASSERT_EQ(exitCode, 0) << output;

    EXPECT_NE(output.find(std::string("Mounted the sound bank '") + kStartupBankName + "'"),
              std::string::npos)
        << output;
    std::smatch peak;
    ASSERT_TRUE(std::regex_search(output, peak, std::regex("Main Out +peak +(-?[0-9]+\\.[0-9]+) dBFS")))
        << output;
    EXPECT_GT(std::stod(peak[1].str()), -30.0) << output;
    EXPECT_EQ(output.find("Sample Not Found"), std::string::npos) << output;

    // Each problem once: the damaged bank, and the folder whose disk is not there.
    const auto count = [&output](const std::string& text)
    {
        int found = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("Couldn't mount the sound bank: Unable to mount the Volume from '" +
                    (home / "Banks" / "Damaged.vyf").string()),
              1)
        << output;
    EXPECT_EQ(
        count("Sound Bank Folder Not Found: The sound bank folder '" + (home / "Unplugged Disk").string()), 1)
        << output;

    // The preferences still name both folders, for the next start.
    std::ifstream prefs(hostHome.PreferencesFile().string(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
    const std::optional<PreferencesTable> table = PreferencesFileFormat::Decode(text);
    ASSERT_TRUE(table.has_value());
    const auto stored = table->find("SoundBanksFolders");
    ASSERT_NE(stored, table->end());
    const std::vector<SearchPaths::Entry> kept =
        SearchPaths::ParseEntries(String(stored->second.bytes.c_str()));
    std::vector<std::string> keptPaths;
    for (const SearchPaths::Entry& entry : kept)
        keptPaths.push_back(entry.path.ToString().ToStdString());
    EXPECT_NE(std::find(keptPaths.begin(), keptPaths.end(), (home / "Banks").string()), keptPaths.end());
    EXPECT_NE(std::find(keptPaths.begin(), keptPaths.end(), (home / "Unplugged Disk").string()),
              keptPaths.end());
}
} // namespace
} // namespace vyr::host
