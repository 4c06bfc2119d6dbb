/*
 * Loads pictures by path and keeps those that loaded, so that later requests can skip the file.
 * SVG files are parsed into drawables held in a map, while images go from GetImage through
 * LoadDrawable, which picks a resolution variant, to ReadImage, which checks the bytes before
 * decoding. Relative paths get the resource prefix only at the point of reading, so cache keys are
 * made from the text as the caller gave it. The display scale is worked out on the message thread
 * and kept in an atomic for other threads.
 */
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Oscillators/Wavetable/ImageValidation.h"
#include "Vyr/UI/LookAndFeel/UIScale.h"
#include "Vyr/Utils/InputStream.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vyr
{
namespace
{
const char* const kResourcePrefix = "$Resource/";
const char* const kVariantSuffix = "@%1x";
std::atomic<int> gMaximumDisplayScale{1};
/** The largest picture a skin or a document may name: a full-screen background at four times its scale. */
constexpr std::int64_t kMaxPictureFileBytes = 256 << 20;
constexpr std::uint32_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = 64ull << 20;

Path ResolvePicturePath(const String& text)
{
    Path path(text);
    if (path.IsAbsolute())
        return path;
    String prefixed(kResourcePrefix);
    prefixed += text;
    return Path(prefixed);
}

std::int64_t PictureKey(const String& path)
{
    return path.ToJuceString().hashCode64();
}
} // namespace

DrawableCache* DrawableCache::instance = nullptr;

DrawableCache& DrawableCache::Instance()
{
    // Creation takes no lock, so it relies on the callers being on the message thread.
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new DrawableCache();
    return *instance;
}

DrawableCache::~DrawableCache()
{
    // JUCE deletes the object at shutdown; clearing the pointer keeps Instance from returning a
    // deleted cache.
    if (instance == this)
        instance = nullptr;
}

std::unique_ptr<juce::Drawable> DrawableCache::GetDrawable(const String& path)
{
    const std::int64_t key = PictureKey(path);
    auto found = drawables.find(key);
    if (found == drawables.end())
    {
        std::unique_ptr<juce::Drawable> created = CreateDrawable(path);
        if (created == nullptr)
            return nullptr;
        found = drawables.emplace(key, std::move(created)).first;
    }
    // A drawable is a component and can sit under only one parent, so each caller gets its own.
    return found->second->createCopy();
}

std::unique_ptr<juce::Drawable> DrawableCache::CreateDrawable(const String& text)
{
    std::unique_ptr<InputStream> stream = ResolvePicturePath(text).CreateInputStream();
    if (stream == nullptr)
        return nullptr;
    JuceInputStream input(stream.release(), true);
    const juce::String document = input.readEntireStreamAsString();
    std::unique_ptr<juce::XmlElement> xml = ParseWellFormedXml(document);
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG(*xml);
}

juce::Image DrawableCache::GetImage(const String& path, bool useScaleVariants)
{
    const std::int64_t key = PictureKey(path);
    juce::Image image = juce::ImageCache::getFromHashCode(key);
    if (image.isValid())
        return image;
    image = LoadDrawable(path, useScaleVariants);
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, key);
    return image;
}

int DrawableCache::GetMaximumDisplayScale()
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    // Displays are read on the message thread only; elsewhere the last stored value counts, which
    // is 1 until a first call there.
    if (manager == nullptr || !manager->isThisTheMessageThread())
        return gMaximumDisplayScale.load(std::memory_order_relaxed);
    double largest = 1.0;
    for (const juce::Displays::Display& display : juce::Desktop::getInstance().getDisplays().displays)
        largest = std::max(largest, display.scale * static_cast<double>(UIScaleFactor.load()));
    // 1.5 times 1.25 is 1.875 and gives 2; the small subtraction keeps a product such as
    // 2.0000000001 from becoming 3.
    const int scale = std::max(1, static_cast<int>(std::ceil(largest - 1e-9)));
    gMaximumDisplayScale.store(scale, std::memory_order_relaxed);
    return scale;
}

String DrawableCache::GetVariantPath(const String& text, int scale)
{
    const Path path(text);
    String name = path.GetExtension().IsNull() ? path.GetFileName() : path.GetFileNameWithoutExtension();
    name += String(kVariantSuffix).Arg(scale, 10);
    name += path.GetExtension();
    const Path parent = path.GetParent();
    // A bare name stays bare, so that it is still relative when the resource prefix is added.
    return parent.ToString().IsEmpty() ? name : parent.GetChild(Path(name)).ToString();
}

juce::Image DrawableCache::LoadDrawable(const String& path, bool useScaleVariants)
{
    if (!useScaleVariants)
        return ReadImage(path);
    const int maximum = GetMaximumDisplayScale();
    // From the sharpest down: a maximum of 3 tries "@3x", then "@2x", then the plain file, which
    // gets no scale property.
    for (int scale = maximum; scale >= 2; --scale)
    {
        juce::Image image = ReadImage(GetVariantPath(path, scale));
        if (image.isValid())
        {
            // The property belongs to the shared pixel data, so images taken from the cache later
            // carry it too.
            image.getProperties()->set(ImageScaleFactorKey, scale);
            return image;
        }
    }
    return ReadImage(path);
}

juce::Image DrawableCache::ReadImage(const String& text)
{
    const Path path = ResolvePicturePath(text);
    if (!path.Exists() || path.IsDirectory())
        return {};
    // JUCE's PNG and JPEG decoders run on after a decoding error and can crash on a damaged file, and a
    // header may claim any size: a picture a document names is checked before they see it.
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(path, kMaxPictureFileBytes, bytes) ||
        !IsSafeForJuceDecoders(bytes, kMaxPictureSide, kMaxPicturePixels))
        return {};
    return juce::ImageFileFormat::loadFrom(bytes.data(), bytes.size());
}
} // namespace vyr
