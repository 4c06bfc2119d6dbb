// The instance's error record: each error is logged as "<product>: <context>: <detail>" and kept, the newest
// hundred stay while the count goes on, and Clear starts again.
#include "Vyr/Plugin/ErrorLog.h"

#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
TEST(ErrorLogTest, LogsEveryErrorKeepsTheNewestAndCountsAllUntilCleared)
{
    test::CapturingLogger host;
    ErrorLog log(String("Product"));
    Error first(String("Part 1/Program"), String("Couldn't load the file 'a.wav'"),
                String("Sample Not Found"));
    log.ErrorReported(&first);
    EXPECT_TRUE(host.Contains("Product: Sample Not Found: Couldn't load the file 'a.wav'"));
    ASSERT_EQ(log.GetEntries().size(), 1u);
    EXPECT_EQ(log.GetEntries().front().source, String("Part 1/Program"));

    const std::size_t total = ErrorLog::kKept + 30;
    for (std::size_t i = 1; i < total; ++i)
        log.Add(Error(String(), String(std::to_string(i).c_str()), String("Script Error")));
    EXPECT_EQ(log.GetCount(), total);
    const std::vector<ErrorLog::Entry> kept = log.GetEntries();
    ASSERT_EQ(kept.size(), ErrorLog::kKept);
    EXPECT_EQ(kept.front().detail, String("30")) << "the oldest go first";
    EXPECT_EQ(kept.back().detail, String(std::to_string(total - 1).c_str()));

    log.Clear();
    EXPECT_EQ(log.GetCount(), 0u);
    EXPECT_TRUE(log.GetEntries().empty());
    log.ErrorReported(nullptr);
    EXPECT_EQ(log.GetCount(), 0u);
}

TEST(ErrorLogTest, AnErrorLoggedAheadIsKeptOnDeliveryWithoutASecondLine)
{
    test::CapturingLogger host;
    ErrorLog log(String("Product"));
    Error problem(String("Part 1"), String("missing.wav"), String("Sample Not Found"));
    log.LogAhead(problem);
    EXPECT_EQ(host.LinesWith("missing.wav").size(), 1u) << "logged at once";
    EXPECT_EQ(log.GetCount(), 0u) << "kept only when the engine delivers it";
    log.ErrorReported(&problem);
    log.ErrorReported(&problem);
    EXPECT_EQ(host.LinesWith("missing.wav").size(), 2u) << "only a second, new report logs again";
    EXPECT_EQ(log.GetCount(), 2u);

    log.LogAhead(problem);
    log.Clear();
    log.ErrorReported(&problem);
    EXPECT_EQ(host.LinesWith("missing.wav").size(), 4u) << "a clear forgets what was logged ahead";

    // An error another record of the process has logged: kept when delivered, never logged here.
    ErrorLog second(String("Product"));
    second.KeepWithoutLogging(problem);
    second.ErrorReported(&problem);
    EXPECT_EQ(host.LinesWith("missing.wav").size(), 4u);
    EXPECT_EQ(second.GetCount(), 1u);
}
} // namespace
} // namespace vyr
