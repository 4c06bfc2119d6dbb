#pragma once

#include "Vyr/Effects/Reverbs/EngineExchange.h"
#include "Vyr/Effects/Reverbs/ImpulseRebuildThread.h"
#include "Vyr/Effects/Reverbs/ImpulseSampleBinding.h"
#include "Vyr/Effects/Reverbs/VoiceConvolver.h"
#include "Vyr/Effects/Reverbs/VoiceKernelSlot.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
/*  The mix and the reverb controls, and for the live state the engine and the wet buffers. The controls are
    atomics: the audio thread applies parameter values while the update thread reads them for a rebuild. A clone
    (a voice's state) copies the values and runs the element's voice kernel (the response as the live state's
    controls prepared it) with memory from the voice's pool. */
class SampledReverbState : public ProcessingElementState
{
  public:
    explicit SampledReverbState(Element* owner) noexcept : ProcessingElementState(owner) {}
    SampledReverbState(const SampledReverbState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    /** Two channels without true stereo feed the engine a cross-fed copy (a quarter of the other side);
        without NormalizePower the wet signal is 20 dB lower. Threads: audio. */
    void Convolve(std::uint32_t frames, float* const* channels, std::uint32_t channelCount, bool trueStereo,
                  bool normalised) noexcept;

    std::atomic<float> dry{0.5f};
    std::atomic<float> wet{0.5f};
    std::atomic<float> time{1.0f};
    std::atomic<float> dampingLow{0.0f};
    std::atomic<float> dampingHigh{0.0f};
    /** Milliseconds. */
    std::atomic<float> preDelay{50.0f};
    std::atomic<float> width{0.0f};
    EngineExchange engines;
    std::atomic<std::int32_t> tailLength{0};
    std::atomic<bool> tailChanged{false};
    std::atomic<bool> resetRequested{false};
    std::vector<std::vector<float>> wetBuffers;
    std::vector<float*> wetPointers;
    bool isClone = false;
    VoiceConvolver voice;
    MemoryPool* voicePool = nullptr;
};

/*  A reverb from a recorded impulse response: the convolver's loading, threading and mixing, with Time,
    damping, pre-delay and width applied when the response is prepared, and control over the engine's
    partitions. A swept control rebuilds once its changes pause (the update thread debounces). Threads: as
    BasicProcessingElement; LoadImpulseResponse with GetLock() held. */
class SampledReverb : public BasicProcessingElement
{
  public:
    static void RegisterParameters();
    /** Ids in registration order: Dry, Wet, Time, DampingLow, DampingHigh, PreDelay, Width, SamplePath,
        MinPartition, MaxPartition, ThreadPartition, UseThread, UseAutoThreadSize, OptimizeLength,
        NormalizePower, UseWindowAtOriginalSize. */
    static ParameterId GetIdByName(const char* name) noexcept;
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;
    /** Rebuild requests within this time of each other give one rebuild. */
    static constexpr int kRebuildDebounceMs = 40;

    /** Generic ids 0 to 6 are PreDelay, Time, DampingLow, DampingHigh, Width, Wet and Dry. */
    explicit SampledReverb(const String& elementName = String());
    ~SampledReverb() override;

    void LoadImpulseResponse(const Path& path);
    String GetSamplePath() const { return samplePath.ToString(); }
    void SetSamplePath(const String& text);
    const ImpulseSampleBinding& GetBinding() const noexcept { return binding; }
    void WaitForRebuild() const { updateThread.WaitUntilIdle(); }
    /** Engines built so far (tests: the debounce). */
    std::uint32_t GetRebuildCount() const noexcept { return rebuilds.load(); }
    void RebuildEngine();
    void SetPreparedFormat(std::uint32_t channels, std::uint32_t maxBlockSize, float sampleRate) noexcept;
    /** The engine's thread partition exponent for these settings and block size. */
    static std::uint32_t ThreadOrder(bool automatic, std::int32_t threadPartition, std::int32_t minPartition,
                                     std::int32_t maxPartition, std::uint32_t maxBlockSize) noexcept;

    RecursiveLock& GetLock() override { return lock; }
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    /** Inside a keygroup, voices run copies: their kernel is built beside the engine. */
    void SetParent(Element* newParent) override;
    VoiceKernelSlot& GetVoiceKernels() noexcept { return voiceKernels; }
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Legacy and unversioned documents: their names, mix and normalisation. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;

  private:
    void RequestRebuild(ElementState* state);
    void UpdatePlacement();

#define VYR_SAMPLED_REVERB_CONTROL(Name, field)                                                                \
    float Get##Name(SampledReverbState* s) const { return s->field.load(); }                                   \
    void Set##Name(SampledReverbState* s, float v)                                                             \
    {                                                                                                          \
        if (s->field.exchange(v) != v)                                                                         \
            RequestRebuild(s);                                                                                 \
    }
    VYR_SAMPLED_REVERB_CONTROL(Time, time)
    VYR_SAMPLED_REVERB_CONTROL(DampingLow, dampingLow)
    VYR_SAMPLED_REVERB_CONTROL(DampingHigh, dampingHigh)
    VYR_SAMPLED_REVERB_CONTROL(PreDelay, preDelay)
    VYR_SAMPLED_REVERB_CONTROL(Width, width)
#undef VYR_SAMPLED_REVERB_CONTROL
    float GetDry(SampledReverbState* s) const { return s->dry.load(); }
    void SetDry(SampledReverbState* s, float v) { s->dry.store(v); }
    float GetWet(SampledReverbState* s) const { return s->wet.load(); }
    void SetWet(SampledReverbState* s, float v) { s->wet.store(v); }

#define VYR_SAMPLED_REVERB_SETTING(Type, Name, field)                                                          \
    Type Get##Name() const { return field.load(); }                                                            \
    void Set##Name(Type v)                                                                                     \
    {                                                                                                          \
        if (field.exchange(v) != v)                                                                            \
            RequestRebuild(GetLiveState());                                                                    \
    }
  public:
    VYR_SAMPLED_REVERB_SETTING(std::int32_t, MinPartition, minPartition)
    VYR_SAMPLED_REVERB_SETTING(std::int32_t, MaxPartition, maxPartition)
    VYR_SAMPLED_REVERB_SETTING(std::int32_t, ThreadPartition, threadPartition)
    VYR_SAMPLED_REVERB_SETTING(bool, UseThread, useThread)
    VYR_SAMPLED_REVERB_SETTING(bool, UseAutoThreadSize, useAutoThreadSize)
    VYR_SAMPLED_REVERB_SETTING(bool, OptimizeLength, optimizeLength)
    VYR_SAMPLED_REVERB_SETTING(bool, NormalizePower, normalizePower)
    VYR_SAMPLED_REVERB_SETTING(bool, UseWindowAtOriginalSize, useWindowAtOriginalSize)
#undef VYR_SAMPLED_REVERB_SETTING

  private:
    RecursiveLock lock;
    Path samplePath;
    std::atomic<std::int32_t> minPartition{7};
    std::atomic<std::int32_t> maxPartition{16};
    std::atomic<std::int32_t> threadPartition{11};
    std::atomic<bool> useThread{true};
    std::atomic<bool> useAutoThreadSize{true};
    std::atomic<bool> optimizeLength{true};
    std::atomic<bool> normalizePower{true};
    std::atomic<bool> useWindowAtOriginalSize{false};
    std::atomic<std::uint32_t> preparedChannels{0};
    std::atomic<std::uint32_t> preparedBlockSize{0};
    std::atomic<float> preparedRate{0.0f};
    std::atomic<std::uint32_t> rebuilds{0};
    /** The response of the engine last built is a true-stereo one (no cross-feed then). */
    std::atomic<bool> trueStereo{false};
    std::mutex rebuildLock;
    /** The element sits in a keygroup: its voices run copies. */
    std::atomic<bool> forVoices{false};
    VoiceKernelSlot voiceKernels;
    ImpulseSampleBinding binding;
    ImpulseRebuildThread updateThread;
};
} // namespace vyr
