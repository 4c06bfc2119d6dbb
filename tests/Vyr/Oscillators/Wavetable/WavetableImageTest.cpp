// Wavetables from pictures, drawn and encoded by the test with JUCE's own PNG and JPEG writers: rows from the
// bottom up, rescaling to 2048 x 128, the pixel value and its normalisation, the extensions that count, and
// damaged or oversized pictures refused before a decoder meets them.
#include "WavetableTestSupport.h"

#include "Vyr/Oscillators/Wavetable/ImageHeader.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::MipMap;
using vyr::String;
using vyr::test::wavetable::RecordingWavetable;
using vyr::test::wavetable::WavetableFiles;

std::string Encode(const juce::Image& image, bool jpeg)
{
    juce::MemoryOutputStream out;
    if (jpeg)
    {
        juce::JPEGImageFormat format;
        format.setQuality(1.0f);
        EXPECT_TRUE(format.writeImageToStream(image, out));
    }
    else
    {
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    return out.toString().isEmpty() && out.getDataSize() == 0
               ? std::string()
               : std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

/** White below the middle row, black above: bottom-up frames start bright and end dark. */
juce::Image HalfBright(int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    image.clear({0, height / 2, width, height - height / 2}, juce::Colours::white);
    return image;
}

/** The PNG CRC of a chunk's type and data. */
std::uint32_t Crc32(const std::string& bytes, std::size_t from, std::size_t count)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < from + count; ++i)
    {
        crc ^= static_cast<std::uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (count - 1 - i))) & 0xff);
}

/** The PNG with its header claiming another size, its CRC made good so that only the size is wrong. */
std::string PngClaiming(std::string png, std::uint32_t width, std::uint32_t height)
{
    PutBigEndian(png, 16, width, 4);
    PutBigEndian(png, 20, height, 4);
    PutBigEndian(png, 29, Crc32(png, 12, 17), 4);
    return png;
}

/** The JPEG with its frame header claiming another size. */
std::string JpegClaiming(std::string jpeg, std::uint32_t width, std::uint32_t height)
{
    const auto header = vyr::ReadImageHeader(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    EXPECT_TRUE(header.has_value());
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (static_cast<std::uint8_t>(jpeg[at]) == 0xff && (static_cast<std::uint8_t>(jpeg[at + 1]) & 0xf0) == 0xc0 &&
            jpeg[at + 1] != static_cast<char>(0xc4) && jpeg[at + 1] != static_cast<char>(0xc8) &&
            jpeg[at + 1] != static_cast<char>(0xcc))
        {
            PutBigEndian(jpeg, at + 5, height, 2);
            PutBigEndian(jpeg, at + 7, width, 2);
            break;
        }
    return jpeg;
}

/** The middle sample of a frame's widest level. */
float Middle(const MipMap& table, std::uint32_t frame)
{
    const MipMap::Level& level = table.GetLevel(0, frame);
    return level[level.size() / 2];
}

float LargestMagnitude(const MipMap& table)
{
    float largest = 0.0f;
    for (std::uint32_t f = 0; f < table.GetNumFrames(); ++f)
        for (const float v : table.GetLevel(0, f))
            largest = std::max(largest, std::abs(v));
    return largest;
}

class WavetableImageTest : public ::testing::Test
{
  protected:
    static std::unique_ptr<MipMap> Load(const String& name) { return vyr::test::wavetable::LoadTable(name); }

    String WriteImage(const char* name, const juce::Image& image) const
    {
        const juce::String text(name);
        return files.Write(name, Encode(image, text.endsWithIgnoreCase(".jpg") || text.endsWithIgnoreCase(".jpeg")));
    }

    WavetableFiles files;
};

TEST_F(WavetableImageTest, RowsBecomeFramesFromTheBottomUpRescaledTo2048By128)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        std::uint32_t frames;
        float tolerance;
    };
    for (const Case c : {Case{"Big.png", 4096, 512, 128, 0.01f}, Case{"Narrow.png", 300, 8, 8, 0.01f},
                         Case{"Exact.png", 2048, 64, 64, 0.01f}, Case{"Photo.jpg", 2048, 16, 16, 0.05f}})
    {
        const std::unique_ptr<MipMap> table = Load(WriteImage(c.name, HalfBright(c.width, c.height)));
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->GetNumFrames(), c.frames) << c.name;
        EXPECT_EQ(table->GetInverseCycleLength(), 1.0 / 2048.0) << c.name;
        // Half the pixels at 255 and half at 0: the mean is 127.5 and every sample is +1 or -1.
        EXPECT_NEAR(Middle(*table, 0), 1.0f, c.tolerance) << c.name;
        EXPECT_NEAR(Middle(*table, c.frames - 1), -1.0f, c.tolerance) << c.name;
        EXPECT_LE(LargestMagnitude(*table), 1.0f + c.tolerance) << c.name;
    }
}

TEST_F(WavetableImageTest, PixelValuesAreAlphaTimesBrightness)
{
    // Bottom row opaque red (brightness 1), top row half-transparent blue, the middle transparent white.
    juce::Image image(juce::Image::ARGB, 2048, 3, true);
    image.clear({0, 2, 2048, 1}, juce::Colours::red);
    image.clear({0, 0, 2048, 1}, juce::Colours::blue.withAlpha(static_cast<std::uint8_t>(102)));
    image.clear({0, 1, 2048, 1}, juce::Colours::white.withAlpha(static_cast<std::uint8_t>(0)));
    const std::unique_ptr<MipMap> table = Load(WriteImage("Alpha.png", image));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetNumFrames(), 3u);
    // v: 255, 0 and 102; mean 119; the largest deviation 136.
    EXPECT_NEAR(Middle(*table, 0), 1.0f, 1e-4f);
    EXPECT_NEAR(Middle(*table, 1), -119.0f / 136.0f, 1e-4f);
    EXPECT_NEAR(Middle(*table, 2), -17.0f / 136.0f, 1e-4f);
}

TEST_F(WavetableImageTest, UniformAndTransparentPicturesAreSilentAndNoPixelLeavesFullScale)
{
    for (const juce::Colour colour :
         {juce::Colours::transparentBlack, juce::Colour(0xff7f7f7fu), juce::Colour(0x33d0a0b0u)})
    {
        juce::Image image(juce::Image::ARGB, 2048, 128, false);
        image.clear(image.getBounds(), colour);
        const std::unique_ptr<MipMap> table = Load(WriteImage("Uniform.png", image));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(LargestMagnitude(*table), 0.0f) << colour.toString();
    }

    // One dark pixel in a bright picture: the mean sits just below white, and the Part's rise above it
    // would scale the dark pixel to about -2048.
    juce::Image speck(juce::Image::RGB, 2048, 1, false);
    speck.clear(speck.getBounds(), juce::Colours::white);
    speck.setPixelAt(1000, 0, juce::Colours::black);
    const std::unique_ptr<MipMap> table = Load(WriteImage("Speck.png", speck));
    ASSERT_NE(table, nullptr);
    EXPECT_LE(LargestMagnitude(*table), 1.0f + 1e-3f);
    EXPECT_GT(LargestMagnitude(*table), 0.5f);
}

TEST_F(WavetableImageTest, OnlyLowerCasePngAndJpgAreTakenForPictures)
{
    const std::string png = Encode(HalfBright(2048, 4), false);
    const std::string jpeg = Encode(HalfBright(2048, 4), true);
    EXPECT_NE(Load(files.Write("Lower.png", png)), nullptr);
    EXPECT_NE(Load(files.Write("Lower.jpg", jpeg)), nullptr);
    // The sample readers are asked instead, and refuse them.
    EXPECT_EQ(Load(files.Write("Upper.PNG", png)), nullptr);
    EXPECT_EQ(Load(files.Write("Long.jpeg", jpeg)), nullptr);
    // The content decides the decoder, not the name: a JPEG named ".png" is still a picture.
    EXPECT_NE(Load(files.Write("Misnamed.png", jpeg)), nullptr);
}

TEST_F(WavetableImageTest, OversizedAndDamagedPicturesAreRefused)
{
    const std::string png = Encode(HalfBright(64, 4), false);
    const std::string jpeg = Encode(HalfBright(64, 4), true);
    ASSERT_NE(Load(files.Write("Good.png", png)), nullptr);
    ASSERT_NE(Load(files.Write("Good.jpg", jpeg)), nullptr);

    std::string corruptData = png;
    for (std::size_t i = 40; i < corruptData.size() - 16; i += 3)
        corruptData[i] = static_cast<char>(corruptData[i] ^ 0x5a);
    std::string corruptJpeg = jpeg;
    for (std::size_t i = jpeg.size() / 2; i < jpeg.size() - 2; i += 2)
        corruptJpeg[i] = static_cast<char>(0xff);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"Huge.png", PngClaiming(png, 30000, 30000)},
        {"Wide.png", PngClaiming(png, 100000, 1)},
        {"Empty.png", PngClaiming(png, 0, 4)},
        {"Huge.jpg", JpegClaiming(jpeg, 30000, 30000)},
        {"Cut.png", png.substr(0, png.size() / 2)},
        {"Header.png", png.substr(0, 20)},
        {"Scrambled.png", corruptData},
        {"Cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"Scrambled.jpg", corruptJpeg},
        {"Nothing.jpg", std::string("\xff\xd8\xff", 3)},
        {"Text.png", "not a picture"},
        {"Zero.png", ""},
    };
    for (const auto& [name, bytes] : damaged)
        EXPECT_EQ(Load(files.Write(name, bytes)), nullptr) << name;
}

TEST_F(WavetableImageTest, ARefusedPictureIsReportedAndTheOldTableKeepsPlaying)
{
    RecordingWavetable oscillator{String("sine")};
    ASSERT_TRUE(oscillator.IsReady());
    const vyr::MipMap* before = oscillator.GetMipMap().get();
    const String huge = files.Write("Huge.png", PngClaiming(Encode(HalfBright(64, 4), false), 30000, 30000));
    oscillator.SetMipMap(huge);
    ASSERT_EQ(oscillator.errors.size(), 1u);
    EXPECT_EQ(oscillator.errors[0],
              "File Format: Couldn't load the file '" + std::string(huge.CStr()) + "'. Invalid wavetable format");
    EXPECT_EQ(oscillator.GetMipMap().get(), before);

    oscillator.SetMipMap(WriteImage("Fine.png", HalfBright(2048, 4)));
    EXPECT_EQ(oscillator.errors.size(), 1u);
    EXPECT_EQ(oscillator.GetMipMap()->GetNumFrames(), 4u);
}
} // namespace
