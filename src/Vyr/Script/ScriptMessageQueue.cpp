/*
 * Passes texts through fixed slots: the fifo hands out indices, the entries hold the data, and a
 * counter records what found no room.
 */
#include "Vyr/Script/ScriptMessageQueue.h"

#include <cstdio>
#include <cstring>

namespace vyr
{
ScriptMessageQueue::ScriptMessageQueue() = default;

bool ScriptMessageQueue::Push(Kind kind, const char* text) noexcept
{
    // The reader sees the slot only when this scope ends, after kind and text are written.
    const auto scope = fifo.write(1);
    // AbstractFifo keeps one slot free to tell full from empty, so 64 entries hold 63 texts.
    if (scope.blockSize1 < 1)
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Entry& entry = entries[static_cast<std::size_t>(scope.startIndex1)];
    entry.kind = kind;
    const std::size_t length = text == nullptr ? 0 : strnlen(text, kTextSize - 1);
    if (length > 0)
        std::memcpy(entry.text, text, length);
    entry.text[length] = '\0';
    return true;
}

void ScriptMessageQueue::Drain(const std::function<void(Kind, const char*)>& receiver)
{
    std::lock_guard<std::mutex> guard(drainMutex);
    while (fifo.getNumReady() > 0)
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 < 1)
            break;
        const Entry& entry = entries[static_cast<std::size_t>(scope.startIndex1)];
        // The slot is freed only after this returns, so the text pointer holds just for the call.
        receiver(entry.kind, entry.text);
    }
    if (const std::uint32_t lost = dropped.exchange(0, std::memory_order_relaxed); lost > 0)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "%u script messages were lost", lost);
        receiver(Kind::Error, text);
    }
}
} // namespace vyr
