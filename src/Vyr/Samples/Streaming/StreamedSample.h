#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/Sample.h"
#include "Vyr/Samples/Streaming/BlockRequest.h"
#include "Vyr/Samples/Streaming/StreamedFileLayout.h"

#include <cstdint>
#include <memory>

namespace vyr
{
class SamplePlaybackOptions;
class StreamingEngine;

/** A sample whose frames stay in its file: its description, its path and the length of its streaming blocks.
    Always owned through a std::shared_ptr; the streaming engine reads its blocks.

    Threads: built by the loading thread; its fields are read by any thread afterwards. */
class StreamedSample : public Sample, public std::enable_shared_from_this<StreamedSample>
{
  public:
    /** Channel counts past this give no block frames at all. */
    static constexpr uint64_t kMaxStreamedChannels = 8192;

    StreamedSample(const SampleInfo& description, const Path& path, bool interleaved);

    float GetMemorySizeMB() override { return 0.0f; }

    /** False for descriptions the engine cannot cut into blocks (no channels, or more than
        kMaxStreamedChannels); the pool does not stream them. */
    static bool CanStream(const SampleInfo& description) noexcept;
    /** 4096 frames for FLAC (or a split sample whose first part is FLAC), else about 16 KiB of values:
        8192 / channels frames for 16-bit samples, 4096 / channels for the others; at least 1. */
    static uint64_t ComputeBlockFrames(const SampleInfo& description) noexcept;
    /** The FLAC column of the preset table applies. */
    static bool IsFlacStream(const SampleInfo& description) noexcept;

    /** Asks the engine for the block at position through the request, holding this sample while it waits;
        waits (yielding) while the engine has no free command. Threads: any but the audio thread. */
    void RequestBlock(const BlockRequestRef& request, uint64_t position, int32_t streamId);
    /** The same without waiting: false when it could not be posted (the caller counts a late block).
        Threads: any, the audio thread included. */
    bool TryRequestBlock(const BlockRequestRef& request, uint64_t position, int32_t streamId);

    void SetBlockFrames(uint64_t frames) noexcept { blockFrames_ = frames == 0 ? 1 : frames; }

    const Path& GetPath() const noexcept { return path_; }
    uint64_t GetChannels() const noexcept { return channels_; }
    uint64_t GetLength() const noexcept { return length_; }
    float GetSampleRate() const noexcept { return sampleRate_; }
    uint64_t GetBits() const noexcept { return bits_; }
    bool Is16Bit() const noexcept { return bits_ == 16; }
    uint64_t GetBlockFrames() const noexcept { return blockFrames_; }
    bool IsInterleaved() const noexcept { return interleaved_; }
    /** IsFlacStream of the description it was built from. */
    bool IsFlac() const noexcept { return flac_; }
    /** What was learned of the file when it was opened. Threads: the building thread until the sample is
        shared, then the streaming thread. */
    StreamedFileLayout& GetFileLayout() noexcept { return fileLayout_; }

  private:
    Path path_;
    uint64_t channels_;
    uint64_t length_;
    float sampleRate_;
    uint64_t bits_;
    uint64_t blockFrames_;
    bool interleaved_;
    bool flac_;
    StreamedFileLayout fileLayout_;
};
} // namespace vyr
