#include "Vyr/Utils/RegularExpression.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <limits>
#include <memory>
#include <new>

namespace vyr
{
namespace
{
// Room for the whole match and nine groups; a match that sets a higher group does not fit.
constexpr uint32_t kOffsetPairs = 10;

struct CodeDeleter
{
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};

struct MatchDataDeleter
{
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

int32_t ToOffset(PCRE2_SIZE offset)
{
    return offset == PCRE2_UNSET ? -1 : static_cast<int32_t>(offset);
}
} // namespace

RegularExpression::RegularExpression(const String& pattern) : pattern_(pattern) {}

int RegularExpression::Fail(int error)
{
    entries_.clear();
    count_ = 0;
    return error;
}

int RegularExpression::SetPattern(const String& subject)
{
    subject_ = subject;
    entries_.clear();
    count_ = 0;

    const std::string_view text = subject_.View();
    // Entries hold 32-bit offsets.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return Fail(kErrorMatching);

    int compileError = 0;
    PCRE2_SIZE compileErrorOffset = 0;
    const std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.CStr()), PCRE2_ZERO_TERMINATED, 0, &compileError,
                      &compileErrorOffset, nullptr));
    if (code == nullptr)
        return Fail(kErrorPatternInvalid);

    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create(kOffsetPairs, nullptr));
    if (data == nullptr)
        throw std::bad_alloc();
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());

    const auto subjectBytes = reinterpret_cast<PCRE2_SPTR>(text.data());
    const PCRE2_SIZE length = text.size();
    PCRE2_SIZE searchFrom = 0;
    const auto run = [&](PCRE2_SIZE offset, uint32_t options)
    {
        searchFrom = offset;
        return pcre2_match(code.get(), subjectBytes, length, offset, options, data.get(), nullptr);
    };
    const auto record = [&](int pairs)
    {
        for (int i = 0; i < pairs; ++i)
            entries_.push_back({ToOffset(offsets[2 * i]), ToOffset(offsets[2 * i + 1])});
        count_ += pairs;
    };

    int result = run(0, 0);
    if (result == PCRE2_ERROR_NOMATCH)
        return Fail(kErrorNoMatch);
    if (result < 0)
        return Fail(kErrorMatching);
    if (result == 0)
        return Fail(kErrorTooManyGroups);
    record(result);

    for (;;)
    {
        const PCRE2_SIZE start = offsets[0];
        const PCRE2_SIZE end = offsets[1];
        // Every later search starts past the previous one; a match that ends before its search began
        // would loop for ever.
        if (start > end || end < searchFrom)
            return Fail(kErrorMatching);

        if (start == end)
        {
            if (end == length)
                break;
            // Look for a non-empty match at the same place before stepping over one byte.
            result = run(end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (result == PCRE2_ERROR_NOMATCH)
                result = run(end + 1, 0);
        }
        else
        {
            result = run(end, 0);
        }

        if (result == PCRE2_ERROR_NOMATCH)
            break;
        if (result < 0)
            return Fail(kErrorMatching);
        // A match with more groups than fit is skipped; the search goes on after it.
        if (result > 0)
        {
            if (count_ > std::numeric_limits<int32_t>::max() - result)
                return Fail(kErrorMatching);
            record(result);
        }
    }
    return count_;
}

String RegularExpression::GetGroup(int index, int& start, int& end) const
{
    start = -1;
    end = -1;
    if (index < 0 || index >= count_)
        return String();
    const ExpressionIndex& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.start < 0 || entry.end < entry.start)
        return String();
    start = entry.start;
    end = entry.end;
    return subject_.Mid(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
}
} // namespace vyr
