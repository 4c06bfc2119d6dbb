/*
 * Mixes the signal on the router's bus 0 into another bus of the element tree, scaled by a send
 * level. A new destination text is only stored at first; SetOutputBus and PostLoad have it
 * resolved to a bus pointer, which Render then uses without searching the tree. The level lives in
 * the states instead, and the prototype's setter also keeps a silent flag for IsSilent and moves a
 * shared count when that flag flips. The parameter ids all of this relies on are filled in by a
 * registration that runs once per process.
 */
#include "Vyr/Engine/Synth/BusRouter.h"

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
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace vyr
{
namespace
{
// The ids stay 0 until RegisterBusRouterParameters has run, so the static getters give usable
// values only after RegisterParameters.
struct BusRouterIds
{
    ParameterId gain = 0;
    ParameterId destination = 0;
    ParameterId preFader = 0;
};

BusRouterIds busRouterIds;
std::once_flag busRouterIdsRegistered;

// About +6 dB as a linear factor: 10^(6/20) = 1.9952623.
constexpr float kMaxSendLevel = 1.9952623f;
/** The middle of a send slider gives 5 % of the maximum: exponent -log2(0.05), the curve of shape 0.9. */
constexpr float kSendCurveShape = 0.9f;
constexpr std::int32_t kBusRouterPerSample = 1;
/** The format version of documents whose destinations are paths. */
constexpr int kPathVersion = 1;

void RegisterBusRouterParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterRange range{0.0f, kMaxSendLevel};
    ParameterDescription<float> gain("Gain", range, ParameterUnit::LinearGain, nullptr, 0.0f, false, false,
                                     kBusRouterPerSample);
    gain.displayName = "Send Level";
    gain.SetMapper(std::make_shared<CurveMapper>(range, kSendCurveShape));
    gain.mapper = std::make_shared<DummyMapper>(range);
    gain.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    gain.multiplicative = 1;
    busRouterIds.gain = registry.Register(gain);

    busRouterIds.destination = registry.Add(ParameterDescription<String>("Destination", String("?????"), false, true));

    ParameterDescription<bool> preFader("PreFader", false, false, true);
    preFader.SetFlag(ParameterFlag::modulatable, false);
    busRouterIds.preFader = registry.Register(preFader);

    ElementFactory::Instance().SetCreator(String("BusRouter"),
                                          [](const String&) { return std::make_shared<BusRouter>(); });
}
} // namespace

void BusRouter::RegisterParameters()
{
    // The constructor comes through here too, so later calls must cost little and must not
    // register twice. A thread that arrives during the first call waits until the ids are filled
    // in.
    std::call_once(busRouterIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       RegisterBusRouterParameters();
                   });
}

ParameterId BusRouter::GetGainId() noexcept
{
    return busRouterIds.gain;
}
ParameterId BusRouter::GetDestinationId() noexcept
{
    return busRouterIds.destination;
}
ParameterId BusRouter::GetPreFaderId() noexcept
{
    return busRouterIds.preFader;
}

BusRouter::BusRouter(const String& elementName) : ProcessingElement("BusRouter", elementName)
{
    // Must come first: the parameter infos below are built from the registered ids.
    RegisterParameters();
    SetStates(new BusRouterState(this), new BusRouterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The gain accessors take a state, so each state has its own level; destination and pre-fader
    // are kept once, on the router itself.
    infos.push_back(std::make_unique<ParameterInfo<float>>(busRouterIds.gain, this, &BusRouter::GetGainValue,
                                                           &BusRouter::SetGainValue));
    infos.push_back(std::make_unique<ParameterInfo<String>>(busRouterIds.destination, this, &BusRouter::GetDestination,
                                                            &BusRouter::SetDestination));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(busRouterIds.preFader, this, &BusRouter::GetPreFaderValue,
                                                          &BusRouter::SetPreFaderValue));
    AddParameterInfos(std::move(infos));
    // Looked up after AddParameterInfos, which hands over the info that Render reads the level
    // through.
    gainInfo = GetParameterInfo<float>(busRouterIds.gain);
    SetGenericIdTable({Element::GetBypassId(), busRouterIds.preFader, busRouterIds.gain});
}

BusRouter::~BusRouter() = default;

void BusRouter::SetDestination(const String& text)
{
    // New text counts as a path and bus name. LoadAttributes has to raise the flag again after
    // setting a bare name from an older document.
    legacyDestination = false;
    destinationText = text;
}

bool BusRouter::IsSilent()
{
    // Queued values go in first, so a level that is still pending reaches SetGainValue and the
    // flag before the flag is read.
    ApplyPendingParameters();
    return prototypeSilent.load(std::memory_order_relaxed);
}

void BusRouter::SetGainValue(BusRouterState* state, float gain)
{
    state->gain = gain;
    // Other states may carry their own levels, but only the prototype's decides the silent flag.
    if (state != GetPrototypeState())
        return;
    // Written as a negated comparison so that NaN counts as silent: NaN > 0 is false, while a test
    // for gain == 0 would let it through.
    const bool silent = !(std::fabs(gain) > 0.0f);
    // The count moves only when the flag flips: 0.5 to 0.7 leaves it alone, 0.7 to 0 moves it.
    if (prototypeSilent.exchange(silent, std::memory_order_relaxed) != silent)
        MoveSendLevelEpoch();
}

void BusRouter::NotifyParameterChanged(ParameterId id, bool markModified)
{
    ProcessingElement::NotifyParameterChanged(id, markModified);
    // Moves on any change of the level, even one that does not cross 0, because the new value may
    // still be queued and the flag not yet updated.
    if (id == busRouterIds.gain)
        MoveSendLevelEpoch();
}

// ---- Destination
// ----------------------------------------------------------------------------------------------

void BusRouter::SetDestinationBus(Bus* bus, std::shared_ptr<Bus> keeper)
{
    // Sending into its own input would mix a bus into itself.
    if (bus != nullptr && bus == GetOutputBus(0))
    {
        bus = nullptr;
        keeper.reset();
    }
    // Pointer and keeper are replaced together, so the keeper never holds a bus other than the
    // current destination.
    destination = bus;
    destinationKeeper = std::move(keeper);
}

void BusRouter::ResolveDestination()
{
    if (legacyDestination)
    {
        ResolveLegacyDestination();
        return;
    }
    // The last slash parts path from bus name: "../../Aux0" splits at index 5 into "../.." and
    // "Aux0".
    const std::optional<std::uint32_t> slash = destinationText.LastIndexOf('/');
    if (!slash)
    {
        // Without a slash the name is looked up among the router's own output buses; if that finds
        // bus 0, SetDestinationBus turns it into no destination.
        Bus* own = FindOutputBusByName(destinationText);
        SetDestinationBus(own, BasicSynthElement::ShareBusOf(this, own));
        return;
    }
    // A trailing "/" makes a lone ".." a path: the name alone would be looked up as a child.
    Element* target = FindElement(destinationText.Left(*slash) + "/");
    auto* processing = dynamic_cast<ProcessingElement*>(target);
    Bus* bus =
        processing != nullptr ? processing->FindOutputBusByName(destinationText.Mid(*slash + 1)) : nullptr;
    SetDestinationBus(bus, BasicSynthElement::ShareBusOf(target, bus));
}

void BusRouter::ResolveLegacyDestination()
{
    // Without a parent there is nothing to search; the bare name and its flag stay for a later
    // lookup.
    if (GetParent() == nullptr)
        return;
    String levels;
    for (Element* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        // Added before the bus is looked for, and also for ancestors that are not processing
        // elements, since the path must count every level. A bus "Aux0" found on the grandparent
        // gives "../../Aux0". The nearest match wins.
        levels += "../";
        auto* processing = dynamic_cast<ProcessingElement*>(ancestor);
        Bus* bus = processing != nullptr ? processing->FindOutputBusByName(destinationText) : nullptr;
        if (bus != nullptr)
        {
            SetDestinationBus(bus, BasicSynthElement::ShareBusOf(ancestor, bus));
            destinationText = levels + destinationText;
            legacyDestination = false;
            return;
        }
    }
    // Tried again at the next lookup: the bus may come with a later aux effect.
    SetDestinationBus(nullptr, nullptr);
}

void BusRouter::SetOutputBus(unsigned index, Bus* bus)
{
    // The base call goes first because SetDestinationBus compares the destination with the bus now
    // at index 0.
    ProcessingElement::SetOutputBus(index, bus);
    ResolveDestination();
}

void BusRouter::PostLoad()
{
    ProcessingElement::PostLoad();
    ResolveDestination();
}

// ---- Rendering
// ------------------------------------------------------------------------------------------------------

void BusRouter::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& processingState)
{
    Bus* source = GetOutputBus(0);
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    auto& state = static_cast<BusRouterState&>(processingState);
    const detail::PerSampleValue level =
        detail::ReadPerSampleParameter(context, gainInfo, state.subBlockOffset, state.gain);
    PanGainMixer mixer;
    mixer.law = PanGainMixer::kLinearLaw;
    mixer.constantGain = level.constant;
    mixer.gain = level.value;
    mixer.gainCurve = level.curve;
    // A send whose part of the host block starts some frames in mixes there.
    const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
    // Clears only a silent destination whose frame count differs from this block. One that already
    // carries signal is left alone, as clearing it would lose what other sends mixed in.
    if (offset == 0 && destination->IsSilent() && destination->GetNumFrames() != static_cast<int>(frames))
        destination->Clear();
    mixer.MixIntoAt(*source, *destination, offset, frames, context.GetScratchPool());
}

// ---- XML
// --------------------------------------------------------------------------------------------------------------

void BusRouter::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    ProcessingElement::SaveAttributes(node, version);
    // Set after the base call, which receives the same reference, so version 1 is what stands.
    version = kPathVersion;
}

bool BusRouter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    ProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        if (const char* bus = node != nullptr ? node->Attribute("DstBus") : nullptr)
            SetParameter(busRouterIds.destination, String(bus));
        if (const std::optional<float> volume = XmlGetOptionalFloat(node, "Volume"))
            SetParameter(busRouterIds.gain, ClampLoadedValue(*this, busRouterIds.gain, *volume));
    }
    // Has to follow the SetParameter calls: setting the destination clears this flag.
    if (version < kPathVersion)
        legacyDestination = true;
    return true;
}
} // namespace vyr
