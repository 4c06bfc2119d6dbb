#pragma once

#include "Vyr/Utils/ChannelLayout.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/String.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vyr
{

/*  The audio buffer every rendering element reads and writes: a channel layout, one float buffer per channel,
    a frame count, a name and three flags.

    A bus either points at buffers somebody else owns (the host's outputs, an element's scratch buffers) or
    owns its buffers, taking them afresh from a per-render MemoryPool at every Allocate. Nothing written since
    Allocate leaves the bus marked silent: readers and the fades skip it, writers clear the mark, and an
   owning bus is zeroed only when its first writer asks for its buffers (clear-on-first-write). A bus over
   external buffers has no clear-on-first-write of its own: their owner clears them, or a writer calls Clear.

    Operations that take a frame count clamp it to the frames the buses hold, and Mix and CopyChannels pair
    channels by number up to the smaller of the two channel counts, so no call writes past a buffer.

    Threads: a bus belongs to the render thread of its engine while a block renders; nothing locks. No
    operation allocates outside the memory pool it is given. */
class Bus
{
  public:
    /** Flag bits, open to the bus's users (a mixing kernel may set clear-on-first-write for one mix). */
    static constexpr std::uint8_t kOwnsMemory = 0x01;
    static constexpr std::uint8_t kClearOnFirstWrite = 0x02;
    static constexpr std::uint8_t kSilent = 0x04;

    enum class Naming
    {
        Unnamed,
        MainOut,
    };

    /** Over external buffers (`channels` may be null until SetChannels): marked silent, other flags clear;
        named "Main Out" with Naming::MainOut, null otherwise. */
    Bus(ChannelLayout layout, int numFrames, float* const* channels, Naming naming = Naming::Unnamed);
    /** Owning its buffers, taken from a pool by Allocate: named "Main Out"; owns-memory, clear-on-first-write
        and silent set. No buffers until the first Allocate. */
    Bus(ChannelLayout layout, int numFrames);

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    /** Start of a block (audio thread): marks the bus silent and sets the frame count; an owning bus takes
       new, uncleared buffers from the pool (which may be null for any other bus). False, with no buffers and
       no frames, when an owning bus gets no pool or the pool refuses the memory. */
    bool Allocate(MemoryPool* pool, int frames)
    {
        // Inline for the frame count of the last allocation while the pool's current block has the room: a
        // voice's buses are allocated every block, mostly with the same count.
        if (frames == sizedFrames && pool != nullptr && OwnsMemory())
            if (auto* memory = static_cast<std::byte*>(pool->AllocateInCurrentBlock(sizedBytes)))
            {
                SetSilent(true);
                numFrames = frames;
                PlaceChannels(memory);
                return true;
            }
        return AllocateFromScratch(pool, frames);
    }
    /** End of a block: what Allocate(nullptr, 0) does (silent, no frames, an owning bus without buffers),
        inline, as every voice retires its buses. */
    void Retire() noexcept
    {
        SetSilent(true);
        numFrames = 0;
        if (OwnsMemory())
            channels = nullptr;
    }

    ChannelLayout GetLayout() const noexcept { return layout; }
    int GetNumChannels() const noexcept { return channelCount; }
    /** Channel count of a layout. */
    static int GetNumChannels(ChannelLayout channelLayout) noexcept
    {
        return vyr::GetNumChannels(channelLayout);
    }

    int GetNumFrames() const noexcept { return numFrames; }
    /** Negative counts read as 0. */
    void SetNumFrames(int frames) noexcept { numFrames = frames > 0 ? frames : 0; }

    /** The channel pointers for reading, with no side effect (null when the bus has none). */
    float* const* GetChannels() const noexcept { return channels; }
    /** One channel's buffer for reading; null outside the layout or when the bus has no buffers. */
    float* GetChannel(int channel) const noexcept;

    /** Points the bus at external buffers and clears the silent mark. */
    void SetChannels(float* const* channelPointers) noexcept;

    /** The channel pointers for writing: a silent bus with clear-on-first-write is zeroed over its frames
        first. Always clears the silent mark. */
    float* const* GetWritePointers() noexcept
    {
        // Inline: every insert asks once a block, and a sounding bus only drops its mark.
        if (IsSilent() && ClearsOnFirstWrite())
            Clear();
        SetSilent(false);
        return channels;
    }

    /** Zeroes every channel over the frame count; flags unchanged. */
    void Clear() noexcept;

    /** Multiplies frame i of every channel by i / n (FadeIn) or 1 - i / n (FadeOut) for i below n; frames
       from n on are unchanged. Nothing for n <= 0 or a silent bus. */
    void FadeIn(int n) noexcept;
    void FadeOut(int n) noexcept;

    /** Adds n frames of this bus (from sourceOffset) into the destination (at destinationOffset); a silent
        destination is requested for writing and copied into instead. Nothing when this bus is silent (the
        destination keeps its contents and its mark); otherwise the destination's silent mark is cleared. */
    void Mix(Bus& destination, int n, int destinationOffset, int sourceOffset) noexcept;
    /** The same, always copying. */
    void CopyChannels(Bus& destination, int n, int destinationOffset, int sourceOffset) noexcept;

    std::uint8_t GetFlags() const noexcept { return flags; }
    void SetFlags(std::uint8_t value) noexcept { flags = value; }
    bool HasFlag(std::uint8_t flag) const noexcept { return (flags & flag) != 0; }
    void SetFlag(std::uint8_t flag, bool on) noexcept
    {
        flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag);
    }
    bool IsSilent() const noexcept { return HasFlag(kSilent); }
    void SetSilent(bool silent) noexcept { SetFlag(kSilent, silent); }
    bool OwnsMemory() const noexcept { return HasFlag(kOwnsMemory); }
    bool ClearsOnFirstWrite() const noexcept { return HasFlag(kClearOnFirstWrite); }

    /** Elements look output buses up by name. Threads: not the audio thread for SetName (allocates). */
    const String& GetName() const noexcept { return name; }
    void SetName(const String& newName) { name = newName; }

    /** How many elements output into this bus. */
    int GetNumUsers() const noexcept { return userCount; }
    void AddUser() noexcept { ++userCount; }
    void RemoveUser() noexcept { --userCount; }

  private:
    enum class Transfer
    {
        Add,
        Copy,
    };
    void TransferInto(Bus& destination, int n, int destinationOffset, int sourceOffset,
                      Transfer transfer) noexcept;
    void Fade(int n, bool fadeIn) noexcept;
    bool AllocateFromScratch(MemoryPool* pool, int frames);
    /** The channel pointers at the start of `memory`, then the channels one after another. */
    void PlaceChannels(std::byte* memory) noexcept
    {
        auto** pointers = reinterpret_cast<float**>(memory);
        std::byte* channel = memory + sizedPointerBytes;
        for (int k = 0; k < channelCount; ++k, channel += sizedChannelBytes)
            pointers[k] = reinterpret_cast<float*>(channel);
        channels = pointers;
    }
    int NumBufferedChannels() const noexcept { return channels != nullptr ? GetNumChannels() : 0; }

    ChannelLayout layout;
    /** The layout's channel count, asked for several times per bus and block. */
    int channelCount;
    int userCount = 0;
    float* const* channels = nullptr;
    int numFrames = 0;
    String name;
    /** The one-request layout worked out for this frame count (none yet: a count no int holds). */
    std::int64_t sizedFrames = std::numeric_limits<std::int64_t>::min();
    std::size_t sizedBytes = 0;
    std::size_t sizedPointerBytes = 0;
    std::size_t sizedChannelBytes = 0;
    std::uint8_t flags = kSilent;
};
} // namespace vyr
