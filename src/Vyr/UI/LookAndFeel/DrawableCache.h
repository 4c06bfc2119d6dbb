#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>

namespace vyr
{
/** The image property that tells from which resolution variant ("@2x", "@3x" ...) an image was read; widgets
    that draw an image divide its size by it. */
inline constexpr const char* ImageScaleFactorKey = "__ScaleFactor";

/*  Pictures by path, read once per process: SVG drawables (kept here, handed out as copies) and images
    (kept in JUCE's image cache), with the resolution variant that suits the largest display. A relative path
    names a file of the resource volume. A missing or broken file gives nothing and is tried again next time.

    Threads: GetDrawable and GetImage on the message thread; LoadDrawable and ReadImage on any. */
class DrawableCache : public juce::DeletedAtShutdown
{
  public:
    static DrawableCache& Instance();
    ~DrawableCache() override;

    /** A copy the caller owns; null when the file is no readable SVG. */
    std::unique_ptr<juce::Drawable> GetDrawable(const String& path);
    static std::unique_ptr<juce::Drawable> CreateDrawable(const String& path);
    /** The first load of a path decides which file serves it. */
    juce::Image GetImage(const String& path, bool useScaleVariants);
    static juce::Image LoadDrawable(const String& path, bool useScaleVariants);
    static juce::Image ReadImage(const String& path);

    /** The variant file name for scale n: "a@2x.png" for "a.png", "a@2x" for "a". */
    static String GetVariantPath(const String& path, int scale);
    /** The largest display scale times the user-interface scale, rounded up; remembered for other threads. */
    static int GetMaximumDisplayScale();

  private:
    DrawableCache() = default;
    static DrawableCache* instance;
    std::map<std::int64_t, std::unique_ptr<juce::Drawable>> drawables;
};
} // namespace vyr
