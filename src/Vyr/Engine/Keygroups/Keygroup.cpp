// The keygroup element: its parameters, construction and destruction, ranges and fades, the range gain of a
// note, its oscillator list and buses. Triggering and voice start are in KeygroupTrigger.cpp, voice
// rendering in KeygroupRender.cpp.
#include "Vyr/Engine/Keygroups/Keygroup.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

namespace vyr
{
namespace
{
struct KeygroupIds
{
    ParameterId lowKey = 0;
    ParameterId highKey = 0;
    ParameterId lowVelocity = 0;
    ParameterId highVelocity = 0;
    ParameterId lowKeyFade = 0;
    ParameterId highKeyFade = 0;
    ParameterId lowVelocityFade = 0;
    ParameterId highVelocityFade = 0;
    ParameterId fadeCurve = 0;
    ParameterId triggerMode = 0;
    ParameterId triggerSync = 0;
    ParameterId triggerRule = 0;
    ParameterId latchTrigger = 0;
    ParameterId fxPostGain = 0;
};

KeygroupIds keygroupIds;
std::once_flag keygroupIdsRegistered;

constexpr IntParameterRange kKeyRange{0, 127};
constexpr IntParameterRange kVelocityRange{1, 127};
constexpr IntParameterRange kFadeRange{0, 127};
constexpr ParameterRange kFadeCurveRange{1.0f, 2.0f};
/** pi / 2 in single precision, as the fade formula has always used it. */
constexpr float kHalfPi = 1.5707964f;
/** The prototype and the live state: every other KeygroupState belongs to a voice. */
constexpr std::int32_t kOwnStates = 2;

const char* const kOscillatorsAlias = "Oscillators";
const char* const kFirstOscillatorName = "Oscillator";
const char* const kFirstOscillatorDisplayName = "Oscillator 1";
const char* const kOscillatorNamePrefix = "Oscillator ";
/** "Oscillator" is the first; the others count on from 2. */
constexpr std::uint32_t kSecondOscillatorNumber = 2;
/** The connection every oscillator gets from its layer's glide, and where that glide is. */
const char* const kPortamentoConnection = "Portamento";
const char* const kPortamentoSource = "$Layer/Portamento";

const char* const kTriggerModeLabels[] = {"On", "Off", "Off+E", "Off+V", "Off+VE"};
const char* const kTriggerSyncLabels[] = {"Immediate", "Next Beat", "Next Bar"};
const char* const kTriggerRuleLabels[] = {"All", "Cycle", "Random Cycle", "Random"};
const char* const kImplicitSources[] = {"@Alternate",
                                        "@OrganPan",
                                        "@UnipolarRandom",
                                        "@Random",
                                        "@Unison",
                                        "@UnipolarUnison",
                                        "@PitchBend",
                                        "@PolyAfterTouch",
                                        "@ChanAfterTouch",
                                        "@VoiceParam Velocity",
                                        "@VoiceParam MonoVelocity",
                                        "@VoiceParam ReleaseVelocity",
                                        "@VoiceParam Key",
                                        "@VoiceParam KeyFollow",
                                        "@VoiceParam LinearKeyFollow"};

/** An int the keygroup keeps itself: saved, never modulated, set at once from any thread. */
ParameterDescription<std::int32_t> ElementInt(const char* name, std::int32_t defaultValue,
                                              IntParameterRange range,
                                              ParameterUnit unit = ParameterUnit::Generic)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, unit, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::immediate, true);
    return description;
}

template <std::size_t N>
void SetOptions(ParameterDescription<std::int32_t>& description, const char* const (&labels)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        description.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    description.setupEnum();
}

ParameterDescription<bool> ElementBool(const char* name)
{
    ParameterDescription<bool> description(name, false, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

void RegisterKeygroupParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    for (auto [id, name, value, range, unit] :
         {std::tuple{&keygroupIds.lowKey, "LowKey", 0, kKeyRange, ParameterUnit::MidiKey},
          std::tuple{&keygroupIds.highKey, "HighKey", 127, kKeyRange, ParameterUnit::MidiKey},
          std::tuple{&keygroupIds.lowVelocity, "LowVelocity", 1, kVelocityRange, ParameterUnit::Generic},
          std::tuple{&keygroupIds.highVelocity, "HighVelocity", 127, kVelocityRange, ParameterUnit::Generic},
          std::tuple{&keygroupIds.lowKeyFade, "LowKeyFade", 0, kFadeRange, ParameterUnit::Generic},
          std::tuple{&keygroupIds.highKeyFade, "HighKeyFade", 0, kFadeRange, ParameterUnit::Generic},
          std::tuple{&keygroupIds.lowVelocityFade, "LowVelocityFade", 0, kFadeRange, ParameterUnit::Generic},
          std::tuple{&keygroupIds.highVelocityFade, "HighVelocityFade", 0, kFadeRange, ParameterUnit::Generic}})
    {
        auto description = ElementInt(name, value, range, unit);
        description.widgetKind = ParameterWidget::Spinner;
        *id = registry.Register(description);
    }

    ParameterDescription<float> fadeCurve("FadeCurve", kFadeCurveRange, ParameterUnit::Generic, nullptr, 2.0f,
                                          false, true);
    fadeCurve.SetFlag(ParameterFlag::modulatable, false);
    fadeCurve.SetFlag(ParameterFlag::immediate, true);
    fadeCurve.widgetKind = ParameterWidget::Spinner;
    fadeCurve.helpText = String("cross fade curve (1.0: linear crossfade, 2.0: equal-power cross-fade)");
    keygroupIds.fadeCurve = registry.Register(fadeCurve);

    auto triggerMode = ElementInt("TriggerMode", 0, IntParameterRange{0, 4});
    SetOptions(triggerMode, kTriggerModeLabels);
    keygroupIds.triggerMode = registry.Register(triggerMode);
    auto triggerSync = ElementInt("TriggerSync", 0, IntParameterRange{0, 2});
    SetOptions(triggerSync, kTriggerSyncLabels);
    keygroupIds.triggerSync = registry.Register(triggerSync);
    auto triggerRule = ElementInt("TriggerRule", 0, IntParameterRange{0, 3});
    triggerRule.SetFlag(ParameterFlag::immediate, false);
    SetOptions(triggerRule, kTriggerRuleLabels);
    keygroupIds.triggerRule = registry.Register(triggerRule);

    auto latch = ElementBool("LatchTrigger");
    latch.SetFlag(ParameterFlag::immediate, true);
    keygroupIds.latchTrigger = registry.Register(latch);
    auto postGain = ElementBool("FXPostGain");
    postGain.displayName = String("FX Post Gain");
    keygroupIds.fxPostGain = registry.Register(postGain);

    // Made without a name, as every element from the factory: the document or the caller names it.
    ElementFactory::Instance().SetCreator(String("Keygroup"),
                                          [](const String&) { return MakeElement<Keygroup>(String()); });
}

/** Low and high of a range in order. */
std::pair<std::int32_t, std::int32_t> Ordered(std::int32_t a, std::int32_t b) noexcept
{
    return a <= b ? std::pair{a, b} : std::pair{b, a};
}

/** The largest fade at one end that leaves room for the other end's fade inside low..high. */
std::int32_t FadeLimit(std::int32_t low, std::int32_t high, std::int32_t otherFade) noexcept
{
    const std::int32_t room = high - low - otherFade;
    return room >= 0 ? room + 1 : 0;
}

void MoveVoicePlanOnSourceChange(ProcessingElement*, ProcessingElement*)
{
    MoveVoicePlanEpoch();
}
} // namespace

// ---- Registration
// ----------------------------------------------------------------------------------------------

void Keygroup::RegisterParameters()
{
    std::call_once(keygroupIdsRegistered,
                   []
                   {
                       BasicSynthElement::RegisterParameters();
                       RegisterKeygroupParameters();
                   });
}

ParameterId Keygroup::GetLowKeyId() noexcept
{
    return keygroupIds.lowKey;
}
ParameterId Keygroup::GetHighKeyId() noexcept
{
    return keygroupIds.highKey;
}
ParameterId Keygroup::GetLowVelocityId() noexcept
{
    return keygroupIds.lowVelocity;
}
ParameterId Keygroup::GetHighVelocityId() noexcept
{
    return keygroupIds.highVelocity;
}
ParameterId Keygroup::GetLowKeyFadeId() noexcept
{
    return keygroupIds.lowKeyFade;
}
ParameterId Keygroup::GetHighKeyFadeId() noexcept
{
    return keygroupIds.highKeyFade;
}
ParameterId Keygroup::GetLowVelocityFadeId() noexcept
{
    return keygroupIds.lowVelocityFade;
}
ParameterId Keygroup::GetHighVelocityFadeId() noexcept
{
    return keygroupIds.highVelocityFade;
}
ParameterId Keygroup::GetFadeCurveId() noexcept
{
    return keygroupIds.fadeCurve;
}
ParameterId Keygroup::GetTriggerModeId() noexcept
{
    return keygroupIds.triggerMode;
}
ParameterId Keygroup::GetTriggerSyncId() noexcept
{
    return keygroupIds.triggerSync;
}
ParameterId Keygroup::GetTriggerRuleId() noexcept
{
    return keygroupIds.triggerRule;
}
ParameterId Keygroup::GetLatchTriggerId() noexcept
{
    return keygroupIds.latchTrigger;
}
ParameterId Keygroup::GetFXPostGainId() noexcept
{
    return keygroupIds.fxPostGain;
}

// ---- States
// -----------------------------------------------------------------------------------------------------

KeygroupState::KeygroupState(Keygroup* owner) noexcept : BasicSynthElementState(owner), counted(owner != nullptr)
{
    if (counted)
        owner->OnStateCloned();
}

KeygroupState::KeygroupState(const KeygroupState& other) noexcept
    : BasicSynthElementState(other), stopWhenFaded(other.stopWhenFaded),
      playsFirstOscillator(other.playsFirstOscillator), fadeRamp(other.fadeRamp), rangeGain(other.rangeGain),
      counted(other.counted), oscillatorIndex(other.oscillatorIndex)
{
    if (counted)
        static_cast<Keygroup*>(GetOwner())->OnStateCloned();
}

ElementState* KeygroupState::Clone(MemoryPool& pool) const
{
    constexpr std::size_t kCacheLine = 64;
    void* memory = pool.AllocateAligned(sizeof(KeygroupState), kCacheLine);
    return memory != nullptr ? ::new (memory) KeygroupState(*this) : nullptr;
}

KeygroupState::~KeygroupState()
{
    if (counted)
        static_cast<Keygroup*>(GetOwner())->OnStateDestroyed();
}

void Keygroup::OnStateCloned() noexcept
{
    ++liveStateCount;
    SetSeveralVoices(GetVoiceStateCount() >= 2);
    if (liveStateCount > kOwnStates)
        VoiceCountChanged.Emit(this, static_cast<unsigned int>(liveStateCount - kOwnStates), true);
}

void Keygroup::OnStateDestroyed() noexcept
{
    const std::int32_t old = liveStateCount--;
    SetSeveralVoices(GetVoiceStateCount() >= 2);
    if (old > kOwnStates)
        VoiceCountChanged.Emit(this, static_cast<unsigned int>(liveStateCount - kOwnStates), false);
}

// ---- Construction
// -----------------------------------------------------------------------------------------------

Keygroup::Keygroup(const String& elementName) : VoiceSource("Keygroup", elementName)
{
    // Through the library's one entry point, so that keygroupIds never depend on which element came first.
    RegisterSynthElementTypes();
    // Construction emits nothing: the two own states are counted before any slot can be connected.
    SetStates(new KeygroupState(this), new KeygroupState(this));

    using Self = Keygroup;
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    const auto bindInt = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, getter, setter)); };
    const auto bindBool = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<bool>>(id, this, getter, setter)); };
    own.push_back(std::make_unique<ParameterInfo<float>>(keygroupIds.fadeCurve, this, &Self::GetFadeCurve,
                                                         &Self::SetFadeCurve));
    bindInt(keygroupIds.lowKey, &Self::GetLowKey, &Self::SetLowKey);
    bindInt(keygroupIds.highKey, &Self::GetHighKey, &Self::SetHighKey);
    bindInt(keygroupIds.lowVelocity, &Self::GetLowVelocity, &Self::SetLowVelocity);
    bindInt(keygroupIds.highVelocity, &Self::GetHighVelocity, &Self::SetHighVelocity);
    bindInt(keygroupIds.lowKeyFade, &Self::GetLowKeyFade, &Self::SetLowKeyFade);
    bindInt(keygroupIds.highKeyFade, &Self::GetHighKeyFade, &Self::SetHighKeyFade);
    bindInt(keygroupIds.lowVelocityFade, &Self::GetLowVelocityFade, &Self::SetLowVelocityFade);
    bindInt(keygroupIds.highVelocityFade, &Self::GetHighVelocityFade, &Self::SetHighVelocityFade);
    bindInt(keygroupIds.triggerMode, &Self::GetTriggerMode, &Self::SetTriggerMode);
    bindInt(keygroupIds.triggerSync, &Self::GetTriggerSync, &Self::SetTriggerSync);
    bindInt(keygroupIds.triggerRule, &Self::GetTriggerRule, &Self::SetTriggerRule);
    bindBool(keygroupIds.latchTrigger, &Self::GetLatchTrigger, &Self::SetLatchTrigger);
    bindBool(keygroupIds.fxPostGain, &Self::GetFXPostGain, &Self::SetFXPostGain);
    namespace P = SynthElementParameter;
    BindCommonParameters(P::gain | P::pan | P::panLaw | P::displayName | P::outputName | P::exclusiveGroup,
                         std::move(own));
    // A lean voice's block finds the states of the keygroup, its gain's holder and its first oscillator
    // (AdoptOscillator) from their home slots: serials in a row put the three on one line of the voice's
    // table. Nothing has a voice yet.
    SetSerial(ReserveSerials(kSerialsInARow));
    for (const ParameterInfo<float>* info : {GetGainInfo(), GetPanInfo()})
        if (ElementParamEnvelope* holder = info != nullptr ? info->GetModulation() : nullptr)
            holder->SetSerial(static_cast<std::uint16_t>(GetSerial() + (info == GetGainInfo() ? 1 : 3)));

    AddChildAlias(String(kOscillatorsAlias), String(""));
    AddChildAlias(String("Selected Oscillators"), String(kOscillatorsAlias));
}

Keygroup::~Keygroup()
{
    destroying = true;
    KillVoices();
    for (ElementState* own : {GetPrototypeState(), GetLiveState()})
        if (own != nullptr)
            static_cast<KeygroupState*>(own)->counted = false;
    while (!slots.empty())
        ReleaseFirstOscillator(false);
}

// ---- Ranges and fades
// ---------------------------------------------------------------------------------------------

void Keygroup::SetLowKey(std::int32_t key)
{
    lowKey = key;
    RefileInLayer();
    ClampKeyFades();
}

void Keygroup::SetHighKey(std::int32_t key)
{
    highKey = key;
    RefileInLayer();
    ClampKeyFades();
}

void Keygroup::SetLowVelocity(std::int32_t velocity)
{
    lowVelocity = velocity;
    RefileInLayer();
    ClampVelocityFades();
}

void Keygroup::SetHighVelocity(std::int32_t velocity)
{
    highVelocity = velocity;
    RefileInLayer();
    ClampVelocityFades();
}

void Keygroup::RefileInLayer()
{
    if (Layer* owner = GetLayer())
        owner->UpdateKeyMap(this);
}

void Keygroup::ClampKeyFades()
{
    // The low fade gives way first; neither goes below 0, also for an inverted range.
    const std::int32_t lowLimit = FadeLimit(lowKey, highKey, highKeyFade);
    if (lowKeyFade > lowLimit)
    {
        lowKeyFade = lowLimit;
        NotifyParameterChanged(keygroupIds.lowKeyFade, true);
    }
    const std::int32_t highLimit = FadeLimit(lowKey, highKey, lowKeyFade);
    if (highKeyFade > highLimit)
    {
        highKeyFade = highLimit;
        NotifyParameterChanged(keygroupIds.highKeyFade, true);
    }
}

void Keygroup::ClampVelocityFades()
{
    const std::int32_t lowLimit = FadeLimit(lowVelocity, highVelocity, highVelocityFade);
    if (lowVelocityFade > lowLimit)
    {
        lowVelocityFade = lowLimit;
        NotifyParameterChanged(keygroupIds.lowVelocityFade, true);
    }
    const std::int32_t highLimit = FadeLimit(lowVelocity, highVelocity, lowVelocityFade);
    if (highVelocityFade > highLimit)
    {
        highVelocityFade = highLimit;
        NotifyParameterChanged(keygroupIds.highVelocityFade, true);
    }
}

void Keygroup::SetLowKeyFade(std::int32_t width) noexcept
{
    lowKeyFade = width;
    UpdateHasFades();
}

void Keygroup::SetHighKeyFade(std::int32_t width) noexcept
{
    highKeyFade = width;
    UpdateHasFades();
}

void Keygroup::SetLowVelocityFade(std::int32_t width) noexcept
{
    lowVelocityFade = width;
    UpdateHasFades();
}

void Keygroup::SetHighVelocityFade(std::int32_t width) noexcept
{
    highVelocityFade = width;
    UpdateHasFades();
}

void Keygroup::UpdateHasFades() noexcept
{
    hasFades = lowKeyFade > 0 || highKeyFade > 0 || lowVelocityFade > 0 || highVelocityFade > 0;
}

void Keygroup::SetLatchTrigger(bool on)
{
    const bool wasOn = latchTrigger;
    latchTrigger = on;
    if (wasOn && !on)
        if (Layer* owner = GetLayer())
        {
            ScopedRecursiveLock guard(GetLock());
            owner->FadeKeygroupVoices(this);
        }
}

float Keygroup::FadeFactor(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t lowFade,
                           std::int32_t highFade, float curve) noexcept
{
    // An inverted range would put the value outside its own fades and give negative sines (NaN after the
    // power) that every mix above would carry: order the bounds and keep the result in [0, 1].
    const auto [first, last] = Ordered(low, high);
    const std::int32_t v = std::min(std::max(value, first), last);
    const float exponent = curve > 0.0f && std::isfinite(curve) ? 2.0f / curve : 1.0f;
    float factor = 1.0f;
    const auto shape = [exponent](std::int32_t distance, std::int32_t width)
    {
        const float s = std::sin(static_cast<float>(distance) * kHalfPi / static_cast<float>(width));
        return std::pow(std::max(s, 0.0f), exponent);
    };
    if (lowFade > 0 && v < first + lowFade)
        factor *= shape(v - first, lowFade);
    if (highFade > 0 && v > last - highFade)
        factor *= shape(last - v, highFade);
    if (!(factor >= 0.0f))
        return 0.0f;
    return std::min(factor, 1.0f);
}

float Keygroup::ComputeRangeGain(std::int32_t key, std::int32_t velocity) const noexcept
{
    const auto [keyLow, keyHigh] = Ordered(lowKey, highKey);
    const auto [velocityLow, velocityHigh] = Ordered(lowVelocity, highVelocity);
    const std::int32_t k = std::min(std::max(key, keyLow), keyHigh);
    const std::int32_t v = std::min(std::max(velocity, velocityLow), velocityHigh);
    float gain = 1.0f;
    if (hasFades)
        gain *= FadeFactor(k, lowKey, highKey, lowKeyFade, highKeyFade, fadeCurve) *
                FadeFactor(v, lowVelocity, highVelocity, lowVelocityFade, highVelocityFade, fadeCurve);

    const Layer* owner = GetLayer();
    const Program* program = owner != nullptr ? owner->GetProgram() : nullptr;
    const Part* part = program != nullptr ? program->GetPart() : nullptr;
    if (part != nullptr && (part->GetLowKeyFade() > 0 || part->GetHighKeyFade() > 0 ||
                            part->GetLowVelocityFade() > 0 || part->GetHighVelocityFade() > 0))
        gain *= FadeFactor(k, part->GetLowKey(), part->GetHighKey(), part->GetLowKeyFade(),
                           part->GetHighKeyFade(), fadeCurve) *
                FadeFactor(v, part->GetLowVelocity(), part->GetHighVelocity(), part->GetLowVelocityFade(),
                           part->GetHighVelocityFade(), fadeCurve);
    return gain;
}

// ---- Oscillators and buses
// ---------------------------------------------------------------------------------------

void Keygroup::AdoptOscillator(const ElementPtr& owned, Oscillator* oscillator,
                               std::unique_ptr<KeygroupOscillator> contract)
{
    ProcessingElement& element = contract->GetElement();
    // Named before it becomes a child: the children are found by name. One that arrives named keeps its
    // names.
    if (element.GetName().Get().IsEmpty())
    {
        const bool first = slots.empty();
        const String name = first ? String(kFirstOscillatorName)
                                  : MakeUniqueName(String(kOscillatorNamePrefix), kSecondOscillatorNumber);
        element.SetName(name);
        contract->SetDisplayName(first ? String(kFirstOscillatorDisplayName) : name);
    }
    // The first oscillator's home slot beside the keygroup's, when no voice of the keygroup files states
    // under the serial it had.
    if (slots.empty() && GetVoiceStateCount() == 0)
        element.SetSerial(static_cast<std::uint16_t>(GetSerial() + 2));
    InsertOwnedChild(owned);
    contract->SetKeygroup(this);
    if (IsPrepared())
        element.Prepare(GetMaxBlockSize(), GetSampleRate());
    oscillators.push_back(oscillator);
    slots.push_back(OscillatorSlot{&element, std::move(contract)});
    // A steady voice's plan holds whether the oscillator has sources of its own (ChooseSteadyMix): one
    // joining or leaving moves the plan's count, after the list changed.
    element.SourceAdded.Disconnect(&MoveVoicePlanOnSourceChange);
    element.SourceRemoved.Disconnect(&MoveVoicePlanOnSourceChange);
    element.SourceAdded.Connect(&MoveVoicePlanOnSourceChange);
    element.SourceRemoved.Connect(&MoveVoicePlanOnSourceChange);
    // The inner mix bus follows the new widest layout.
    if (IsPrepared() && GetOutputBus(0) != nullptr)
        RefreshOutputBus();
    else
        RouteOscillators();
    ConnectPortamento(element, *slots.back().contract);
    // An oscillator loaded before it had a keygroup chose its streaming without the layer's setting.
    if (GetLayer() != nullptr)
        slots.back().contract->OnStreamingChanged();
    // The random-cycle bag never grows on the audio thread: it holds at most one pass of indices.
    randomCycleBag.reserve(slots.size());
    OscillatorAdded.Emit(this, oscillator);
    randomCycleBag.clear();
    UpdateOscillatorsAlias();
}

void Keygroup::ConnectPortamento(ProcessingElement& oscillator, const KeygroupOscillator& contract) const
{
    // Exactly one: an older document may bring a connection of that name along.
    oscillator.RemoveConnection(contract.GetPitchId(), String(kPortamentoConnection), false);
    ModulationRequest request;
    request.name = String(kPortamentoConnection);
    request.parameterId = contract.GetPitchId();
    request.source = String(kPortamentoSource);
    request.ratio = contract.GetNoteTracking();
    // Made again whenever the oscillator joins a keygroup, so never written into a document.
    request.saved = false;
    // A keygroup still being loaded has no layer yet: SetLayer binds the glide when it joins one.
    request.reportMissingSource = GetLayer() != nullptr;
    oscillator.AddConnection(request, false);
}

void Keygroup::BindPortamento(ProcessingElement& oscillator, const KeygroupOscillator& contract)
{
    const ElementParamEnvelope* pitch = oscillator.GetParameterModulation(contract.GetPitchId());
    if (pitch == nullptr)
        return;
    for (SignalConnection* connection : pitch->GetConnectionList(0))
        if (connection != nullptr && connection->GetName().Get() == kPortamentoConnection)
            connection->ResolveSource(false, false);
}

void Keygroup::UpdateOscillatorsAlias()
{
    // The empty last alternative before "}" matches no oscillator.
    std::string text;
    if (!slots.empty())
    {
        text = "{";
        for (const OscillatorSlot& slot : slots)
        {
            text += slot.element->GetName().Get().View();
            text += ',';
        }
        text += '}';
    }
    AddChildAlias(String(kOscillatorsAlias), String(text.c_str()));
}

void Keygroup::ReleaseFirstOscillator(bool notify)
{
    Oscillator* oscillator = oscillators.front();
    OscillatorSlot slot = std::move(slots.front());
    oscillators.erase(oscillators.begin());
    slots.erase(slots.begin());
    slot.contract->SetKeygroup(nullptr);
    slot.element->SetOutputBus(0, nullptr);
    // Keeps the element alive through the notification.
    const ElementPtr held = slot.element->GetSharedPointer();
    RemoveOwnedChild(slot.element);
    MoveVoicePlanEpoch();
    if (notify)
        OscillatorRemoved.Emit(this, oscillator);
}

void Keygroup::RemoveAllOscillators()
{
    if (slots.empty())
        return;
    KillVoices();
    while (!slots.empty())
        ReleaseFirstOscillator(true);
    randomCycleBag.clear();
    RouteOscillators();
    UpdateOscillatorsAlias();
}

void Keygroup::SetOutputBus(unsigned index, Bus* bus)
{
    // The oscillators let go of the buses first: the base replaces the inner mix bus they may be using.
    if (index == 0)
        for (OscillatorSlot& slot : slots)
            slot.element->SetOutputBus(0, nullptr);
    VoiceSource::SetOutputBus(index, bus);
    if (index == 0)
        RouteOscillators();
}

ChannelLayout Keygroup::GetInnerMixLayout(const Bus& output) const
{
    ChannelLayout widest = ChannelLayout::None;
    int width = 0;
    for (const OscillatorSlot& slot : slots)
    {
        const auto layout = static_cast<ChannelLayout>(slot.contract->GetNumChannels());
        if (const int channels = GetNumChannels(layout); channels > width)
        {
            widest = layout;
            width = channels;
        }
    }
    return width > 0 ? widest : output.GetLayout();
}

void Keygroup::PrepareSecondState()
{
    VoiceSource::PrepareSecondState();
    for (OscillatorSlot& slot : slots)
    {
        slot.element->Prepare(GetMaxBlockSize(), GetSampleRate());
        slot.element->SetOutputBus(0, nullptr);
    }
    oscillatorMixBus.reset();
    RouteOscillators();
}

void Keygroup::RefreshOutputBus()
{
    SetOutputBus(0, GetOutputBus(0));
}

void Keygroup::RouteOscillators()
{
    Bus* inner = GetInnerMixBus();
    // The previous oscillator bus lives until no oscillator uses it any more.
    std::unique_ptr<Bus> previous = std::move(oscillatorMixBus);
    if (inner != nullptr && slots.size() >= 2)
    {
        if (previous != nullptr && previous->GetLayout() == inner->GetLayout())
            oscillatorMixBus = std::move(previous);
        else
            oscillatorMixBus = std::make_unique<Bus>(inner->GetLayout(), static_cast<int>(GetMaxBlockSize()));
    }
    // One oscillator writes straight into the inner mix bus; several take turns in their own bus.
    Bus* target = slots.size() == 1 ? inner : oscillatorMixBus.get();
    for (OscillatorSlot& slot : slots)
        slot.element->SetOutputBus(0, target);
    MoveVoicePlanEpoch();
}

void Keygroup::UpdateStreaming(bool)
{
    for (OscillatorSlot& slot : slots)
        slot.contract->OnStreamingChanged();
}

// ---- Layer and tuning
// --------------------------------------------------------------------------------------------

void Keygroup::SetLayer(Layer* owner)
{
    VoiceSource::SetLayer(owner);
    MoveVoicePlanEpoch();
    // An oscillator added before the keygroup had a layer found no glide to connect to.
    // The same for its streaming setting, which the layer holds.
    if (owner != nullptr)
        for (const OscillatorSlot& slot : slots)
        {
            BindPortamento(*slot.element, *slot.contract);
            slot.contract->OnStreamingChanged();
        }
}

float Keygroup::ComputeTotalTuning() const noexcept
{
    float tuning = GetOwnTuning();
    if (const Layer* owner = GetLayer())
        tuning += owner->GetTotalTuning();
    return tuning;
}

void Keygroup::KillVoices()
{
    if (Layer* owner = GetLayer())
        owner->KillKeygroupVoices(this);
}

RecursiveLock* Keygroup::GetLayerLock() noexcept
{
    Layer* owner = GetLayer();
    return owner != nullptr ? &owner->GetVoiceLock() : nullptr;
}

bool Keygroup::GetLayerStreaming(bool& streaming) const noexcept
{
    const Layer* owner = GetLayer();
    if (owner == nullptr)
        return false;
    streaming = owner->IsStreaming();
    return true;
}

void Keygroup::GetControlSignalSourceNames(std::vector<String>& names)
{
    for (int controller = 0; controller < 128; ++controller)
        names.push_back(String("@MIDI CC ") + String::FromInt(controller));
    for (const char* name : kImplicitSources)
        names.emplace_back(name);
}
} // namespace vyr
