#pragma once

#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Modulation/CheckedValue.h"

#include <array>
#include <cstdint>

namespace vyr
{
class VoiceModulator;

/** One voice's level; set once per voice however many connections start it. */
class VoiceModulatorState : public ControlSignalSourceState
{
  public:
    explicit VoiceModulatorState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    /** The level; not set. */
    VoiceModulatorState(const VoiceModulatorState& other) noexcept
        : ControlSignalSourceState(other), level(other.level)
    {
    }
    /** A voice's state that goes before its release counts as released; a shown one reports no step. */
    ~VoiceModulatorState() override;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float level = 0.0f;
    bool set = false;
};

/*  "Voice Modulator": each new voice takes the next level of a cyclic list of up to 16 steps (NumSteps of
    them), so successive notes differ in a rotating pattern. With Legato on, the pattern starts over at a note
    that finds no other note held. The levels are saved as a "Steps" child of "Step" elements.
    Threads: voice starts, note-offs, rendering and the state destructor on the audio thread; the step
    report reaches its slots on the message thread. */
class VoiceModulator : public ControlSignalSource
{
  public:
    static constexpr std::int32_t kMaxSteps = 16;

    struct ParameterIds
    {
        ParameterId numSteps = 0;
        ParameterId legato = 0;
        std::array<ParameterId, kMaxSteps> level{};
    };

    /** The step a voice took, or no step (a shown voice went). */
    using StepSignal = AsyncSignal<const VoiceModulator*, CheckedValue<unsigned int>>;

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit VoiceModulator(const String& elementName = String());
    ~VoiceModulator() override;

    std::int32_t GetNumSteps() const noexcept { return stepCount; }
    void SetNumSteps(std::int32_t count) noexcept { stepCount = count; }
    bool GetLegato() const noexcept { return legato; }
    void SetLegato(bool on) noexcept { legato = on; }
    /** Level i; 0 for an index outside the list. */
    float GetLevel(std::uint32_t index) const noexcept;
    /** Nothing for an index outside the list. */
    void SetLevel(std::uint32_t index, float value) noexcept;
    std::int32_t GetCurrentStep() const noexcept { return currentStep; }
    int GetHeldCount() const noexcept { return heldCount; }

    using ControlSignalSource::StartVoice;
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

    /** The processing element's save, then the "Steps" child. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The processing element's load, then the levels of the "Steps" child. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;

    /** Called by a voice's state that goes away. */
    void StateGone(const VoiceModulatorState& state) noexcept;

    StepSignal StepChanged;

  private:
    float GetLevelValue(std::uint32_t index) const { return GetLevel(index); }
    void SetLevelValue(std::uint32_t index, float value) { SetLevel(index, value); }

    std::array<float, kMaxSteps> levels{};
    std::int32_t stepCount = 8;
    std::int32_t currentStep = -1;
    bool legato = false;
    bool dying = false;
    int heldCount = 0;
};
} // namespace vyr
