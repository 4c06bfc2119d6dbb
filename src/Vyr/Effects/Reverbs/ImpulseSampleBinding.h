#pragma once

// The impulse-response sample of a convolution effect: attached through the sample pool by path, copied into
// an immutable de-interleaved float copy that rebuilds read while the sample may change, and followed through
// edits of the sample. The convolver and the sampled reverb each own one.

#include "Vyr/Effects/Reverbs/ImpulseResponsePreparation.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/Sample.h"

#include "Vyr/Utils/RecursiveUnfairLock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
class SampleRef;

/** What a rebuild reads: never changed once shared, replaced as a whole. */
struct ImpulseData
{
    std::vector<std::vector<float>> channels;
    float sampleRate = 0.0f;
    /** Four channels: a stereo pair for each input side. */
    bool trueStereo = false;

    std::uint32_t GetFrameCount() const noexcept
    {
        return channels.empty() ? 0 : static_cast<std::uint32_t>(channels[0].size());
    }
};

/** A loaded response prepared for an engine of `engineChannels` channels: the prepared channels (a mono
   response feeds both sides) and the filter each engine channel runs, or a channels x channels matrix for a
   true-stereo response. A length of 0 means there is nothing to build. Off the audio thread (it allocates).
 */
struct EngineFilters
{
    std::vector<std::vector<float>> prepared;
    std::vector<const float*> filters;
    std::uint32_t length = 0;
};
EngineFilters PrepareEngineFilters(const ImpulseData& data, std::uint32_t engineChannels,
                                   const ImpulseResponseOptions& options);

/*  Threads: Attach and the destructor on the thread that loads (message thread, a loader or the command
   thread, holding the element's lock); GetData on any thread; edits of the sample arrive on the thread that
   emits them. */
class ImpulseSampleBinding
{
  public:
    /** onDataChanged runs after every new copy of the sample's data, on the thread that made it (the loader,
        or the thread that edited the sample): the owner rebuilds its engine there. */
    explicit ImpulseSampleBinding(std::function<void()> onDataChanged);
    ~ImpulseSampleBinding();
    ImpulseSampleBinding(const ImpulseSampleBinding&) = delete;
    ImpulseSampleBinding& operator=(const ImpulseSampleBinding&) = delete;

    /** Releases the sample held, acquires the one of path in memory and copies its data. False when the pool
        gives none or it did not load (it then stays attached, and the previous data stays in use). */
    bool Attach(const Path& path);
    std::shared_ptr<const ImpulseData> GetData() const;
    SampleRef* GetSample() const noexcept { return sample; }

  private:
    void Detach();
    void CopySampleData();
    void OnSampleModified(SampleRef* reference, Sample::SampleModification modification);

    std::function<void()> onDataChanged;
    SampleRef* sample = nullptr;
    mutable std::mutex dataLock;
    std::shared_ptr<const ImpulseData> data;
};
} // namespace vyr
