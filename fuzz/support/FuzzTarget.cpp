#include "support/FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vyr::fuzz
{
namespace
{
std::vector<Target>& Registry()
{
    static std::vector<Target> targets;
    return targets;
}

void PrintEscaped(std::string_view text)
{
    constexpr std::size_t kShown = 400;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    if (text.size() > kShown)
        std::fprintf(stderr, "... (%zu bytes)", text.size());
}
} // namespace

bool RegisterTarget(const char* name, TargetFunction run, SeedFunction seeds)
{
    Registry().push_back({name, run, seeds});
    return true;
}

const std::vector<Target>& Targets()
{
    return Registry();
}

const Target* FindTarget(std::string_view name)
{
    for (const Target& target : Registry())
        if (name == target.name)
            return &target;
    return nullptr;
}

void Fail(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "fuzz oracle failed: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty())
    {
        PrintEscaped(detail);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    std::abort();
}

void ExpectSame(std::string_view what, std::string_view first, std::string_view second)
{
    if (first == second)
        return;
    const auto [a, b] = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    const std::size_t at = static_cast<std::size_t>(a - first.begin());
    const std::size_t from = at > 80 ? at - 80 : 0;
    std::fprintf(stderr, "first differs at byte %zu:\n  ", at);
    PrintEscaped(first.substr(from, 240));
    std::fprintf(stderr, "\nsecond:\n  ");
    PrintEscaped(second.substr(from, 240));
    std::fputc('\n', stderr);
    Fail(what);
}
} // namespace vyr::fuzz
