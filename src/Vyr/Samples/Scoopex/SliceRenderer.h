#pragma once

#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/PingPongReader.h"
#include "Vyr/Samples/Scoopex/SliceEnvelope.h"

#include <cstdint>
#include <optional>

namespace vyr
{
class MemoryPool;
}

namespace vyr::Scoopex
{
/*  Plays one slice of a loop at a time: reads it at its read speed (transposition and the render rate),
    shapes it with its declick gate and its user envelope, scales it by the loop's gain and adds it to the
    caller's buffers. Everything comes from the slice's table entry and the gate of the voice's stretch.

    Memory: its scratch (one block of maxFrames frames per channel, and the envelopes' curves) comes from a
    pool at construction and never grows; a longer render is worked through in chunks.

    Threads: one renderer's (the audio thread for a voice); nothing allocates after construction. */
class SliceRenderer
{
  public:
    SliceRenderer(MemoryPool& pool, uint32_t maxFrames, uint32_t maxChannels);

    /** Silent at once, without a fade. */
    void Reset() noexcept;
    bool IsActive() const noexcept { return source != nullptr && start.has_value() && gate.IsActive(); }
    void SetSample(const LoopSource* newSource) noexcept;
    /** Starts the slice with its gate; refused (the player stays silent) unless it lies inside the sample. */
    void Start(const Slice& slice, const SliceGate& sliceGate, const SliceTable& table) noexcept;
    /** The read speed for a pitch offset in semitones on top of the loop's transposition. */
    void SetPitch(float semitones) noexcept;
    double GetRate() const noexcept { return reader.GetIncrement(); }
    /** Adds n frames to channels[c][offset ...] for c below count; positionOut receives the sample frame
        reached (untouched when inactive). */
    void Render(uint32_t n, float* const* channels, uint32_t count, uint32_t offset, uint32_t* positionOut) noexcept;

  private:
    const LoopSource* source = nullptr;
    std::optional<uint32_t> start;
    std::optional<uint32_t> length;
    std::optional<float> gain;
    PingPongReader reader;
    SliceEnvelope gate;
    SliceEnvelope envelope;
    float transpose = 0.0f;
    float fineTune = 0.0f;
    float sampleRate = 0.0f;
    float renderRate = 0.0f;
    float* mixBuffer = nullptr;
    float** channelPointers = nullptr;
    uint32_t maxFrames = 0;
    uint32_t maxChannels = 0;
};
} // namespace vyr::Scoopex
