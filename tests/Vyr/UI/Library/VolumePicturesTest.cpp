// A bank's pictures as the library browser's volume tiles get them: the cached banner and logo of a bank
// that is not mounted, read through the editor's picture cache.
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace juce
{
// The Linux message loop's single step (modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr
{
namespace
{
class VolumePicturesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Creates the message manager on this thread, which makes it the message thread; questions
        // are posted to it and dispatched by the tests.
        juce::MessageManager::getInstance();
        VFSHolder::GetInstance()->MountNativeVolumes();
        // mkdtemp needs the six X at the end and replaces them in place, so the pattern has to be
        // a writable string. Afterwards it holds the name of the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "vyr-volume-pictures-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previousConfigHome = old;
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        // Whether a question was shown is remembered process-wide, so an earlier test's question
        // would otherwise still count in this one.
        taglibrary::ResetForTesting();
        // The presenter captures this and must be removed in TearDown before the fixture goes
        // away. It only counts; the answer callback is never called.
        taglibrary::SetPresenter([this](const taglibrary::MessageBox&, std::function<void(int)>) { ++questions; });
        library = std::make_unique<DatabaseV2>(Path(String((scratch / "library.db").string())));
        library->SetSoundBankFolderSource([] { return std::vector<SearchPaths::Entry>(); });
    }

    void TearDown() override
    {
        // A question posted by the test reaches the recording presenter, never a real window.
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }
        // Closes library.db before the folder holding it is removed.
        library.reset();
        taglibrary::SetPresenter(nullptr);
        taglibrary::ResetForTesting();
        // An empty value stands for a variable that was not set. The XDG rules treat both alike,
        // so nothing is lost by unsetting it.
        if (previousConfigHome.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
        std::error_code error;
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(scratch, error);
    }

    static void WritePictureFile(const Path& path, const juce::MemoryBlock& bytes)
    {
        const std::filesystem::path file = path.ToString().ToStdString();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(static_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getSize()));
    }

    std::filesystem::path scratch;
    std::string previousConfigHome;
    std::unique_ptr<DatabaseV2> library;
    int questions = 0;
};

TEST_F(VolumePicturesTest, ABankThatIsNotMountedShowsItsCachedBanner)
{
    // Width and height differ, so swapping them would be noticed. JPEG is lossy, which is why only
    // the size is compared later, not the pixels.
    juce::Image banner(juce::Image::RGB, 12, 5, true);
    banner.clear(banner.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream encoded;
    juce::JPEGImageFormat().writeImageToStream(banner, encoded);
    WritePictureFile(DatabaseV2::GetCachedImagePath("Gone Bank.vyf"), encoded.getMemoryBlock());

    const juce::Image shown = library->GetVolumeImage("Gone Bank.vyf");
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.getWidth(), 12);
    EXPECT_EQ(shown.getHeight(), 5);
    EXPECT_EQ(questions, 0);
}

TEST_F(VolumePicturesTest, WithoutAnyBannerTheTagLibraryIsAskedForAndTheImageIsNull)
{
    EXPECT_FALSE(library->GetVolumeImage("Nowhere.vyf").isValid());
    // The question counts as shown once it is requested, while the presenter is reached only
    // through the message loop. The loop below therefore dispatches messages until the count
    // changes, at most 1000 steps.
    EXPECT_TRUE(taglibrary::WasQuestionShown());
    for (int i = 0; i < 1000 && questions == 0; ++i)
        juce::dispatchNextMessageOnSystemQueue(true);
    EXPECT_EQ(questions, 1);
}

TEST_F(VolumePicturesTest, ABankThatIsNotMountedShowsItsCachedLogo)
{
    const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
                      "height=\"10\" fill=\"red\"/></svg>";
    // strlen leaves out the terminating zero, so the file holds just the SVG text.
    WritePictureFile(DatabaseV2::GetCachedLogoPath("Gone Bank.vyf"), juce::MemoryBlock(svg, std::strlen(svg)));
    EXPECT_NE(DatabaseV2::GetVolumeLogo("Gone Bank.vyf"), nullptr);
    // No file was cached under this name, and the logo cached for the other bank must not stand in
    // for it.
    EXPECT_EQ(DatabaseV2::GetVolumeLogo("Other Bank.vyf"), nullptr);
}
} // namespace
} // namespace vyr
