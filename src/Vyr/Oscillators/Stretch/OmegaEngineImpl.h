/*
 * Declares the concrete engine, which holds the tables and sizes shared by its players for one
 * sample rate and block size. The constructor fills them, and CreatePlayer passes pointers to
 * windows and resampler on to the players, so the engine must stay in place and outlive them.
 * Member order matters here, because some members are initialised from earlier ones.
 */
#pragma once

#include "Vyr/Oscillators/Stretch/OmegaEngine.h"
#include "Vyr/Oscillators/Stretch/StretchPlayer.h"
#include "Vyr/Oscillators/Stretch/StretchResampler.h"
#include "Vyr/Oscillators/Stretch/StretchWindowBank.h"

namespace vyr::dIZadez
{
/** The only engine implementation; see OmegaEngine. */
class OmegaEngineImpl final : public OmegaEngine
{
  public:
    /** Wmax for a rate: round(0.1 sr) with the low three bits cleared. */
    static std::uint32_t LargestWindow(float sampleRate) noexcept;

    OmegaEngineImpl(std::uint32_t blockSize, float sampleRate, float quality);

    float GetSampleRate() const override { return sr; }
    // The clamped size that limits each sub-block; GetRequestedBlockSize returns what the caller
    // asked for.
    std::uint32_t GetBlockSize() const override { return blockSize; }
    std::uint32_t GetRequestedBlockSize() const noexcept { return requestedBlockSize; }
    std::uint32_t GetLargestWindow() const noexcept { return wmax; }
    std::uint32_t GetGrainCapacity() const noexcept { return grainCapacity; }
    const WindowBank& GetWindowBank() const noexcept { return windows; }
    const Resampler& GetResampler() const noexcept { return resampler; }

    void Analyse(SampleInfo** out, const SampleDescription& description,
                 const EngineParameters& parameters) override;
    void FreeAnalysis(SampleInfo* analysis) override;
    SampleDescription GetDescription(const SampleInfo* analysis) const override;
    std::uint32_t GetSerializedSize(const SampleInfo* analysis) const override;
    void Serialize(const SampleInfo* analysis, std::uint8_t* destination) const override;
    bool ReadParameters(std::uint64_t size, const std::uint8_t* block, EngineParameters& out) const override;
    bool Deserialize(SampleInfo** out, std::uint64_t size, const std::uint8_t* block,
                     const SampleDescription& description) override;
    float GetStretch(const Player* player) const override;
    void SetStretch(Player* player, float stretch) override;
    float GetPitch(const Player* player) const override;
    void SetPitch(Player* player, float semitones) override;
    void GetRegion(const Player* player, Region& out) const override;
    void SetRegion(Player* player, const Region& region) override;
    std::uint32_t GetPosition(const Player* player) const override;
    void Reset(Player* player, std::uint32_t position, bool hard) override;
    std::uint32_t GetRemaining(const Player* player) const override;
    bool IsFinished(const Player* player) const override;
    void CreatePlayer(Player** out, const SampleInfo* analysis, float outputRate,
                      MemoryPool* pool = nullptr) override;
    std::size_t GetPlayerBytes(std::uint32_t channels, float outputRate) const override;
    void Process(Player* player, const SampleInfo* analysis, std::uint32_t frames, float* const* out,
                 std::uint32_t outChannels, std::uint32_t offset) override;
    void ProcessInterleaved(Player* player, SampleInfo* analysis, std::uint32_t frames, float* out,
                            std::uint32_t offset) override;
    void FreePlayer(Player* player) override;

  private:
    // Rate of the sample, not of the output; a player's rate ratio is sr / outputRate.
    float sr;
    std::uint32_t requestedBlockSize;
    // Also the scratch length per channel of an analysis made by Analyse, so ProcessInterleaved
    // must not render more than this at once.
    std::uint32_t blockSize;
    // Must stay declared above windows and grainCapacity: members are initialised in declaration
    // order, and both would otherwise read an unset value.
    std::uint32_t wmax;
    WindowBank windows;
    Resampler resampler;
    // Grain slots per player. It enters both the size reported by GetPlayerBytes and the layout
    // made in CreatePlayer, so it must not change once players exist.
    std::uint32_t grainCapacity;
};
} // namespace vyr::dIZadez
