/*
 * Turns a file name from a script into the paths it may mean and picks the first that exists. The
 * candidates are laid out in fixed slots, the lookups walk them in order, and a relative name is
 * checked before it is joined to a folder. Nothing is kept between calls, so the element's
 * properties are read again for each lookup.
 */
#include "Vyr/Script/ScriptUI/ScriptResourceSearch.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/Engine.h"

namespace vyr::ScriptUI::ScriptResourceSearch
{
namespace
{
Path FolderOfProperty(const Element& element, const char* property)
{
    const String key(property);
    if (element.HasProperty(key))
        return Path(element.GetProperty(key).GetString(String())).GetParent();
    // The performance path is kept by the engine that holds the element.
    const Engine* const engine = element.FindAncestorOfClass<Engine>();
    if (engine != nullptr && engine->HasProperty(key))
        return Path(engine->GetProperty(key).GetString(String())).GetParent();
    return Path();
}

Path ProgramFolder(const Element& element)
{
    if (const Program* program = element.FindAncestorOfClass<Program>())
        return program->GetProgramPath().IsEmpty() ? Path() : program->GetProgramPath().GetParent();
    return Path();
}

Path Normalised(Path path)
{
    if (!path.IsEmpty())
        path.Normalise(true);
    return path;
}

// Reads the first character, so GetCandidates turns empty names away before it gets here.
bool IsRooted(const String& name)
{
    return name[0] == '/' || name[0] == '$';
}
} // namespace

// Counts the depth segment by segment, with both slashes as separators: "a/../b" goes 1, 0, 1 and
// stays inside, "a/../../b" reaches -1 and is refused at once, whatever follows.
bool StaysInside(const String& name)
{
    int depth = 0;
    const juce::StringArray segments = juce::StringArray::fromTokens(name.ToJuceString(), "/\\", "");
    for (const juce::String& segment : segments)
    {
        if (segment == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (segment.isNotEmpty() && segment != ".")
            ++depth;
    }
    return true;
}

Candidates GetCandidates(const Element* element, const String& name)
{
    Candidates candidates;
    if (name.IsEmpty())
        return candidates;
    candidates[0] = Normalised(Path(name));
    if (element == nullptr || IsRooted(name) || !StaysInside(name))
        return candidates;
    const Path folders[kCandidateCount - 1] = {
        element->HasProperty(String("ScriptPath"))
            ? Path(element->GetProperty(String("ScriptPath")).GetString(String())).GetParent()
            : Path(),
        ProgramFolder(*element),
        FolderOfProperty(*element, "PerformancePath"),
        element->HasProperty(String("OriginalProgramPath"))
            ? Path(element->GetProperty(String("OriginalProgramPath")).GetString(String())).GetParent()
            : Path(),
    };
    // Folder i fills slot i + 1 and an unknown folder leaves its slot empty, so a slot stands for
    // the same rule on each call. With a ScriptPath of /s/main.lua the name a.png gives /s/a.png
    // in slot 1.
    for (std::size_t i = 0; i < kCandidateCount - 1; ++i)
        if (!folders[i].IsEmpty())
            candidates[i + 1] = Normalised(folders[i].GetChild(Path(name)));
    return candidates;
}

Path FindExisting(const Element* element, const String& name)
{
    for (const Path& candidate : GetCandidates(element, name))
        if (!candidate.IsEmpty() && candidate.Exists())
            return candidate;
    return Path();
}

Path FindOrName(const Element* element, const String& name)
{
    // The fallback is the name as given, not its normalised form.
    Path found = FindExisting(element, name);
    return found.IsEmpty() ? Path(name) : found;
}
} // namespace vyr::ScriptUI::ScriptResourceSearch
