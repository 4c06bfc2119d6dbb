/*
 * Runs an effect return: a chain of inserts works in place on bus 0, and the result is mixed with
 * gain and pan into bus 1 and fed to a level monitor. Registration runs once and fills the
 * parameter ids, which the constructor then binds to the element's accessors. Editing calls change
 * the chain through shared insert helpers, while Render only tries the chain's lock and gives up
 * the block when it is taken. SetOutputBus and PrepareSecondState keep the monitor's own bus in
 * step with bus 1 and the block size. Saving puts the chain below the node the base class wrote.
 */
#include "Vyr/Engine/Synth/AuxEffect.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/LoadedValues.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <array>
#include <mutex>

namespace vyr
{
namespace
{
// Ids handed out by the registry at run time. They are 0 until RegisterParameters has run, so the
// static getters below give 0 before that.
struct AuxEffectIds
{
    ParameterId gain = 0;
    ParameterId pan = 0;
    ParameterId preInsert = 0;
    ParameterId displayName = 0;
};

AuxEffectIds auxEffectIds;
std::once_flag auxEffectIdsRegistered;

constexpr float kMaxReturnGain = 1.9952623f;
/** Unity return gain sits at 80 % of a control's travel. */
constexpr float kUnityAtTravel = 0.8f;
constexpr std::int32_t kAuxEffectPerSample = 1;

void RegisterAuxEffectParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterRange gainRange{0.0f, kMaxReturnGain};
    ParameterDescription<float> gain("Gain", gainRange, ParameterUnit::LinearGain, nullptr, 1.0f, false,
                                     false, kAuxEffectPerSample);
    gain.displayName = "Return Gain";
    // The curve passes through the point (0.8, 1.0), so the gains above unity share the last fifth
    // of the travel.
    gain.SetMapper(std::make_shared<CurveMapper>(gainRange, CurvePoint{kUnityAtTravel, 1.0f}));
    // Assigned after SetMapper, so that this field ends up holding the DummyMapper whatever
    // SetMapper put there.
    gain.mapper = std::make_shared<DummyMapper>(gainRange);
    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    gain.multiplicative = 1;
    auxEffectIds.gain = registry.Register(gain);

    const ParameterRange panRange{-1.0f, 1.0f};
    ParameterDescription<float> pan("Pan", panRange, ParameterUnit::Pan, nullptr, 0.0f, false, false,
                                    kAuxEffectPerSample);
    pan.mapper = std::make_shared<DummyMapper>(panRange);
    auxEffectIds.pan = registry.Register(pan);

    ParameterDescription<bool> preInsert("PreInsert", true, false, true);
    // The value lives in the element's atomic and not in a state, so there is no per-voice copy
    // for modulation to write.
    preInsert.SetFlag(ParameterFlag::modulatable, false);
    auxEffectIds.preInsert = registry.Register(preInsert);

    auxEffectIds.displayName = registry.Add(ParameterDescription<String>("DisplayName", String("?????"), false, true));

    // Only stores the creator. Calling it here would construct an AuxEffect, whose constructor
    // enters the same call_once again before it has finished.
    ElementFactory::Instance().SetCreator(String("AuxEffect"),
                                          [](const String&) { return std::make_shared<AuxEffect>(); });
}
} // namespace

void AuxEffect::RegisterParameters()
{
    std::call_once(auxEffectIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       HasInsertEffectsInterface::RegisterParameters();
                       RegisterAuxEffectParameters();
                   });
}

ParameterId AuxEffect::GetGainId() noexcept
{
    return auxEffectIds.gain;
}
ParameterId AuxEffect::GetPanId() noexcept
{
    return auxEffectIds.pan;
}
ParameterId AuxEffect::GetPreInsertId() noexcept
{
    return auxEffectIds.preInsert;
}
ParameterId AuxEffect::GetDisplayNameId() noexcept
{
    return auxEffectIds.displayName;
}

AuxEffect::AuxEffect(const String& elementName)
    : ProcessingElement("AuxEffect", elementName), displayName(elementName)
{
    // Comes first because the ids used below must be set; for later elements it costs only the
    // call_once check.
    RegisterParameters();
    // Both states are AuxEffectState, and Clone keeps that type; the cast in Render and the gain
    // and pan accessors rely on it.
    SetStates(new AuxEffectState(this), new AuxEffectState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(auxEffectIds.gain, this, &AuxEffect::GetGainValue,
                                                           &AuxEffect::SetGainValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(auxEffectIds.pan, this, &AuxEffect::GetPanValue,
                                                           &AuxEffect::SetPanValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(auxEffectIds.preInsert, this, &AuxEffect::GetPreInsertValue,
                                                          &AuxEffect::SetPreInsertValue));
    infos.push_back(std::make_unique<ParameterInfo<String>>(auxEffectIds.displayName, this, &AuxEffect::GetDisplayName,
                                                            &AuxEffect::SetDisplayName));
    AddParameterInfos(std::move(infos));
    gainInfo = GetParameterInfo<float>(auxEffectIds.gain);
    panInfo = GetParameterInfo<float>(auxEffectIds.pan);
}

// The inserts go with the element's children, without removal signals.
AuxEffect::~AuxEffect()
{
    ForgetInserts();
}

// ---- Insert chain
// -----------------------------------------------------------------------------------------------

void AuxEffect::SetInsertEffect(ProcessingElement* effect, unsigned index)
{
    SetInsertEffectIn(*this, GetOutputBus(0), effect, index);
}

void AuxEffect::AddInsertEffectAt(ProcessingElement* effect, unsigned index)
{
    AddInsertEffectAtIn(*this, GetOutputBus(0), effect, index);
}

void AuxEffect::AddInsertEffect(ProcessingElement* effect)
{
    // The current count is the index past the last effect: with 2 effects in the chain the new one
    // goes in at index 2.
    AddInsertEffectAtIn(*this, GetOutputBus(0), effect, static_cast<unsigned>(GetNumInsertEffects()));
}

void AuxEffect::RemoveInsertEffect(ProcessingElement* effect)
{
    RemoveInsertEffectIn(*this, effect);
}

void AuxEffect::RemoveInsertEffectAt(unsigned index)
{
    RemoveInsertEffectAtIn(*this, index);
}

void AuxEffect::RemoveAllInsertEffects()
{
    RemoveAllInsertEffectsIn(*this);
}

// ---- Processing
// -------------------------------------------------------------------------------------------------

void AuxEffect::SetOutputBus(unsigned index, Bus* bus)
{
    // Taken before the base class changes the bus, since the comparison below needs the old
    // layout; a new bus 0 of the same layout causes no OutputChanged.
    const ChannelLayout before = GetOutputLayout(index);
    ProcessingElement::SetOutputBus(index, bus);
    if (index == 0)
    {
        ConnectInsertsToBus(bus);
        if (GetOutputLayout(0) != before)
            monitor.OutputChanged();
    }
    else if (index == 1)
    {
        // Dropped first, so that a null bus 1 leaves no monitor bus behind; FeedMonitor then
        // passes null in its place.
        monitorBus.reset();
        if (bus != nullptr)
        {
            monitorBus =
                std::make_unique<Bus>(bus->GetLayout(), static_cast<int>(GetMaxBlockSize()), nullptr);
            monitorBus->SetFlag(Bus::kClearOnFirstWrite, true);
        }
    }
    monitor.Resize();
}

void AuxEffect::Process(RenderContext& context, std::uint32_t frames)
{
    ProcessingElement::Process(context, frames);
    if (IsBypassed(context.GetElementState(*this)))
    {
        if (MonitoringHelper* meters = monitor.Current())
            meters->Feed(0, frames, nullptr, true);
    }
}

void AuxEffect::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& processingState)
{
    // The audio thread must not wait for an editing thread, so a taken lock skips the whole block:
    // no insert runs and nothing reaches bus 1.
    const ScopedRecursiveTryLock guard(GetInsertChainLock());
    if (!guard.IsLocked())
        return;
    Bus* input = GetOutputBus(0);
    if (input == nullptr)
        return;

    bool active = false;
    const std::vector<ProcessingElement*>& chain = GetInsertEffects();
    // An empty chain goes on only when idleWhenEmpty is off; active then stays false, so bus 1
    // gets nothing and the monitor gets silence.
    if (chain.empty() && idleWhenEmpty)
        return;
    for (ProcessingElement* effect : chain)
    {
        if (effect == nullptr)
            continue;
        // Read before Process runs. A bypassed effect is still processed but does not count as
        // active: with the first of two effects bypassed, the flag is false after the first and
        // true after the second.
        const bool bypassed = IsBypassed(context.GetElementState(*effect));
        effect->Process(context, frames);
        active = active || !bypassed;
    }

    auto& state = static_cast<AuxEffectState&>(processingState);
    const detail::PerSampleValue gain =
        detail::ReadPerSampleParameter(context, gainInfo, state.subBlockOffset, state.gain);
    const detail::PerSampleValue pan =
        detail::ReadPerSampleParameter(context, panInfo, state.subBlockOffset, state.pan);
    PanGainMixer mixer;
    mixer.law = PanGainMixer::kLinearLaw;
    mixer.constantGain = gain.constant;
    mixer.gain = gain.value;
    mixer.gainCurve = gain.curve;
    mixer.constantPan = pan.constant;
    mixer.pan = pan.value;
    mixer.panCurve = pan.curve;

    Bus* target = GetOutputBus(1);
    // The inserts have already changed the input bus in place, so mixing it into itself would add
    // the signal a second time; hence the test of target against input.
    if (active && target != nullptr && target != input)
        mixer.MixInto(*input, *target, frames, context.GetScratchPool());
    FeedMonitor(context, frames, active, mixer);
}

// Takes the mixer Render used for bus 1, so that the monitor gets the same gain and pan as the
// returned signal.
void AuxEffect::FeedMonitor(RenderContext& context, std::uint32_t frames, bool active,
                            const PanGainMixer& mixer)
{
    Bus* input = GetOutputBus(0);
    if (!active || input == nullptr)
        monitor.FeedSilence(frames);
    else
        monitor.Feed(context.GetScratchPool(), monitorBus.get(), *input, mixer, frames);
}

ParameterId AuxEffect::ResolveParameterId(ParameterId id) const
{
    // Positions 0 to 3 are mapped here and the rest by the base class. Index 1, for example, is
    // Gain normally and Bypass in chain mode, where PreInsert has no position.
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index >= 4)
        return ProcessingElement::ResolveParameterId(id);
    const std::array<ParameterId, 4> normal{Element::GetBypassId(), auxEffectIds.gain, auxEffectIds.pan, auxEffectIds.preInsert};
    const std::array<ParameterId, 4> inChain{auxEffectIds.displayName, Element::GetBypassId(), auxEffectIds.gain, auxEffectIds.pan};
    return chainMode ? inChain[index] : normal[index];
}

void AuxEffect::PrepareSecondState()
{
    ProcessingElement::PrepareSecondState();
    PrepareInserts(GetMaxBlockSize(), GetSampleRate());
    // The monitor bus was sized with the block size known when bus 1 was set, so it has to follow
    // a later change.
    if (monitorBus != nullptr)
        monitorBus->SetNumFrames(GetMaxBlockSize());
    monitor.Resize();
}

// ---- XML
// ----------------------------------------------------------------------------------------------------------

void AuxEffect::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    // Remembered to tell whether the base class wrote a node at all: if the last child is the same
    // afterwards, there is none to hang the inserts on.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    ProcessingElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before || GetInsertEffects().empty())
        return;
    tinyxml2::XMLElement* inserts = node->InsertNewChildElement(kInsertsTag);
    SaveInsertsInto(inserts, context);
}

bool AuxEffect::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                          int documentFormat)
{
    const bool loaded = ProcessingElement::LoadState(node, context, documentFormat);
    if (node == nullptr)
        return loaded;
    // LoadInsertsFrom stands to the left of && so that the chain is read even when the base load
    // failed; the result is true only if both succeed.
    if (documentFormat != DocumentFormat::legacy)
        return LoadInsertsFrom(node->FirstChildElement(kInsertsTag), context, documentFormat, true) && loaded;

    // Legacy documents list the effects among the node's own children.
    RemoveAllInsertEffects();
    for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        // made keeps the new element alive through its load and is let go at the end of the pass.
        // A child that is no insert effect or fails to load is left out of the chain and does not
        // alter the returned result.
        const ElementPtr made = ElementFactory::Instance().Create(child->Name());
        ProcessingElement* effect = detail::AsInsertEffect(made.get());
        if (effect != nullptr && effect->LoadState(child, context, DocumentFormat::legacy))
            AddInsertEffect(effect);
    }
    return loaded;
}

bool AuxEffect::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = ProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return loaded;
    const String name = GetName().Get();
    bool numbered = false;
    // The text after the first three characters is tried as a number: "Aux12" gives 12 and shows
    // as "Aux 13", while a name without a number there is shown unchanged.
    const std::int32_t number = name.Mid(3).ToInt(&numbered);
    SetDisplayName(numbered ? String("Aux %1").Arg(number + 1) : name);
    // The document's value is clamped before it is set; a node without "Volume" leaves the gain as
    // it is.
    if (const std::optional<float> volume = XmlGetOptionalFloat(node, "Volume"))
        SetParameter(auxEffectIds.gain, ClampLoadedValue(*this, auxEffectIds.gain, *volume));
    return true;
}
} // namespace vyr
