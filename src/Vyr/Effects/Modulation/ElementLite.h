#pragma once

#include "Vyr/Utils/String.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  A self-contained DSP model outside the element tree: a name, a channel count, a maximum block size and a
    sample rate fixed at construction, three tables of indexed parameters (float, bool, int) with ranges and
    defaults, a reset, and planar or interleaved processing. No persistence, voices, modulation or events:
    owners address the parameters by index only, and keep indices below the counts and frames within the
    maximum block size. Threads: one thread at a time; the owner keeps parameter changes and processing
    apart. */
class ElementLite
{
  public:
    struct ParameterSpec
    {
        /** 0 float, 1 bool, 2 int. */
        std::uint32_t kind = 0;
        float minimum = 0.0f;
        float maximum = 0.0f;
        float defaultValue = 0.0f;
        std::uint8_t flag = 0;
        void* reserved[2] = {nullptr, nullptr};
    };

    ElementLite(const String& modelName, std::uint32_t channels, std::int32_t maxBlockSize, float sampleRate)
        : name(modelName), rate(sampleRate), channelCount(channels), maxBlock(maxBlockSize)
    {
    }
    virtual ~ElementLite() = default;
    ElementLite(const ElementLite&) = delete;
    ElementLite& operator=(const ElementLite&) = delete;

    virtual std::uint32_t GetNumFloatParameters() const = 0;
    virtual ParameterSpec GetFloatParameterSpec(std::uint32_t index) const = 0;
    virtual float GetFloatParameter(std::uint32_t index) const = 0;
    virtual void SetFloatParameter(std::uint32_t index, float value) = 0;
    virtual std::uint32_t GetNumBoolParameters() const = 0;
    virtual ParameterSpec GetBoolParameterSpec(std::uint32_t index) const = 0;
    virtual bool GetBoolParameter(std::uint32_t index) const = 0;
    virtual void SetBoolParameter(std::uint32_t index, bool value) = 0;
    virtual std::uint32_t GetNumIntParameters() const = 0;
    virtual ParameterSpec GetIntParameterSpec(std::uint32_t index) const = 0;
    virtual std::int32_t GetIntParameter(std::uint32_t index) const = 0;
    virtual void SetIntParameter(std::uint32_t index, std::int32_t value) = 0;

    /** Clears the signal history; the parameters stay. */
    void Reset() { DoReset(); }
    /** Planar channel buffers, processed in place. */
    void Process(std::uint32_t frames, float** channels) { DoProcess(frames, channels); }
    /** Interleaved frames of every channel, processed in place. */
    void ProcessInterleaved(std::uint32_t frames, float* buffer) { DoProcessInterleaved(frames, buffer); }

    const String& GetName() const noexcept { return name; }
    float GetSampleRate() const noexcept { return rate; }
    std::uint32_t GetChannelCount() const noexcept { return channelCount; }
    std::int32_t GetMaxBlockSize() const noexcept { return maxBlock; }

  protected:
    virtual void DoReset() {}
    virtual void DoProcessInterleaved(std::uint32_t frames, float* buffer) = 0;
    virtual void DoProcess(std::uint32_t frames, float** channels) = 0;

    /** ProcessInterleaved through the planar path: deinterleaved into the scratch, processed, interleaved
        back. Allocates only when the scratch must grow (owners on the audio thread process planar). */
    void ProcessInterleavedViaPlanar(std::uint32_t frames, float* buffer);

  private:
    String name;
    float rate;
    std::uint32_t channelCount;
    std::int32_t maxBlock;
    std::vector<float> scratch;
    std::vector<float*> channelPointers;
};

/*  The parameter half of ElementLite for one model: the model derives from ElementDispatcher<Model>, fills
   the tables in its constructor (each entry points at a field of the model and may name a change handler) and
    ends with ApplyAll. Set stores the value and calls the handler unless the value is unchanged (for floats,
    also when either side is NaN); nothing is clamped. The tables have a fixed room, so that a model placed in
    a voice's memory holds no heap memory for them. */
template <class Model> class ElementDispatcher : public ElementLite
{
  public:
    static constexpr std::size_t kTableRoom = 32;

    template <typename T> struct Entry
    {
        ParameterSpec spec;
        T* value = nullptr;
        void (Model::*handler)(std::uint32_t, T) = nullptr;
    };

    using ElementLite::ElementLite;

    std::uint32_t GetNumFloatParameters() const override { return floats.count; }
    ParameterSpec GetFloatParameterSpec(std::uint32_t index) const override
    {
        return floats.entries[index].spec;
    }
    float GetFloatParameter(std::uint32_t index) const override { return *floats.entries[index].value; }
    void SetFloatParameter(std::uint32_t index, float value) override
    {
        Entry<float>& entry = floats.entries[index];
        // A comparison with NaN is false either way: a NaN is never stored.
        if (!(value < *entry.value || value > *entry.value))
            return;
        Store(entry, index, value);
    }
    std::uint32_t GetNumBoolParameters() const override { return bools.count; }
    ParameterSpec GetBoolParameterSpec(std::uint32_t index) const override
    {
        return bools.entries[index].spec;
    }
    bool GetBoolParameter(std::uint32_t index) const override { return *bools.entries[index].value; }
    void SetBoolParameter(std::uint32_t index, bool value) override
    {
        if (value != *bools.entries[index].value)
            Store(bools.entries[index], index, value);
    }
    std::uint32_t GetNumIntParameters() const override { return ints.count; }
    ParameterSpec GetIntParameterSpec(std::uint32_t index) const override { return ints.entries[index].spec; }
    std::int32_t GetIntParameter(std::uint32_t index) const override { return *ints.entries[index].value; }
    void SetIntParameter(std::uint32_t index, std::int32_t value) override
    {
        if (value != *ints.entries[index].value)
            Store(ints.entries[index], index, value);
    }

  protected:
    template <typename T> struct Table
    {
        std::array<Entry<T>, kTableRoom> entries{};
        std::uint32_t count = 0;
    };

    /** Every handler with its current value: floats, then bools, then ints, each in index order. */
    void ApplyAll()
    {
        ApplyTable(floats);
        ApplyTable(bools);
        ApplyTable(ints);
    }

    Model* target = nullptr;
    Table<float> floats;
    Table<bool> bools;
    Table<std::int32_t> ints;

  private:
    template <typename T> void Store(Entry<T>& entry, std::uint32_t index, T value)
    {
        *entry.value = value;
        if (entry.handler != nullptr && target != nullptr)
            (target->*entry.handler)(index, value);
    }
    template <typename T> void ApplyTable(Table<T>& table)
    {
        for (std::uint32_t i = 0; i < table.count; ++i)
            if (table.entries[i].handler != nullptr && target != nullptr)
                (target->*table.entries[i].handler)(i, *table.entries[i].value);
    }
};
} // namespace vyr
