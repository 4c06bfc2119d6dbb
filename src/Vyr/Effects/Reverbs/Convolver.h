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
#include <vector>

namespace vyr
{
/*  Dry and Wet, and for the live state the engine and the wet buffers. A clone (a voice's state) copies the
    values and, when prepared in its voice, runs the element's voice kernel with memory from the voice's pool:
    engines are built for the live state alone. */
class ConvolverState : public ProcessingElementState
{
  public:
    explicit ConvolverState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    ConvolverState(const ConvolverState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The live state: wet buffers for the output bus's channels, then the engine rebuilt at once. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    /** dry x Dry + convolved x Wet over the block; without an engine the block stays as it is. Threads: audio. */
    void Convolve(std::uint32_t frames, float* const* channels, std::uint32_t channelCount) noexcept;

    float dry = 0.0f;
    float wet = 1.0f;
    EngineExchange engines;
    /** Samples of the prepared response; 0 until built. Written by builders, read by the audio thread. */
    std::atomic<std::int32_t> tailLength{0};
    /** A new tail length waits to be announced to the base (from the audio thread). */
    std::atomic<bool> tailChanged{false};
    /** Reset asked for silence: the audio thread resets the engine before its next block. */
    std::atomic<bool> resetRequested{false};
    std::vector<std::vector<float>> wetBuffers;
    std::vector<float*> wetPointers;
    bool isClone = false;
    /** A voice's convolution; idle in the live state. */
    VoiceConvolver voice;
    /** The voice's pool a clone was made in. */
    MemoryPool* voicePool = nullptr;
};

/*  Convolves its input with an impulse response read from a sample file ("SamplePath") and mixes the result with
    the dry signal. Engines are built off the audio thread (by the thread that loads the sample, or by the update
    thread after a parameter change) and swapped in between blocks: the previous response plays until then, and
    the audio thread takes no lock. Threads: as BasicProcessingElement; LoadImpulseResponse with GetLock() held. */
class Convolver : public BasicProcessingElement
{
  public:
    /** Registers "Dry", "Wet", "SamplePath", "NormalizePower", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDryId() noexcept;
    static ParameterId GetWetId() noexcept;
    static ParameterId GetSamplePathId() noexcept;
    static ParameterId GetNormalizePowerId() noexcept;

    /** Generic ids "Param0" and "Param1" are "Wet" and "Dry". */
    explicit Convolver(const String& elementName = String());
    ~Convolver() override;

    /** Stores the path and loads its sample; the engine is rebuilt at once. A path that gives no sample reports
        "Sample Not Found" and keeps the previous response playing. An empty path changes only the parameter. */
    void LoadImpulseResponse(const Path& path);
    String GetSamplePath() const { return samplePath.ToString(); }
    void SetSamplePath(const String& text);
    bool GetNormalizePower() const { return normalizePower.load(); }
    void SetNormalizePower(bool on);
    const ImpulseSampleBinding& GetBinding() const noexcept { return binding; }
    /** Waits until no parameter-driven rebuild is pending or running. Threads: any but the audio thread. */
    void WaitForRebuild() const { updateThread.WaitUntilIdle(); }

    /** Records what the live state was prepared for (by ConvolverState::Prepare). */
    void SetPreparedFormat(std::uint32_t channels, std::uint32_t maxBlockSize, float sampleRate) noexcept;
    /** Prepares the response and offers the live state a new engine for it. Threads: any but the audio
        thread; rebuilds are serialised. */
    void RebuildEngine();

    RecursiveLock& GetLock() override { return lock; }
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    /** Inside a keygroup, voices run copies: their kernel is built beside the engine. */
    void SetParent(Element* newParent) override;
    /** What a voice's copy runs with. Threads: any. */
    VoiceKernelSlot& GetVoiceKernels() noexcept { return voiceKernels; }
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** A relative "SamplePath" resolves against the document's folder; then the sample is loaded. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;

  private:
    float GetDry(ConvolverState* state) const { return state->dry; }
    void SetDry(ConvolverState* state, float value) { state->dry = value; }
    float GetWet(ConvolverState* state) const { return state->wet; }
    void SetWet(ConvolverState* state, float value) { state->wet = value; }
    void TakeNewTail(ConvolverState& state);
    void UpdatePlacement();

    RecursiveLock lock;
    Path samplePath;
    /** What the live state was prepared for; builders read them. 0 channels: not prepared. */
    std::atomic<std::uint32_t> preparedChannels{0};
    std::atomic<std::uint32_t> preparedBlockSize{0};
    std::atomic<float> preparedRate{0.0f};
    std::atomic<bool> normalizePower{true};
    std::mutex rebuildLock;
    /** What the last engine was built from: a request that would build the same engine again is dropped, so a
        late duplicate never restarts the response from silence. */
    struct BuiltFrom
    {
        std::shared_ptr<const ImpulseData> data;
        bool normalise = false;
        std::uint32_t channels = 0;
        std::uint32_t blockSize = 0;
        float rate = 0.0f;
        bool forVoices = false;
        bool operator==(const BuiltFrom&) const = default;
    };
    BuiltFrom builtFrom;
    /** The element sits in a keygroup: its voices run copies. */
    std::atomic<bool> forVoices{false};
    VoiceKernelSlot voiceKernels;
    ImpulseSampleBinding binding;
    ImpulseRebuildThread updateThread;
};

/** The engine for a prepared response of `length` samples: uniform partitions below 32768 samples, growing
    ones from there, with the tail beyond 65536 samples on a worker thread. */
std::unique_ptr<ConvolutionEngine> MakeConvolverEngine(std::uint32_t channels, std::uint32_t length,
                                                       const float* const* filters, std::uint32_t maxBlockSize,
                                                       bool trueStereo);
/** First partition exponent of the uniform engine: 6 below 2048 samples, 7 below 8192, else 8. */
std::uint32_t ConvolverHeadOrder(std::uint32_t length) noexcept;
/** Thread partition exponent of the growing engine: 11 below blocks of 4096, else 12. */
std::uint32_t ConvolverThreadOrder(std::uint32_t maxBlockSize) noexcept;
} // namespace vyr
