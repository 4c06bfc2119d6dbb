#pragma once

// The order of the lines a voice's source named (VoiceSource::NameVoiceLines): the ones another voice of the
// same source named too (the source's own fields, the sample's, the holders') first, the voice's own (its
// states) after them, each group in its own order. The voice loop asks for a voice's lines while an earlier
// voice renders: all of them after a block the source's way (after a block by the record, those its blocks
// read, from the node's steady lists: Layer::NameSteadyLines).

#include "Vyr/Engine/Layers/VoiceSource.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** Moves the first `count` of `lines` that `other` (the first `otherCount` of its lines) names too, by
    cache line, to the front, each group in its own order, and returns how many are the voice's own: the
    tail. Entries from `count` on are left as they are. Threads: any; no allocation. */
inline std::size_t OrderSharedLinesFirst(VoiceSource::VoiceLines& lines, std::size_t count,
                                         const VoiceSource::VoiceLines& other, std::size_t otherCount) noexcept
{
    const auto lineOf = [](const void* address) { return reinterpret_cast<std::uintptr_t>(address) >> 6; };
    VoiceSource::VoiceLines own{};
    std::size_t shared = 0;
    std::size_t owned = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        bool named = false;
        for (std::size_t j = 0; j < otherCount && !named; ++j)
            named = lineOf(other[j]) == lineOf(lines[i]);
        if (named)
            lines[shared++] = lines[i];
        else
            own[owned++] = lines[i];
    }
    for (std::size_t i = 0; i < owned; ++i)
        lines[shared + i] = own[i];
    return owned;
}
} // namespace vyr
