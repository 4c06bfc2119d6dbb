#pragma once

#include "Vyr/Effects/Reverbs/ReverbState.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstdint>
#include <memory>

namespace vyr
{
/** The six descriptions every classic reverb binds (once per process) and their ids. */
struct ClassicReverbParameters
{
    /** "DecayTime", "Cutoff", "HighDamp", "GateTime", "PreDelay", "Mix". Threads: start-up. */
    static void Register();
    static ParameterId DecayTimeId() noexcept;
    static ParameterId CutoffId() noexcept;
    static ParameterId HighDampId() noexcept;
    static ParameterId GateTimeId() noexcept;
    static ParameterId PreDelayId() noexcept;
    static ParameterId MixId() noexcept;
};

/*  The classic comb-and-all-pass reverb, one element type per ReverbType: "PlainReverb" (the network on the
    mix of the channels), "FilteredReverb" (with the input filter), "DelayedReverb" (its wet signal
    pre-delayed) and "GateReverb" (fed by the pre-delayed first channel, its wet signal gated open by that
    channel). "PreDelay" and "GateTime" are seconds, or beats while "SyncToHost" is on (delay and gate types).
    Buses of 1, 2, 4, 6, 7, 8 or 12 channels are processed; others pass unchanged. Threads: as
    BasicProcessingElement. */
template <ReverbType Type>
class Reverb : public BasicProcessingElement
{
  public:
    static const char* TypeName() noexcept;
    static const char* DisplayName() noexcept;

    explicit Reverb(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the stored "PreDelay" and "GateTime" (seconds to a tempo division in
        beats and back) in every state through the parameter path; views are told of both. */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }
    float GetLastTempo() const noexcept { return tempo.lastTempo; }

    /** Sample rate x DecayTime x 1.5 of the state in use. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Older documents: "WetMix" (a percentage above 1, 1 when absent) and the "Reverb..." names. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** Inside a keygroup, the voice pool is asked for each voice's network memory ahead of the first note. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

    float GetDecayTime(ReverbState* s) const { return s->decayTime; }
    void SetDecayTime(ReverbState* s, float v);
    float GetCutoff(ReverbState* s) const { return s->GetCutoff(); }
    void SetCutoff(ReverbState* s, float v) { s->SetCutoff(v); }
    float GetHighDamp(ReverbState* s) const { return s->highDamp; }
    void SetHighDamp(ReverbState* s, float v) { s->SetHighDamp(v); }
    float GetGateTime(ReverbState* s) const { return s->gateTime; }
    void SetGateTime(ReverbState* s, float v) { s->gateTime = v; }
    float GetPreDelay(ReverbState* s) const { return s->preDelay; }
    void SetPreDelay(ReverbState* s, float v) { s->preDelay = v; }
    float GetMix(ReverbState* s) const { return s->mix; }
    void SetMix(ReverbState* s, float v) { s->mix = v; }

    TempoSync tempo;
    VoiceArenaRequest voiceMemory;
};

using PlainReverb = Reverb<ReverbType::Plain>;
using FilteredReverb = Reverb<ReverbType::Filtered>;
using DelayedReverb = Reverb<ReverbType::Delayed>;
using GateReverb = Reverb<ReverbType::Gated>;

extern template class Reverb<ReverbType::Plain>;
extern template class Reverb<ReverbType::Filtered>;
extern template class Reverb<ReverbType::Delayed>;
extern template class Reverb<ReverbType::Gated>;

/** The classic reverbs' factory entries. Threads: start-up. */
void RegisterClassicReverbCreators();
} // namespace vyr
