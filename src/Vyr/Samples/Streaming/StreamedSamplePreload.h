#pragma once

#include "Vyr/Samples/Streaming/BlockRequest.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class SamplePlaybackOptions;
class StreamedSample;

/** The blocks a voice needs first, asked for ahead of any note: the head of the sample from the play start
    for the drive preset's preload time, or every block of the sample. Cursors start from its blocks.

    Threads: Build and the destructor on a loading or the message thread (they may wait for a free command);
    one thread at a time per preload. */
class StreamedSamplePreload
{
  public:
    explicit StreamedSamplePreload(std::shared_ptr<StreamedSample> sample);
    ~StreamedSamplePreload();

    StreamedSamplePreload(const StreamedSamplePreload&) = delete;
    StreamedSamplePreload& operator=(const StreamedSamplePreload&) = delete;

    /** Asks anew for the head (streaming) or for every block (not streaming). Without an engine nothing is
        asked for. */
    void Build(const SamplePlaybackOptions& options, bool streaming);
    /** Returns once every read has been served, delivered or not. */
    void WaitUntilLoaded() const;
    /** MiB of the delivered blocks. */
    float GetMemoryUsage() const;

    const std::vector<BlockRequestRef>& GetRequests() const noexcept { return requests_; }
    const std::shared_ptr<StreamedSample>& GetSample() const noexcept { return sample_; }

  private:
    void ReleaseRequests();

    std::shared_ptr<StreamedSample> sample_;
    std::vector<BlockRequestRef> requests_;
};

/** Walks block positions in play order (forward or backward, through the loop). Threads: any. */
class BlockWalker
{
  public:
    BlockWalker(const SamplePlaybackOptions& options, uint64_t blockFrames, uint64_t sampleLength, bool forward);

    /** The position of the first block to play. */
    uint64_t GetFirstPosition() const noexcept;
    /** The block after the one at position: false when there is none. May turn the direction. */
    bool Next(uint64_t position, uint64_t& next) noexcept;
    bool IsForward() const noexcept { return forward_; }

  private:
    int64_t start_;
    int64_t stop_;
    int64_t blockFrames_;
    int64_t loopStart_;
    int64_t loopEnd_;
    int32_t loopType_;
    bool looping_;
    bool forward_;
};
} // namespace vyr
