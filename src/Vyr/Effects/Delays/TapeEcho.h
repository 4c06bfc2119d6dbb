#pragma once

#include "Vyr/DSP/Convolution/ConvolutionEngine.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Delays/TapeEchoDsp.h"
#include "Vyr/Effects/Reverbs/VoiceConvolver.h"
#include "Vyr/Effects/Reverbs/VoiceKernelSlot.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
/*  One tape-echo kernel with its tape, and the spring reverb it plays: the element's own states run a
    convolution engine of their own (built when prepared, off the audio thread), a voice's clone the
    element's voice kernel with memory from the voice's arena. A clone copies the kernel (settings, filters,
    generator); its tape comes from the voice's arena when it is prepared. */
class TapeEchoState : public ProcessingElementState
{
  public:
    explicit TapeEchoState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The kernel, without tape or reverb. */
    TapeEchoState(const TapeEchoState& other) noexcept;
    ~TapeEchoState() override;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The prototype's settings, the element's sync flag and tempo, a tape for the rate, the reverb. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    TapeEchoDsp kernel;
    std::unique_ptr<ConvolutionEngine> engine;
    VoiceConvolver voiceReverb;

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A three-head tape echo: one mono tape loop with record, erase and playback heads at adjustable spacing
    ("Delay1" to "Delay3", seconds at tape speed 1, or beats while synced), variable speed with wow, flutter
    and hiss, a saturating record stage, twelve head and reverb modes, bass and treble on the echoes and an
    equal-power mix. Threads: as BasicProcessingElement. */
class TapeEcho : public DelayElement
{
  public:
    /** Registers the twelve parameters, once per process. */
    static void RegisterParameters();
    /** By name: "Speed", "Feedback", "Mode", "Bass", "Treble", "Delay1" to "Delay3", "Mix", "ReverbGain",
        "NoiseLevel", "TapeStop"; 0 for any other. */
    static ParameterId GetIdByName(const char* name) noexcept;

    /** Generic ids "Param0" to "Param11" follow the registration order, "TapeStop" before "NoiseLevel". */
    explicit TapeEcho(const String& elementName = String());
    ~TapeEcho() override;

    /** Switches the mode and converts the prototype's three distances. */
    void SetSyncToHost(bool on);
    /** The spring response prepared for a rate (built once per rate). Threads: not the audio thread. */
    const std::vector<float>& PreparedSpring(float sampleRate);
    VoiceKernelSlot& GetVoiceKernels() noexcept { return voiceKernels; }

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    void PublishKernel();
    float GetSpeed(TapeEchoState* s) const { return s->kernel.settings.speed; }
    void SetSpeed(TapeEchoState* s, float v);
    float GetFeedback(TapeEchoState* s) const { return s->kernel.settings.feedback; }
    void SetFeedback(TapeEchoState* s, float v);
    std::int32_t GetMode(TapeEchoState* s) const { return s->kernel.settings.mode; }
    void SetMode(TapeEchoState* s, std::int32_t v) { s->kernel.settings.mode = v; }
    float GetBass(TapeEchoState* s) const { return s->kernel.settings.bass; }
    void SetBass(TapeEchoState* s, float v) { s->kernel.settings.bass = v; }
    float GetTreble(TapeEchoState* s) const { return s->kernel.settings.treble; }
    void SetTreble(TapeEchoState* s, float v) { s->kernel.settings.treble = v; }
    float GetDelay1(TapeEchoState* s) const { return s->kernel.settings.distance[0]; }
    void SetDelay1(TapeEchoState* s, float v);
    float GetDelay2(TapeEchoState* s) const { return s->kernel.settings.distance[1]; }
    void SetDelay2(TapeEchoState* s, float v);
    float GetDelay3(TapeEchoState* s) const { return s->kernel.settings.distance[2]; }
    void SetDelay3(TapeEchoState* s, float v);
    float GetMix(TapeEchoState* s) const { return s->kernel.settings.mix; }
    void SetMix(TapeEchoState* s, float v) { s->kernel.settings.mix = v; }
    float GetReverbGain(TapeEchoState* s) const { return s->kernel.settings.reverbGain; }
    void SetReverbGain(TapeEchoState* s, float v) { s->kernel.settings.reverbGain = v; }
    float GetNoiseLevel(TapeEchoState* s) const { return s->kernel.settings.noiseLevel; }
    void SetNoiseLevel(TapeEchoState* s, float v);
    bool GetTapeStop(TapeEchoState* s) const { return s->kernel.settings.tapeStop; }
    void SetTapeStop(TapeEchoState* s, bool v) { s->kernel.settings.tapeStop = v; }

    std::mutex springLock;
    float springRate = 0.0f;
    std::vector<float> spring;
    /** What the voices' kernel was last published for. */
    bool published = false;
    bool publishedForVoices = false;
    float publishedRate = 0.0f;
    std::uint16_t publishedBlock = 0;
    VoiceKernelSlot voiceKernels;
};
} // namespace vyr
