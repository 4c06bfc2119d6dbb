#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
/** The preparation interface shared by the history buffers: buffers sized for a block, kept across blocks. */
class AudioProcessor
{
  public:
    virtual ~AudioProcessor() = default;

    /** Reallocates the buffers. Threads: off the audio thread. */
    virtual void Prepare(std::int32_t channels, std::int32_t setting, std::int32_t blockSize) = 0;
    /** Resize when the block region is smaller than `blockSize`; the first argument is not read. */
    void EnsureCapacity(std::int32_t first, std::int32_t blockSize);
    /** Zeroes the buffers and rewinds the position to the history length. */
    virtual void Clear() = 0;
    /** A new block region, keeping the history region's frames. Allocates. */
    virtual void Resize(std::int32_t blockSize) = 0;

    std::int32_t GetBlockSize() const noexcept { return blockSize; }
    std::int32_t GetNumChannels() const noexcept { return channels; }
    std::int32_t GetSetting() const noexcept { return setting; }
    std::int32_t GetHistoryLength() const noexcept { return historyLength; }
    /** History plus block region, in frames per channel. */
    std::int32_t GetCapacity() const noexcept { return historyLength + blockSize; }
    /** Where the next write goes: frames written since the last rewind. */
    std::int32_t GetPosition() const noexcept { return position; }
    void SetPosition(std::int32_t frames) noexcept { position = frames; }

  protected:
    /** The block size stored for a request: at least what keeps one frame per channel. */
    static std::int32_t StoredBlockSize(std::int32_t requested, std::int32_t history) noexcept
    {
        return requested + history > 0 ? requested : 1;
    }

    std::int32_t blockSize = 0;
    std::int32_t channels = 0;
    std::int32_t setting = 0;
    std::int32_t historyLength = 0;
    std::int32_t position = 0;
};

/*  The recent past of a multi-channel signal: per channel a history region followed by a block region, written
    linearly (Write) or as a ring over the whole capacity (WriteWrapped). Users read the channel buffers, the
    capacity and the position directly and compute their own ring indexes.

    Prepare and Resize allocate; Clear, Write and WriteWrapped do not. Writes must stay within the capacity
    (Write: position + count; WriteWrapped: count). Threads: the thread that renders its owner. */
class DataTail : public AudioProcessor
{
  public:
    /** Frees the buffers and makes `channels` of history + block size frames; zeroed when `clear`. */
    void Prepare(std::int32_t channels, std::int32_t setting, std::int32_t blockSize, std::int32_t historyLength,
                 bool clear);
    void Prepare(std::int32_t channels, std::int32_t setting, std::int32_t blockSize) override;
    void Clear() override;
    void Resize(std::int32_t blockSize) override;

    /** Appends `count` frames of each source channel from index `offset`. */
    void Write(const float* const* source, std::int32_t count, std::int32_t offset);
    /** Writes `count` frames as into a ring of the whole capacity, wrapping to index 0. */
    void WriteWrapped(const float* const* source, std::int32_t count, std::int32_t offset);

    float* GetChannel(std::int32_t channel) noexcept { return buffers[static_cast<std::size_t>(channel)].data(); }
    const float* GetChannel(std::int32_t channel) const noexcept
    {
        return buffers[static_cast<std::size_t>(channel)].data();
    }

  private:
    std::vector<std::vector<float>> buffers;
};

/** A single zero-initialised work array with the same layout (history region, then block region). */
class DataTail1D : public AudioProcessor
{
  public:
    /** `length` floats (at least one), zeroed. */
    explicit DataTail1D(std::int32_t length = 1);

    /** Rewinds to the history length and sets the whole capacity to `value`. */
    void Fill(float value);
    /** Ignores `channels` and `setting`: one channel, no history, zeroed. */
    void Prepare(std::int32_t channels, std::int32_t setting, std::int32_t blockSize) override;
    void Clear() override;
    void Resize(std::int32_t blockSize) override;

    float* GetData() noexcept { return buffer.data(); }
    const float* GetData() const noexcept { return buffer.data(); }

  private:
    /** One float for requests below 2, as for a fresh buffer. */
    static std::int32_t OneChannelBlockSize(std::int32_t requested) noexcept { return requested < 2 ? 1 : requested; }

    std::vector<float> buffer;
};
} // namespace vyr
