#pragma once

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"

#include <cstdlib>
#include <type_traits>
#include <vector>

namespace vyr::test::sampleeditor
{
/** A memory sample of the given interleaved values (float scale), stored as T. */
template <typename T = float> MemorySample* MakeMemory(uint32_t channels, const std::vector<float>& values)
{
    const auto frames = static_cast<uint32_t>(values.size() / channels);
    SampleInfo info(0, channels, frames, std::is_same_v<T, short> ? 16 : 32, 44100.0f);
    auto* data = static_cast<T*>(std::calloc(std::size_t{channels} * (frames + 3), sizeof(T)));
    auto* sample = new MemorySampleImpl<T>(info, data);
    sample->WriteFrames(0, values.data(), frames);
    return sample;
}

/** Every frame of the reference's memory sample, interleaved, in the float scale. */
inline std::vector<float> Frames(const SampleRef& sample)
{
    const MemorySample& memory = *sample.GetMemorySample();
    const SampleInfo& info = memory.GetInfo();
    std::vector<float> values(std::size_t{info.frames} * info.channels);
    memory.ReadFrames(0, values.data(), info.frames);
    return values;
}
} // namespace vyr::test::sampleeditor
