// An error's walk up the tree on one thread while a loading thread takes part of that tree out and ends it.
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::AwaitRaisedFlag;
using vyr::test::ErrorWalkTop;
using vyr::test::MakePlain;

class ElementErrorWalk : public ::testing::Test
{
  protected:
    void SetUp() override { juce::MessageManager::getInstance(); }
};

TEST_F(ElementErrorWalk, ARemovalWaitsForAWalkUnderWayAndTheNextErrorStaysWithTheChildLeftBehind)
{
    ErrorWalkTop top;
    top.holdFirstWalk = true;
    Element* middle = AddPlain(top, "T", "middle");
    ElementPtr leaf = MakePlain("T", "leaf");
    middle->InsertOwnedChild(leaf);

    std::thread reporting([&] { leaf->ReportError("Script", "first"); });
    ASSERT_TRUE(AwaitRaisedFlag(top.inWalk));

    std::atomic<bool> removed{false};
    std::thread loading(
        [&]
        {
            const ScopedRecursiveLock hold(top.GetLock());
            top.RemoveOwnedChild(middle);
            removed.store(true, std::memory_order_release);
        });
    // The walk stands on "middle": its link may not go, nor "middle" end, until the walk is done.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(removed.load(std::memory_order_acquire)) << "the removal went on under a walk";
    top.releaseWalk.store(true, std::memory_order_release);
    reporting.join();
    loading.join();

    EXPECT_TRUE(top.walkReleasedInTime);
    EXPECT_EQ(top.Sources(), (std::vector<std::string>{"middle/leaf/"}));
    // "middle" ended with the removal and made "leaf" forget it first.
    EXPECT_EQ(leaf->GetParent(), nullptr);
    leaf->ReportError("Script", "second");
    EXPECT_EQ(leaf->GetKeptErrorCount(), 1u);
    EXPECT_EQ(top.Sources().size(), 1u);
}

struct ErrorWalkRace
{
    const char* name;
    /** What the loading thread does to the top, under the tree's lock; `middle` is the leaf's parent. */
    void (*change)(Element& top, Element& middle);
};

const ErrorWalkRace kErrorWalkRaces[] = {
    {"the leaf's parent removed and ended", [](Element& top, Element& middle) { top.RemoveOwnedChild(&middle); }},
    {"the leaf's parent renamed, then removed",
     [](Element& top, Element& middle)
     {
         middle.SetName("renamed");
         top.RemoveOwnedChild(&middle);
     }},
};

TEST_F(ElementErrorWalk, ErrorsReportedWhileALoadingThreadTakesTheirParentOutReachTheTopWholeOrStayBehind)
{
    constexpr int kReports = 2000;
    for (const ErrorWalkRace& race : kErrorWalkRaces)
    {
        SCOPED_TRACE(race.name);
        ErrorWalkTop top;
        Element* middle = AddPlain(top, "T", "middle");
        ElementPtr leaf = MakePlain("T", "leaf");
        middle->InsertOwnedChild(leaf);

        std::atomic<bool> started{false};
        std::thread reporting(
            [&]
            {
                started.store(true, std::memory_order_release);
                for (int index = 0; index < kReports; ++index)
                    leaf->ReportError("Script", "again");
            });
        ASSERT_TRUE(AwaitRaisedFlag(started));
        {
            const ScopedRecursiveLock hold(top.GetLock());
            race.change(top, *middle);
        }
        reporting.join();

        const std::vector<std::string> sources = top.Sources();
        for (const std::string& source : sources)
            EXPECT_TRUE(source == "middle/leaf/" || source == "renamed/leaf/") << source;
        // What did not reach the top stayed with the parent before it ended, or with the leaf after.
        EXPECT_LE(sources.size() + leaf->GetKeptErrorCount(), static_cast<std::size_t>(kReports));
        EXPECT_EQ(leaf->GetParent(), nullptr);
    }
}

TEST_F(ElementErrorWalk, AnErrorKeptAtATopWhileItsOwnerSetsAPropertyThereLeavesBothInOneExtrasBlock)
{
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round)
    {
        // A top that keeps errors makes its extras block for the first one, on the reporting thread.
        test::PlainElement top("Top", "top");
        ElementPtr leaf = MakePlain("T", "leaf");
        top.InsertOwnedChild(leaf);

        std::atomic<bool> started{false};
        std::thread reporting(
            [&]
            {
                started.store(true, std::memory_order_release);
                leaf->ReportError("Script", "kept");
            });
        ASSERT_TRUE(AwaitRaisedFlag(started));
        top.SetProperty("Kind", ElementProperty(String("top"), false));
        reporting.join();

        ASSERT_EQ(top.GetKeptErrorCount(), 1u) << "round " << round;
        ASSERT_TRUE(top.HasProperty("Kind")) << "round " << round;
    }
}
} // namespace
