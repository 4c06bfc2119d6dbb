#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

/** The "SyncToHost" setter of an effect whose rate is in Hz: switches the mode and converts the prototype's
    rate field (Hz to a division length and back, limited to minimum..maximum when sync turns off). Nothing
    when the mode is already `on`. */
void SwitchSyncedRate(Element& element, TempoSync& tempo, bool on, ParameterId id, float& rate, float minimum,
                      float maximum);

/** Legacy attribute loading: an attribute present and reading as a float sets the parameter unchanged;
    absent or unreadable ones are skipped. Answers whether it was set. */
bool LoadLegacyFloat(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                     ParameterId id);

/** The same for an int parameter: an attribute reading as an integer sets it unchanged. */
bool LoadLegacyInt(Element& element, const tinyxml2::XMLElement* node, const char* attribute, ParameterId id);

/** The older delays' and choruses' "WetMix": always sets the mix, a value above 1 read as a percentage, 1
   when the attribute is absent or unreadable. */
void LoadLegacyWetMix(Element& element, const tinyxml2::XMLElement* node, ParameterId id);

/** Meters an effect holds weakly: each write or resize reaches a meter only while its owner keeps it. Writes
    run on the audio thread (no allocation, no lock); Resize while the effect does not render. */
void WriteMeter(const std::weak_ptr<MeterFifo>& meter, const float* values, std::uint32_t n) noexcept;
void WriteMeterConstant(const std::weak_ptr<MeterFifo>& meter, std::uint32_t n, float value) noexcept;
/** One second of values at the rate. */
void ResizeMeter(const std::weak_ptr<MeterFifo>& meter, float sampleRate);

/*  Where a state's buffers come from: the voice's arena for a per-voice clone (Clone names the pool it was
    given), else the heap, grown when it is too small and kept. A copy starts without either, so that a clone
    owns nothing that needs freeing. Threads: where the state is prepared (a voice start on the audio thread
    takes arena memory only). */
class StateBufferMemory
{
  public:
    StateBufferMemory() = default;
    StateBufferMemory(const StateBufferMemory&) noexcept {}
    StateBufferMemory& operator=(const StateBufferMemory&) noexcept { return *this; }

    void UseVoicePool(MemoryPool& pool) noexcept { voicePool = &pool; }
    void UseVoicePool(MemoryPool* pool) noexcept { voicePool = pool; }
    bool IsVoice() const noexcept { return voicePool != nullptr; }
    MemoryPool* GetVoicePool() const noexcept { return voicePool; }
    /** `floats` floats (not cleared), or null when the memory is refused. */
    float* Take(std::size_t floats);
    /** The usual end of a state's Clone whose buffers are its member `memory`: the copy (null when the pool
        refused) takes its memory from the pool it was cloned into. */
    template <class State> static State* ForVoice(State* clone, MemoryPool& pool) noexcept
    {
        if (clone != nullptr)
            clone->memory.UseVoicePool(pool);
        return clone;
    }

  private:
    MemoryPool* voicePool = nullptr;
    std::vector<float> heap;
};

/** A parameter value held within its range where it is used (setters store whatever modulation carries); a
    value that is not a number is the low end. */
inline float HeldInRange(float value, float low, float high) noexcept
{
    if (!(value >= low))
        return low;
    return value <= high ? value : high;
}

/** Room for `count` objects of a state's buffers: from the voice's arena for a voice's copy (the pool its
   Clone was given), else from `heap`, refilled with value-initialised objects (off the audio thread: it
   allocates). Null when the pool refuses. Threads: where the state is prepared. */
template <class T> T* StateMemory(MemoryPool* voicePool, std::vector<T>& heap, std::size_t count)
{
    if (voicePool != nullptr)
        return voicePool->AllocateArray<T>(count);
    heap.assign(count, T{});
    return heap.data();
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
