// The layer element: its parameters, construction and destruction, its keygroups and key map, the settings
// its program hands it, and the element operations it overrides.
#include "Vyr/Engine/Layers/Layer.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include "Vyr/Engine/Layers/AlternateModulation.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Elements/AsyncSignalChannel.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Engine/Layers/VoiceIndexSources.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
struct LayerIds
{
    ParameterId lowKey = 0;
    ParameterId highKey = 0;
    ParameterId customPolyphony = 0;
    ParameterId playMode = 0;
    ParameterId portamentoTime = 0;
    ParameterId portamentoCurve = 0;
    ParameterId portamentoMode = 0;
    ParameterId voiceCount = 0;
    ParameterId numVoicesPerNote = 0;
    ParameterId velocityCurve = 0;
};

LayerIds layerIds;
std::once_flag layerIdsRegistered;

constexpr IntParameterRange kLayerKeyRange{0, 127};
/** The most voices a layer may hold by its own limit, and start per note. */
constexpr std::int32_t kMaxVoices = 256;
constexpr ParameterRange kPortamentoTimeRange{0.0f, 10.0f};
constexpr float kDefaultPortamentoTime = 0.03f;
/** Short glide times get most of the control's travel. */
constexpr float kPortamentoTimeShape = 0.9f;
constexpr ParameterRange kPortamentoCurveRange{-1.0f, 1.0f};
/** From the power curves below 0 up to a fixed velocity of 127. */
constexpr ParameterRange kVelocityCurveRange{-1.0f, 127.0f};
const char* const kPortamentoName = "Portamento";
const char* const kAlternateName = "@Alternate";
const char* const kKeygroupPrefix = "Keygroup ";
const char* const kPolyphonyName = "Polyphony";
/** Held-back notes that fit before the lists grow. */
constexpr std::size_t kHeldBackCapacity = 64;

const char* const kPlayModeLabels[] = {"Poly", "Poly Portamento", "Mono Retrigger", "Mono Portamento",
                                       "Mono Portamento Slide"};
const char* const kPortamentoModeLabels[] = {"Constant Time", "Proportional Time"};

/** An int the layer keeps itself: saved, never modulated. */
ParameterDescription<std::int32_t> LayerElementInt(const char* name, std::int32_t defaultValue,
                                              IntParameterRange range,
                                              ParameterUnit unit = ParameterUnit::Generic)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, unit, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

template <std::size_t N>
void LayerSetOptions(ParameterDescription<std::int32_t>& description, const char* const (&labels)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        description.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    description.setupEnum();
}

void RegisterLayerParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    // The key range filters notes as they arrive: set at once, never deferred.
    for (auto [id, name, value] : {std::tuple{&layerIds.lowKey, "LowKey", kLayerKeyRange.min},
                                   std::tuple{&layerIds.highKey, "HighKey", kLayerKeyRange.max}})
    {
        auto description = LayerElementInt(name, value, kLayerKeyRange, ParameterUnit::MidiKey);
        description.widgetKind = ParameterWidget::Spinner;
        description.SetFlag(ParameterFlag::immediate, true);
        *id = registry.Register(description);
    }

    auto customPolyphony = LayerElementInt("CustomPolyphony", 0, IntParameterRange{0, kMaxVoices});
    customPolyphony.widgetKind = ParameterWidget::Spinner;
    layerIds.customPolyphony = registry.Register(customPolyphony);

    auto playMode = LayerElementInt("PlayMode", Layer::kPoly, IntParameterRange{0, 4});
    LayerSetOptions(playMode, kPlayModeLabels);
    layerIds.playMode = registry.Register(playMode);

    ParameterDescription<float> portamentoTime(
        "PortamentoTime", kPortamentoTimeRange, ParameterUnit::Seconds,
        std::make_shared<CurveMapper>(kPortamentoTimeRange, kPortamentoTimeShape), kDefaultPortamentoTime);
    layerIds.portamentoTime = registry.Register(portamentoTime);

    ParameterDescription<float> portamentoCurve("PortamentoCurve", kPortamentoCurveRange,
                                                ParameterUnit::PercentNormalized, nullptr, 0.0f);
    layerIds.portamentoCurve = registry.Register(portamentoCurve);

    auto portamentoMode = LayerElementInt("PortamentoMode", 0, IntParameterRange{0, 1});
    LayerSetOptions(portamentoMode, kPortamentoModeLabels);
    layerIds.portamentoMode = registry.Register(portamentoMode);

    // Computed from the voice set: never loaded, never saved.
    ParameterDescription<std::int32_t> voiceCount("VoiceCount", 0, ParameterUnit::Generic, true, true);
    voiceCount.SetFlag(ParameterFlag::modulatable, false);
    voiceCount.SetFlag(ParameterFlag::serialize, false);
    layerIds.voiceCount = registry.Register(voiceCount);

    auto numVoicesPerNote = LayerElementInt("NumVoicesPerNote", 1, IntParameterRange{1, kMaxVoices});
    layerIds.numVoicesPerNote = registry.Register(numVoicesPerNote);

    ParameterDescription<float> velocityCurve("VelocityCurve", kVelocityCurveRange, ParameterUnit::Generic,
                                              nullptr, 0.0f, false, true);
    velocityCurve.SetFlag(ParameterFlag::modulatable, false);
    velocityCurve.step = 1.0f;
    layerIds.velocityCurve = registry.Register(velocityCurve);

    ElementFactory::Instance().SetCreator(String("Layer"),
                                          [](const String&) { return std::make_shared<Layer>(String()); });
    InstallVoiceIndexSourceMaker();
}
} // namespace

void Layer::RegisterParameters()
{
    std::call_once(layerIdsRegistered,
                   []
                   {
                       BasicSynthElement::RegisterParameters();
                       RegisterLayerParameters();
                   });
}

ParameterId Layer::GetLowKeyId() noexcept
{
    return layerIds.lowKey;
}
ParameterId Layer::GetHighKeyId() noexcept
{
    return layerIds.highKey;
}
ParameterId Layer::GetCustomPolyphonyId() noexcept
{
    return layerIds.customPolyphony;
}
ParameterId Layer::GetPlayModeId() noexcept
{
    return layerIds.playMode;
}
ParameterId Layer::GetPortamentoTimeId() noexcept
{
    return layerIds.portamentoTime;
}
ParameterId Layer::GetPortamentoCurveId() noexcept
{
    return layerIds.portamentoCurve;
}
ParameterId Layer::GetPortamentoModeId() noexcept
{
    return layerIds.portamentoMode;
}
ParameterId Layer::GetVoiceCountId() noexcept
{
    return layerIds.voiceCount;
}
ParameterId Layer::GetNumVoicesPerNoteId() noexcept
{
    return layerIds.numVoicesPerNote;
}
ParameterId Layer::GetVelocityCurveId() noexcept
{
    return layerIds.velocityCurve;
}

// ---- Construction -----------------------------------------------------------------------------------------

Layer::Layer(const String& elementName) : SynthSoloElement("Layer", elementName)
{
    // Through the library's one entry point, so that layerIds never depend on which element came first.
    RegisterSynthElementTypes();
    VoiceContextPool::Instance();
    nextBeatEvents.reserve(kHeldBackCapacity);
    nextBarEvents.reserve(kHeldBackCapacity);
    returningNotes.reserve(2 * kHeldBackCapacity);
    ReservePendingEvents(kPendingRingCapacity);
    SetStates(new LayerState(this), new LayerState(this));

    auto* glide = new Portamento(String(kPortamentoName), kDefaultPortamentoTime, 0.0f);
    glide->SetSavedWithParent(false);
    AddControlSignalSource(glide);
    portamento = glide;

    using Self = Layer;
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    const auto bindInt = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, getter, setter)); };
    const auto bindFloat = [&](ParameterId id, auto getter, auto setter)
    { own.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bindInt(layerIds.playMode, &Self::GetPlayMode, &Self::SetPlayMode);
    bindInt(layerIds.portamentoMode, &Self::GetPortamentoMode, &Self::SetPortamentoMode);
    bindInt(layerIds.voiceCount, &Self::GetVoiceCountValue, nullptr);
    bindInt(layerIds.numVoicesPerNote, &Self::GetNumVoicesPerNote, &Self::SetNumVoicesPerNote);
    bindInt(layerIds.customPolyphony, &Self::GetCustomPolyphony, &Self::SetCustomPolyphony);
    bindInt(layerIds.lowKey, &Self::GetLowKey, &Self::SetLowKey);
    bindInt(layerIds.highKey, &Self::GetHighKey, &Self::SetHighKey);
    bindFloat(layerIds.portamentoTime, &Self::GetPortamentoTimeValue, &Self::SetPortamentoTimeValue);
    bindFloat(layerIds.portamentoCurve, &Self::GetPortamentoCurveValue, &Self::SetPortamentoCurveValue);
    bindFloat(layerIds.velocityCurve, &Self::GetVelocityCurve, &Self::SetVelocityCurve);
    // A layer has no tuning, transposition or exclusive group of its own: its keygroups and its part have.
    namespace P = SynthElementParameter;
    BindCommonParameters(P::panLaw | P::gain | P::pan | P::displayName | P::outputName | P::mute | P::solo |
                             P::midiMute,
                         std::move(own));
    // After the binding, which sets filtering by the transposition alone: the layer filters every event by
    // its key range and layer index.
    SetFiltersEvents(true);

    AddChildAlias(String("Selected Keygroups"), String("Keygroup*"));
}

Layer::~Layer()
{
    destroying = true;
    {
        // Waited for on any thread: the voices must go before the layer does.
        const ScopedRecursiveLock guard(voiceLock);
        KillAllVoices();
    }
    // Their resets moved the lives on; a walk of a table other layers share that read one before may still
    // try this layer's lock.
    if (listedAbroad)
        HandleExclusiveGroupInterface::WaitForChokeWalks();
    while (!keygroups.empty())
    {
        VoiceSource* keygroup = keygroups.front();
        keygroups.erase(keygroups.begin());
        RemoveFromKeyMap(keygroup);
        keygroup->SetLayer(nullptr);
        RemoveChild(keygroup);
    }
    RemoveAllChildren();
    VoiceContextPool::Instance().AdjustReserveTarget(
        -static_cast<std::ptrdiff_t>(reservedVoices.exchange(0)));
    EmitDestroyed();
}

// ---- Parameters -------------------------------------------------------------------------------------------

void Layer::SetPlayMode(std::int32_t mode) noexcept
{
    playMode =
        std::clamp(mode, static_cast<std::int32_t>(kPoly), static_cast<std::int32_t>(kMonoPortamentoSlide));
}

std::int32_t Layer::GetPortamentoMode() const noexcept
{
    return portamento->GetMode();
}

void Layer::SetPortamentoMode(std::int32_t mode) noexcept
{
    portamento->SetMode(mode);
}

ElementState* Layer::PortamentoStateFor(const LayerState* state) const noexcept
{
    return state != nullptr && state == GetLiveState() ? portamento->GetLiveState()
                                                       : portamento->GetPrototypeState();
}

float Layer::GetPortamentoTimeValue(LayerState* state) const
{
    return Portamento::GetTime(PortamentoStateFor(state));
}

void Layer::SetPortamentoTimeValue(LayerState* state, float seconds)
{
    Portamento::SetTime(PortamentoStateFor(state), seconds);
}

float Layer::GetPortamentoCurveValue(LayerState* state) const
{
    return Portamento::GetCurve(PortamentoStateFor(state));
}

void Layer::SetPortamentoCurveValue(LayerState* state, float curve)
{
    Portamento::SetCurve(PortamentoStateFor(state), curve);
}

void Layer::SetCustomPolyphony(std::int32_t voices)
{
    customPolyphony = std::clamp(voices, 0, kMaxVoices);
    Element* parent = GetParent();
    if (parent == nullptr)
        return;
    const ParameterId polyphony = parent->GetParameterId(kPolyphonyName);
    SetVoiceLimit(polyphony != 0 ? parent->GetParameter<std::int32_t>(polyphony) : voiceLimit);
}

void Layer::SetNumVoicesPerNote(std::int32_t count)
{
    voicesPerNote = std::clamp(count, 1, kMaxVoices);
    // Busy on the render's thread: the voices of a unison index gone play on until they end.
    const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
    if (!hold.owns_lock())
        return;
    for (Node& node : voices.InOrder())
    {
        VoiceContext& voice = *node.voice;
        if (!voice.IsStolen() && voice.GetState() != VoiceContext::State::Stopping &&
            voice.GetUnisonIndex() >= voicesPerNote)
            FadeNode(node);
    }
}

// ---- Settings from the program ----------------------------------------------------------------------------

void Layer::SetStreaming(bool streaming)
{
    KillAllVoices();
    if (streaming == streamingOn)
        return;
    streamingOn = streaming;
    for (VoiceSource* keygroup : keygroups)
        keygroup->UpdateStreaming(streaming);
}

void Layer::SetVoiceLimit(std::int32_t programPolyphony)
{
    const std::int32_t limit = customPolyphony != 0 ? customPolyphony : programPolyphony;
    {
        // Busy on the render's thread, the surplus is left to the next voice starts, which steal.
        const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
        if (hold.owns_lock() && limit < voiceLimit)
            for (std::int32_t surplus = countedVoices - limit; surplus > 0; --surplus)
                StealVoice();
        voiceLimit = limit;
    }
    // A limit set from the audio thread (a deferred parameter) only moves the target: the contexts are made
    // at the next preparation.
    UpdateVoiceReserve(IsMessageThread());
}

void Layer::UpdateVoiceReserve(bool topUp)
{
    const std::int32_t share = IsPrepared() ? std::max(voiceLimit, 0) : 0;
    VoiceContextPool& pool = VoiceContextPool::Instance();
    if (const std::int32_t held = reservedVoices.exchange(share); held != share)
        pool.AdjustReserveTarget(static_cast<std::ptrdiff_t>(share) - held);
    if (!topUp)
        return;
    pool.TopUp();
    // The voice set's nodes too, off the audio thread: its starts up to the limit take no memory then.
    const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
    if (hold.owns_lock())
        voices.Reserve(static_cast<std::size_t>(share));
}

void Layer::SetNoteVoiceLimit(std::int32_t voicesPerKey)
{
    const std::unique_lock<RecursiveLock> hold = HoldVoiceLock();
    if (hold.owns_lock() && voicesPerKey > 0 && (voicesPerKey < noteVoiceLimit || noteVoiceLimit <= 0))
        for (std::int32_t key = 0; key < MidiState::kKeyCount; ++key)
            for (std::int32_t surplus = CountUnstolenVoicesOfKey(key) - voicesPerKey; surplus > 0; --surplus)
                StealNoteVoice(key);
    noteVoiceLimit = voicesPerKey;
}

// ---- Keygroups and key map --------------------------------------------------------------------------------

const std::vector<Layer::KeyMapEntry>& Layer::GetKeyMapList(std::int32_t key) const noexcept
{
    static const std::vector<KeyMapEntry> none;
    return key >= 0 && key < MidiState::kKeyCount ? keyMap[static_cast<std::size_t>(key)] : none;
}

void Layer::FileInKeyMap(VoiceSource* keygroup)
{
    const KeyMapEntry entry{keygroup, keygroup->GetLowVelocity(), keygroup->GetHighVelocity()};
    // Keys outside 0..127 have no list; a range whose low key lies above its high key files nothing.
    const std::int32_t first = std::max(keygroup->GetLowKey(), 0);
    const std::int32_t last = std::min(keygroup->GetHighKey(), MidiState::kKeyCount - 1);
    for (std::int32_t key = first; key <= last; ++key)
        keyMap[static_cast<std::size_t>(key)].push_back(entry);
}

void Layer::RemoveFromKeyMap(const VoiceSource* keygroup)
{
    for (std::vector<KeyMapEntry>& list : keyMap)
        std::erase_if(list, [keygroup](const KeyMapEntry& entry) { return entry.keygroup == keygroup; });
}

void Layer::AddKeygroup(VoiceSource* keygroup)
{
    if (keygroup == nullptr || std::find(keygroups.begin(), keygroups.end(), keygroup) != keygroups.end())
        return;
    if (keygroup->GetName().Get().IsEmpty())
    {
        keygroup->SetName(MakeUniqueName(String(kKeygroupPrefix), 0));
        AddChild(keygroup);
        // The keygroup now bears the first free name, so its display number is the next one up.
        keygroup->SetDisplayName(MakeUniqueName(String(kKeygroupPrefix), 0));
    }
    else
    {
        AddChild(keygroup);
    }
    keygroup->SetLayer(this);
    if (IsPrepared())
        RouteChildOutputs(voiceBus.get());
    keygroups.push_back(keygroup);
    FileInKeyMap(keygroup);
    KeygroupAdded.Emit(this, keygroup);
}

void Layer::UpdateKeyMap(VoiceSource* keygroup)
{
    if (keygroup == nullptr)
        return;
    RemoveFromKeyMap(keygroup);
    if (std::find(keygroups.begin(), keygroups.end(), keygroup) != keygroups.end())
        FileInKeyMap(keygroup);
}

void Layer::RemoveKeygroup(VoiceSource* keygroup, bool notify)
{
    const auto place = std::find(keygroups.begin(), keygroups.end(), keygroup);
    if (place == keygroups.end())
        return;
    // Its voices and held notes point at it: they go before it can.
    KillKeygroupVoices(keygroup);
    ForgetHeldNotes(keygroup);
    keygroups.erase(place);
    RemoveFromKeyMap(keygroup);
    if (notify)
        KeygroupRemoved.Emit(this, keygroup);
    keygroup->SetLayer(nullptr);
    RemoveChild(keygroup);
}

void Layer::RemoveAllKeygroups(bool notify)
{
    while (!keygroups.empty())
        RemoveKeygroup(keygroups.front(), notify);
}

// ---- Element operations -----------------------------------------------------------------------------------

void Layer::ResetState()
{
    SynthSoloElement::ResetState();
    KillAllVoices();
}

ControlSignalSource* Layer::FindControlSignalSource(const String& path, bool create)
{
    if (auto* own = dynamic_cast<ControlSignalSource*>(FindElement(path)))
        return own;
    if (path == kAlternateName)
    {
        for (ProcessingElement* source : GetControlSignalSources())
            if (source->GetName().Get() == path)
                if (auto* alternate = dynamic_cast<ControlSignalSource*>(source))
                    return alternate;
        if (!create)
            return nullptr;
        // One sequence per layer: every keygroup connection to "@Alternate" shares this one.
        auto* alternate = new AlternateModulation();
        alternate->SetSavedWithParent(false);
        ScopedRecursiveLock guard(GetLock());
        AddControlSignalSource(alternate);
        return alternate;
    }
    return SynthSoloElement::FindControlSignalSource(path, create);
}

bool Layer::ReleaseVoiceStatesOf(const Element& element)
{
    if (destroying)
        return false;
    RemoveElementFromVoices(element);
    return true;
}
} // namespace vyr
