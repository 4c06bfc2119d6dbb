/*
 * Turns the file names a script uses into images, drawings, fonts and paths. The loaders walk the
 * candidate paths of the resource search and return the first that yields a result. Images and
 * fonts take two passes: a lookup that does not ask whether the file exists, then a load from
 * files that do. A missing image or drawing goes through ReportMissing to the log file and
 * console, while a missing font only gives an empty result.
 */
#include "Vyr/Script/ScriptLogFile.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/ScriptResourceSearch.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/LookAndFeel/TTFonts.h"

namespace vyr::ScriptUI
{
namespace Search = ScriptResourceSearch;

void WidgetManager::ReportMissing(const char* fileLine, const char* consoleLine, const String& name)
{
    const juce::String time = ScriptLogFile::TimeText();
    juce::String block = time + ": " + fileLine + name.ToJuceString() + "\n";
    for (const Path& candidate : Search::GetCandidates(processor, name))
        block += time + ": in: " + candidate.ToString().ToJuceString() + "\n";
    // One write: the six lines stay together and share one time text.
    juce::FileOutputStream stream(ScriptLogFile::GetFile());
    // A log file that cannot be opened costs only the file entry; the console line below is still
    // sent.
    if (stream.openedOk())
        stream.writeText(block, false, false, nullptr);
    if (processor != nullptr)
        processor->Log((juce::String(consoleLine) + name.ToJuceString() + "\n").toRawUTF8());
}

juce::Image WidgetManager::LoadImage(const String& name)
{
    // An empty name counts as no image, not a missing one, so nothing is reported.
    if (name.IsEmpty())
        return {};
    const Search::Candidates candidates = Search::GetCandidates(processor, name);
    for (const Path& candidate : candidates)
        if (!candidate.IsEmpty())
        {
            // The key is the hash of the candidate's path text, so a hit needs no disk access. All
            // candidates are tried here before any file is read.
            const juce::Image cached =
                juce::ImageCache::getFromHashCode(candidate.ToString().ToJuceString().hashCode64());
            if (cached.isValid())
                return cached;
        }
    for (const Path& candidate : candidates)
        if (!candidate.IsEmpty() && candidate.Exists())
        {
            const juce::Image image = DrawableCache::Instance().GetImage(candidate.ToString(), true);
            // A file that exists but does not decode is passed over for the next candidate.
            if (image.isValid())
                return image;
        }
    ReportMissing("Cannot find image: ", "Cannot find image: ", name);
    return {};
}

std::unique_ptr<juce::Drawable> WidgetManager::LoadSVG(const String& name)
{
    if (name.IsEmpty())
        return nullptr;
    for (const Path& candidate : Search::GetCandidates(processor, name))
        if (!candidate.IsEmpty() && candidate.Exists())
            if (auto drawable = DrawableCache::Instance().GetDrawable(candidate.ToString()))
                return drawable;
    ReportMissing("Cannot find SVG: ", "Cannot findSVGimage: ", name);
    return nullptr;
}

std::optional<juce::Font> WidgetManager::LoadFont(const String& name, float height)
{
    // An empty name asks for the default font; nullopt is kept for a named font that was not
    // found.
    if (name.IsEmpty())
        return juce::Font();
    const Search::Candidates candidates = Search::GetCandidates(processor, name);
    for (const Path& candidate : candidates)
        if (!candidate.IsEmpty())
            if (auto font = TTFonts::Instance().FindFont(candidate.ToString(), true, height))
                return font;
    for (const Path& candidate : candidates)
        if (!candidate.IsEmpty() && candidate.Exists())
            if (auto font = TTFonts::Instance().GetFont(candidate.ToString(), true, height))
                return font;
    return std::nullopt;
}

Path WidgetManager::ResolveFilePath(const String& name) const
{
    return Search::FindOrName(processor, name);
}
} // namespace vyr::ScriptUI
