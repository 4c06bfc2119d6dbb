#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tinyxml2
{
class XMLElement;
} // namespace tinyxml2

namespace vyr
{
class Element;
class MeterFifo;

/** A setter's conversion of a value held in the prototype state (tempo sync switched): the field takes the
    value, the states that process take it at the next apply step, and views are told. Threads: where the
    parameter is set. */
void WriteConvertedValue(Element& element, ParameterId id, float& field, float value);

/** Legacy attribute loading: an attribute present and reading as a float sets the parameter unchanged;
    absent or unreadable ones are skipped. Answers whether it was set. */
bool LoadLegacyFloat(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                     ParameterId id);

/** Meters an effect holds weakly: each write or resize reaches a meter only while its owner keeps it. Writes
    run on the audio thread (no allocation, no lock); Resize while the effect does not render. */
void WriteMeter(const std::weak_ptr<MeterFifo>& meter, const float* values, std::uint32_t n) noexcept;
void WriteMeterConstant(const std::weak_ptr<MeterFifo>& meter, std::uint32_t n, float value) noexcept;
/** One second of values at the rate. */
void ResizeMeter(const std::weak_ptr<MeterFifo>& meter, float sampleRate);

/** Memory a state's Prepare gives its lines: from the voice's pool for a voice's clone (pool not null),
    else from `heap`, which grows (off the audio thread, where a live state is prepared) to `floats` and keeps
    its size for later preparations. Null when the memory is refused. */
float* TakeStateFloats(MemoryPool* pool, std::unique_ptr<float[]>& heap, std::size_t& heapFloats, std::size_t floats);

/** A parameter value held within its range where it is used (setters store whatever modulation carries); a
    value that is not a number is the low end. */
inline float HeldInRange(float value, float low, float high) noexcept
{
    if (!(value >= low))
        return low;
    return value <= high ? value : high;
}

/** The first `count` channels at the oversampled rate, in `work`: each channel itself at 0 octaves, else
    upsampled by its own stage into scratch from `pool` (the caller holds the pool's scoped position for as
    long as `work` is used). False when the scratch runs out. Threads: the audio thread. */
template <typename Stages>
bool UpsampleIntoScratch(MemoryPool& pool, Stages& upsamplers, float* const* channels, float** work,
                         std::uint32_t count, std::uint32_t frames, std::int32_t octaves) noexcept
{
    const std::uint32_t n = frames << octaves;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        if (octaves == 0)
        {
            work[c] = channels[c];
            continue;
        }
        work[c] = pool.AllocateArray<float>(n);
        if (work[c] == nullptr)
            return false;
        upsamplers[c].Upsample(work[c], channels[c], static_cast<std::int32_t>(frames), octaves);
    }
    return true;
}

} // namespace vyr
