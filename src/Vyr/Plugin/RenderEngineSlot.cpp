#include "Vyr/Plugin/RenderEngineSlot.h"

#include "Vyr/Engine/Runtime/Engine.h"

#include <thread>
#include <utility>

namespace vyr
{
namespace
{
/** Retired engines the list holds without growing: more than a few only pile up while the audio thread
    stays inside one block through several swaps. */
constexpr std::size_t kRenderEngineSlotRetiredReserve = 8;
} // namespace

RenderEngineSlot::RenderEngineSlot()
{
    retired.reserve(kRenderEngineSlotRetiredReserve);
}

RenderEngineSlot::~RenderEngineSlot() = default;

void RenderEngineSlot::Publish(std::shared_ptr<Engine> next)
{
    if (next == current)
        return;
    // Sequentially consistent, with the audio thread's mark and second read in Enter: once the new engine
    // is visible here, a mark of the old one not yet seen by TakeReleasable cannot be a block's.
    published.store(next.get(), std::memory_order_seq_cst);
    if (current != nullptr)
        retired.push_back(std::move(current));
    current = std::move(next);
}

std::vector<std::shared_ptr<Engine>> RenderEngineSlot::TakeReleasable()
{
    std::vector<std::shared_ptr<Engine>> releasable;
    const Engine* const rendered = inUse.load(std::memory_order_seq_cst);
    for (auto it = retired.begin(); it != retired.end();)
    {
        // An engine published again is the current one; the audio thread may keep using it.
        if (it->get() != rendered || it->get() == current.get())
        {
            releasable.push_back(std::move(*it));
            it = retired.erase(it);
        }
        else
            ++it;
    }
    return releasable;
}

void RenderEngineSlot::AwaitLeft(const Engine* engine) const noexcept
{
    // A block entering after the swap takes the published engine (Enter reads it again after its mark), so
    // only one already under way can hold the retired one, and it ends on its own.
    if (engine == nullptr || engine == published.load(std::memory_order_seq_cst))
        return;
    while (inUse.load(std::memory_order_seq_cst) == engine)
        std::this_thread::yield();
}

Engine* RenderEngineSlot::Enter() noexcept
{
    Engine* engine = published.load(std::memory_order_seq_cst);
    for (;;)
    {
        inUse.store(engine, std::memory_order_seq_cst);
        // Still published after the mark: whoever retires it later sees the mark. Otherwise a swap came
        // between the read and the mark, and the newer engine is taken instead.
        Engine* const again = published.load(std::memory_order_seq_cst);
        if (again == engine)
            return engine;
        engine = again;
    }
}

void RenderEngineSlot::Leave() noexcept
{
    inUse.store(nullptr, std::memory_order_release);
}
} // namespace vyr
