/*
 * Reads a loop's sample through a source that may be null or have no sample: the rate and counts
 * then become 0 and the view empty.
 */
#include "Vyr/Samples/Scoopex/LoopSource.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"

namespace vyr::Scoopex
{
float SampleRateOf(const LoopSource* source) noexcept
{
    return source != nullptr && source->sample != nullptr ? source->sample->GetInfo().sampleRate : 0.0f;
}

std::uint32_t NumChannelsOf(const LoopSource* source) noexcept
{
    return source != nullptr && source->sample != nullptr ? source->sample->GetInfo().channels : 0u;
}

std::uint32_t NumFramesOf(const LoopSource* source) noexcept
{
    return source != nullptr && source->sample != nullptr ? source->sample->GetInfo().frames : 0u;
}

SampleView ViewOf(const LoopSource* source) noexcept
{
    // Missing raw data also gives the empty view, even if the sample's info reports frames.
    if (source == nullptr || source->sample == nullptr || source->sample->GetRawData() == nullptr)
        return {};
    const SampleInfo& info = source->sample->GetInfo();
    return {source->sample->GetRawData(), info.channels, info.frames, source->is16Bit};
}

float SampleAt(const LoopSource* source, std::uint32_t channel, std::uint32_t frame) noexcept
{
    // At checks neither bounds nor data, so the sample must be present.
    return ViewOf(source).At(channel, frame);
}
} // namespace vyr::Scoopex
