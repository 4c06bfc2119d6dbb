// Files from the system and path lists from inside the plug-in both reach a drop target as paths.
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
/** Records every call of the path operations. */
struct PathDropRecorder : juce::Component, PathDragAndDropTarget
{
    void PathDragEnter(const std::vector<Path>& paths, int, int) override { calls.push_back("enter" + Join(paths)); }
    void PathDragMove(const std::vector<Path>& paths, int, int) override { calls.push_back("move" + Join(paths)); }
    void PathDragExit(const std::vector<Path>& paths) override { calls.push_back("exit" + Join(paths)); }
    void PathDropped(const std::vector<Path>& paths, int x, int y) override
    {
        calls.push_back("drop" + Join(paths) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    static std::string Join(const std::vector<Path>& paths)
    {
        std::string text;
        for (const Path& path : paths)
            text += std::string("|") + path.ToString().CStr();
        return text;
    }
    std::vector<std::string> calls;
};

juce::DragAndDropTarget::SourceDetails PathDropDetails(const juce::String& description)
{
    return {description, nullptr, {3, 4}};
}

TEST(PathDragAndDropTargetTest, FilesFromTheSystemArriveInOrderWithForwardSlashes)
{
    PathDropRecorder target;
    const juce::StringArray files{"/a/one.wav", "C:\\two\\three.wav", "/b/four.wav"};
    EXPECT_TRUE(target.isInterestedInFileDrag(files)) << "the default accepts every list";
    target.filesDropped(files, 7, 8);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0], "drop|/a/one.wav|C:/two/three.wav|/b/four.wav@7,8");
}

TEST(PathDragAndDropTargetTest, InternalPathListsAndOtherDrags)
{
    PathDropRecorder target;
    const juce::var two = PathDragAndDropTarget::MakePathListDescription({Path("$Lib/a.wav"), Path("/b/c.wav")});
    EXPECT_TRUE(target.isInterestedInDragSource(PathDropDetails(two.toString())));
    target.itemDragEnter(PathDropDetails(two.toString()));
    target.itemDropped(PathDropDetails(two.toString()));
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0], "enter|$Lib/a.wav|/b/c.wav");
    EXPECT_EQ(target.calls[1], "drop|$Lib/a.wav|/b/c.wav@3,4");

    target.calls.clear();
    const juce::String text = "some text";
    EXPECT_FALSE(target.isInterestedInDragSource(PathDropDetails(text)));
    target.itemDragEnter(PathDropDetails(text));
    target.itemDragMove(PathDropDetails(text));
    target.itemDragExit(PathDropDetails(text));
    EXPECT_TRUE(target.calls.empty()) << "no path list, no call";

    EXPECT_EQ(PathDragAndDropTarget::PathsFromDescription(juce::var("vyr::Path /a\n")).size(), 2u)
        << "a final line feed gives an empty path";
    const std::vector<Path> mixed = PathDragAndDropTarget::PathsFromDescription(juce::var("vyr::Path /a\nshort\n0123456789xyz"));
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[1].ToString(), String(""));
    EXPECT_EQ(mixed[2].ToString(), String("xyz")) << "every line loses its first ten characters";
    EXPECT_TRUE(target.shouldDrawDragImageWhenOver());
}
} // namespace
} // namespace vyr
