/*
 * Builds the shared store once under a mutex and publishes its pointer through an atomic, so that
 * Get returns either null or a fully built store without locking.
 */
#include "Vyr/FileSystem/ConfigFileHolder.h"

namespace vyr
{
ConfigFileHolder& ConfigFileHolder::Instance()
{
    static ConfigFileHolder holder;
    return holder;
}

ConfigFileHolder::ConfigFileHolder() = default;

ConfigFileHolder::~ConfigFileHolder()
{
    // Get returns null from here on, before the store itself is destroyed with owned_.
    store_.store(nullptr, std::memory_order_release);
}

void ConfigFileHolder::Create(const String& first, const String& second)
{
    std::lock_guard<std::mutex> lock(createMutex_);
    if (owned_ != nullptr)
        return;
    owned_ = std::make_unique<ConfigFile>(String("%1.%2").Arg(first).Arg(second));
    store_.store(owned_.get(), std::memory_order_release);
}
} // namespace vyr
