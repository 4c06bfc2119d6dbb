#include "Vyr/Script/ScriptUI/TextSlots.h"

#include <algorithm>
#include <cstring>

namespace vyr::ScriptUI
{
namespace
{
// Out of line, so that the library's copy runs: inlined, a copy of a length known to be at most a slot's
// becomes a string move, whose start costs more than a short text.
__attribute__((noinline)) void CopyLong(char* to, const char* from, std::size_t length) noexcept
{
    std::memcpy(to, from, length);
}

/** Most texts are short: up to 16 bytes they move as two words that may overlap. */
std::size_t CopyBytes(char* to, const char* from, std::size_t length) noexcept
{
    if (length >= 8 && length <= 16)
    {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    }
    else if (length >= 4 && length < 8)
    {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    }
    else if (length > 16)
    {
        CopyLong(to, from, length);
    }
    else
    {
        // An empty view may hold no pointer at all: nothing is read then.
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
    return length;
}
} // namespace

TextSlots::TextSlots(std::string_view text)
{
    Publish(text);
}

// Sequentially consistent counts and index: a reader raises its count before it re-reads the index, and the
// writer reads the count after it moved the index, so one of the two always sees the other.
bool TextSlots::Publish(std::string_view text) noexcept
{
    const std::uint32_t now = current.load(std::memory_order_relaxed);
    for (std::uint32_t step = 1; step < kSlots; ++step)
    {
        Slot& slot = slots[(now + step) % kSlots];
        if (slot.readers.load(std::memory_order_seq_cst) != 0)
            continue;
        slot.length = static_cast<std::uint32_t>(CopyBytes(slot.bytes, text.data(), std::min(text.size(), kMaxBytes)));
        current.store((now + step) % kSlots, std::memory_order_seq_cst);
        return true;
    }
    return false;
}

void TextSlots::Set(std::string_view text) noexcept
{
    if (Publish(text))
    {
        hasWaiting = false;
        return;
    }
    Stage(text);
}

void TextSlots::Stage(std::string_view text) noexcept
{
    waiting->length = static_cast<std::uint32_t>(CopyBytes(waiting->bytes, text.data(), std::min(text.size(), kMaxBytes)));
    hasWaiting = true;
}

bool TextSlots::PublishStaged() noexcept
{
    if (hasWaiting && Publish(std::string_view(waiting->bytes, waiting->length)))
        hasWaiting = false;
    return !hasWaiting;
}

std::size_t TextSlots::CopyTo(Buffer& out) const noexcept
{
    for (;;)
    {
        const std::uint32_t index = current.load(std::memory_order_seq_cst);
        const Slot& slot = slots[index];
        slot.readers.fetch_add(1, std::memory_order_seq_cst);
        if (current.load(std::memory_order_seq_cst) == index)
        {
            const std::size_t length = CopyBytes(out, slot.bytes, slot.length);
            slot.readers.fetch_sub(1, std::memory_order_release);
            return length;
        }
        slot.readers.fetch_sub(1, std::memory_order_release);
    }
}

std::size_t TextSlots::CopyLatestTo(Buffer& out) noexcept
{
    if (!PublishStaged())
        return CopyBytes(out, waiting->bytes, waiting->length);
    return CopyTo(out);
}
} // namespace vyr::ScriptUI
