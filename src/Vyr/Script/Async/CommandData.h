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

    /** False (and empty) when there is no room. On the audio thread (`realtime`) a reserved block, else
        (larger data, no block of its size left) the pool's bounded try. */
    bool Allocate(std::size_t count, bool realtime) noexcept
    {
        bytes = realtime ? static_cast<char*>(CommandDataReserve::Take(count)) : nullptr;
        if (bytes == nullptr)
            bytes = static_cast<char*>(AsyncCommandManager::AllocateData(count, realtime));
        size = bytes != nullptr ? count : 0;
        return bytes != nullptr;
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
