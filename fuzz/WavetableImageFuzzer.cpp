// A PNG or JPEG picture as a wavetable oscillator names it: the header is read and checked before JUCE's
// decoder sees the file, which must then decode it without an error or never see it. Whatever the bytes,
// nothing may crash, allocate beyond the picture caps, or hand back a table without frame 0, of more than
// 128 frames or with a value that is not finite.
#include "support/FuzzTarget.h"
#include "support/WavetableFuzzing.h"

#include "Vyr/Oscillators/Wavetable/ImageHeader.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>
#include <vector>

namespace WavetableImageFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    const std::optional<vyr::ImageHeader> header = vyr::ReadImageHeader(data, size);
    vyr::MipMap table;
    if (!vyr::fuzz::LoadWavetableInput("fuzz.png", data, size, table))
        return;
    if (!header.has_value())
        vyr::fuzz::Fail("a picture loaded without a header the size check read");
    vyr::fuzz::CheckLoadedTable(table, 128);
}

std::string Encode(juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::vector<std::string> Seeds()
{
    // Small pictures from JUCE's own writers: an opaque gradient, a half-transparent one, a photo-like JPEG.
    juce::Image opaque(juce::Image::RGB, 16, 4, true);
    juce::Image translucent(juce::Image::ARGB, 8, 3, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            opaque.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x * 16), static_cast<juce::uint8>(y * 60), 90));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            translucent.setPixelAt(x, y, juce::Colours::orange.withAlpha(static_cast<juce::uint8>(x * 30 + y)));
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.5f);
    return {Encode(png, opaque), Encode(png, translucent), Encode(jpeg, opaque)};
}
} // namespace WavetableImageFuzzing

VYR_FUZZ_TARGET(WavetableImage, WavetableImageFuzzing::Run, WavetableImageFuzzing::Seeds)
