#pragma once

#include "Vyr/Oscillators/Stretch/StretchTypes.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
class MemoryPool;
}

namespace vyr::dIZadez
{
class Player;
class SampleInfo;

/*  The time-stretch engine: made for one sample rate (the sample's) and one block size, it owns the tables
    its players share (grain windows, resampler) and creates, drives and frees analyses and players through
    handles. Every operation answers a null handle with no effect and a null, 0 or false result.

    Threads: construction, Analyse, Deserialize and the frees of analyses off the audio thread; a player is
    driven by one thread at a time. The owner stops every player before an analysis it plays, or the engine,
    is freed. */
class OmegaEngine
{
  public:
    virtual ~OmegaEngine() = default;

    virtual float GetSampleRate() const = 0;
    virtual std::uint32_t GetBlockSize() const = 0;
    /** A new analysis, or null for an unusable description (not exactly one data pointer, no channels or
        frames) or a rate too low to analyse. Invalid parameters are replaced by the defaults as a whole. */
    virtual void Analyse(SampleInfo** out, const SampleDescription& description,
                         const EngineParameters& parameters) = 0;
    virtual void FreeAnalysis(SampleInfo* analysis) = 0;
    virtual SampleDescription GetDescription(const SampleInfo* analysis) const = 0;
    virtual std::uint32_t GetSerializedSize(const SampleInfo* analysis) const = 0;
    /** Writes the analysis block (GetSerializedSize bytes) with the engine's rate. */
    virtual void Serialize(const SampleInfo* analysis, std::uint8_t* destination) const = 0;
    virtual bool ReadParameters(std::uint64_t size, const std::uint8_t* block,
                                EngineParameters& out) const = 0;
    virtual bool Deserialize(SampleInfo** out, std::uint64_t size, const std::uint8_t* block,
                             const SampleDescription& description) = 0;
    virtual float GetStretch(const Player* player) const = 0;
    virtual void SetStretch(Player* player, float stretch) = 0;
    virtual float GetPitch(const Player* player) const = 0;
    virtual void SetPitch(Player* player, float semitones) = 0;
    virtual void GetRegion(const Player* player, Region& out) const = 0;
    virtual void SetRegion(Player* player, const Region& region) = 0;
    virtual std::uint32_t GetPosition(const Player* player) const = 0;
    virtual void Reset(Player* player, std::uint32_t position, bool hard) = 0;
    virtual std::uint32_t GetRemaining(const Player* player) const = 0;
    virtual bool IsFinished(const Player* player) const = 0;
    /** A player of the analysis at the output rate: S 1, pitch 0, the whole sample looped, reset hard at 0.
        With a pool it is carved from it (PlayerBytes bytes; null when the pool refuses), else from the heap.
        Threads: with a pool sized ahead, the pool's thread (the audio thread for a voice's arena). */
    virtual void CreatePlayer(Player** out, const SampleInfo* analysis, float outputRate,
                              MemoryPool* pool = nullptr) = 0;
    /** Bytes CreatePlayer takes from a pool for a player of the analysis at the output rate. */
    virtual std::size_t GetPlayerBytes(std::uint32_t channels, float outputRate) const = 0;
    /** Renders frames into out[c][offset ..] (outChannels pointers) in sub-blocks of the block size. */
    virtual void Process(Player* player, const SampleInfo* analysis, std::uint32_t frames, float* const* out,
                         std::uint32_t outChannels, std::uint32_t offset) = 0;
    /** The same into channel-interleaved floats, through the analysis' scratch. */
    virtual void ProcessInterleaved(Player* player, SampleInfo* analysis, std::uint32_t frames, float* out,
                                    std::uint32_t offset) = 0;
    /** Destroys the player (its pool memory stays with the pool until the pool is rewound). */
    virtual void FreePlayer(Player* player) = 0;
};

/** Stores a new engine in out, or null when the rate is too low for grain windows (Wmax / 100 would be 0).
    Threads: not the audio thread. */
void CreateEngine(OmegaEngine** out, std::uint32_t blockSize, float sampleRate, float quality);
void DeleteEngine(OmegaEngine* engine);
} // namespace vyr::dIZadez
