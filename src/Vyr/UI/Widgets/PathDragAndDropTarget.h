#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyr
{
/*  The mix-in of every component that accepts files by drag and drop: files from the operating system and
    path lists dragged inside the plug-in (a description of lines "vyr::Path <path>") both arrive as lists of
    paths at the six operations below. It draws and decides nothing.

    Threads: message thread. */
class PathDragAndDropTarget : public juce::FileDragAndDropTarget, public juce::DragAndDropTarget
{
  public:
    /** What an internal drag's description starts with to count as a path list. */
    static constexpr const char* kPathListPrefix = "vyr::Path";

    ~PathDragAndDropTarget() override = default;

    /** The description of a drag of these paths. */
    static juce::var MakePathListDescription(const std::vector<Path>& paths);
    static std::vector<Path> PathsFromFiles(const juce::StringArray& files);
    /** Empty unless the description is a path list. */
    static bool IsPathList(const juce::var& description);
    static std::vector<Path> PathsFromDescription(const juce::var& description);

    virtual bool IsInterestedInPaths(const std::vector<Path>&) { return true; }
    virtual void PathDragEnter(const std::vector<Path>&, int, int) {}
    virtual void PathDragMove(const std::vector<Path>&, int, int) {}
    virtual void PathDragExit(const std::vector<Path>&) {}
    virtual void PathDropped(const std::vector<Path>& paths, int x, int y) = 0;
    /** JUCE 7 asks this without the drag's details. */
    virtual bool ShouldDrawPathDragImage() { return true; }

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
};
} // namespace vyr
