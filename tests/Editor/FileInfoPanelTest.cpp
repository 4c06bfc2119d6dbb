// The file info panel over a sound bank written by the container builder and mounted like any bank: the
// description for the selected path with the bank's version, the pictures, a sample's facts, and broken
// descriptions; and the picture widgets it builds on (sizes by scale factor, stepping through pictures).
#include "Editor/WidgetTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "support/Screenshots.h"

#include "Tessorin/UI/FileInfoPanel.h"
#include "Tessorin/UI/SoundImageDisplay.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Editors/ImageDisplay.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/Widgets/Button.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tzr
{
namespace
{
std::string FileInfoPng(juce::Colour colour, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

void FileInfoAppend(std::string& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

/** A stereo 24-bit 48 kHz WAV of 96000 frames of silence, written byte by byte. */
std::string FileInfoWav()
{
    const std::uint32_t frames = 96000, channels = 2, bytesPerSample = 3, rate = 48000;
    const std::uint32_t dataSize = frames * channels * bytesPerSample;
    std::string bytes = "RIFF";
    FileInfoAppend(bytes, 36 + dataSize, 4);
    bytes += "WAVEfmt ";
    FileInfoAppend(bytes, 16, 4);
    FileInfoAppend(bytes, 1, 2); // PCM
    FileInfoAppend(bytes, channels, 2);
    FileInfoAppend(bytes, rate, 4);
    FileInfoAppend(bytes, rate * channels * bytesPerSample, 4);
    FileInfoAppend(bytes, channels * bytesPerSample, 2);
    FileInfoAppend(bytes, 24, 2);
    bytes += "data";
    FileInfoAppend(bytes, dataSize, 4);
    bytes.append(dataSize, '\0');
    return bytes;
}

class FileInfoPanelTest : public ::testing::Test
{
  protected:
    FileInfoPanelTest() : folder(juce::File::createTempFile("fileinfo")) { folder.createDirectory(); }
    ~FileInfoPanelTest() override
    {
        for (const std::shared_ptr<vyr::Volume>& volume : mounted)
            if (volume != nullptr)
                vyr::VFSHolder::GetInstance()->Unmount(volume.get());
        folder.deleteRecursively();
    }

    /** Writes and mounts "<name>.vyf"; the root path of the mounted bank. */
    std::string MountBank(const std::string& name, const std::vector<vyr::test::BankEntry>& entries)
    {
        const juce::File file = folder.getChildFile(name + ".vyf");
        vyr::test::WriteBank(file, entries);
        vyr::String error;
        EXPECT_TRUE(vyr::Path(file.getFullPathName().toRawUTF8()).Mount(true, error)) << error.CStr();
        mounted.push_back(vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String(name + ".vyf")));
        return "$" + name + ".vyf";
    }

    Tessorin product;
    juce::File folder;
    std::vector<std::shared_ptr<vyr::Volume>> mounted;
};

TEST_F(FileInfoPanelTest, ABanksDescriptionPicturesVersionAndASamplesFactsShow)
{
    const std::string description =
        R"(<Bank><IMAGE bgcolor="#203040">art/one.png</IMAGE><IMAGE bgcolor="#405060">art/two.png</IMAGE>
           <PATH_NODE Name="Samples"><DESCRIPTION>Warm strings.<br/>Recorded close.


</DESCRIPTION></PATH_NODE></Bank>)";
    const std::string root = MountBank(
        "Described Strings",
        {{"description.xml", description},
         {"art/one.png", FileInfoPng(juce::Colours::orange, 60, 40)},
         {"art/two.png", FileInfoPng(juce::Colours::teal, 60, 40)},
         {"Samples/a.wav", FileInfoWav()},
         {".__manifest__.", vyr::test::ManifestBytes("<Manifest><Main><ContentVersion>2.5</ContentVersion>"
                                                     "</Main></Manifest>")}});
    test::WidgetTestWindow window(400, 200);
    FileInfoPanel panel(true);
    window.Add(panel, {0, 0, 400, 200});
    panel.SetFile(vyr::Path((root + "/Samples/a.wav").c_str()));
    EXPECT_EQ(panel.GetText(), "Warm strings.\nRecorded close.\n\nVersion 2.5\n\n2 channel(s) 24 bits\n48000 Hz\n2.000 sec\n");
    auto* pictures = dynamic_cast<SoundImageDisplay*>(panel.GetPicture());
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->getBounds(), juce::Rectangle<int>(0, 0, 195, 200));
    EXPECT_EQ(pictures->GetIndex(), 1) << "the last picture first";
    vyr::test::KeepTestScreenshot(window.window.createComponentSnapshot(window.window.getLocalBounds()),
                                  "file_info_panel_bank");

    panel.SetFile(vyr::Path(root.c_str()));
    EXPECT_EQ(panel.GetText(), "\n\nVersion 2.5") << "the bank itself: no Presets node, no text of its own";
}

TEST_F(FileInfoPanelTest, AMissingVersionReadsOneAndBrokenDescriptionsShowNoText)
{
    const std::string plain = MountBank("Plain Bank", {{"description.xml", "<Bank><DESCRIPTION>Plain</DESCRIPTION></Bank>"},
                                                      {"Presets/x.vyrp", "<VYR4/>"}});
    FileInfoPanel panel(true);
    panel.setSize(300, 100);
    panel.SetFile(vyr::Path((plain + "/Presets/x.vyrp").c_str()));
    EXPECT_EQ(panel.GetText(), "Plain\n\nVersion 1.0");
    EXPECT_EQ(panel.GetPicture(), nullptr);

    const std::string broken = MountBank(
        "Broken Bank", {{"description.xml", "<Bank><DESCRIPTION>never closed"},
                        {".soundbank", FileInfoPng(juce::Colours::red, 20, 20)},
                        {"Samples/a.wav", "RIFF but nothing a reader takes"}});
    panel.SetFile(vyr::Path((broken + "/Samples/a.wav").c_str()));
    EXPECT_EQ(panel.GetText(), "\n\nVersion 1.0") << "a document that does not parse: the version only";
    EXPECT_NE(dynamic_cast<SoundbankImageDisplay*>(panel.GetPicture()), nullptr) << "the bank's own picture";

    const std::string bare = MountBank("Bare Bank", {{"Samples/a.wav", FileInfoWav()}});
    panel.SetFile(vyr::Path((bare + "/Samples/a.wav").c_str()));
    EXPECT_EQ(panel.GetText(), "2 channel(s) 24 bits\n48000 Hz\n2.000 sec\n");
    FileInfoPanel noSamples(false);
    noSamples.SetFile(vyr::Path((bare + "/Samples/a.wav").c_str()));
    EXPECT_EQ(noSamples.GetText(), "");
}

TEST(ImageDisplay, TheNaturalSizeIsThePixelSizeOverTheScaleFactor)
{
    struct Case
    {
        int width, height;
        juce::var factor;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {{200, 100, 2, 100, 50}, {200, 100, juce::var(), 200, 100}, {3, 3, 2, 1, 1},
                          {40, 20, 0, 40, 20},    {40, 20, -3, 40, 20}};
    for (const Case& c : cases)
    {
        juce::Image image(juce::Image::ARGB, c.width, c.height, true);
        if (!c.factor.isVoid())
            image.getProperties()->set(vyr::ImageScaleFactorKey, c.factor);
        vyr::ImageDisplay display(vyr::String(), true);
        display.SetImage(image);
        EXPECT_EQ(display.getWidth(), c.expectedWidth) << c.width << " / " << c.factor.toString();
        EXPECT_EQ(display.getHeight(), c.expectedHeight);
        bool self = true, children = true;
        display.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children) << "clicks go to what lies below";
    }
    vyr::ImageDisplay missing(vyr::String("$Resource/no/such.png"), true);
    EXPECT_FALSE(missing.GetImage().isValid());
}

/** The box of the pixels the display paints (alpha above 0), and the largest alpha. */
juce::Rectangle<int> ImageDisplayPaintedBox(vyr::ImageDisplay& display, int& alpha)
{
    juce::Image canvas(juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    {
        juce::Graphics g(canvas);
        display.paintEntireComponent(g, false);
    }
    juce::Rectangle<int> box;
    alpha = 0;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (const int a = canvas.getPixelAt(x, y).getAlpha(); a > 0)
            {
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
                alpha = std::max(alpha, a);
            }
    return box;
}

TEST(ImageDisplay, PicturesAreCentredShrunkToFitNeverEnlargedAndDrawnAtTheirOpacity)
{
    vyr::ImageDisplay display(vyr::String(), true);
    for (const auto& [side, expected] : {std::pair{400, juce::Rectangle<int>(25, 0, 50, 50)},
                                         std::pair{20, juce::Rectangle<int>(40, 15, 20, 20)}})
    {
        juce::Image picture(juce::Image::ARGB, side, side, true);
        juce::Graphics(picture).fillAll(juce::Colours::red);
        display.SetImage(picture);
        display.setSize(100, 50);
        int alpha = 0;
        EXPECT_EQ(ImageDisplayPaintedBox(display, alpha), expected) << side;
        EXPECT_EQ(alpha, 255);
    }
    display.opacity = 0.5f;
    int alpha = 0;
    ImageDisplayPaintedBox(display, alpha);
    EXPECT_NEAR(alpha, 128, 2) << "half transparent";
}

TEST(SoundImageDisplayTest, ThreePicturesStartOnTheThirdAndWrapBothWays)
{
    std::vector<SoundImageEntry> entries(3, SoundImageEntry{vyr::Path("$Resource/none.png"), juce::Colours::black});
    SoundImageDisplay display(entries);
    display.setSize(200, 100);
    EXPECT_EQ(display.GetIndex(), 2);
    display.buttonClicked(display.GetNextButton());
    EXPECT_EQ(display.GetIndex(), 0);
    display.buttonClicked(display.GetPreviousButton());
    EXPECT_EQ(display.GetIndex(), 2);
    EXPECT_EQ(display.GetPreviousButton()->getBounds(), juce::Rectangle<int>(80, 70, 20, 20));
    EXPECT_EQ(display.GetNextButton()->getBounds(), juce::Rectangle<int>(100, 70, 20, 20));
    SoundImageDisplay single({entries.front()});
    EXPECT_EQ(single.GetNextButton(), nullptr);
}
} // namespace
} // namespace tzr
