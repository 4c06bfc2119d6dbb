#include "Vyr/Oscillators/Oscillator.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/OscillatorBlockRender.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace vyr
{
namespace
{
struct OscillatorIds
{
    ParameterId coarseTune = 0;
    ParameterId fineTune = 0;
    ParameterId gain = 0;
    ParameterId pitch = 0;
    ParameterId noteTracking = 0;
    ParameterId baseNote = 0;
    ParameterId displayName = 0;
};

OscillatorIds oscillatorIds;
std::once_flag oscillatorIdsRegistered;

/** The gain of +6 dB. */
constexpr float kMaxGain = 1.9952623f;
/** Unity gain sits at 80 % of a control's travel. */
constexpr float kUnityAtTravel = 0.8f;
constexpr std::int32_t kPerSample = 1;
constexpr IntParameterRange kCoarseTuneRange{-24, 24};
constexpr IntParameterRange kFineTuneRange{-100, 100};
constexpr float kDefaultReference = 440.0f;


ParameterDescription<std::int32_t> ElementInt(const char* name, std::int32_t defaultValue,
                                              IntParameterRange range, ParameterUnit unit)
{
    return ParameterDescription<std::int32_t>(name, defaultValue, range, unit, false, true);
}

void RegisterOscillatorParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<std::int32_t> coarseTune =
        ElementInt("CoarseTune", 0, kCoarseTuneRange, ParameterUnit::SemiTones);
    oscillatorIds.coarseTune = registry.Register(coarseTune);
    ParameterDescription<std::int32_t> fineTune =
        ElementInt("FineTune", 0, kFineTuneRange, ParameterUnit::Cents);
    oscillatorIds.fineTune = registry.Register(fineTune);

    const ParameterRange gainRange{0.0f, kMaxGain};
    ParameterDescription<float> gain("Gain", gainRange, ParameterUnit::LinearGain, nullptr, 1.0f, false,
                                     false, kPerSample);
    gain.displayName = "Volume";
    const auto curve = std::make_shared<CurveMapper>(gainRange, CurvePoint{kUnityAtTravel, 1.0f});
    gain.normalisingMapper = curve;
    gain.sourceMapper = curve;
    gain.mapper = std::make_shared<DummyMapper>(gainRange);
    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    gain.multiplicative = 1;
    // Modulated gains may pass the range: envelopes and velocity multiply it.
    gain.SetFlag(ParameterFlag::bounded, false);
    oscillatorIds.gain = registry.Register(gain);

    // No range: modulated pitches are neither normalised nor clamped; controls and amounts use -48..48.
    ParameterDescription<float> pitch("Pitch", ParameterRange{1.0f, 0.0f}, ParameterUnit::SemiTones,
                                      std::make_shared<DummyMapper>(), 0.0f);
    pitch.softMin = -48.0f;
    pitch.softMax = 48.0f;
    // A glide of an octave adds 12 semitones: a bounded holder would clamp the sum to 0..1.
    pitch.SetFlag(ParameterFlag::bounded, false);
    oscillatorIds.pitch = registry.Register(pitch);

    ParameterDescription<float> noteTracking("NoteTracking", ParameterRange{-2.0f, 2.0f},
                                             ParameterUnit::PercentNormalized, nullptr, 1.0f, false, true);
    oscillatorIds.noteTracking = registry.Register(noteTracking);

    ParameterDescription<std::int32_t> baseNote =
        ElementInt("BaseNote", 60, {0, 127}, ParameterUnit::MidiKey);
    baseNote.widgetKind = ParameterWidget::Spinner;
    oscillatorIds.baseNote = registry.Register(baseNote);

    oscillatorIds.displayName = registry.Add(ParameterDescription<String>("DisplayName", String(), false, true));
}

} // namespace

// ---- States -----------------------------------------------------------------------------------------------

void OscillatorState::OnFirstRender(RenderContext&) {}

void OscillatorState::OnStop(RenderContext&, const Event&) {}

// ---- Registration -----------------------------------------------------------------------------------------

void Oscillator::RegisterParameters()
{
    std::call_once(oscillatorIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterOscillatorParameters();
                   });
}

ParameterId Oscillator::GetCoarseTuneId() noexcept
{
    return oscillatorIds.coarseTune;
}
ParameterId Oscillator::GetFineTuneId() noexcept
{
    return oscillatorIds.fineTune;
}
ParameterId Oscillator::GetGainId() noexcept
{
    return oscillatorIds.gain;
}
ParameterId Oscillator::GetPitchId() noexcept
{
    return oscillatorIds.pitch;
}
ParameterId Oscillator::GetNoteTrackingId() noexcept
{
    return oscillatorIds.noteTracking;
}
ParameterId Oscillator::GetBaseNoteId() noexcept
{
    return oscillatorIds.baseNote;
}
ParameterId Oscillator::GetDisplayNameId() noexcept
{
    return oscillatorIds.displayName;
}

// ---- Construction -----------------------------------------------------------------------------------------

namespace
{
/** The type name, once the parameters the processing element's constructor binds are registered. */
const String& WithParametersRegistered(const String& typeName)
{
    Oscillator::RegisterParameters();
    return typeName;
}
} // namespace

Oscillator::Oscillator(const String& typeName, const String& elementName)
    : ProcessingElement(WithParametersRegistered(typeName), elementName)
{
    // The plan line's room ends on the line the plan's fields begin on (GetPlanLine). The members' offsets in
    // a class that is not standard-layout: conditionally supported, and supported by the compilers we build
    // with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Oscillator, planLineRoom) + kPlanLineRoomBytes <= offsetof(Oscillator, keygroup) + kPlanLineBytes,
                  "the plan line's room lies on the plan line");
#pragma GCC diagnostic pop
    SetStates(new OscillatorState(this), new OscillatorState(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(oscillatorIds.pitch, this, &Oscillator::GetPitchValue,
                                                           &Oscillator::SetPitchValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        oscillatorIds.noteTracking, this, &Oscillator::GetNoteTracking, &Oscillator::SetNoteTracking));
    infos.push_back(std::make_unique<ParameterInfo<float>>(oscillatorIds.gain, this, &Oscillator::GetGainValue,
                                                           &Oscillator::SetGainValue));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        oscillatorIds.baseNote, this, &Oscillator::GetBaseNote, &Oscillator::SetBaseNote));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        oscillatorIds.coarseTune, this, &Oscillator::GetCoarseTune, &Oscillator::SetCoarseTune));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        oscillatorIds.fineTune, this, &Oscillator::GetFineTune, &Oscillator::SetFineTune));
    infos.push_back(std::make_unique<ParameterInfo<String>>(
        oscillatorIds.displayName, this, &Oscillator::GetDisplayName, &Oscillator::SetDisplayName));
    AddParameterInfos(std::move(infos));
    gainInfo = GetParameterInfo<float>(oscillatorIds.gain);
    pitchInfo = GetParameterInfo<float>(oscillatorIds.pitch);
}

Oscillator::~Oscillator()
{
    // No voice may go on reading this oscillator's states while it goes.
    if (keygroup != nullptr)
        keygroup->KillVoices();
}

// ---- Keygroup and lock ------------------------------------------------------------------------------------

RecursiveLock& Oscillator::GetLock()
{
    if (keygroup != nullptr)
        if (RecursiveLock* layerLock = keygroup->GetLayerLock())
            return *layerLock;
    return ProcessingElement::GetLock();
}

float Oscillator::GetPitchOffset() const noexcept
{
    // Single precision, in this order: the coarse tune joins the keygroup's tuning before the cents do.
    float offset = keygroup != nullptr ? keygroup->GetTotalTuning() : 0.0f;
    offset += static_cast<float>(GetCoarseTune());
    offset += static_cast<float>(GetFineTune()) * 0.01f;
    return offset;
}

// ---- Base answers -----------------------------------------------------------------------------------------

bool Oscillator::IsReady() const
{
    return true;
}
int Oscillator::GetNumChannels() const
{
    return 2;
}
bool Oscillator::CanEndVoiceOnStop() const
{
    return true;
}
bool Oscillator::KeepsSoundingAfterStop() const
{
    return false;
}
void Oscillator::FinishVoice(RenderContext&, OscillatorState& state)
{
    state.SetDoneFlag();
}
void Oscillator::OnStreamingChanged() {}
bool Oscillator::SetPurged(bool)
{
    return false;
}
bool Oscillator::IsPurged() const
{
    return false;
}
void Oscillator::InitVoiceState(OscillatorState& state, RenderContext& context)
{
    state.OnFirstRender(context);
}
void Oscillator::UpdatePitch(OscillatorState&, RenderContext&, float, float) {}

// ---- Parameters -------------------------------------------------------------------------------------------

void Oscillator::SetPitchValue(OscillatorState* state, float value)
{
    // Modulation rewrites the value every block; only a change calls for a new pitch.
    if (state->pitch != value)
    {
        state->pitchDirty = true;
        state->planFrames = 0;
    }
    state->pitch = value;
}

void Oscillator::SetNoteTracking(float factor)
{
    noteTracking.store(factor, std::memory_order_relaxed);
    ElementParamEnvelope* holder = pitchInfo != nullptr ? pitchInfo->GetModulation() : nullptr;
    if (holder == nullptr)
        return;
    for (const std::uint32_t mode : {0u, 1u})
        for (SignalConnection* connection : holder->GetConnectionList(mode))
            if (connection->GetName().Get() == kPortamentoConnection)
            {
                connection->SetParameter(SignalConnection::GetRatioId(), factor);
                return;
            }
}

namespace
{
/** Whether the calling thread renders the oscillator's layer (null: none holds it). */
bool RendersLayerOf(const Element& oscillator)
{
    // A setter's question, never a voice's: the cast runs once per switch.
    const Element* keygroup = oscillator.GetParent();
    const auto* layer = keygroup != nullptr ? dynamic_cast<const Layer*>(keygroup->GetParent()) : nullptr;
    return layer != nullptr && layer->IsRenderThread();
}

void DeliverOwedChannelSwitch(void* target, SlotClock::Time, const Element&, unsigned int)
{
    static_cast<Oscillator*>(target)->ApplyOwedChannelSwitch();
}
} // namespace

void Oscillator::StoreChannelSwitch(std::atomic<bool>& flag, bool on)
{
    SwitchChannels(flag, on, false);
}

void Oscillator::SwitchChannels(std::atomic<bool>& flag, bool on, bool delivering)
{
    // The switch stops the keygroup's voices and sizes its buses anew (heap memory). The layer's render
    // thread (a script's immediate write, a deferred value's apply step) does neither, nor waits for the
    // lock: it owes the switch to the message thread. Only where that thread renders itself (a tool or a
    // test driving blocks by hand) does it switch at once, with the lock free.
    std::unique_lock<RecursiveLock> hold(GetLock(), std::defer_lock);
    if (RendersLayerOf(*this) && (!IsElementOwnerThread() || !hold.try_lock()))
    {
        OweChannelSwitch(flag, on);
        return;
    }
    if (!hold.owns_lock())
        hold.lock();
    // The value owed now is this one (its delivery) or older (an editor's newer value replaces it). A read
    // (ChannelSwitchValue) shows it until the flag holds the new value; one the render owes after this
    // load stays owed.
    std::int8_t owed = delivering ? static_cast<std::int8_t>(on ? 1 : 0) : owedSwitch.load(std::memory_order_acquire);
    flag.store(on, std::memory_order_release);
    if (owed != kNoSwitchOwed)
        owedSwitch.compare_exchange_strong(owed, kNoSwitchOwed, std::memory_order_acq_rel, std::memory_order_relaxed);
    OscillatorKeygroupInterface* owner = GetKeygroup();
    if (owner == nullptr || !IsPrepared())
        return;
    owner->KillVoices();
    owner->RefreshOutputBus();
}

void Oscillator::OweChannelSwitch(std::atomic<bool>& flag, bool on) noexcept
{
    owedSwitchFlag.store(&flag, std::memory_order_relaxed);
    owedSwitch.store(on ? 1 : 0, std::memory_order_release);
    // One delivery at a time; one dropped (no channel open, or a full one) is posted by the next owed switch.
    if (!owedSwitchPosted.exchange(true, std::memory_order_acq_rel) &&
        !AsyncParameterChannel::Post(GetNotificationAnchor(), &DeliverOwedChannelSwitch, this, *this, 0u))
        owedSwitchPosted.store(false, std::memory_order_release);
}

void Oscillator::ApplyOwedChannelSwitch()
{
    // A read-modify-write, as the owing side's: of two threads, one that owes and one that delivers, one always
    // sees the other (a plain store here could pass the load below, and a switch owed meanwhile be neither
    // delivered nor posted).
    owedSwitchPosted.exchange(false, std::memory_order_acq_rel);
    // Left owed until the switch is made, so that a read in between shows it.
    const std::int8_t owed = owedSwitch.load(std::memory_order_acquire);
    if (owed != kNoSwitchOwed)
        SwitchChannels(*owedSwitchFlag.load(std::memory_order_relaxed), owed != 0, true);
}

bool Oscillator::ChannelSwitchValue(const std::atomic<bool>& flag) const noexcept
{
    const std::int8_t owed = owedSwitch.load(std::memory_order_acquire);
    if (owed != kNoSwitchOwed && owedSwitchFlag.load(std::memory_order_relaxed) == &flag)
        return owed != 0;
    return flag.load(std::memory_order_acquire);
}

ParameterId Oscillator::ResolveParameterId(ParameterId id) const
{
    return Element::GetGenericIds().GetIndex(id) == 0 ? oscillatorIds.pitch : id;
}

// ---- Voices -----------------------------------------------------------------------------------------------

void Oscillator::StartVoice(RenderContext& context, const Event& event)
{
    ProcessingElement::StartVoice(context, event);
    auto* state = static_cast<OscillatorState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    state->voiceFlags |= OscillatorState::kActive;
    state->needsInit = true;
    state->done = false;
    state->planFrames = 0;
    state->pitchDirty = true;
    state->lastPitchOffset = 0.0f;
    state->lastReference = kDefaultReference;
    state->pitchOffsetRead = false;
}

void Oscillator::NoteOff(RenderContext& context, const Event& event)
{
    ProcessingElement::NoteOff(context, event);
    if (auto* state = static_cast<OscillatorState*>(context.GetElementState(*this)))
        state->OnStop(context, event);
}

// ---- Buses and rendering ----------------------------------------------------------------------------------

void Oscillator::SetOutputBus(unsigned index, Bus* bus)
{
    ProcessingElement::SetOutputBus(index, bus);
    outputBus = bus;
    layout = bus != nullptr ? static_cast<std::int32_t>(bus->GetLayout()) : 0;
    // The bus's own count: a layout it does not know has no channel pointers to read.
    channelCount = bus != nullptr ? static_cast<std::uint32_t>(bus->GetNumChannels()) : 0;
    renderChannelLimit = std::min(channelCount, kMaxChannels);
    coversBusChannels = channelCount <= kMaxChannels;
    // A block plan wrote the old bus's channels: it must not outlive it.
    MovePlanSerial();
}

void Oscillator::ProcessSubBlock(RenderContext& context, ProcessingElementState& state, std::uint32_t frames)
{
    RenderSubBlock<false>(context, static_cast<OscillatorState&>(state), frames,
                          [this, &context](OscillatorState& voice, std::uint32_t length, float* const* channels)
                          { return Render(context, voice, length, channels); });
}

void Oscillator::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    RenderBlockWith(context, frames, state,
                    [this, &context](OscillatorState& voice, std::uint32_t length, float* const* channels)
                    { return Render(context, voice, length, channels); });
}

// ---- Documents --------------------------------------------------------------------------------------------

bool Oscillator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    ProcessingElement::LoadAttributes(node, version);
    LoadKeygroupTuning(node, version);
    return true;
}

void Oscillator::LoadKeygroupTuning(const tinyxml2::XMLElement* node, int version)
{
    if (node == nullptr || node->Parent() == nullptr)
        return;
    const tinyxml2::XMLElement* parent = node->Parent()->ToElement();
    const auto clampTo = [](std::int32_t value, IntParameterRange range)
    { return std::clamp(value, range.min, range.max); };

    if (version != DocumentFormat::legacy)
    {
        // Current documents: the keygroup element sits above its "Oscillators" element.
        const tinyxml2::XMLElement* keygroupNode =
            parent != nullptr && parent->Parent() != nullptr ? parent->Parent()->ToElement() : nullptr;
        if (keygroupNode == nullptr)
            return;
        if (const auto fine = XmlGetOptionalInt(keygroupNode, "FineTune"))
            SetParameter(oscillatorIds.fineTune, clampTo(*fine, kFineTuneRange));
        if (const auto coarse = XmlGetOptionalInt(keygroupNode, "CoarseTune"))
            SetParameter(oscillatorIds.coarseTune, clampTo(*coarse, kCoarseTuneRange));
        return;
    }

    // Legacy documents keep one "Tune" in semitones on the keygroup, the oscillator's direct parent.
    const std::optional<float> tune = XmlGetOptionalFloat(parent, "Tune");
    if (!tune)
        return;
    const float t = *tune;
    // Truncated toward zero, except that a negative whole number gives the next number up (-2: -1 and -100).
    const double coarse = std::floor(static_cast<double>(t)) + (t < 0.0f ? 1.0 : 0.0);
    const float cents = (t - static_cast<float>(coarse)) * 100.0f;
    const double fine = std::floor(static_cast<double>(cents) + 0.5);
    const auto toInt = [](double value, IntParameterRange range)
    {
        return static_cast<std::int32_t>(
            std::clamp(value, static_cast<double>(range.min), static_cast<double>(range.max)));
    };
    SetParameter(oscillatorIds.coarseTune, toInt(coarse, kCoarseTuneRange));
    SetParameter(oscillatorIds.fineTune, toInt(fine, kFineTuneRange));
}
} // namespace vyr
