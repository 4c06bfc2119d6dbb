#pragma once

#include "Vyr/FileSystem/ConfigFile.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vyr
{
/** Holds the process's shared preferences store, the one on the domain "<maker prefix>.<product>" that
    every plug-in instance of the process uses. The first Create makes it; later calls keep it. The
    process-wide holder deletes the store, and so merges its file, when the process ends.

    Threads: any thread but the audio thread. */
class ConfigFileHolder
{
  public:
    /** The process-wide holder, made on first use. */
    static ConfigFileHolder& Instance();

    /** An empty holder of its own (the process uses Instance; tests make their own). */
    ConfigFileHolder();
    ~ConfigFileHolder();

    ConfigFileHolder(const ConfigFileHolder&) = delete;
    ConfigFileHolder& operator=(const ConfigFileHolder&) = delete;

    /** The shared store, or null before Create. Code that may run earlier treats null as a store in which
        every key is absent. */
    ConfigFile* Get() const noexcept { return store_.load(std::memory_order_acquire); }

    /** Makes the store on the domain "%1.%2" of first and second, unless one is held already (then the
        first domain stays). */
    void Create(const String& first, const String& second);

  private:
    std::mutex createMutex_;
    std::unique_ptr<ConfigFile> owned_;
    std::atomic<ConfigFile*> store_{nullptr};
};
} // namespace vyr
