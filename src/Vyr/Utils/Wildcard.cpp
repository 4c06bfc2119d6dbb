#include "Vyr/Utils/Wildcard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
// The pattern runs as a non-deterministic automaton whose states are byte positions in the pattern: one pass
// over the text with a set of live states. Backtracking over '*' and '{...}' would be exponential in the
// number of stars on patterns such as "*a*a*a*b", and recursion depth would follow the pattern's length.

enum class Kind : uint8_t
{
    None,      // a position inside a set or escape: never a state
    Literal,   // one byte equal to `byte`
    AnyByte,   // '?'
    Star,      // '*': stays on any byte, or moves on without one
    Set,       // '[...]' / '[!...]', members in pattern[from, to)
    GroupOpen, // '{': moves without a byte to the start of each alternative in pattern[from, to)
    AltByte,   // one byte of an alternative
    AltEnd,    // the ',' or '}' after an alternative: moves without a byte past the group
    Accept,    // the end of the pattern
};

struct Node
{
    Kind kind = Kind::None;
    bool negated = false;
    char byte = 0;
    uint32_t next = 0;
    uint32_t from = 0;
    uint32_t to = 0;
};

// Patterns up to this length (path components, names) match without touching the heap.
constexpr std::size_t kInlinePatternLength = 256;

bool IsSetMember(const char* pattern, const Node& set, char c)
{
    const auto value = static_cast<signed char>(c);
    uint32_t i = set.from;
    while (i < set.to)
    {
        const auto first = static_cast<signed char>(pattern[i]);
        if (i + 2 < set.to && pattern[i + 1] == '-')
        {
            const auto last = static_cast<signed char>(pattern[i + 2]);
            if (first <= value && value <= last)
                return true;
            i += 3;
        }
        else
        {
            if (first == value)
                return true;
            ++i;
        }
    }
    return false;
}

/** Fills nodes (one per pattern byte plus the end); false when the pattern is malformed. */
bool Compile(const char* pattern, uint32_t length, std::span<Node> nodes)
{
    uint32_t i = 0;
    while (i < length)
    {
        Node& node = nodes[i];
        switch (pattern[i])
        {
        case '*':
            node = {Kind::Star, false, 0, i + 1, 0, 0};
            ++i;
            break;
        case '?':
            node = {Kind::AnyByte, false, 0, i + 1, 0, 0};
            ++i;
            break;
        case '\\':
            if (i + 1 >= length)
                return false;
            node = {Kind::Literal, false, pattern[i + 1], i + 2, 0, 0};
            i += 2;
            break;
        case '[':
        {
            uint32_t from = i + 1;
            const bool negated = from < length && pattern[from] == '!';
            if (negated)
                ++from;
            const void* close = std::memchr(pattern + from, ']', length - from);
            if (close == nullptr)
                return false;
            const auto to = static_cast<uint32_t>(static_cast<const char*>(close) - pattern);
            node = {Kind::Set, negated, 0, to + 1, from, to};
            i = to + 1;
            break;
        }
        case '{':
        {
            const void* close = std::memchr(pattern + i + 1, '}', length - i - 1);
            if (close == nullptr)
                return false;
            const auto to = static_cast<uint32_t>(static_cast<const char*>(close) - pattern);
            node = {Kind::GroupOpen, false, 0, to + 1, i + 1, to};
            for (uint32_t q = i + 1; q < to; ++q)
            {
                if (pattern[q] == ',')
                    nodes[q] = {Kind::AltEnd, false, 0, to + 1, 0, 0};
                else
                    nodes[q] = {Kind::AltByte, false, pattern[q], q + 1, 0, 0};
            }
            nodes[to] = {Kind::AltEnd, false, 0, to + 1, 0, 0};
            i = to + 1;
            break;
        }
        case ']':
        case '}':
            return false;
        default:
            node = {Kind::Literal, false, pattern[i], i + 1, 0, 0};
            ++i;
            break;
        }
    }
    nodes[length] = {Kind::Accept, false, 0, length, 0, 0};
    return true;
}

/** Adds every state reachable without a byte. Such moves only go forward, so one ascending sweep does. */
void Close(const char* pattern, std::span<const Node> nodes, std::span<uint8_t> live)
{
    for (std::size_t p = 0; p < nodes.size(); ++p)
    {
        if (live[p] == 0)
            continue;
        const Node& node = nodes[p];
        switch (node.kind)
        {
        case Kind::Star:
        case Kind::AltEnd:
            live[node.next] = 1;
            break;
        case Kind::GroupOpen:
            live[node.from] = 1;
            for (uint32_t q = node.from; q < node.to; ++q)
            {
                if (pattern[q] == ',')
                    live[q + 1] = 1;
            }
            break;
        default:
            break;
        }
    }
}

/** Moves every live state over the byte c into next; false when no state survives. */
bool Step(const char* pattern, std::span<const Node> nodes, std::span<const uint8_t> live, char c,
          std::span<uint8_t> next)
{
    bool any = false;
    std::fill(next.begin(), next.end(), uint8_t{0});
    for (std::size_t p = 0; p < nodes.size(); ++p)
    {
        if (live[p] == 0)
            continue;
        const Node& node = nodes[p];
        bool advances = false;
        switch (node.kind)
        {
        case Kind::Literal:
        case Kind::AltByte:
            advances = node.byte == c;
            break;
        case Kind::AnyByte:
            advances = true;
            break;
        case Kind::Set:
            advances = IsSetMember(pattern, node, c) != node.negated;
            break;
        case Kind::Star:
            next[p] = 1;
            any = true;
            break;
        default:
            break;
        }
        if (advances)
        {
            next[node.next] = 1;
            any = true;
        }
    }
    return any;
}

/** The moves left once the text is used up: past a '*', and out of an alternative that has taken its bytes.
    A group is not entered any more: only '*' may follow the end of the text, so "a{b,}" does not match
    "a". */
void CloseAtEnd(std::span<const Node> nodes, std::span<uint8_t> live)
{
    for (std::size_t p = 0; p < nodes.size(); ++p)
    {
        const Node& node = nodes[p];
        if (live[p] != 0 && (node.kind == Kind::Star || node.kind == Kind::AltEnd))
            live[node.next] = 1;
    }
}

bool Run(const char* pattern, uint32_t length, const char* text, std::span<Node> nodes,
         std::span<uint8_t> live, std::span<uint8_t> next)
{
    if (!Compile(pattern, length, nodes))
        return false;
    live[0] = 1;
    for (const char* t = text; *t != '\0'; ++t)
    {
        Close(pattern, nodes, live);
        if (!Step(pattern, nodes, live, *t, next))
            return false;
        std::swap(live, next);
    }
    CloseAtEnd(nodes, live);
    return live[length] != 0;
}
} // namespace

bool MatchWildcard(const char* pattern, const char* text)
{
    if (pattern == nullptr)
        pattern = "";
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen(pattern);
    if (length > 0xFFFFFFF0u)
        return false;
    const auto states = length + 1;

    if (length <= kInlinePatternLength)
    {
        std::array<Node, kInlinePatternLength + 1> nodes{};
        std::array<uint8_t, kInlinePatternLength + 1> live{};
        std::array<uint8_t, kInlinePatternLength + 1> next{};
        return Run(pattern, static_cast<uint32_t>(length), text, std::span(nodes).first(states),
                   std::span(live).first(states), std::span(next).first(states));
    }
    std::vector<Node> nodes(states);
    std::vector<uint8_t> live(states, 0);
    std::vector<uint8_t> next(states, 0);
    return Run(pattern, static_cast<uint32_t>(length), text, nodes, live, next);
}
} // namespace vyr
