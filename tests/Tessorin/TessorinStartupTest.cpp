// What the product sets up as it starts: its load meter times every block, loads that run out of memory and
// saves that cannot copy a file are told to the user (and always reach the log), and every volume reads
// samples and programs.
#include "TessorinTestSupport.h"

#include "Tessorin/ProductWarnings.h"

#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <utility>

#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
/** A volume whose program loading runs out of memory. */
class StartupStarvedVolume : public vyr::Volume
{
  public:
    explicit StartupStarvedVolume(const vyr::String& name)
        : vyr::Volume(name, name, vyr::Path(name), KindContainer, MediaNone, true, false)
    {
    }
    void List(const vyr::Path&, std::vector<vyr::Path>&) override {}
    vyr::PathAttributes GetAttributes(const vyr::Path&) override { return {}; }
    std::unique_ptr<vyr::InputStream> CreateInputStream(const vyr::Path&) override { return nullptr; }
    std::unique_ptr<vyr::OutputStream> CreateOutputStream(const vyr::Path&, bool) override { return nullptr; }
    bool CreateDirectory(const vyr::Path&, bool) override { return false; }
    bool Delete(const vyr::Path&, bool) override { return false; }
    std::shared_ptr<vyr::Element> LoadElement(const vyr::Path&, bool, vyr::ElementLoadListener*) override
    {
        throw std::bad_alloc();
    }
};

TEST(TessorinStartup, TheLoadMeterTimesEveryBlock)
{
    Tessorin product;
    EXPECT_EQ(product.GetLoadMeter().GetPeak(), 0.0);
    product.prepareToPlay(test::kRate, test::kBlock);
    juce::AudioBuffer<float> buffer(2 * product.getBusCount(false), test::kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
        product.processBlock(buffer, midi);
    EXPECT_GT(product.GetLoadMeter().GetPeak(), 0.0);
    EXPECT_GT(product.GetLoadMeter().GetLoad(), 0.0);
    // Rendering the default multi at rest takes far less than the blocks last.
    EXPECT_LT(product.GetLoadMeter().GetLoad(), 1.0);

    product.prepareToPlay(test::kRate, test::kBlock);
    EXPECT_EQ(product.GetLoadMeter().GetPeak(), 0.0);
}

TEST(TessorinStartup, ALoadThatRunsOutOfMemoryIsToldAndGivesNothing)
{
    Tessorin product;
    vyr::test::CapturingLogger log;
    const vyr::String name("Startup Starved " + std::to_string(juce::Random::getSystemRandom().nextInt64()));
    auto volume = std::make_shared<StartupStarvedVolume>(name);
    ASSERT_TRUE(vyr::VFSHolder::GetInstance()->Mount(volume));

    vyr::String path("$");
    path += name;
    path += "/Programs/Huge.vyrp";
    EXPECT_EQ(vyr::Path(path).LoadElement(true, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(std::string("Tessorin: ") + kOutOfMemoryTitle + ": " + kOutOfMemoryText));
    vyr::VFSHolder::GetInstance()->Unmount(volume.get());
}

TEST(TessorinStartup, ASaveThatCannotCopyAFileIsToldAndKeepsTheReference)
{
    Tessorin product;
    vyr::test::CapturingLogger log;
    const juce::File source = juce::File::createTempFile(".png");
    ASSERT_TRUE(source.replaceWithText("picture"));
    // A folder under a file: nothing can be created there.
    const juce::File blocker = juce::File::createTempFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("file"));
    vyr::FileReference::SaveOptions options;
    options.copyReferencedFiles = true;
    options.destinationFolder = vyr::Path(blocker.getChildFile("Copies").getFullPathName().toRawUTF8());

    const vyr::Path original(source.getFullPathName().toRawUTF8());
    const vyr::Path stored =
        vyr::FileReference::PrepareForSave(original, options, [](const vyr::Volume*, const vyr::String&) {});
    EXPECT_EQ(stored.ToString(), original.ToString());
    const std::string target =
        blocker.getChildFile("Copies").getChildFile(source.getFileName()).getFullPathName().toStdString();
    EXPECT_TRUE(log.Contains("Tessorin: Error: Couldn't save the file '" + target + "'"));
    source.deleteFile();
    blocker.deleteFile();
}

TEST(TessorinStartup, EveryVolumeReadsSamplesAndPrograms)
{
    Tessorin product;
    const juce::File folder = juce::File::createTempFile("startup-loaders");
    ASSERT_TRUE(folder.createDirectory());
    // A short 16-bit mono WAV of silence and a program document.
    std::string wav = "RIFF";
    auto put = [&wav](std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            wav.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    constexpr std::uint32_t frames = 480;
    put(36 + frames * 2, 4);
    wav += "WAVEfmt ";
    for (const auto& [value, count] : std::vector<std::pair<std::uint32_t, int>>{
             {16, 4}, {1, 2}, {1, 2}, {48000, 4}, {96000, 4}, {2, 2}, {16, 2}})
        put(value, count);
    wav += "data";
    put(frames * 2, 4);
    wav.append(frames * 2, '\0');
    ASSERT_TRUE(folder.getChildFile("tone.wav").replaceWithData(wav.data(), wav.size()));
    ASSERT_TRUE(folder.getChildFile("Lead.vyrp").replaceWithText("<VYR4><Program Name=\"Lead\"/></VYR4>"));

    const std::string base = folder.getFullPathName().toStdString();
    EXPECT_NE(vyr::Path((base + "/tone.wav").c_str()).CreateSampleReader(), nullptr);
    EXPECT_NE(vyr::Path((base + "/Lead.vyrp").c_str()).LoadElement(true, nullptr), nullptr);
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
