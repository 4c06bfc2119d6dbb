#pragma once

#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/Sample.h"
#include "Vyr/Utils/RandomSource.h"

#include <cstdint>
#include <vector>

namespace vyr
{
class MemoryPool;

/** The frames of the sample a granular voice plays over: [start, end). */
struct GrainRegion
{
    double start = 0.0;
    double end = 0.0;
};

/*  What the two granular oscillators share: the keygroup's sample held in memory and copied whole as
    interleaved floats (the grains read any position without conversion), the playback options with the sample
    edits they follow, the format version that selects the older "Period" correction, the voices' seeds and the
    per-voice memory reserved up front in the voice pool.

    The copy is replaced only while no voice plays: a load, a purge and an edit stop the keygroup's voices under
    GetLock() first, so no running grain reads released memory.

    Locks, in this order: GetLock() (the layer's), the sample lock, the sample's connection lock.

    Threads: loading, edits and setters on the message thread or a loader; voices on the audio thread. */
class GrainSampleOscillator : public SampleBasedOscillator, public HandleSamplePlaybackOptions
{
  public:
    /** The seed voices draw their generators' seeds from, until SetRandomSeed. */
    static constexpr std::uint64_t kDefaultSeed = 0x6A41'0094;
    /** Format version of a new oscillator; documents without the version attribute load as 0. */
    static constexpr int kFormatVersion = 1;

    GrainSampleOscillator(const String& typeName, const String& elementName);
    ~GrainSampleOscillator() override;

    void LoadSample(const Path& path) override;
    void PurgeSample(bool notify) override;
    /** Follows an edit of the sample: the options move as the edit moved the frames, and the copy is read
        again (the keygroup's voices stop first). */
    void OnSampleModified(SampleRef* reference, Sample::SampleModification modification);

    bool SupportsLoop() const override { return true; }
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    void PrepareSecondState() override;

    int GetFormatVersion() const noexcept { return formatVersion; }
    void SetFormatVersion(int version) noexcept { formatVersion = version; }
    /** Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { seedSource.SetSeed(seed); }
    /** A voice's generator seed. Threads: audio (voice preparation). */
    std::uint32_t NextVoiceSeed() noexcept { return static_cast<std::uint32_t>(seedSource.NextSeed()); }

    // What the voices read of the copy (fixed while they play).
    const float* GetSampleFrames() const noexcept { return sampleCopy.empty() ? nullptr : sampleCopy.data(); }
    std::int32_t GetSampleFrameCount() const noexcept { return copyFrames; }
    std::int32_t GetSampleChannels() const noexcept { return copyChannels; }
    double GetSampleFileRate() const noexcept { return copyRate; }
    /** [Start, Stop), or the loop when the options have one, it is not one-shot (when oneShotCounts is
        false) and useLoop is set; Stop counted from the end when it is 0 or below. */
    GrainRegion GetRegion(bool useLoop, bool oneShotCounts = true) const noexcept;
    /** The frame a grain's read continues at past the sample's end: the loop start with a loop, else Start. */
    std::int32_t GetWrapStart() const noexcept;

  protected:
    /** Bytes one voice carves from the pool at the rate, block size and channel count. */
    virtual std::size_t VoiceBytes(int channels, float sampleRate, int maxBlock) const = 0;
    void ReserveVoiceMemory();
    void KillKeygroupVoices();

  private:
    void ReadCopy(SampleRef& reference);
    void ConnectModification(SampleRef* reference);
    void DisconnectModification(SampleRef* reference);

    std::vector<float> sampleCopy;
    std::int32_t copyFrames = 0;
    std::int32_t copyChannels = 0;
    double copyRate = 0.0;
    int formatVersion = kFormatVersion;
    RandomSource seedSource{kDefaultSeed};
    VoiceArenaRequest voiceMemory;
};

/** The voice's pool as a grain buffer source: floats from the pool when there is one, null otherwise. */
float* TakeVoiceFloats(MemoryPool* pool, std::size_t count) noexcept;
} // namespace vyr
