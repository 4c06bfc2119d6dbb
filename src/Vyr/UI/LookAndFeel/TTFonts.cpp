/*
 * Loads fonts from font files and keeps them for reuse. GetFont looks in the store first, then
 * reads the file, has FreeType check it, hands the bytes to JUCE and, for exact metrics, builds
 * the font from extents measured in the file. The FreeType handle and the font store are
 * singletons made on first use and deleted by JUCE at shutdown; neither takes a lock.
 */
#include "Vyr/UI/LookAndFeel/TTFonts.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/LookAndFeel/FontMetricsTypeface.h"
#include "Vyr/Utils/InputStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vyr
{
namespace
{
const char* const kFontResourcePrefix = "$Resource/";
/** Font files are small; a larger one is no font we ship. */
constexpr juce::int64 kMaxFontFileSize = 32 * 1024 * 1024;

/** The FreeType library, made on first use and closed at shutdown. */
class FreeTypeLibrary : public juce::DeletedAtShutdown
{
  public:
    static FreeTypeLibrary& Instance()
    {
        if (instance == nullptr)
            instance = new FreeTypeLibrary();
        return *instance;
    }
    ~FreeTypeLibrary() override
    {
        if (library != nullptr)
            FT_Done_FreeType(library);
        // Cleared so that a later Instance() makes a new object instead of returning a deleted
        // one.
        if (instance == this)
            instance = nullptr;
    }
    FT_Library Get() const noexcept { return library; }

  private:
    FreeTypeLibrary()
    {
        // A failed start leaves a null handle. The object stays, so FreeType is not started again,
        // and both file checks below return false.
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    static FreeTypeLibrary* instance;
    FT_Library library = nullptr;
};

FreeTypeLibrary* FreeTypeLibrary::instance = nullptr;
} // namespace

bool IsUsableFontFile(const void* data, std::size_t size)
{
    FT_Library library = FreeTypeLibrary::Instance().Get();
    FT_Face face = nullptr;
    if (library == nullptr ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) != 0)
        return false;
    const bool usable = face->num_charmaps > 0;
    // FreeType reads the caller's bytes in place, so the face must be closed before the caller can
    // free them.
    FT_Done_Face(face);
    return usable;
}

bool ReadFontFileMetrics(const void* data, std::size_t size, float& ascent, float& descent)
{
    FT_Library library = FreeTypeLibrary::Instance().Get();
    FT_Face face = nullptr;
    if (library == nullptr ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) != 0)
        return false;
    bool charmap = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (!charmap && face->num_charmaps > 0)
        charmap = FT_Set_Charmap(face, face->charmaps[0]) == 0;
    // JUCE scales a FreeType face's outlines by its ascender-to-descender height, not by its em: the
    // box's extents are measured in that unit, so the baseline lands where the outlines expect it.
    const auto lineHeight = static_cast<float>(face->ascender - face->descender);
    // The descender is normally negative, so the difference adds both parts. With ascender 1900,
    // descender -500, yMax 2100 and yMin -600 the unit is 2400, ascent 0.875 and descent 0.25. The
    // em size stands in when the height is not positive.
    const auto unit = lineHeight > 0.0f ? lineHeight : static_cast<float>(face->units_per_EM);
    const bool usable = charmap && unit > 0.0f;
    if (usable)
    {
        ascent = static_cast<float>(face->bbox.yMax) / unit;
        descent = -static_cast<float>(face->bbox.yMin) / unit;
    }
    FT_Done_Face(face);
    return usable;
}

TTFonts* TTFonts::instance = nullptr;

TTFonts& TTFonts::Instance()
{
    if (instance == nullptr)
        instance = new TTFonts();
    return *instance;
}

TTFonts::~TTFonts()
{
    if (instance == this)
        instance = nullptr;
}

std::optional<juce::Font> TTFonts::FindFont(const String& path, bool exactMetrics, float height) const
{
    // The height counts in the key only with exact metrics; without them all heights share the
    // entry at 0. GetFont must store under the same key.
    const auto found = fonts.find({std::string(path.CStr()), exactMetrics ? height : 0.0f});
    if (found == fonts.end())
        return std::nullopt;
    return found->second;
}

std::optional<juce::Font> TTFonts::GetFont(const String& text, bool exactMetrics, float height)
{
    if (std::optional<juce::Font> stored = FindFont(text, exactMetrics, height))
        return stored;
    Path path(text);
    if (!path.IsAbsolute())
    {
        String prefixed(kFontResourcePrefix);
        prefixed += text;
        path = Path(prefixed);
    }
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return std::nullopt;
    JuceInputStream input(stream.release(), true);
    juce::MemoryBlock bytes;
    // Asking for one byte over the limit tells a file of exactly 32 MiB, which passes, from a
    // larger one, without reading all of the latter.
    if (input.readIntoMemoryBlock(bytes, kMaxFontFileSize + 1) == 0 || bytes.getSize() > kMaxFontFileSize)
        return std::nullopt;
    // JUCE's reader dereferences a face FreeType could not open, or its first character map: checked here.
    if (!IsUsableFontFile(bytes.getData(), bytes.getSize()))
        return std::nullopt;
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
    if (typeface == nullptr)
        return std::nullopt;
    juce::Font font(typeface);
    float ascent = 0.0f;
    float descent = 0.0f;
    // If the metrics cannot be read, the plain font is kept and stored under the same key.
    if (exactMetrics && ReadFontFileMetrics(bytes.getData(), bytes.getSize(), ascent, descent))
        font = FontMetricsTypeface::MakeFont(typeface, ascent, descent);
    fonts.emplace(std::make_pair(std::string(text.CStr()), exactMetrics ? height : 0.0f), font);
    return font;
}
} // namespace vyr
