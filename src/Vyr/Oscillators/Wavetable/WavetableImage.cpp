#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/Wavetable/ImageHeader.h"
#include "Vyr/Oscillators/Wavetable/ImageValidation.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Utils/InputStream.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
/** Width every image row is stretched or squeezed to, and the most rows that become frames. */
constexpr int kImageCycleLength = 2048;
constexpr int kMaxImageRows = 128;
/** The floor of the peak: a picture of one colour gives silent frames, not a division by 0. */
constexpr double kMinimumImagePeak = 1e-20;

juce::Image Decode(const ImageHeader& header, const std::vector<std::uint8_t>& bytes)
{
    juce::MemoryInputStream input(bytes.data(), bytes.size(), false);
    if (header.kind == ImageKind::Png)
        return juce::PNGImageFormat().decodeImage(input);
    return juce::JPEGImageFormat().decodeImage(input);
}

/** A pixel's value: its alpha (0 to 255) times its brightness (the largest of red, green and blue, 0 to 1),
    read un-premultiplied. */
float PixelValue(const juce::Image::BitmapData& pixels, int x, int y)
{
    const juce::Colour colour = pixels.getPixelColour(x, y);
    return static_cast<float>(colour.getAlpha()) * colour.getBrightness();
}
} // namespace

bool MipMap::LoadImage(const Path& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(path, MipMap::kMaxImageFileBytes, bytes))
        return false;
    // Checked before decoding: a header claiming 30,000 x 30,000 pixels would be decoded whole first.
    const std::optional<ImageHeader> header = ReadImageHeader(bytes.data(), bytes.size());
    if (!header.has_value() || !IsSafeForJuceDecoders(bytes, kMaxImageSide, kMaxImagePixels))
        return false;
    juce::Image image = Decode(*header, bytes);
    bytes = {};
    if (!image.isValid())
        return false;
    if (image.getWidth() != kImageCycleLength || image.getHeight() > kMaxImageRows)
        image = image.rescaled(kImageCycleLength, std::min(image.getHeight(), kMaxImageRows),
                               juce::Graphics::mediumResamplingQuality);

    const int width = image.getWidth();
    const int height = image.getHeight();
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // In double: a float sum drifts from a uniform picture's value, which the tiny peak then magnifies.
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float v = PixelValue(pixels, x, y);
            values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] = v;
            sum += v;
        }
    const double mean = sum / static_cast<double>(values.size());
    // The largest magnitude, not the largest rise: one dark pixel in a bright picture would otherwise come
    // out thousands of times above full scale.
    double peak = kMinimumImagePeak;
    for (const float v : values)
        peak = std::max(peak, std::abs(static_cast<double>(v) - mean));
    const double scale = 1.0 / peak;

    // Rows from the bottom up: frame 0 is the picture's last row.
    std::vector<float> frame(static_cast<std::size_t>(width));
    for (int c = 0; c < height; ++c)
    {
        const float* row =
            values.data() + static_cast<std::size_t>(height - 1 - c) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            frame[static_cast<std::size_t>(x)] =
                static_cast<float>((static_cast<double>(row[x]) - mean) * scale);
        AddFrame(frame.data(), width, true);
    }
    AddGuardSamples();
    return true;
}
} // namespace vyr
