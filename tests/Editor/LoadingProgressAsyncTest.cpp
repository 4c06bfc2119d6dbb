// The loading progress window: keygroup counting from the document's pre-scan, the creeping bar without
// keygroups, "Cancel" stopping the load, and a window result that arrives after the listener went.
#include "Editor/EditorTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/UI/Loading/LoadingProgressAsync.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

/** Tells the listener of `count` keygroups in a document, then loads them; the keygroups at which the bar
    moved, counted from 1. */
std::vector<int> LoadingProgressMoves(vyr::LoadingProgressAsync& progress, int count)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Program");
    document.InsertEndChild(root);
    for (int i = 0; i < count; ++i)
        root->InsertEndChild(document.NewElement("Keygroup"));
    // The document is walked before the first load, because this visit is what gives the listener
    // its keygroup total; without it the bar would have no total to divide by.
    vyr::ElementLoadListener::Visitor visitor(progress);
    document.Accept(&visitor);
    Tessorin::RegisterTypesOnce();
    vyr::Keygroup keygroup(vyr::String("Keygroup"));
    std::vector<int> moves;
    // The baseline is taken after the pre-scan, so only movement caused by a load is recorded.
    double last = progress.GetProgress();
    for (int i = 1; i <= count; ++i)
    {
        // One keygroup object stands in for them all: the listener is told of loads one by one,
        // and the calls are what it counts.
        EXPECT_TRUE(progress.ElementLoading(keygroup));
        if (progress.GetProgress() != last)
            moves.push_back(i);
        last = progress.GetProgress();
    }
    return moves;
}

TEST(LoadingProgressAsyncTest, KeygroupsMoveTheBarAboutAHundredTimes)
{
    {
        vyr::LoadingProgressAsync progress("Loading Program", true, nullptr);
        // With 250 keygroups the bar moves at the 1st, 4th and 7th, a step of three: 250 / 100 is
        // 2.5, rounded up. A step of two would give 125 moves.
        const std::vector<int> moves = LoadingProgressMoves(progress, 250);
        ASSERT_GE(moves.size(), 3u);
        EXPECT_EQ(moves[0], 1);
        EXPECT_EQ(moves[1], 4);
        EXPECT_EQ(moves[2], 7);
        EXPECT_EQ(progress.GetKeygroupTotal(), 250);
        // The shown text is updated through the message loop, so it has to be waited for, while
        // the progress value can be read at once.
        EXPECT_TRUE(PumpEditorMessagesUntil([&] { return progress.GetShownText().isNotEmpty(); }));
        EXPECT_EQ(progress.GetShownText(), "250 / 250 Keygroups") << "never above the total";
    }
    {
        vyr::LoadingProgressAsync progress("Loading Program", true, nullptr);
        EXPECT_EQ(LoadingProgressMoves(progress, 100).size(), 100u) << "every keygroup up to 100";
    }
    {
        vyr::LoadingProgressAsync progress("Loading Program", false, nullptr);
        EXPECT_EQ(LoadingProgressMoves(progress, 1000).size(), 100u) << "every tenth of 1000";
    }
}

TEST(LoadingProgressAsyncTest, WithoutKeygroupsTheBarCreepsEveryFifthElement)
{
    vyr::LoadingProgressAsync progress("Loading Multi", false, nullptr);
    Tessorin::RegisterTypesOnce();
    vyr::Layer layer(vyr::String("Layer"));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(progress.ElementLoading(layer));
    // Here x is 1000 / (1000 + 100) for the hundred layers, about 0.909, so the bar stands near
    // 0.174. The curve approaches 1 without reaching it, which suits a load of unknown length.
    const double x = 1000.0 / 1100.0;
    EXPECT_DOUBLE_EQ(progress.GetProgress(), 1.0 - x * x);
    EXPECT_TRUE(progress.GetShownText().isEmpty());
}

TEST(LoadingProgressAsyncTest, CancelStopsTheNextElementAndALateResultTouchesNothing)
{
    Tessorin::RegisterTypesOnce();
    vyr::Layer layer(vyr::String("Layer"));
    {
        vyr::LoadingProgressAsync progress("Loading Program", true, nullptr);
        EXPECT_TRUE(progress.ElementLoading(layer));
        progress.Cancel();
        // The cancellation arrives as a message; until it is pumped the listener would still let
        // elements through.
        EXPECT_TRUE(PumpEditorMessagesUntil([&] { return progress.IsCanceled(); }));
        EXPECT_FALSE(progress.ElementLoading(layer));
    }
    {
        // "Cancel" pressed, and the listener deleted before JUCE delivers the window's result.
        auto progress = std::make_unique<vyr::LoadingProgressAsync>("Loading Program", true, nullptr);
        progress->Cancel();
        progress.reset();
        // The condition is never true, so this just runs the loop for 100 ms, long enough for the
        // late result to arrive. Nothing is asserted: the test passes by not touching the deleted
        // listener.
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    {
        vyr::LoadingProgressAsync progress("Loading Program", false, nullptr);
        progress.Cancel();
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(progress.IsCanceled()) << "a window without Cancel never cancels";
    }
}
} // namespace
} // namespace tzr
