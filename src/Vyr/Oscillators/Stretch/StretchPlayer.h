#pragma once

#include "Vyr/Oscillators/Stretch/StretchTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr::dIZadez
{
class Resampler;
class SampleInfo;
class WindowBank;

/** What a player uses of its engine: rate, block size, grain capacity and the shared tables. */
struct PlayerTables
{
    float sr = 0.0f;
    std::uint32_t blockSize = 0;
    std::uint32_t grainCapacity = 0;
    const WindowBank* windows = nullptr;
    const Resampler* resampler = nullptr;
};

/*  Overlap-adds grains cut from the sample into a player's ring, at the sample's own rate. The ring and
    the grain slots are the player's (sized when it is made); the mixer allocates nothing. */
class GrainMixer
{
  public:
    struct Grain
    {
        bool active = false;
        bool started = false;
        std::uint64_t outputStart = 0;
        std::uint64_t sourceStart = 0;
        std::uint64_t length = 0;
        std::uint64_t fadeInStart = 0;
        std::uint64_t fadeInLength = 0;
        std::uint64_t fadeOutStart = 0;
        std::uint64_t fadeOutLength = 0;
        const float* fadeIn = nullptr;
        const float* fadeOut = nullptr;
        float gain = 1.0f;
        std::uint64_t progress = 0;
    };

    /** Sources from the description, the ring, write position 0 and the loop; slots already present keep
        their grains. */
    void Init(Grain* slotArray, std::uint32_t slotCount, const SampleDescription& sources,
              float* const* ringChannels, std::uint32_t ringLength, std::uint32_t loopStart,
              std::uint32_t end) noexcept;
    void SetLoop(std::uint32_t loopStart, std::uint32_t end) noexcept;
    void AddGrain(std::uint64_t outputStart, std::uint64_t sourceStart, std::uint64_t length,
                  std::uint64_t fadeInStart, std::uint64_t fadeInLength, const float* fadeIn,
                  std::uint64_t fadeOutStart, std::uint64_t fadeOutLength, const float* fadeOut,
                  float gain) noexcept;
    void AdvanceTo(std::uint64_t target) noexcept;
    void Advance(std::uint64_t n) noexcept;
    void MixGrain(Grain& grain, std::uint64_t count, std::uint64_t at) noexcept;

    std::uint64_t GetWritePosition() const noexcept { return writePosition; }
    bool HasLoop() const noexcept { return loopStart < end; }
    std::uint32_t GetActiveGrains() const noexcept;
    /** The slots, for inspection: the slot written last and any slot's record. */
    std::uint32_t GetSlotCount() const noexcept { return slotCount; }
    std::uint32_t GetLastSlot() const noexcept { return last; }
    const Grain& GetSlot(std::uint32_t index) const noexcept { return slots[index]; }

  private:
    float ReadSample(std::uint64_t frame, std::uint32_t channel) const noexcept;

    SampleDescription source;
    float* const* ring = nullptr;
    std::uint32_t ringLength = 0;
    std::uint64_t writePosition = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t end = 0;
    Grain* slots = nullptr;
    std::uint32_t slotCount = 0;
    std::uint32_t last = 0;
};

/*  One voice of the time-stretch engine: grains two periods long are cut from the analysed sample and mixed
    into a ring at the grain ratio G = S x Pr (periods repeated or skipped to follow the stretch, transients
    re-placed at their time), and the ring is read back through the resampler at rho x Pr.

    Memory: the player, its ring and its grain slots are carved in one go, either from a memory pool (a
    voice's arena, sized ahead of time) or from the heap, when the player is made; nothing allocates later.

    Threads: one thread at a time (the audio thread for voices, the message thread for offline renders). */
class Player
{
  public:
    /** Bytes a player of this shape takes from a pool (alignment included). */
    static std::size_t RequiredBytes(std::uint32_t channels, std::uint32_t ringLength,
                                     std::uint32_t grainCapacity) noexcept;
    /** The ring length for the engine's block size and resampler taps at this rate ratio. */
    static std::uint32_t RingLength(std::uint32_t blockSize, int taps, float rho) noexcept;

    Player(const PlayerTables& tables, const SampleInfo& analysis, float outputRate,
           float* const* ringChannels, std::uint32_t ringLength, GrainMixer::Grain* slots);

    void Reset(bool hard, std::uint32_t position) noexcept;
    /** Emits grains until the ring is complete up to what m output frames need; answers that target. */
    std::uint64_t Schedule(std::uint32_t m) noexcept;
    void EmitGrain(std::uint64_t sourcePosition, std::uint64_t position, std::uint32_t shape,
                   std::uint64_t length, float gain, bool half, bool hard) noexcept;
    /** Writes m frames into out[c][offset ..] for the first min(outChannels, sample channels) channels. */
    void Render(std::uint32_t m, float* const* out, std::uint32_t outChannels, std::uint32_t offset) noexcept;

    void SetStretch(float s) noexcept;
    void SetPitch(float semitones) noexcept;
    void SetRegion(const Region& region) noexcept;

    const SampleInfo& GetAnalysis() const noexcept { return *analysis; }
    GrainMixer& GetMixer() noexcept { return mixer; }
    float GetStretch() const noexcept { return stretch; }
    float GetPitch() const noexcept { return pitch; }
    float GetPitchRatio() const noexcept { return pitchRatio; }
    float GetRho() const noexcept { return rho; }
    const Region& GetRegion() const noexcept { return region; }
    std::uint32_t GetPosition() const noexcept { return position; }
    std::uint32_t GetRemaining() const noexcept;
    bool IsFinished() const noexcept { return finished; }
    std::uint32_t GetRingLength() const noexcept { return ringLength; }
    std::uint32_t GetDelivered() const noexcept { return delivered; }
    std::uint32_t GetLoopCount() const noexcept { return loopCount; }

    /** How the player was made, so that the engine frees it the same way. */
    bool pooled = false;
    std::unique_ptr<std::byte[]> heapStorage;

  private:
    void AdvanceCursor(std::int64_t amount) noexcept;
    void RealignTransient(std::int64_t transient, std::int64_t dev, std::uint64_t len,
                          std::uint32_t shape) noexcept;
    bool HasLoop() const noexcept { return region.loopStart < region.end; }

    PlayerTables tables;
    const SampleInfo* analysis;
    float outputRate;
    float rho;
    float stretch = 1.0f;
    float pitch = 0.0f;
    float pitchRatio = 1.0f;
    float grainRatio = 1.0f;
    float previousGrainRatio = 1.0f;
    Region region;
    float* const* ring;
    std::uint32_t ringLength;
    std::uint32_t channels;
    GrainMixer::Grain* grainSlots;
    std::uint32_t delivered = 0;
    std::uint32_t position = 0;
    std::uint32_t loopCount = 0;
    bool finished = false;
    std::uint64_t cursor = 0;
    std::uint64_t grainClock = 0;
    double debt = 0.0;
    bool skip = false;
    bool transient = false;
    bool hardStart = true;
    std::int64_t lastTransient = -1;
    GrainMixer mixer;

    struct Pending
    {
        std::uint64_t source = 0;
        std::uint64_t position = 0;
        std::uint32_t shape = 0;
        std::uint64_t length = 0;
        bool hard = true;
        bool half = false;
        float gain = 1.0f;
    };
    Pending pending;
    std::uint64_t committed = 0;
    double readPosition = 0.0;
};
} // namespace vyr::dIZadez
