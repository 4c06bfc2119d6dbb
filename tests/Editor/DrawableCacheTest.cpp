// Pictures and fonts by path: SVG copies, resolution variants, exact font metrics, and broken files that
// give nothing and crash nothing.
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Tessorin/Tessorin.h"
#include "Vyr/UI/LookAndFeel/TTFonts.h"
#include "Vyr/UI/LookAndFeel/UIScale.h"

#include <gtest/gtest.h>

#include <utility>

namespace vyr
{
namespace
{
const char* const kDrawableCacheSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" "
    "fill=\"#ff0000\"/></svg>";
// The font test needs this file on the machine; without it, the first ASSERT there stops the test.
const char* const kDrawableCacheFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives each test its own folder and a running product. The caches are reached through Instance(),
// so entries can outlast a test; the unique folder name keeps the paths of one test from meeting
// entries of another.
class DrawableCacheTest : public ::testing::Test
{
  protected:
    // A constructor can use EXPECT but not ASSERT, because ASSERT returns from the function it
    // stands in.
    DrawableCacheTest() { EXPECT_TRUE(folder.createDirectory()); }
    ~DrawableCacheTest() override
    {
        // The scale factor is global and the variant test raises it; without this reset, later
        // tests would look for high-resolution files.
        UIScaleFactor.store(1.0f);
        folder.deleteRecursively();
    }

    String Write(const char* name, const juce::String& text)
    {
        const juce::File file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText(text));
        return String(file.getFullPathName().toRawUTF8());
    }
    // Writes a black square whose side tells the tests which file was loaded. Use each name once
    // per test: FileOutputStream appends to an existing file, and the file is complete only when
    // the stream closes on return.
    String WritePng(const char* name, int size)
    {
        juce::Image image(juce::Image::RGB, size, size, true);
        const juce::File file = folder.getChildFile(name);
        juce::FileOutputStream out(file);
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        return String(file.getFullPathName().toRawUTF8());
    }

    /** Starts the file system the paths resolve through (native disks, the resource volume). */
    tzr::Tessorin product;
    // createTempFile only picks a free name; the fixture's constructor turns it into a directory.
    juce::File folder = juce::File::createTempFile("drawables");
};

TEST_F(DrawableCacheTest, AnSvgIsReadOnceAndHandedOutAsCopies)
{
    const String path = Write("a.svg", kDrawableCacheSvg);
    std::unique_ptr<juce::Drawable> first = DrawableCache::Instance().GetDrawable(path);
    ASSERT_NE(first, nullptr);
    // With the file gone, a second read from disk could give nothing, so a drawable here proves
    // that the first one was kept.
    ASSERT_TRUE(juce::File(path.CStr()).deleteFile());
    std::unique_ptr<juce::Drawable> second = DrawableCache::Instance().GetDrawable(path);
    ASSERT_NE(second, nullptr) << "served from the cache";
    // Each caller owns its drawable and may recolour or resize it, so two calls must not share one
    // object.
    EXPECT_NE(first.get(), second.get());
}

TEST_F(DrawableCacheTest, BrokenAndMissingPicturesGiveNothing)
{
    // This is an intact PNG, so the null below is about the format and not about damage.
    const String png = WritePng("b.png", 4);
    EXPECT_EQ(DrawableCache::Instance().GetDrawable(png), nullptr) << "only SVG is parsed";
    EXPECT_EQ(DrawableCache::Instance().GetDrawable(Write("broken.svg", "<svg <<")), nullptr);
    EXPECT_EQ(DrawableCache::Instance().GetDrawable(
                  String(folder.getChildFile("none.svg").getFullPathName().toRawUTF8())),
              nullptr);
    EXPECT_FALSE(DrawableCache::Instance().GetImage(Write("broken.png", "not a picture"), true).isValid());
    EXPECT_FALSE(DrawableCache::ReadImage(String(folder.getFullPathName().toRawUTF8())).isValid())
        << "a folder";
}

TEST_F(DrawableCacheTest, DamagedAndOversizedPicturesAreRefusedBeforeJuceDecodesThem)
{
    // A good picture reads; the same bytes scrambled past the header (which crashed JUCE's PNG decoder), cut
    // short, or claiming 100,000 pixels a side give nothing.
    const String good = WritePng("good.png", 64);
    EXPECT_TRUE(DrawableCache::ReadImage(good).isValid());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(good.CStr()).loadFileAsData(bytes));
    const auto write = [&](const char* name, const juce::MemoryBlock& data)
    {
        const juce::File file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(data.getData(), data.getSize()));
        return String(file.getFullPathName().toRawUTF8());
    };
    juce::MemoryBlock scrambled = bytes;
    // The PNG signature and IHDR chunk take 33 bytes, so starting at 40 leaves the declared size
    // and pixel format intact. Every third byte is then changed, stopping short of the last 16,
    // which include the closing IEND chunk: the file looks right at both ends and is wrong
    // between.
    for (std::size_t i = 40; i + 16 < scrambled.getSize(); i += 3)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    // The first half still has a whole header but lacks the end of the file.
    juce::MemoryBlock cut(bytes.getData(), bytes.getSize() / 2);
    juce::MemoryBlock huge = bytes;
    // IHDR's width and height (big-endian, after the signature and the chunk's length and name).
    for (int i = 0; i < 8; ++i)
        huge[16 + i] = static_cast<char>(i % 4 == 1 ? 0x01 : (i % 4 == 2 ? 0x86 : (i % 4 == 3 ? 0xA0 : 0)));
    for (const auto& [name, data] :
         {std::pair{"scrambled.png", scrambled}, {"cut.png", cut}, {"huge.png", huge}})
        EXPECT_FALSE(DrawableCache::ReadImage(write(name, data)).isValid()) << name;
}

TEST_F(DrawableCacheTest, ResolutionVariantsFollowTheLargestScale)
{
    // Pure text work on paths that need not exist: the suffix goes before the extension, or at the
    // end when there is none.
    EXPECT_EQ(DrawableCache::GetVariantPath(String("/x/knob.png"), 2), String("/x/knob@2x.png"));
    EXPECT_EQ(DrawableCache::GetVariantPath(String("/x/knob"), 3), String("/x/knob@3x"));
    const String plain = WritePng("knob.png", 8);
    // The variant is 16 pixels wide against 8 for the plain file, so the width of a loaded image
    // shows which file was taken.
    WritePng("knob@2x.png", 16);

    UIScaleFactor.store(1.0f);
    const juce::Image single = DrawableCache::LoadDrawable(plain, true);
    ASSERT_TRUE(single.isValid());
    EXPECT_EQ(single.getWidth(), 8);
    EXPECT_FALSE(single.getProperties()->contains(ImageScaleFactorKey)) << "no variant below scale 2";

    UIScaleFactor.store(2.5f);
    // A scale of 2.5 is rounded up to 3, so the search begins at @3x and works down.
    EXPECT_EQ(DrawableCache::GetMaximumDisplayScale(), 3);
    const juce::Image doubled = DrawableCache::LoadDrawable(plain, true);
    ASSERT_TRUE(doubled.isValid());
    EXPECT_EQ(doubled.getWidth(), 16) << "@3x is missing, @2x serves";
    // The property records the scale of the file that was found, 2, and not the 3 that was wanted,
    // so 16 / 2 still gives the logical width of 8.
    EXPECT_EQ(static_cast<int>(doubled.getProperties()->getWithDefault(ImageScaleFactorKey, 0)), 2);
    // With false as second argument the variants are passed over, even at scale 2.5.
    EXPECT_EQ(DrawableCache::LoadDrawable(plain, false).getWidth(), 8);
}

TEST_F(DrawableCacheTest, FontsWithExactMetricsAndBrokenFontFiles)
{
    TTFonts& fonts = TTFonts::Instance();
    const String path(kDrawableCacheFont);
    std::optional<juce::Font> plain = fonts.GetFont(path, false, 10.0f);
    ASSERT_TRUE(plain.has_value());
    // TTFonts is shared and may already hold other fonts, so the test compares against this count
    // instead of a fixed number.
    const std::size_t stored = fonts.GetFontCount();
    EXPECT_TRUE(fonts.GetFont(path, false, 15.0f).has_value());
    EXPECT_EQ(fonts.GetFontCount(), stored) << "one entry whatever the height without exact metrics";

    std::optional<juce::Font> exact = fonts.GetFont(path, true, 12.0f);
    ASSERT_TRUE(exact.has_value());
    EXPECT_TRUE(fonts.GetFont(path, true, 14.0f).has_value());
    // Exact metrics are stored per height: 12 and 14 add one entry each, beside the plain entry.
    EXPECT_EQ(fonts.GetFontCount(), stored + 2);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(kDrawableCacheFont).loadFileAsData(bytes));
    float ascent = 0.0f;
    float descent = 0.0f;
    ASSERT_TRUE(ReadFontFileMetrics(bytes.getData(), bytes.getSize(), ascent, descent));
    // The font was fetched at height 12; resizing it must keep the metrics of the file, which are
    // fractions of the height and so scale with it.
    juce::Font sized = exact->withHeight(20.0f);
    EXPECT_NEAR(sized.getAscent(), 20.0f * ascent, 1e-3f);
    EXPECT_NEAR(sized.getTypefacePtr()->getDescent(), descent, 1e-6f);
    // Dividing by the height of 20 brings JUCE's ascent to the same fraction as the file's.
    EXPECT_NE(ascent, plain->withHeight(20.0f).getAscent() / 20.0f) << "the file's own box, not JUCE's";
    EXPECT_GT(sized.getStringWidthFloat("Tessorin"), 0.0f);

    const String broken = Write("broken.ttf", "not a font at all");
    EXPECT_FALSE(fonts.GetFont(broken, true, 12.0f).has_value());
    // The same arguments as the failed GetFont, so a remembered failure or a half-made entry would
    // show up here.
    EXPECT_FALSE(fonts.FindFont(broken, true, 12.0f).has_value()) << "nothing stored, tried again next time";
    EXPECT_FALSE(fonts.GetFont(String("/no/such/font.ttf"), false, 12.0f).has_value());
    // 64 bytes hold the 12-byte header and three whole 16-byte table records (60 bytes), but no
    // font data. Unlike the text file above, this one begins like a real font, and it is loaded
    // without exact metrics.
    juce::MemoryBlock cut(bytes.getData(), 64);
    const juce::File truncated = folder.getChildFile("cut.ttf");
    ASSERT_TRUE(truncated.replaceWithData(cut.getData(), cut.getSize()));
    EXPECT_FALSE(fonts.GetFont(String(truncated.getFullPathName().toRawUTF8()), false, 12.0f).has_value())
        << "a truncated font crashes nothing";
}
} // namespace
} // namespace vyr
