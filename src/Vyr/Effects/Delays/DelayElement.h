#pragma once

#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstddef>
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
} // namespace tinyxml2

namespace vyr
{
/*  What the line delays share: the element's tempo sync (the flag and the last tempo, one for all voices),
    the delay in samples of a stored time, the per-voice memory filed with the voice pool ahead of the first
    note (inside a keygroup), the echo tail and the older documents' "WetMix" and "Filter".
    Threads: as BasicProcessingElement. */
class DelayElement : public BasicProcessingElement
{
  public:
    static constexpr float kMaxSeconds = 10.0f;

    DelayElement(const char* typeName, const String& elementName);

    bool GetSyncToHost() const { return tempo.sync; }
    bool IsSyncedToHost() const override { return tempo.sync; }
    float GetLastTempo() const noexcept { return tempo.lastTempo; }
    const TempoSync& GetTempoSync() const noexcept { return tempo; }

    /** A stored time in samples at the element's rate and last tempo, within a line of `capacity`. */
    double DelaySamples(float storedTime, std::uint64_t capacity,
                        float maxSeconds = kMaxSeconds) const noexcept
    {
        return tempo.DelaySamples(storedTime, GetSampleRate(), capacity, maxSeconds);
    }
    /** The seconds of a stored time (beats while synced), uncapped. */
    float StoredSeconds(float storedTime) const noexcept
    {
        return tempo.sync ? storedTime * TempoSync::kSecondsPerMinute / tempo.lastTempo : storedTime;
    }
    /** Samples of a ten-second line and the two the interpolation needs. */
    static std::uint64_t LineCapacity(float sampleRate) noexcept;
    /** Samples until echoes of `seconds` at `feedback` have fallen by 90 dB: one delay without feedback, -1
        (endless) from feedback 1, beyond ten seconds, or for anything not representable. */
    static std::int32_t EchoTail(float seconds, float feedback, float sampleRate) noexcept;

    /** Inside a keygroup, the voice pool is asked for the per-voice memory ahead of the first note. */
    void PrepareSecondState() override;
    /** Owners prepare an insert before they adopt it: entering a keygroup asks the voice pool too. */
    void SetParent(Element* newParent) override;

  protected:
    /** Bytes a voice's state takes from its pool at the element's rate and bus. */
    virtual std::size_t VoiceBytes() const = 0;
    /** Asks the voice pool again (a setting that changes VoiceBytes). */
    void ReserveVoiceMemory();
    /** Legacy documents: "WetMix" (a percentage above 1) is the mix, 1 when absent; "Filter" the cutoff. */
    void LoadLegacyMixAndCutoff(const tinyxml2::XMLElement* node, ParameterId mixId, ParameterId cutoffId);

    TempoSync tempo;

  private:
    VoiceArenaRequest voiceMemory;
};

/** A float description of a delay: decimals 0, persistent and modulatable; a delay time's smoothing is off
    so that modulation and automation take effect at once. */
ParameterId RegisterDelayFloat(const char* owner, const char* name, const char* displayName,
                               ParameterRange range, float defaultValue, ParameterUnit unit,
                               bool smoothed = true);
} // namespace vyr
