#pragma once

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Utils/Signal.h"

#include <cstdint>

namespace vyr
{
/** Base of every sample, in memory or streamed: its description and the signal that reports edits of its
    data to whoever shows or plays it.

    Threads: not synchronised; the signal's slots run on the thread that edits. */
class Sample
{
  public:
    enum StorageKind : int32_t
    {
        InMemory = 0,
        Streamed = 1,
    };

    /** What changed: kind 0 the content in place (all other fields 0); kind 1 frames inserted or removed. */
    struct SampleModification
    {
        uint8_t kind = 0;
        uint32_t start = 0;
        uint32_t count = 0;
        /** The frame count after the change. */
        uint32_t frameCount = 0;
        bool inserted = false;
    };

    using ModificationSignal = SignalN<dummy_mutex, Sample*, SampleModification>;

    Sample(const int32_t& storageKind, const SampleInfo& description);
    virtual ~Sample();

    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    /** The sample data held in memory, in mebibytes; 0 for streamed samples. */
    virtual float GetMemorySizeMB() = 0;

    int32_t GetStorageKind() const noexcept { return storageKind_; }
    const SampleInfo& GetInfo() const noexcept { return info_; }
    SampleInfo& GetInfo() noexcept { return info_; }

    ModificationSignal modified;

  protected:
    int32_t storageKind_;
    SampleInfo info_;
};
} // namespace vyr
