// A PNG or JPEG picture as a wavetable oscillator names it: the header is read and checked before JUCE's
// decoder sees the file, which must then decode it without an error or never see it. Whatever the bytes,
// nothing may crash, allocate beyond the picture caps, or hand back a table without frame 0, of more than
// 128 frames or with a value that is not finite.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/Wavetable/ImageHeader.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Utils/String.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path& InputFile()
{
    static const std::filesystem::path file = []
    {
        vyr::VFSHolder::GetInstance()->Mount(
            std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk));
        return vyr::fuzz::ScratchFolder() / "fuzz.png";
    }();
    return file;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const std::optional<vyr::ImageHeader> header = vyr::ReadImageHeader(data, size);
    const std::filesystem::path& file = InputFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    vyr::MipMap table;
    if (!table.Load(vyr::String(file.string().c_str())))
        return;
    if (!header.has_value())
        vyr::fuzz::Fail("a picture loaded without a header the size check read");
    if (table.GetNumFrames() == 0 || table.GetNumFrames() > 128 || table.GetNumLevels() == 0)
        vyr::fuzz::Fail("a loaded picture has no frame 0 or more than 128 frames");
    for (std::uint32_t f = 0; f < table.GetNumFrames(); ++f)
        for (std::uint32_t L = 0; L < table.GetNumLevels(); ++L)
            for (const float v : table.GetLevel(L, f))
                if (!std::isfinite(v))
                    vyr::fuzz::Fail("a loaded picture holds a value that is not finite");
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
} // namespace

VYR_FUZZ_TARGET(WavetableImage, Run, Seeds)
