/*
 * Translates JUCE's two drag interfaces, operating system files and in-app drag descriptions, into
 * one set of path callbacks. Every event converts its own file list or description afresh and no
 * state is kept between events. Internal drags are recognised by the prefix of their description
 * before their lines are cut into paths.
 */
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"

namespace vyr
{
namespace
{
/** "vyr::Path" and its separator come before each path of a line. */
constexpr std::uint32_t kPathListLinePrefixLength = 10;

String DescriptionText(const juce::var& description)
{
    return String(description.toString().toRawUTF8());
}
} // namespace

// Writes one prefixed line per path, with newlines only between lines, so splitting yields no
// extra empty entry. Paths that print as /a and /b give "vyr::Path /a", a newline and "vyr::Path
// /b".
juce::var PathDragAndDropTarget::MakePathListDescription(const std::vector<Path>& paths)
{
    juce::String text;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (i > 0)
            text << "\n";
        text << kPathListPrefix << " " << paths[i].ToString().ToJuceString();
    }
    return text;
}

std::vector<Path> PathDragAndDropTarget::PathsFromFiles(const juce::StringArray& files)
{
    std::vector<Path> paths;
    paths.reserve(static_cast<std::size_t>(files.size()));
    for (const juce::String& file : files)
        paths.emplace_back(String(file.toRawUTF8()));
    return paths;
}

// Looks only at the start of the whole description; the prefixes of later lines are not checked.
bool PathDragAndDropTarget::IsPathList(const juce::var& description)
{
    return DescriptionText(description).StartsWith(String(kPathListPrefix), true);
}

std::vector<Path> PathDragAndDropTarget::PathsFromDescription(const juce::var& description)
{
    std::vector<String> lines;
    DescriptionText(description).Split('\n', lines);
    std::vector<Path> paths;
    paths.reserve(lines.size());
    // Cuts the first 10 characters off each line without comparing them: "vyr::Path /a" has 12,
    // which leaves "/a". A line of 10 characters or fewer becomes an empty path, so the result has
    // one entry per line.
    for (const String& line : lines)
        paths.emplace_back(line.Length() > kPathListLinePrefixLength ? line.Mid(kPathListLinePrefixLength) : String(""));
    return paths;
}

bool PathDragAndDropTarget::isInterestedInFileDrag(const juce::StringArray& files)
{
    return IsInterestedInPaths(PathsFromFiles(files));
}

void PathDragAndDropTarget::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    PathDragEnter(PathsFromFiles(files), x, y);
}

void PathDragAndDropTarget::fileDragMove(const juce::StringArray& files, int x, int y)
{
    PathDragMove(PathsFromFiles(files), x, y);
}

void PathDragAndDropTarget::fileDragExit(const juce::StringArray& files)
{
    PathDragExit(PathsFromFiles(files));
}

void PathDragAndDropTarget::filesDropped(const juce::StringArray& files, int x, int y)
{
    PathDropped(PathsFromFiles(files), x, y);
}

bool PathDragAndDropTarget::isInterestedInDragSource(const SourceDetails& details)
{
    // The prefix test comes first, so IsInterestedInPaths is not asked about lines of a foreign
    // drag.
    return IsPathList(details.description) && IsInterestedInPaths(PathsFromDescription(details.description));
}

void PathDragAndDropTarget::itemDropped(const SourceDetails& details)
{
    // No prefix test here: JUCE drops only on a target that has declared its interest in the drag,
    // and that answer includes the test.
    PathDropped(PathsFromDescription(details.description), details.localPosition.x, details.localPosition.y);
}

bool PathDragAndDropTarget::shouldDrawDragImageWhenOver()
{
    return ShouldDrawPathDragImage();
}

void PathDragAndDropTarget::itemDragEnter(const SourceDetails& details)
{
    if (IsPathList(details.description))
        PathDragEnter(PathsFromDescription(details.description), details.localPosition.x, details.localPosition.y);
}

void PathDragAndDropTarget::itemDragExit(const SourceDetails& details)
{
    if (IsPathList(details.description))
        PathDragExit(PathsFromDescription(details.description));
}

void PathDragAndDropTarget::itemDragMove(const SourceDetails& details)
{
    if (IsPathList(details.description))
        PathDragMove(PathsFromDescription(details.description), details.localPosition.x, details.localPosition.y);
}
} // namespace vyr
