#pragma once

#include "Vyr/Utils/String.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <utility>

namespace vyr
{
/*  Fonts read from font files by path (a relative path names a file of the resource volume), once per
    process. With exact metrics the font's ascent and descent come from the face's bounding box (FreeType),
    so text sits the same on every machine. The returned font has JUCE's default height.

    Threads: message thread. */
class TTFonts : public juce::DeletedAtShutdown
{
  public:
    static TTFonts& Instance();
    ~TTFonts() override;

    /** The stored font; loads nothing. */
    std::optional<juce::Font> FindFont(const String& path, bool exactMetrics, float height) const;
    /** The stored font, or the file loaded; nothing when it cannot be read or holds no usable font (tried
        again next time). */
    std::optional<juce::Font> GetFont(const String& path, bool exactMetrics, float height);
    std::size_t GetFontCount() const noexcept { return fonts.size(); }

  private:
    TTFonts() = default;
    static TTFonts* instance;
    std::map<std::pair<std::string, float>, juce::Font> fonts;
};

/** Whether FreeType opens the file's first face and finds a character map in it. */
bool IsUsableFontFile(const void* data, std::size_t size);

/** ascent = bbox.yMax, descent = -bbox.yMin of the font file's first face, in units of its ascender-to-descender
    height (the unit JUCE scales its outlines by);
    false when FreeType cannot read it or it has no character map. */
bool ReadFontFileMetrics(const void* data, std::size_t size, float& ascent, float& descent);
} // namespace vyr
