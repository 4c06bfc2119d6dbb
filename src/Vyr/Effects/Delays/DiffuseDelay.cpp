/*
 * Implements a stereo diffusion delay whose values live in each state's kernel, while the sync
 * flag and last tempo belong to the element and are shared by its voices. Parameters reach the
 * kernel through one index that selects both the registered id and the settings field. Changes
 * that affect the delay layout only raise the kernel's rebuildPending flag, as do cloning and
 * preparing. Process brings the kernel's tempo and sync up to date before it hands over the audio,
 * which is processed in place.
 */
#include "Vyr/Effects/Delays/DiffuseDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, DiffuseDelay::kCount> diffuseDelayIds{};
std::once_flag diffuseDelayRegistered;

// The position of a field must equal its parameter index, since GetValue and SetValue look it up
// with the index bound in the constructor. A swapped pair would compile and silently exchange two
// parameters, as the fields share one type.
constexpr float DiffuseDelaySettings::* kDiffuseFields[DiffuseDelay::kCount] = {
    &DiffuseDelaySettings::delayTime, &DiffuseDelaySettings::timeSpread, &DiffuseDelaySettings::diffusion,
    &DiffuseDelaySettings::feedback,  &DiffuseDelaySettings::damp,       &DiffuseDelaySettings::crossTalk,
    &DiffuseDelaySettings::mix,       &DiffuseDelaySettings::randomness, &DiffuseDelaySettings::modRate,
    &DiffuseDelaySettings::modDepth};

ParameterDescription<float> DiffuseFloat(const char* name, const char* display, ParameterRange range, float value,
                                         ParameterUnit unit, const char* help,
                                         std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> d(name, range, unit, std::move(mapper), value);
    d.displayName = display;
    d.helpText = help;
    d.ownerType = "DiffuseDelay";
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DiffuseDelayState::DiffuseDelayState(const DiffuseDelayState& other) noexcept : ProcessingElementState(other)
{
    // The cast limits the assignment to the settings part of the kernel, so the clone does not
    // take over the source's line pointers. The layout has to be derived again from the copied
    // values, hence the flag.
    static_cast<DiffuseDelaySettings&>(dsp) = other.dsp;
    dsp.rebuildPending = true;
}

ElementState* DiffuseDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void DiffuseDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<DiffuseDelay*>(GetOwner());
    // The prototype only holds values, so it gets no lines. The same null memory serves a state
    // without an owner, a rate that is not positive (NaN included) and a bus of fewer than two
    // channels.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f) ||
        GetOutputNumChannels(0) < 2)
    {
        dsp.Prepare(sampleRate, nullptr);
        return;
    }
    dsp.Prepare(sampleRate, memory.Take(DiffuseDelayDsp::FloatsFor(sampleRate)));
    // The kernel keeps its own copy of sync and tempo, and Process compares against it to notice
    // changes. Here it starts out equal to the element's values, so the first rebuild already uses
    // them.
    dsp.tempoSync = owner->GetSyncToHost();
    dsp.tempo = owner->GetLastTempo();
    dsp.rebuildPending = true;
}

void DiffuseDelayState::Reset()
{
    dsp.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void DiffuseDelay::RegisterParameters()
{
    // Each constructor calls this, but the ids are registered once per process. The base's
    // parameters are registered too, as the constructor binds the base's sync id.
    std::call_once(
        diffuseDelayRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            auto add = [&](std::size_t index, ParameterDescription<float> d)
            {
                // The delay time is the one parameter left unsmoothed.
                d.smoothed = index != kDelayTime;
                diffuseDelayIds[index] = registry.Register(d);
            };
            const ParameterRange delay{DiffuseDelayDsp::kMinSeconds, DiffuseDelayDsp::kMaxSeconds};
            const auto percent = ParameterUnit::PercentNormalized;
            add(kDelayTime, DiffuseFloat("DelayTime", "Delay Time", delay, 0.125f, ParameterUnit::SyncSeconds,
                                         "Overall delay time in seconds", std::make_shared<SyncLogMapper>(delay, 0.01f)));
            add(kTimeSpread, DiffuseFloat("TimeSpread", "TimeSpread", {0.0f, 1.0f}, 1.0f, percent,
                                          "Time spread of the diffusion in % of delay time"));
            add(kDiffusion, DiffuseFloat("Diffusion", "Diffusion", {0.0f, 1.0f}, 0.5f, percent,
                                         "Controls the amount of diffusion in %"));
            add(kFeedback, DiffuseFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.0f, percent,
                                        "Controls the amount of feedback in %"));
            add(kDamp, DiffuseFloat("Damp", "Damp", {0.0f, 1.0f}, 0.0f, percent, "Controls the amount of damping in %"));
            add(kCrossTalk, DiffuseFloat("CrossTalk", "CrossTalk", {-1.0f, 1.0f}, 0.0f, percent,
                                         "Controls the amount of feedback cross-talk between channels in %"));
            add(kMix, DiffuseFloat("Mix", "Mix", {0.0f, 1.0f}, 0.5f, percent,
                                   "Controls the mixing between dry and wet signals"));
            add(kRandomness, DiffuseFloat("Randomness", "Randomness", {0.0f, 0.5f}, 0.0f, percent,
                                          "Controls the amount of delays randomisation in %"));
            {
                auto d = DiffuseFloat("ModRate", "Mod. Rate", {0.1f, 10.0f}, 1.0f, ParameterUnit::Hertz,
                                      "Modulation Rate in Hz");
                d.SetLogMapper({0.1f, 10.0f});
                add(kModRate, d);
            }
            add(kModDepth, DiffuseFloat("ModDepth", "Mod. Depth", {0.0f, 20.0f}, 0.0f, ParameterUnit::Cents,
                                        "Modulation depth in cents"));
        });
}

ParameterId DiffuseDelay::GetParameterIdAt(std::size_t index) noexcept
{
    // An index out of range yields 0, as does a valid one before registration has filled the
    // table.
    return index < kCount ? diffuseDelayIds[index] : 0;
}

DiffuseDelay::DiffuseDelay(const String& elementName) : DelayElement("DiffuseDelay", elementName)
{
    RegisterParameters();
    SetDisplayType("Diffuse Delay");
    SetStates(new DiffuseDelayState(this), new DiffuseDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // All float parameters share one getter and setter, told apart by the index i. Sync is bound
    // separately below because it belongs to the element and not to a state.
    for (std::size_t i = 0; i < kCount; ++i)
        infos.push_back(std::make_unique<ParameterInfo<float>>(diffuseDelayIds[i], this, &DiffuseDelay::GetValue,
                                                               &DiffuseDelay::SetValue, i));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &DiffuseDelay::GetSyncToHost, &DiffuseDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    const auto& id = diffuseDelayIds;
    // The position in this list decides the generic id, and it differs from the index order:
    // diffusion comes before time spread here. Reordering would point generic ids at other
    // parameters.
    SetGenericIdTable({id[kDelayTime], id[kDiffusion], id[kTimeSpread], id[kFeedback], id[kMix], id[kDamp],
                       id[kCrossTalk], id[kRandomness], id[kModDepth], id[kModRate]});
}

float DiffuseDelay::GetValue(DiffuseDelayState* s, std::size_t i) const
{
    return s->dsp.*kDiffuseFields[i];
}

void DiffuseDelay::SetValue(DiffuseDelayState* s, std::size_t i, float v)
{
    // These three values shape the delay layout. The comparison has to come before the write
    // below, and the OR keeps an earlier request alive: after the time goes from 0.125 to 0.25,
    // writing an unchanged randomness leaves the rebuild pending.
    if (i == kDelayTime || i == kTimeSpread || i == kRandomness)
        s->dsp.rebuildPending = s->dsp.rebuildPending || s->dsp.*kDiffuseFields[i] != v;
    s->dsp.*kDiffuseFields[i] = v;
}

void DiffuseDelay::SetSyncToHost(bool on)
{
    // The stored delay time is in beats while synced and in seconds otherwise. Converting again
    // without a change of the flag would read beats as seconds. At 120 beats per minute, one beat
    // corresponds to 0.5 s.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<DiffuseDelayState*>(GetPrototypeState());
    const float converted =
        on ? tempo.SecondsToDivisionBeats(prototype->dsp.delayTime)
           : tempo.BeatsToSeconds(prototype->dsp.delayTime, DiffuseDelayDsp::kMinSeconds, DiffuseDelayDsp::kMaxSeconds);
    WriteConvertedValue(*this, diffuseDelayIds[kDelayTime], prototype->dsp.delayTime, converted);
}

std::size_t DiffuseDelay::VoiceBytes() const
{
    // Has to cover what Prepare takes for a voice, so both use the same FloatsFor count.
    return DiffuseDelayDsp::FloatsFor(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t DiffuseDelay::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DiffuseDelayState*>(context.GetElementState(*this));
    // Without a state there is no kernel to ask, so the tail is reported as -1, the value EchoTail
    // uses for endless.
    if (state == nullptr)
        return -1;
    state->dsp.tempoSync = tempo.sync;
    state->dsp.tempo = tempo.lastTempo;
    return state->dsp.GetTailLength();
}

void DiffuseDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool&)
{
    auto& state = static_cast<DiffuseDelayState&>(base);
    DiffuseDelayDsp& dsp = state.dsp;
    // A new tempo, or a switch of sync, lays the network out anew even while unsynced.
    if (!std::isnan(context.tempo) && context.tempo != dsp.tempo)
    {
        // The element's tempo is shared, but the test above compares with the kernel's own copy,
        // so each voice notices a change even after another voice has stored it. NaN is excluded
        // because it differs from every number and would request a rebuild in every block.
        tempo.lastTempo = context.tempo;
        dsp.tempo = context.tempo;
        dsp.rebuildPending = true;
    }
    if (dsp.tempoSync != tempo.sync)
    {
        dsp.tempoSync = tempo.sync;
        dsp.rebuildPending = true;
    }
    // Checked after the tempo update, so the kernel still follows the host on a narrower bus. The
    // audio then stays unchanged, and channels[1] is not read.
    if (GetChannelCount() < 2)
        return;
    dsp.Process(channels[0], channels[1], frames);
}
} // namespace vyr
