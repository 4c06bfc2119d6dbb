#pragma once

namespace vyr
{
/** Whether the whole text matches the whole glob pattern, byte for byte and case-sensitively.

    '*' any run of bytes (the empty run included); '?' one byte; '[...]' one byte of the set and '[!...]' one
    byte not in it, members being single bytes or ranges x-y (compared as signed bytes; a '-' first or last
    in the set is a member); '\' the next byte itself; '{a,b,...}' one of the plain-text alternatives (no
    wildcards inside, empty ones allowed). A null pattern or text reads as empty. A malformed pattern (a set
    or group without its closing bracket, a trailing '\', a ']' or '}' outside a set or group) matches
    nothing.

    Threads: any thread; allocates only for patterns of more than 256 bytes. */
bool MatchWildcard(const char* pattern, const char* text);
} // namespace vyr
