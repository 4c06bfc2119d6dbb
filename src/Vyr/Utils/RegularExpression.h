#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** Finds every match of a Perl-compatible regular expression in a text and hands out the byte ranges of
    each whole match and of its groups.

    Entries are recorded in the order found: for each match the whole match, then groups 1, 2, ... up to the
    highest group that took part (at most nine). The pattern is compiled afresh for each subject.

    Threads: any thread but the audio thread (compiling and recording allocate); one object per thread. */
class RegularExpression
{
public:
    /** Byte offsets into the subject, end exclusive; both -1 for a group that took no part in its match. */
    struct ExpressionIndex
    {
        int32_t start = -1;
        int32_t end = -1;
    };

    /** Results of SetPattern other than an entry count. */
    static constexpr int kErrorPatternInvalid = -100;
    static constexpr int kErrorTooManyGroups = -101;
    static constexpr int kErrorNoMatch = -102;
    static constexpr int kErrorMatching = -103;

    /** Stores the pattern; nothing is compiled yet. */
    explicit RegularExpression(const String& pattern);

    /** Matches the pattern against subject and records every match. Returns the number of entries (at
        least 1) or one of the error codes, in which case no entries are kept. */
    int SetPattern(const String& subject);

    /** The subject's text of entry index, with its byte range in start and end. An entry of a group that
        took no part, or an index not below the count, gives the null string and -1, -1. */
    String GetGroup(int index, int& start, int& end) const;

    /** The number of entries recorded by the last SetPattern (0 after an error). */
    int GetCount() const noexcept { return count_; }
    const String& GetPattern() const noexcept { return pattern_; }
    /** The subject of the last SetPattern; null before the first. */
    const String& GetSubject() const noexcept { return subject_; }

private:
    int Fail(int error);

    int32_t count_ = 0;
    std::vector<ExpressionIndex> entries_;
    String pattern_;
    String subject_;
};
} // namespace vyr
