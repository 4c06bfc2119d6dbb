#pragma once

#include "Vyr/DSP/SVFKernel.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/*  The parameter values and one kernel per channel. The element's own two states keep their kernels on the
    heap; a per-voice clone takes them from the voice's arena. */
class SVFState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit SVFState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values of another state, with no kernels, drawing on `pool` (null: the heap). */
    SVFState(const SVFState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** One kernel per channel of the output bus, cleared, damped and tuned. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The kernels follow the output bus's channel count (within what Prepare reserved), all cleared. */
    void Reset() override;

    /** Every kernel to the key-tracked cutoff, kept within 1 Hz and half the rate. */
    void Retune() noexcept;
    /** Every kernel's damping from Q, kept within 0..1. */
    void ApplyResonance() noexcept;
    float DesignFrequency() const noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    std::int32_t filterMode = 0;
    std::int32_t driveMode = 0;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    float keyTracking = 0.0f;
    std::vector<SVFKernel, PoolAllocator<SVFKernel>> kernels;
};

/*  A two-pole state-variable filter with five responses ("FilterMode": LP, BP, HP, Peak, Notch) and an
    optional soft saturation of its states ("DriveMode"), over the shared "Freq", "Q" and "KeyTracking".
    Unlike the other filters it retunes inside its setters once prepared, and at voice start and re-trigger,
    so it has no dirty flag. Tail: long enough for the ring at the current Q and cutoff to die away; endless
    at Q 1. Threads: as BasicProcessingElement. */
class SVF : public BasicProcessingElement
{
  public:
    /** Registers "FilterMode" and "DriveMode" once per process, after the shared filter parameters. */
    static void RegisterParameters();
    static ParameterId GetFilterModeId() noexcept;
    static ParameterId GetDriveModeId() noexcept;
    /** "LP", "BP", "HP", "Peak", "Notch"; an empty text outside 0..4. */
    static String FilterModeToText(ParameterOwner* element, const std::int32_t& value);
    /** "Linear", "Soft"; an empty text outside 0..1. */
    static String DriveModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit SVF(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** Frames for the ring of a kernel with this damping and cutoff to fall 120 dB; -1 when undamped. */
    static std::int32_t RingFrames(float damping, float frequency, float sampleRate) noexcept;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(SVFState* state) const { return state->freq; }
    void SetFreq(SVFState* state, float value);
    float GetQ(SVFState* state) const { return state->q; }
    void SetQ(SVFState* state, float value);
    float GetKeyTracking(SVFState* state) const { return state->keyTracking; }
    void SetKeyTracking(SVFState* state, float value);
    std::int32_t GetFilterMode(SVFState* state) const { return state->filterMode; }
    void SetFilterMode(SVFState* state, std::int32_t value) { state->filterMode = value; }
    std::int32_t GetDriveMode(SVFState* state) const { return state->driveMode; }
    void SetDriveMode(SVFState* state, std::int32_t value) { state->driveMode = value; }
};
} // namespace vyr
