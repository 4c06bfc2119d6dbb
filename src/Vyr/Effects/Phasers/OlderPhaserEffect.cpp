/*
 * Registers the five parameters the older phasers share and derives two figures from their stored
 * values: the LFO rate in hertz and the tail in samples. The ids are returned by value while the
 * effects hold only a reference to them, so the caller must keep them in storage that outlives its
 * effects.
 */
#include "Vyr/Effects/Phasers/OlderPhaserEffect.h"

#include "Vyr/Effects/Phasers/PhaserTail.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>

namespace vyr
{
namespace
{
ParameterId RegisterOlderPhaserFloat(const char* ownerType, const char* name, const char* displayName,
                                     ParameterRange range, ParameterUnit unit, float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = ownerType;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

OlderPhaserIds RegisterOlderPhaserParameters(const char* ownerType)
{
    OlderPhaserIds ids;
    ids.speed =
        RegisterOlderPhaserFloat(ownerType, "Speed", "Speed", {0.0f, 10.0f}, ParameterUnit::SyncHertz, 0.8f);
    ids.minFreq = RegisterOlderPhaserFloat(ownerType, "MinFreq", "Min Freq", {100.0f, 20000.0f},
                                           ParameterUnit::Hertz, 400.0f);
    ids.maxFreq = RegisterOlderPhaserFloat(ownerType, "MaxFreq", "Max Freq", {100.0f, 20000.0f},
                                           ParameterUnit::Hertz, 800.0f);
    ids.feedback = RegisterOlderPhaserFloat(ownerType, "Feedback", "Feedback", {0.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, 0.7f);
    ids.depth = RegisterOlderPhaserFloat(ownerType, "Depth", "Depth", {0.0f, 1.0f},
                                         ParameterUnit::PercentNormalized, 0.8f);
    return ids;
}

float OlderPhaserRate(const TempoSync& tempo, float speed) noexcept
{
    // While synced, speed is a length in beats: 120 beats per minute and a speed of 4 give 2 / 4 =
    // 0.5 Hz.
    const float rate = tempo.sync ? tempo.lastTempo * TempoSync::kPerMinute / speed : speed;
    // Written so that a NaN fails the comparison and becomes 10; a synced speed of 0 ends there
    // too.
    return rate < 10.0f ? rate : 10.0f;
}

std::int32_t OlderPhaserTail(float feedback, float minFreq, float maxFreq, float sampleRate) noexcept
{
    // Each section delays the lowest frequencies by 1 / w samples, w the normalised sweep frequency.
    const float lowest = std::min(SixStageFrequency(minFreq), SixStageFrequency(maxFreq));
    // With w = lowest / (sampleRate / 2), six sections take 6 / w samples: 360 for 400 Hz at 48
    // kHz. Feedback 0.7 then needs 26 trips, so the tail is 2 x 27 x 360 = 19440 samples.
    return PhaserTailSamples(feedback, 6.0 * 0.5 * static_cast<double>(sampleRate) / lowest, sampleRate);
}
} // namespace vyr
