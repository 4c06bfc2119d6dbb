#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Modulation/LfoTriggerMode.h"
#include "Vyr/Utils/RandomSource.h"

#include <cstdint>

namespace vyr
{
/** The part of a random source's state that the trigger modes use. */
class TriggeredSourceState : public ControlSignalSourceState
{
  public:
    explicit TriggeredSourceState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    /** A copy that holds no voices and has no restart pending. */
    TriggeredSourceState(const TriggeredSourceState& other) noexcept
        : ControlSignalSourceState(other), voiceCount(0), restartPending(false)
    {
    }

    /** The release, and one holder fewer (Legato). */
    void Release(const Event& event) override
    {
        ControlSignalSourceState::Release(event);
        lfo::CountVoiceRelease(voiceCount);
    }

    /** Legato: notes holding this state; voices point at it to lower it when they stop unreleased. */
    int voiceCount = 0;
    /** The next render restarts the state. */
    bool restartPending = false;
};

/*  The base of the LFOs and random sources that follow the trigger modes (up to Legato, or up to Song): the
    mode, the polarity flag and the element's own random generator, from which seeds that would otherwise
    come from a clock are drawn (on the audio thread, so that voices started together differ).
    Threads: as ControlSignalSource. */
class TriggeredSource : public ControlSignalSource
{
  public:
    /** Per-voice exactly in Retrigger; Song restarts the live state (it resynchronises). */
    void SetTriggerMode(std::int32_t mode);
    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    LfoTriggerMode GetUsedTriggerMode() const noexcept
    {
        return lfo::ToTriggerMode(triggerMode, highestMode);
    }
    void SetBipolar(bool on);
    bool GetBipolar() const noexcept { return bipolar; }
    /** Seeds the element's generator (tests). Threads: while the audio thread does not render. */
    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }
    RandomSource& GetRandom() noexcept { return random; }

    /** True in Retrigger and Legato. */
    bool StartsWithVoice(RenderContext& context) override;
    bool ReleasesWithVoice(RenderContext& context) override;
    using ControlSignalSource::StartVoice;
    /** The trigger rule on this render's state: restart pending, unless Legato finds the state held. */
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;

  protected:
    TriggeredSource(const String& typeName, const String& elementName, LfoTriggerMode highest);

    /** The live state starts over at its next render. */
    void RestartLiveState() noexcept
    {
        static_cast<TriggeredSourceState*>(GetLiveState())->restartPending = true;
    }

    const LfoTriggerMode highestMode;
    std::int32_t triggerMode = static_cast<std::int32_t>(LfoTriggerMode::Retrigger);
    bool bipolar = true;
    RandomSource random;
};
} // namespace vyr
