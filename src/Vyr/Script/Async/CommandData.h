#pragma once

#include "Vyr/Script/Async/CommandDataReserve.h"
#include "Vyr/Utils/AsyncCommandManager.h"

#include <cstddef>
#include <utility>

namespace vyr
{
/** Bytes a command owns in the manager's data pool, or on the audio thread in the reserve kept for it,
    given back when the command is destroyed (which the audio thread leaves to the worker). */
class CommandData
{
  public:
    CommandData() = default;
    ~CommandData()
    {
        if (!CommandDataReserve::GiveBack(bytes))
            AsyncCommandManager::DeallocateData(bytes);
    }
    CommandData(CommandData&& other) noexcept : bytes(other.bytes), size(other.size) { other.bytes = nullptr; }
    CommandData& operator=(CommandData&&) = delete;
    CommandData(const CommandData&) = delete;

    /** False (and empty) when there is no room (Refusal then tells the script why). On the audio thread
        (`realtime`) only a reserved block, never the pool, whose lock the audio thread does not take. */
    bool Allocate(std::size_t count, bool realtime) noexcept
    {
        bytes = realtime ? static_cast<char*>(CommandDataReserve::Take(count))
                         : static_cast<char*>(AsyncCommandManager::AllocateData(count, false));
        size = bytes != nullptr ? count : 0;
        return bytes != nullptr;
    }
    /** The error of a start whose Allocate failed: for data the audio thread can never carry, its own;
        else `full` (every block of the size is taken, or the pool has no room). */
    static const char* Refusal(std::size_t count, bool realtime, const char* full) noexcept
    {
        return realtime && count > CommandDataReserve::kLargestBlock
                   ? "command data over 1 MiB can't be started on the audio thread"
                   : full;
    }
    void Swap(CommandData& other) noexcept
    {
        std::swap(bytes, other.bytes);
        std::swap(size, other.size);
    }
    char* Bytes() const noexcept { return bytes; }
    std::size_t Size() const noexcept { return size; }

  private:
    char* bytes = nullptr;
    std::size_t size = 0;
};
} // namespace vyr
