#include "Vyr/Script/Async/CommandDataReserve.h"

#include "Vyr/Utils/FixedBlockSet.h"

#include <atomic>
#include <mutex>

namespace vyr
{
namespace
{
/** Texts of a few lines, text files or short sequences, long ones, and a couple of whole songs' sequences
    or large texts: 5 MiB in all, room for the commands of many blocks while the worker is held back. The
    audio thread never tries the pool's lock: larger data is refused there. */
struct CommandDataSizes
{
    // Written as they are made: the audio thread never meets a page the system has not handed over yet.
    FixedBlockSet<1024, 1024, 64> small{true};
    FixedBlockSet<8192, 128, 64> medium{true};
    FixedBlockSet<65536, 16, 64> large{true};
    FixedBlockSet<CommandDataReserve::kLargestBlock, 2, 64> whole{true};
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
    if (block == nullptr && size <= kLargestBlock)
        block = sizes->whole.Take();
    return block;
}

bool CommandDataReserve::GiveBack(void* memory) noexcept
{
    CommandDataSizes* sizes = prepared.load(std::memory_order_acquire);
    if (sizes == nullptr || memory == nullptr)
        return false;
    return sizes->small.GiveBack(memory) || sizes->medium.GiveBack(memory) || sizes->large.GiveBack(memory) ||
           sizes->whole.GiveBack(memory);
}

bool CommandDataReserve::IsRunningLow() noexcept
{
    const CommandDataSizes* sizes = prepared.load(std::memory_order_acquire);
    return sizes != nullptr &&
           (sizes->small.IsRunningLow() || sizes->medium.IsRunningLow() || sizes->large.IsRunningLow() ||
            sizes->whole.IsRunningLow());
}
} // namespace vyr
