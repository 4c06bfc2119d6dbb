#pragma once

// Pictures drawn by the GUI tests: each is kept in the build's test-artifacts folder, where CI collects it,
// and compared with its golden copy in tests/data/golden. `VYR_UPDATE_GOLDEN=1` rewrites the golden copies
// (review them before committing).

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace vyr::test
{
inline juce::File TestArtifactFolder()
{
    const juce::File folder(VYR_TEST_ARTIFACT_DIR);
    folder.createDirectory();
    return folder;
}

/** Writes `image` as `<name>.png` among the test artifacts; answers whether it was written. */
inline bool KeepTestScreenshot(const juce::Image& image, const juce::String& name)
{
    const juce::File file = TestArtifactFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

/** Share of pixels (0 to 1) whose channels differ from the golden copy by more than `tolerance`; 1 when the
    sizes differ or no golden copy exists. Keeps the picture as an artifact either way. */
inline double GoldenImageMismatch(const juce::Image& image, const juce::String& name, int tolerance = 8)
{
    KeepTestScreenshot(image, name);
    const juce::File golden = juce::File(VYR_TEST_DATA_DIR).getChildFile("golden").getChildFile(name + ".png");
    if (const char* update = std::getenv("VYR_UPDATE_GOLDEN"); update != nullptr && *update == '1')
    {
        golden.getParentDirectory().createDirectory();
        golden.deleteFile();
        juce::FileOutputStream out(golden);
        juce::PNGImageFormat png;
        png.writeImageToStream(image, out);
    }
    const juce::Image expected = juce::ImageFileFormat::loadFrom(golden);
    if (!expected.isValid() || expected.getBounds() != image.getBounds())
        return 1.0;
    const juce::Image::BitmapData a(image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(expected, juce::Image::BitmapData::readOnly);
    auto near = [tolerance](juce::uint8 x, juce::uint8 y) { return std::abs(int(x) - int(y)) <= tolerance; };
    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour p = a.getPixelColour(x, y);
            const juce::Colour q = b.getPixelColour(x, y);
            if (!near(p.getRed(), q.getRed()) || !near(p.getGreen(), q.getGreen()) ||
                !near(p.getBlue(), q.getBlue()) || !near(p.getAlpha(), q.getAlpha()))
                ++differing;
        }
    return static_cast<double>(differing) / (static_cast<double>(image.getWidth()) * image.getHeight());
}
} // namespace vyr::test
