#pragma once

#include "Vyr/DSP/Convolution/CabinetImpulses.h"
#include "Vyr/DSP/Convolution/CabinetModel.h"
#include "Vyr/Effects/Reverbs/ImpulseRebuildThread.h"
#include "Vyr/Effects/Reverbs/VoiceConvolver.h"
#include "Vyr/Effects/Reverbs/VoiceKernelSlot.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
/*  The settings, and for the live state the cabinet (processor and separation lines). A clone (a voice's
    state) copies the settings and runs the element's voice kernel of the response its settings select when
    it first plays (so that a Model or MicType modulated at the voice's start counts), with the convolution's
    history and its separation lines from the voice's pool. When its settings select another response while
    it sounds, it hands over to that kernel with the processor's fade, in the same memory: engines and
    kernels are built off the audio thread. */
class DurAdududaState : public ProcessingElementState
{
  public:
    explicit DurAdududaState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The settings only. */
    DurAdududaState(const DurAdududaState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The live state: the cabinet for the output bus's channels and an engine for the selected response,
        built at once; a voice's clone takes the voice kernel. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    dsp::CabinetSettings settings;
    /** The live state's; null in the prototype and in clones. */
    std::unique_ptr<dsp::CabinetModel> cabinet;
    bool isClone = false;
    /** A voice's convolution and separation lines; idle in the live state. */
    VoiceConvolver voice;
    bool voiceStarted = false;
    /** The response the voice runs or hands over to (an entry of kCabinetImpulses). */
    std::size_t voiceEntry = 0;
    std::array<dsp::PhantomDelay, 2> voiceLines{};
    bool voiceLinesReady = false;
    std::uint32_t voiceBlock = 0;
    float voiceRate = 0.0f;
    MemoryPool* voicePool = nullptr;
};

/*  "Riradu Ravez": a guitar cabinet, a small device or an effect box, picked up by one of three microphones:
    the convolution with one of 45 built-in responses ("Model", "MicType"), mixed with the dry signal ("Mix"),
    and on a stereo bus the channels offset in time ("Separation", ms) and the image narrowed ("Spread").
    A "Model" or "MicType" change, set or modulated, only asks the update thread for an engine: responses are
    prepared once per rate, engines are built off the audio thread and faded in by the processor. Threads: as
    BasicProcessingElement. */
class DurAdududa : public BasicProcessingElement
{
  public:
    /** "Mix", "Separation", "Spread", "Model", "MicType", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetMixId() noexcept;
    static ParameterId GetSeparationId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetModelId() noexcept;
    static ParameterId GetMicTypeId() noexcept;
    /** The texts the two int parameters show ("Unknown" outside the lists). */
    static String ModelName(std::int32_t model);
    static String MicName(std::int32_t micType);

    /** Generic ids 0 to 4 are Mix, Separation, Spread, Model and MicType. */
    explicit DurAdududa(const String& elementName = String());
    ~DurAdududa() override;

    /** The responses at the live state's rate; null before it is prepared. Threads: any. */
    const dsp::CabinetResponses* GetResponses() const noexcept { return responses.load(std::memory_order_acquire); }
    /** Waits until no requested rebuild is pending or running. Threads: not the audio thread. */
    void WaitForRebuild() const { updateThread.WaitUntilIdle(); }
    /** Builds what the settings call for and is not built yet: the live state's engine and, inside a
        keygroup, the voices' kernel. Threads: not the audio thread; serialised. */
    void RebuildEngine();
    /** The live state's preparation (from DurAdududaState::Prepare). */
    void PrepareLive(DurAdududaState& live, std::uint32_t maxBlockSize, float sampleRate);
    /** What a voice's copy runs with for a built-in response (an entry of kCabinetImpulses). Threads: any. */
    VoiceKernelSlot& GetVoiceKernels(std::size_t entry) noexcept { return voiceKernels[entry]; }

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    /** Older documents: the "DurAdududa..." names ("DurAdududaMix" in percent). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    void PrepareSecondState() override;
    /** Inside a keygroup, voices run copies: their kernel is built beside the engine. */
    void SetParent(Element* newParent) override;

  private:
    float GetMix(DurAdududaState* s) const { return s->settings.mix; }
    void SetMix(DurAdududaState* s, float v) { s->settings.SetMix(v); }
    float GetSeparation(DurAdududaState* s) const { return s->settings.separation; }
    void SetSeparation(DurAdududaState* s, float v) { s->settings.SetSeparation(v); }
    float GetSpread(DurAdududaState* s) const { return s->settings.spread; }
    void SetSpread(DurAdududaState* s, float v) { s->settings.SetSpread(v); }
    std::int32_t GetModel(DurAdududaState* s) const { return s->settings.model; }
    void SetModel(DurAdududaState* s, std::int32_t v);
    std::int32_t GetMicType(DurAdududaState* s) const { return s->settings.micType; }
    void SetMicType(DurAdududaState* s, std::int32_t v);
    /** A changed response: the state that processes re-reads its tail, and the update thread builds. */
    void ResponseChanged(DurAdududaState* s);
    void UpdatePlacement();
    void ReserveVoiceMemory();
    /** The responses for a rate, prepared once and kept for the element's life (a voice or a tail query may
        still read older ones). */
    const dsp::CabinetResponses* ResponsesFor(float sampleRate);

    std::mutex rebuildLock;
    std::vector<std::unique_ptr<const dsp::CabinetResponses>> preparedResponses;
    std::atomic<const dsp::CabinetResponses*> responses{nullptr};
    /** What the engine and the voice kernels were last built from: a request for the same is dropped. */
    struct BuiltFrom
    {
        std::size_t entry = 0;
        std::uint32_t channels = 0;
        std::uint32_t blockSize = 0;
        float rate = 0.0f;
        bool operator==(const BuiltFrom&) const = default;
    };
    BuiltFrom insertBuilt;
    BuiltFrom voiceBuilt;
    std::atomic<std::uint32_t> preparedChannels{0};
    std::atomic<std::uint32_t> preparedBlockSize{0};
    std::atomic<bool> forVoices{false};
    /** One kernel per built-in response while the element sits in a keygroup, so that each voice may take
        the one its own settings select. */
    std::array<VoiceKernelSlot, dsp::kCabinetImpulseCount> voiceKernels;
    /** Bytes per voice: the largest kernel's convolution and the separation lines. Written by builders. */
    std::atomic<std::size_t> voiceKernelBytes{0};
    /** The largest kernel's convolution memory alone: each voice holds that much, whichever it starts with. */
    std::atomic<std::size_t> voiceConvolutionBytes{0};
    VoiceArenaRequest voiceMemory;
    ImpulseRebuildThread updateThread;
};
} // namespace vyr
