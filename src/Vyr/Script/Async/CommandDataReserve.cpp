#include "Vyr/Script/Async/CommandDataReserve.h"

#include "Vyr/Utils/BoundedIndexStack.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
/** Blocks of one size, in one region. */
template <std::size_t kBytes, std::size_t kCount> struct CommandDataBlocks
{
    static_assert(kBytes % 64 == 0, "every block starts on a line");

    // Value-initialised: the audio thread never meets a page the system has not handed over yet.
    CommandDataBlocks() : region(std::make_unique<Block[]>(kCount))
    {
        for (std::uint32_t i = kCount; i-- > 0;)
            free.TryPush(i);
    }
    void* Take() noexcept
    {
        std::uint32_t index = 0;
        if (!free.TryPop(index))
            return nullptr;
        taken.fetch_add(1, std::memory_order_relaxed);
        return region[index].bytes;
    }
    bool GiveBack(void* memory) noexcept
    {
        const auto* first = reinterpret_cast<const std::byte*>(region.get());
        const auto* at = static_cast<const std::byte*>(memory);
        if (at < first || at >= first + kBytes * kCount)
            return false;
        taken.fetch_sub(1, std::memory_order_relaxed);
        free.TryPush(static_cast<std::uint32_t>(static_cast<std::size_t>(at - first) / kBytes));
        return true;
    }
    bool IsRunningLow() const noexcept { return taken.load(std::memory_order_relaxed) >= kCount - kCount / 8; }

    struct alignas(64) Block
    {
        std::byte bytes[kBytes];
    };
    std::unique_ptr<Block[]> region;
    BoundedIndexStack<kCount> free;
    std::atomic<std::size_t> taken{0};
};

/** Texts of a few lines, text files or short sequences, long ones: 3 MiB in all, room for the commands of
    many blocks while the worker is held back. Larger data tries the pool. */
struct CommandDataSizes
{
    CommandDataBlocks<1024, 1024> small;
    CommandDataBlocks<8192, 128> medium;
    CommandDataBlocks<65536, 16> large;
};

std::atomic<CommandDataSizes*> prepared{nullptr};
std::once_flag preparedOnce;
} // namespace

void CommandDataReserve::Prepare()
{
    // Never destroyed: a command may give its block back while the process ends.
    std::call_once(preparedOnce, [] { prepared.store(new CommandDataSizes(), std::memory_order_release); });
}

void* CommandDataReserve::Take(std::size_t size) noexcept
{
    CommandDataSizes* sizes = prepared.load(std::memory_order_acquire);
    if (sizes == nullptr)
        return nullptr;
    // A size whose blocks are all taken takes a larger one.
    void* block = nullptr;
    if (size <= 1024)
        block = sizes->small.Take();
    if (block == nullptr && size <= 8192)
        block = sizes->medium.Take();
    if (block == nullptr && size <= 65536)
        block = sizes->large.Take();
    return block;
}

bool CommandDataReserve::GiveBack(void* memory) noexcept
{
    CommandDataSizes* sizes = prepared.load(std::memory_order_acquire);
    if (sizes == nullptr || memory == nullptr)
        return false;
    return sizes->small.GiveBack(memory) || sizes->medium.GiveBack(memory) || sizes->large.GiveBack(memory);
}

bool CommandDataReserve::IsRunningLow() noexcept
{
    const CommandDataSizes* sizes = prepared.load(std::memory_order_acquire);
    return sizes != nullptr &&
           (sizes->small.IsRunningLow() || sizes->medium.IsRunningLow() || sizes->large.IsRunningLow());
}
} // namespace vyr
