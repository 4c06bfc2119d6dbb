/*
 * Checks how a regular expression lays out all matches of a subject as one flat list of entries.
 * The constructor takes the pattern, while SetPattern takes the subject, runs the search and
 * returns either the number of entries or an error code. GetGroup then reads the entries back by
 * index, with their offsets, until the next SetPattern replaces them. Table-driven cases cover the
 * layout and the errors, and the remaining tests cover reuse of one expression and null subjects.
 */
#include "Vyr/Utils/RegularExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One expected entry: the byte offsets are half-open, so an empty match has equal start and end.
struct Entry
{
    int start;
    int end;
    std::string text;
    bool operator==(const Entry&) const = default;
};

// Found by GoogleTest through the type's namespace, so that a failed comparison prints readable
// entries.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << "[" << e.start << "," << e.end << ") '" << e.text << "'";
}

// The count must be what SetPattern returned. Null and empty texts look the same once converted,
// so a group that took no part is told apart by its -1 offsets.
std::vector<Entry> EntriesOf(const vyr::RegularExpression& expression, int count)
{
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
    {
        int start = 0;
        int end = 0;
        const vyr::String text = expression.GetGroup(i, start, end);
        entries.push_back({start, end, text.ToStdString()});
    }
    return entries;
}

struct MatchCase
{
    const char* pattern;
    const char* subject;
    std::vector<Entry> entries;
};
} // namespace

TEST(RegularExpression, RecordsEveryMatchWithItsGroups)
{
    // Each match gives its whole text first and then its groups. The number of entries can differ
    // between matches, so they cannot be found by a fixed stride: "(a)|(b)" on "a" gives two
    // entries, not three.
    const MatchCase cases[] = {
        {R"((\d+)-(\d+))", "Out 3-4", {{4, 7, "3-4"}, {4, 5, "3"}, {6, 7, "4"}}},
        {R"(_(\d{2,5})$)", "Piano_C3_060", {{8, 12, "_060"}, {9, 12, "060"}}},
        {R"((\w)(\d))",
         "a1 b2 c3",
         {{0, 2, "a1"},
          {0, 1, "a"},
          {1, 2, "1"},
          {3, 5, "b2"},
          {3, 4, "b"},
          {4, 5, "2"},
          {6, 8, "c3"},
          {6, 7, "c"},
          {7, 8, "3"}}},
        // Empty matches: the search steps over one byte unless a non-empty match starts at the same place.
        {"a*", "baaa", {{0, 0, ""}, {1, 4, "aaa"}, {4, 4, ""}}},
        {"x*", "axb", {{0, 0, ""}, {1, 2, "x"}, {2, 2, ""}, {3, 3, ""}}},
        {"a*", "", {{0, 0, ""}}},
        // Entries stop at the highest group that took part; a group that took no part reads -1, -1.
        {"(a)|(b)", "a", {{0, 1, "a"}, {0, 1, "a"}}},
        {"(a)?(b)", "b", {{0, 1, "b"}, {-1, -1, ""}, {0, 1, "b"}}},
        // Nine groups fit.
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)",
         "abcdefghi",
         {{0, 9, "abcdefghi"},
          {0, 1, "a"},
          {1, 2, "b"},
          {2, 3, "c"},
          {3, 4, "d"},
          {4, 5, "e"},
          {5, 6, "f"},
          {6, 7, "g"},
          {7, 8, "h"},
          {8, 9, "i"}}},
        // After the first match, a match with more groups than fit is skipped.
        {"(a)|(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)",
         "abcdefghijka",
         {{0, 1, "a"}, {0, 1, "a"}, {11, 12, "a"}, {11, 12, "a"}}},
    };
    for (const auto& c : cases)
    {
        vyr::RegularExpression expression(c.pattern);
        // Counts entries, not matches: "a1 b2 c3" has three matches of three entries each, which
        // makes 9.
        const int count = expression.SetPattern(c.subject);
        EXPECT_EQ(count, static_cast<int>(c.entries.size())) << c.pattern << " in '" << c.subject << "'";
        EXPECT_EQ(expression.GetCount(), count);
        if (count > 0)
        {
            EXPECT_EQ(EntriesOf(expression, count), c.entries) << c.pattern << " in '" << c.subject << "'";
        }
    }
}

// An invalid pattern is reported by SetPattern too, since the constructor returns nothing to
// check.
TEST(RegularExpression, ErrorsLeaveNoEntries)
{
    // The "!" keeps "$" from matching after the run, and 40 letters can be split into groups in
    // 2^39 ways, which the search would try in turn.
    const std::string catastrophic = std::string(40, 'a') + "!";
    // An error after a good match discards that match as well: "^x" matches first in the last
    // case, yet the count must be 0. Ten groups in the first match are an error, not a skipped
    // match.
    struct ErrorCase
    {
        std::string pattern;
        std::string subject;
        int result;
    } const cases[] = {
        {"(", "(", vyr::RegularExpression::kErrorPatternInvalid},
        {"a{2,1}", "aa", vyr::RegularExpression::kErrorPatternInvalid},
        {"xyz", "abc", vyr::RegularExpression::kErrorNoMatch},
        {"xyz", "", vyr::RegularExpression::kErrorNoMatch},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", vyr::RegularExpression::kErrorTooManyGroups},
        // Exponential backtracking reaches the library's match limit: at the first match or after one.
        {"(a+)+$", catastrophic, vyr::RegularExpression::kErrorMatching},
        {"^x|(a+)+$", "x" + catastrophic, vyr::RegularExpression::kErrorMatching},
    };
    for (const auto& c : cases)
    {
        vyr::RegularExpression expression(vyr::String(c.pattern));
        EXPECT_EQ(expression.SetPattern(vyr::String(c.subject)), c.result) << c.pattern;
        EXPECT_EQ(expression.GetCount(), 0);
        // Set to 0 so that the -1 values below can only have been written by GetGroup.
        int start = 0;
        int end = 0;
        EXPECT_TRUE(expression.GetGroup(0, start, end).IsNull());
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
    }
}

TEST(RegularExpression, EachSubjectReplacesThePreviousResults)
{
    vyr::RegularExpression expression(R"((\d+))");
    EXPECT_TRUE(expression.GetSubject().IsNull());
    EXPECT_EQ(expression.GetCount(), 0);

    // Three matches, each with its whole text and one group, make 6 entries.
    EXPECT_EQ(expression.SetPattern("1 22 333"), 6);
    EXPECT_EQ(expression.SetPattern("no digits"), vyr::RegularExpression::kErrorNoMatch);
    EXPECT_EQ(expression.SetPattern("v7"), 2);
    EXPECT_EQ(expression.GetSubject(), vyr::String("v7"));

    int start = 0;
    int end = 0;
    // Index 0 is the whole match and index 1 its first group; both cover the "7" at offset 1.
    EXPECT_EQ(expression.GetGroup(1, start, end), vyr::String("7"));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    // Past the count and negative indices read as no entry.
    for (int index : {2, 3, -1})
    {
        // With two entries, index 2 is the first one past the end. The offsets still hold 1 and 2
        // from the read above, so they must be overwritten.
        EXPECT_TRUE(expression.GetGroup(index, start, end).IsNull());
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
    }
}

// A null subject is searched like any other: "^$" finds its one empty match, and "a" reports no
// match rather than another error.
TEST(RegularExpression, NullSubjectReadsAsEmpty)
{
    vyr::RegularExpression expression("^$");
    EXPECT_EQ(expression.SetPattern(vyr::String()), 1);
    vyr::RegularExpression other("a");
    EXPECT_EQ(other.SetPattern(vyr::String()), vyr::RegularExpression::kErrorNoMatch);
}
