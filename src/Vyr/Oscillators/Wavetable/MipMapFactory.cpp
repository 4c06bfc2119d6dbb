/*
 * Shares wavetables by name and moves their deletion off the releasing thread. LoadMipMap keeps a
 * weak reference per name; when the last handle goes, its deleter Release pushes the table onto an
 * atomic list and posts a wake-up. FreeReleasedTables, reached from that wake-up, the next load or
 * the destructor, empties the list under the lock and has Destroy drop the expired entry.
 */
#include "Vyr/Oscillators/Wavetable/MipMapFactory.h"

#include "Vyr/Engine/Elements/AsyncSignalChannel.h"

namespace vyr
{
namespace
{
using WakeUpChannel = AsyncSignalChannel<>;
}

MipMapFactory& MipMapFactory::Instance()
{
    static MipMapFactory factory;
    return factory;
}

MipMapFactory::MipMapFactory() : anchor(std::make_shared<int>(0)) {}

MipMapFactory::~MipMapFactory()
{
    FreeReleasedTables();
}

MipMapFactory::Handle MipMapFactory::LoadMipMap(const String& name)
{
    // Held through the whole load, so two threads asking for one name build it once; recursive
    // because FreeReleasedTables locks it again.
    std::lock_guard hold(lock);
    // Tables released since the last call go first, so that a name whose table just died loads and is
    // recorded afresh instead of leaving a stale entry behind.
    FreeReleasedTables();
    if (const auto found = cache.find(name); found != cache.end())
        if (Handle live = found->second.lock())
            return live;

    auto table = std::make_unique<MipMap>();
    if (!table->Load(name))
        return nullptr;
    buildCount.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<MipMap> handle(table.release(), [this](MipMap* released) { Release(released); });
    cache[name] = handle;
    return handle;
}

void MipMapFactory::Release(MipMap* table) noexcept
{
    MipMap* head = released.load(std::memory_order_relaxed);
    do
        table->nextReleased.store(head, std::memory_order_relaxed);
    while (
        !released.compare_exchange_weak(head, table, std::memory_order_release, std::memory_order_relaxed));
    releasedCount.fetch_add(1, std::memory_order_relaxed);
    // One pending wake-up covers many releases; a failed post clears the flag so that the next
    // release tries again.
    if (!wakeUpPosted.exchange(true, std::memory_order_acq_rel))
        if (!WakeUpChannel::Post(anchor, &MipMapFactory::DeliverWakeUp, this))
            wakeUpPosted.store(false, std::memory_order_release);
}

void MipMapFactory::DeliverWakeUp(void* target, std::uint64_t)
{
    static_cast<MipMapFactory*>(target)->FreeReleasedTables();
}

void MipMapFactory::FreeReleasedTables()
{
    std::lock_guard hold(lock);
    // Cleared before the list is taken, so a release that misses the exchange below can post its
    // own wake-up instead of waiting for the next load.
    wakeUpPosted.store(false, std::memory_order_release);
    MipMap* table = released.exchange(nullptr, std::memory_order_acquire);
    while (table != nullptr)
    {
        // Read before Destroy, which deletes the node holding the link.
        MipMap* next = table->nextReleased.load(std::memory_order_relaxed);
        Destroy(table);
        releasedCount.fetch_sub(1, std::memory_order_relaxed);
        table = next;
    }
}

void MipMapFactory::Destroy(MipMap* table)
{
    // A newer table recorded under the same name keeps its entry.
    if (const auto found = cache.find(table->name); found != cache.end() && found->second.expired())
        cache.erase(found);
    delete table;
}

std::size_t MipMapFactory::GetCacheSize()
{
    std::lock_guard hold(lock);
    return cache.size();
}
} // namespace vyr
