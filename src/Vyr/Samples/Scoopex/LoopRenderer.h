#pragma once

#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/SliceRenderer.h"

#include <cstdint>
#include <optional>

namespace vyr
{
class MemoryPool;
}

namespace vyr::Scoopex
{
/*  Plays the slices of a loop in time: walks the stretched timeline, starts each slice at its output position
    on one of two slice players (the previous slice rings on while its player allows), and wraps at the end,
    so the loop plays endlessly at its tempo. Also plays one single slice, seeks, and follows a new stretch.

    Stretch: its own. A renderer plays the loop's published table stretched to the tempo given with SetTempo
    (0, the default, plays at the loop's own tempo), so voices at different tempos keep their own slice times.

    Memory: the renderer and its players take everything from one pool when built (a voice's arena);
    nothing allocates afterwards. Threads: one thread at a time (the audio thread for a voice). */
class LoopRenderer
{
  public:
    enum Mode : int32_t
    {
        Idle = 0,
        SingleSlice = 1,
        Sequence = 2,
    };

    /** Players sized for renders of up to maxFrames frames per chunk (longer ones are split) and
        maxChannels channels. Threads: the pool's user. */
    LoopRenderer(const Loop& loop, MemoryPool& pool, uint32_t maxFrames, uint32_t maxChannels);
    ~LoopRenderer();

    /** False when the pool refused the players' memory: such a renderer stays Idle. */
    bool IsUsable() const noexcept { return players[0] != nullptr && players[1] != nullptr; }

    LoopRenderer(const LoopRenderer&) = delete;
    LoopRenderer& operator=(const LoopRenderer&) = delete;

    /** Attaches the loop's source to the renderer and its players; Idle; then SyncToLoop. */
    void SetSample(const LoopSource* newSource) noexcept;
    /** The playing tempo in beats per minute; 0 or less follows the loop's own. Takes effect at SyncToLoop. */
    void SetTempo(float tempo) noexcept { playingTempo = tempo; }
    /** Takes a newly published table and the stretch of the playing tempo, keeping the relative position. */
    void SyncToLoop() noexcept;
    /** Whether the loop has published a table since the last SyncToLoop. */
    bool IsStale() const noexcept { return table != loop.PeekTable(); }
    /** Sequence playback from the slice with that index (wrapped to the slice count). */
    void StartSlice(uint32_t index) noexcept;
    /** Plays once the slice that starts at that sample frame. */
    void PlaySingleSlice(uint32_t sampleFrame) noexcept;
    /** Moves the position to offset frames after the output position of slice sliceIndex (wrapped). */
    void Seek(int32_t offset, uint32_t sliceIndex) noexcept;
    void SetPitch(float semitones) noexcept;
    /** Adds n frames to channels[0 .. count - 1]. */
    void Render(uint32_t n, float* const* channels, uint32_t count) noexcept;
    std::optional<uint32_t> GetPlayPosition() const noexcept;

    Mode GetMode() const noexcept { return mode; }
    uint32_t GetPosition() const noexcept { return position; }
    uint32_t GetLoopLength() const noexcept { return loopLength; }
    uint32_t GetNextSlice() const noexcept { return nextSlice; }
    uint32_t GetNextPlayer() const noexcept { return nextPlayer; }
    const LoopStretch& GetStretch() const noexcept { return stretch; }
    /** The table in play (null before SetSample). */
    const SliceTable* GetTable() const noexcept { return table; }
    SliceRenderer& GetPlayer(uint32_t index) noexcept { return *players[index & 1]; }
    uint32_t GetSliceCount() const noexcept;
    /** Where slice `index` starts in the renderer's stretch. */
    uint32_t OutputPositionOfSlice(uint32_t index) const noexcept;

  private:
    void TakeTable() noexcept;
    uint32_t FirstSliceAtOrAfter(uint32_t outputPosition) const noexcept;
    void StartOnPlayer(uint32_t playerIndex, uint32_t sliceIndex) noexcept;
    void RenderSequence(uint32_t n, float* const* channels, uint32_t count) noexcept;

    const Loop& loop;
    const SliceTable* table = nullptr;
    const LoopSource* source = nullptr;
    LoopStretch stretch;
    float playingTempo = 0.0f;
    Mode mode = Idle;
    uint32_t position = 0;
    uint32_t loopLength = 0;
    uint32_t playPosition = 0;
    uint32_t nextSlice = 0;
    uint32_t nextPlayer = 0;
    float pitch = 0.0f;
    SliceRenderer* players[2] = {nullptr, nullptr};
};
} // namespace vyr::Scoopex
