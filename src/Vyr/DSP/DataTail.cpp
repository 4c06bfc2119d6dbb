/*
 * Keeps per-channel sample buffers in which a history region sits in front of a block region, with
 * one write position shared by the channels. Prepare sets the layout, the write methods advance
 * the position, and Clear takes it back to the end of the history. Growing goes through
 * EnsureCapacity, which calls the derived class's Resize and never shrinks a buffer.
 */
#include "Vyr/DSP/DataTail.h"

#include <algorithm>

namespace vyr
{
void AudioProcessor::EnsureCapacity(std::int32_t, std::int32_t requested)
{
    if (blockSize < requested)
        Resize(requested);
}

// ---- DataTail ---------------------------------------------------------------------------------------------------

void DataTail::Prepare(std::int32_t channelCount, std::int32_t settingValue, std::int32_t requested,
                       std::int32_t history, bool clear)
{
    channels = std::max(channelCount, 0);
    setting = settingValue;
    historyLength = std::max(history, 0);
    // A block size of 0 is stored as it is when there is history, but becomes 1 without it, so the
    // capacity is not 0.
    blockSize = StoredBlockSize(requested, historyLength);
    // The new vectors start out zeroed whatever `clear` says; without it, position keeps its
    // earlier value.
    buffers.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(GetCapacity())));
    if (clear)
        Clear();
}

void DataTail::Prepare(std::int32_t channelCount, std::int32_t settingValue, std::int32_t requested)
{
    Prepare(channelCount, settingValue, requested, 0, true);
}

void DataTail::Clear()
{
    position = historyLength;
    for (std::vector<float>& channel : buffers)
        std::fill(channel.begin(), channel.end(), 0.0f);
}

void DataTail::Resize(std::int32_t requested)
{
    const std::int32_t newBlockSize = StoredBlockSize(requested, historyLength);
    if (historyLength == 0)
    {
        Prepare(channels, setting, newBlockSize, 0, true);
        return;
    }
    std::vector<std::vector<float>> kept;
    kept.reserve(buffers.size());
    // The frames kept are those at the front of the buffer, wherever position stands. With a
    // history of 4 and a block growing from 8 to 16, frames 0 to 3 survive, the capacity goes from
    // 12 to 20 and position becomes 4. They are copied out first because Prepare replaces the
    // buffers.
    for (const std::vector<float>& channel : buffers)
        kept.emplace_back(channel.begin(), channel.begin() + historyLength);
    Prepare(channels, setting, newBlockSize, historyLength, true);
    for (std::size_t c = 0; c < kept.size(); ++c)
        std::copy(kept[c].begin(), kept[c].end(), buffers[c].begin());
    position = historyLength;
}

void DataTail::Write(const float* const* source, std::int32_t count, std::int32_t offset)
{
    if (count == 0)
        return;
    for (std::size_t c = 0; c < buffers.size(); ++c)
        std::copy_n(source[c] + offset, count, buffers[c].begin() + position);
    // Nothing wraps here, so the caller has to rewind before the capacity is exceeded.
    position += count;
}

void DataTail::WriteWrapped(const float* const* source, std::int32_t count, std::int32_t offset)
{
    if (count == 0)
        return;
    const std::int32_t capacity = GetCapacity();
    // A write that ends exactly at the end leaves position equal to the capacity, not 0. The next
    // call then gets first = 0 and starts at index 0.
    if (position + count <= capacity)
    {
        Write(source, count, offset);
        return;
    }
    // At capacity 10, position 8 and count 5, two frames go to 8 and 9, three go to 0 to 2, and
    // position becomes 3.
    const std::int32_t first = capacity - position;
    for (std::size_t c = 0; c < buffers.size(); ++c)
    {
        std::copy_n(source[c] + offset, first, buffers[c].begin() + position);
        std::copy_n(source[c] + offset + first, count - first, buffers[c].begin());
    }
    position = count - first;
}

// ---- DataTail1D -------------------------------------------------------------------------------------------------

DataTail1D::DataTail1D(std::int32_t length)
{
    // Inside a constructor the virtual call resolves to this class's own Prepare.
    Prepare(1, 0, length);
}

void DataTail1D::Fill(float value)
{
    position = historyLength;
    std::fill(buffer.begin(), buffer.end(), value);
}

void DataTail1D::Prepare(std::int32_t, std::int32_t, std::int32_t requested)
{
    channels = 1;
    setting = 0;
    historyLength = 0;
    blockSize = OneChannelBlockSize(requested);
    buffer.assign(static_cast<std::size_t>(GetCapacity()), 0.0f);
    Clear();
}

void DataTail1D::Clear()
{
    Fill(0.0f);
}

void DataTail1D::Resize(std::int32_t requested)
{
    const std::int32_t newBlockSize = StoredBlockSize(requested, historyLength);
    // Prepare sets historyLength to 0, in which case nothing is kept and the array comes back
    // zeroed.
    std::vector<float> kept(buffer.begin(), buffer.begin() + historyLength);
    blockSize = newBlockSize;
    channels = 1;
    setting = 0;
    buffer.assign(static_cast<std::size_t>(GetCapacity()), 0.0f);
    std::copy(kept.begin(), kept.end(), buffer.begin());
    position = historyLength;
}
} // namespace vyr
