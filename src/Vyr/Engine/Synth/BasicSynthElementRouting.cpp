// The buses of a synth element (inner mix, aux, send and monitor buses), the attachment of aux effects and
// bus routers, and the routing of children by their "OutputName".
#include "Vyr/Engine/Synth/BasicSynthElement.h"

#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/Engine/Runtime/VoicePlanEpoch.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/RegularExpression.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vyr
{
namespace
{
const char* const kAuxNamePrefix = "Aux";
const char* const kSendNamePrefix = "AuxSend";
/** Older documents name the host outputs after the product. */
const char* const kLegacyOutputWord = "Tessorin";

/** The current name of a host output that an older document names after the product ("Tessorin 2", or a
    name holding the pair of channels "3-4"); false when the name is not such a name. A pair wins over the
    leading word: "Tessorin 3-4" is Out 3 (the word alone would give "Out 3-4", which no output is called). */
bool RewriteLegacyBusName(const String& name, String& rewritten)
{
    if (!name.Contains(kLegacyOutputWord))
        return false;
    RegularExpression pairOfChannels(String("(\\d+)-(\\d+)"));
    if (pairOfChannels.SetPattern(name) >= 3)
    {
        int start = 0;
        int end = 0;
        bool ok = false;
        const std::int32_t first = pairOfChannels.GetGroup(1, start, end).ToInt(&ok);
        if (ok)
        {
            // Outputs are stereo pairs from "Out 2" on: channels 1-2 are Out 2, 3-4 Out 3.
            rewritten = String("Out %1").Arg((first - 1) / 2 + 2);
            return true;
        }
    }
    const String word(kLegacyOutputWord);
    if (!name.StartsWith(word))
        return false;
    rewritten = name.Replace(word, String("Out"));
    return true;
}
} // namespace

// ---- Buses
// ------------------------------------------------------------------------------------------------------

std::shared_ptr<Bus> BasicSynthElement::MakeBus(const Bus& model, const String& name) const
{
    auto bus = std::make_shared<Bus>(model.GetLayout(), static_cast<int>(GetMaxBlockSize()));
    if (!name.IsNull())
        bus->SetName(name);
    return bus;
}

ChannelLayout BasicSynthElement::GetInnerMixLayout(const Bus& output) const
{
    return output.GetLayout();
}

Bus* BasicSynthElement::GetAuxBus(std::size_t index) const noexcept
{
    return index < auxBuses.size() ? auxBuses[index].get() : nullptr;
}

Bus* BasicSynthElement::GetSendBus(std::size_t index) const noexcept
{
    return index < sendBuses.size() ? sendBuses[index].get() : nullptr;
}

std::shared_ptr<Bus> BasicSynthElement::ShareBus(const Bus* bus) const
{
    if (bus == nullptr)
        return nullptr;
    if (innerBus.get() == bus)
        return innerBus;
    for (const auto* list : {&auxBuses, &sendBuses})
        for (const std::shared_ptr<Bus>& held : *list)
            if (held.get() == bus)
                return held;
    return nullptr;
}

std::shared_ptr<Bus> BasicSynthElement::ShareBusOf(Element* element, const Bus* bus)
{
    if (element == nullptr || bus == nullptr)
        return nullptr;
    if (const auto* synthElement = dynamic_cast<const BasicSynthElement*>(element))
    {
        if (std::shared_ptr<Bus> shared = synthElement->ShareBus(bus))
            return shared;
    }
    // Output buses of an element that belong to its parent: the inner bus, an aux or a send bus.
    if (const auto* parent = dynamic_cast<const BasicSynthElement*>(element->GetParent()))
        return parent->ShareBus(bus);
    return nullptr;
}

void BasicSynthElement::SetOutputBus(unsigned index, Bus* bus)
{
    const ChannelLayout before = GetOutputLayout(index);
    ProcessingElement::SetOutputBus(index, bus);
    if (index != 0)
        return;
    if (GetOutputLayout(0) != before)
        monitor.OutputChanged();

    RebuildMonitorBus(bus);
    std::shared_ptr<Bus> inner =
        bus != nullptr ? std::make_shared<Bus>(GetInnerMixLayout(*bus), static_cast<int>(GetMaxBlockSize()))
                       : nullptr;
    // The old inner bus stays until every user has been given the new one.
    const std::shared_ptr<Bus> oldInner = std::exchange(innerBus, inner);
    RebuildAuxBuses(bus, inner.get());
    RouteChildOutputs(inner.get());
    ConnectInsertsToBus(inner.get());
    RebuildSendBuses(bus);
    monitor.Resize();
    // The inner bus's layout decides the voice passes' mix.
    MoveVoicePlanEpoch();
}

void BasicSynthElement::RebuildMonitorBus(Bus* bus)
{
    if (bus == nullptr)
    {
        monitorBus.reset();
        return;
    }
    // Its channel memory is lent by the render arena each block.
    monitorBus = std::make_unique<Bus>(bus->GetLayout(), static_cast<int>(GetMaxBlockSize()), nullptr,
                                       Bus::Naming::MainOut);
    monitorBus->SetFlag(Bus::kClearOnFirstWrite, true);
}

void BasicSynthElement::RebuildAuxBuses(Bus* bus, Bus* inner)
{
    std::vector<std::shared_ptr<Bus>> fresh;
    fresh.reserve(GetAuxEffects().size());
    for (std::size_t i = 0; i < GetAuxEffects().size(); ++i)
    {
        auto* aux = static_cast<AuxEffect*>(GetAuxEffects()[i]);
        std::shared_ptr<Bus> auxBus = bus != nullptr ? MakeBus(*bus, aux->GetName()) : nullptr;
        SetOutputBus(static_cast<unsigned>(1 + i), auxBus.get());
        aux->SetOutputBus(0, auxBus.get());
        aux->SetOutputBus(1, inner);
        fresh.push_back(std::move(auxBus));
    }
    // Old buses go once nothing holds them: routes by name to them keep them until they are routed anew.
    auxBuses.swap(fresh);
}

void BasicSynthElement::RebuildSendBuses(Bus* bus)
{
    const std::size_t auxCount = GetAuxEffects().size();
    std::vector<std::shared_ptr<Bus>> fresh;
    fresh.reserve(busRouters.size());
    for (std::size_t j = 0; j < busRouters.size(); ++j)
    {
        BusRouter* router = busRouters[j];
        std::shared_ptr<Bus> sendBus = bus != nullptr ? MakeBus(*bus, router->GetName()) : nullptr;
        SetOutputBus(static_cast<unsigned>(1 + auxCount + j), sendBus.get());
        router->SetOutputBus(0, sendBus.get());
        fresh.push_back(std::move(sendBus));
    }
    sendBuses.swap(fresh);
    sendBusesInUse = true;
}

// ---- Aux effects
// -------------------------------------------------------------------------------------------------

void BasicSynthElement::AddAuxEffect(Element* auxEffect)
{
    auto* aux = dynamic_cast<AuxEffect*>(auxEffect);
    if (aux == nullptr)
        return;
    if (aux->GetName().Get().IsEmpty())
        aux->SetName(MakeUniqueName(kAuxNamePrefix, 0));
    auxEffects.push_back(aux);
    if (IsPrepared())
    {
        aux->Prepare(GetMaxBlockSize(), GetSampleRate());
        Bus* output = GetOutputBus(0);
        std::shared_ptr<Bus> auxBus = output != nullptr ? MakeBus(*output, aux->GetName()) : nullptr;
        // The aux-bus list is parallel to the aux list from the first preparation on.
        auxBuses.resize(auxEffects.size() - 1);
        auxBuses.push_back(auxBus);
        SetOutputBus(static_cast<unsigned>(auxEffects.size() + busRouters.size()), auxBus.get());
        aux->SetOutputBus(0, auxBus.get());
        aux->SetOutputBus(1, innerBus.get());
    }
    detail::AdoptOrInsert(*this, *aux);
    RefreshRoutesIfPrepared();
    monitor.Resize();
    MoveVoicePlanEpoch();
}

void BasicSynthElement::RemoveAuxEffect(Element* auxEffect)
{
    const auto place = std::find(auxEffects.begin(), auxEffects.end(), auxEffect);
    if (place == auxEffects.end())
        return;
    const auto position = static_cast<std::size_t>(place - auxEffects.begin());
    auxEffects.erase(place);

    // Held here until the aux effect is gone and every route has been resolved anew: the effect, its
    // inserts, sends and children routed by name may still point at it.
    std::shared_ptr<Bus> held;
    if (position < auxBuses.size())
    {
        held = std::move(auxBuses[position]);
        auxBuses.erase(auxBuses.begin() + static_cast<std::ptrdiff_t>(position));
        // By the bus itself, not by its name: two aux effects may share a name.
        if (held != nullptr)
            RemoveOutputBus(held.get());
    }
    detail::ReleaseAndDetach(*this, *static_cast<AuxEffect*>(auxEffect));
    RefreshRoutesIfPrepared();
    monitor.Resize();
    MoveVoicePlanEpoch();
}

void BasicSynthElement::RemoveAllAuxEffects()
{
    while (!auxEffects.empty())
    {
        Element* aux = auxEffects.front();
        auxEffects.erase(auxEffects.begin());
        detail::ReleaseAndDetach(*this, *static_cast<AuxEffect*>(aux));
    }
    std::vector<std::shared_ptr<Bus>> held;
    held.swap(auxBuses);
    for (const std::shared_ptr<Bus>& bus : held)
        if (bus != nullptr)
            RemoveOutputBus(bus.get());
    RefreshRoutesIfPrepared();
    monitor.Resize();
    MoveVoicePlanEpoch();
}

// ---- Bus routers
// --------------------------------------------------------------------------------------------------

void BasicSynthElement::AddBusRouter(BusRouter* router)
{
    if (router == nullptr)
        return;
    if (router->GetName().Get().IsEmpty())
        router->SetName(MakeUniqueName(kSendNamePrefix, 0));
    busRouters.push_back(router);
    BusRouter::MoveSendLevelEpoch();
    detail::AdoptOrInsert(*this, *router);
    if (IsPrepared())
    {
        Bus* output = GetOutputBus(0);
        std::shared_ptr<Bus> sendBus = output != nullptr ? MakeBus(*output, router->GetName()) : nullptr;
        sendBuses.resize(busRouters.size() - 1);
        sendBuses.push_back(sendBus);
        sendBusesInUse = true;
        SetOutputBus(static_cast<unsigned>(GetAuxEffects().size() + busRouters.size()), sendBus.get());
        router->Prepare(GetMaxBlockSize(), GetSampleRate());
        router->SetOutputBus(0, sendBus.get());
    }
    BusRouterAdded.Emit(this, router);
    monitor.Resize();
}

void BasicSynthElement::RemoveAllBusRouters()
{
    while (!busRouters.empty())
    {
        BusRouter* router = busRouters.front();
        busRouters.erase(busRouters.begin());
        BusRouter::MoveSendLevelEpoch();
        BusRouterRemoved.Emit(this, router);
        detail::ReleaseAndDetach(*this, *router);
    }
    std::vector<std::shared_ptr<Bus>> held;
    held.swap(sendBuses);
    for (const std::shared_ptr<Bus>& bus : held)
        if (bus != nullptr)
            RemoveOutputBus(bus.get());
    monitor.Resize();
}

// ---- Routing of children
// --------------------------------------------------------------------------------------------

BasicSynthElement::Route BasicSynthElement::ResolveChildRoute(BasicSynthElement& child, Bus* defaultBus,
                                                              bool rewriteLegacy)
{
    const ParameterId outputNameId = GetOutputNameId();
    if (child.GetParameterInfo<String>(outputNameId) == nullptr)
        return Route{defaultBus, nullptr};
    const String value = child.GetOutputName();
    if (value.IsEmpty())
        return Route{defaultBus, nullptr};

    const std::optional<std::uint32_t> slash = value.LastIndexOf('/');
    const String path = slash ? value.Left(*slash) : String();
    String busName = slash ? value.Mid(*slash + 1) : value;
    // A trailing "/" makes a lone ".." (or "$Engine") a path: the name alone would be looked up as a child.
    Element* target = slash ? child.FindElement(path + "/") : this;
    if (target == nullptr)
        return Route{};

    if (String rewritten; rewriteLegacy && RewriteLegacyBusName(busName, rewritten))
    {
        busName = rewritten;
        child.SetParameter(outputNameId, slash ? path + "/" + busName : busName);
    }
    auto* processing = dynamic_cast<ProcessingElement*>(target);
    Bus* bus = processing != nullptr ? processing->FindOutputBusByName(busName) : nullptr;
    return Route{bus, ShareBusOf(target, bus)};
}

void BasicSynthElement::ApplyChildRoute(std::size_t index, Route route, bool onlyWhenChanged)
{
    BasicSynthElement* child = children[index];
    if (!onlyWhenChanged || child->GetOutputBus(0) != route.bus)
        child->SetOutputBus(0, route.bus);
    // Replaced only now: the child has let go of the bus the old keeper held.
    childRouteKeepers[index] = std::move(route.keeper);
}

void BasicSynthElement::RouteChildOutputs(Bus* defaultBus)
{
    for (std::size_t index = 0; index < children.size(); ++index)
        ApplyChildRoute(index, ResolveChildRoute(*children[index], defaultBus, true), false);
}

void BasicSynthElement::RouteChildOutput(BasicSynthElement* child)
{
    if (child == nullptr)
        return;
    const auto place = std::find(children.begin(), children.end(), child);
    if (place == children.end())
        return;
    // Preparing the parent later routes nothing: a child joining an unprepared parent that has its bus
    // already is routed now, or it would stay without an output until the parent's bus changed.
    if (IsPrepared())
        child->Prepare(GetMaxBlockSize(), GetSampleRate());
    else if (innerBus == nullptr)
        return;
    const auto index = static_cast<std::size_t>(place - children.begin());
    ApplyChildRoute(index, ResolveChildRoute(*child, innerBus.get(), false), false);
}

void BasicSynthElement::RefreshRoutes()
{
    for (std::size_t index = 0; index < children.size(); ++index)
    {
        if (children[index]->GetOutputName().IsNotEmpty())
            ApplyChildRoute(index, ResolveChildRoute(*children[index], innerBus.get(), false), true);
    }
    for (BusRouter* router : busRouters)
        router->ResolveDestination();
    for (BasicSynthElement* child : children)
        child->RefreshRoutes();
}

void BasicSynthElement::RefreshRoutesIfPrepared()
{
    if (IsPrepared() && !destroying)
        RefreshRoutes();
}
} // namespace vyr
