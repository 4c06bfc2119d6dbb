/*
 * Binds a modulation source, found by path, to the parameter held by a destination envelope, and
 * passes voice and note events on to that source. Path, mapper name, inversion and offset are kept
 * once in the connection, while ratio and bypass live in its render states. ResolveSource is the
 * centre: it drops the old binding, finds the mapper and attaches to the source, and both loading
 * and a change of path lead to it. Binding, letting go, a mapper search and a change of inversion
 * move the routing count, so that readers drop what they kept. RegisterParameters has to run
 * before the first connection is constructed, because the constructor binds its values by the
 * registered ids.
 */
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/SignalConnectionState.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
// Filled once by RegisterParameters and read through the static getters. An id reads 0 until it
// has been stored.
struct ConnectionIds
{
    std::atomic<ParameterId> source{0};
    std::atomic<ParameterId> ratio{0};
    std::atomic<ParameterId> mapper{0};
    std::atomic<ParameterId> inverted{0};
    std::atomic<ParameterId> offset{0};
};

ConnectionIds signalConnectionIds;

// These names are the document format: SaveAttributes writes the mode names and ReadMode compares
// against them. With a changed "Edition", documents already saved in that mode would load as
// "Modulation".
const char* const kModeAttribute = "Mode";
const char* const kModulationModeName = "Modulation";
const char* const kEditionModeName = "Edition";
const char* const kDestinationAttribute = "Destination";
const char* const kLegacyDestinationAttribute = "ModulationDestination";
const char* const kLegacySourceAttribute = "ModulationSource";
} // namespace

void SignalConnection::RegisterParameters()
{
    // A second caller returns without registering again, and one that arrives during the first
    // call waits for it to finish, so the ids are stored whenever this function returns.
    static std::once_flag once;
    std::call_once(once, [] {
        Element::RegisterParameters();
        ParameterRegistry& registry = ParameterRegistry::Instance();

        signalConnectionIds.source.store(registry.Add(ParameterDescription<String>("Source", String(), false, true)));

        // No range: the amount is used as it is (negative amounts invert), and further connections scale it.
        ParameterDescription<float> ratio("Ratio", ParameterRange{1.0f, 0.0f}, ParameterUnit::Generic, nullptr, 1.0f);
        ratio.SetFlag(ParameterFlag::bounded, false);
        ratio.modulationType = std::make_shared<MultiplicativeParameterModulation>();
        ratio.multiplicative = 1;
        ratio.smoothed = false;
        signalConnectionIds.ratio.store(registry.Register(ratio));

        signalConnectionIds.mapper.store(registry.Add(ParameterDescription<String>("Mapper", String(), false, true)));
        signalConnectionIds.inverted.store(registry.Add(ParameterDescription<bool>("Inverted", false, false, true)));
        signalConnectionIds.offset.store(registry.Add(ParameterDescription<float>(
            "Offset", ParameterRange{-1.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.0f, false, true)));
    });
}

ParameterId SignalConnection::GetSourceId() noexcept
{
    return signalConnectionIds.source.load();
}

ParameterId SignalConnection::GetRatioId() noexcept
{
    return signalConnectionIds.ratio.load();
}

ParameterId SignalConnection::GetMapperId() noexcept
{
    return signalConnectionIds.mapper.load();
}

ParameterId SignalConnection::GetInvertedId() noexcept
{
    return signalConnectionIds.inverted.load();
}

ParameterId SignalConnection::GetOffsetId() noexcept
{
    return signalConnectionIds.offset.load();
}

SignalConnection::SignalConnection(const String& connectionName, ElementParamEnvelope* destinationHolder,
                                   const String& path, std::uint32_t mode, float connectionRatio, bool saved,
                                   const String& mapper, bool inverted)
    : Element("SignalConnection", connectionName), destination(destinationHolder), sourcePath(path),
      mapperName(mapper)
{
    // Any mode other than 0 sets the same bit, so a mode of 5 is read back as 1 by
    // GetConnectionMode.
    if (mode != 0)
        flags |= kEditionMode;
    if (inverted)
        flags |= kInverted;
    if (saved)
        flags |= kSaved;

    // The ratio has no member in the connection itself, so both states must receive it here.
    // GetRatio and the renders read it from a state.
    auto* prototype = new SignalConnectionState(this);
    auto* live = new SignalConnectionState(this);
    prototype->ratio = connectionRatio;
    live->ratio = connectionRatio;
    SetStates(prototype, live);

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Source, mapper, inversion and offset are bound to accessors without a state and have one
    // value for the whole connection. Ratio and bypass are bound to accessors that take a state
    // and may differ between renders.
    infos.push_back(std::make_unique<ParameterInfo<String>>(GetSourceId(), this, &SignalConnection::GetSourceValue,
                                                            &SignalConnection::SetSourceValue));
    auto ratio = std::make_unique<ParameterInfo<float>>(GetRatioId(), this, &SignalConnection::GetRatioValue,
                                                        &SignalConnection::SetRatioValue);
    // The raw pointer is taken before the move, which leaves the local pointer null. The binding
    // itself stays at the same address when the list takes it over.
    ratioInfo = ratio.get();
    infos.push_back(std::move(ratio));
    infos.push_back(std::make_unique<ParameterInfo<String>>(GetMapperId(), this, &SignalConnection::GetMapperValue,
                                                            &SignalConnection::SetMapperValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetInvertedId(), this, &SignalConnection::GetInvertedValue,
                                                          &SignalConnection::SetInvertedValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(GetOffsetId(), this, &SignalConnection::GetOffsetValue,
                                                           &SignalConnection::SetOffsetValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(Element::GetBypassId(), this,
                                                          &SignalConnection::GetBypassValue,
                                                          &SignalConnection::SetBypassValue));
    AddParameterInfos(std::move(infos));
    // Read every block by the destination's evaluation: kept, not looked up.
    ratioHolder = ratioInfo->GetModulation();
}

SignalConnection::~SignalConnection()
{
    // The source was handed this object's address by AttachConnection and must drop it before the
    // object is gone.
    DetachSource();
}

// ---- Values ----------------------------------------------------------------------------------------------------

float SignalConnection::GetRatio() const
{
    return GetParameterValue<float>(GetRatioId());
}

void SignalConnection::SetRatioValue(ElementState* state, float value)
{
    if (state != nullptr)
        static_cast<SignalConnectionState*>(state)->ratio = value;
}

void SignalConnection::SetBypassValue(ElementState* state, bool bypass)
{
    if (state == nullptr)
        return;
    // The state takes the value in every case, but the flag follows the prototype alone. Bypassing
    // just a voice's state makes IsBypassed(state) true for that state while IsBypassed() without
    // an argument stays as it was.
    static_cast<SignalConnectionState*>(state)->bypassed = bypass;
    if (state == GetPrototypeState())
        flags = bypass ? flags | kBypass : flags & ~kBypass;
}

void SignalConnection::SetInvertedValue(bool inverted)
{
    // The flag changes before the count moves, so a reader that looks again because of the new
    // count finds the new inversion.
    flags = inverted ? flags | kInverted : flags & ~kInverted;
    MoveModulationRoutingEpoch();
}

// Writing 0.5 twice gives true, then false. Going from 0.0 to -0.0 gives true, because the sign
// bit differs. The separate hasEditionValue is needed because the record starts as a NaN: a first
// value with those same bits would otherwise pass for one already written.
bool SignalConnection::TakeEditionValue(float value) noexcept
{
    // Compared bit for bit: a NaN written once is not written again either.
    if (hasEditionValue && std::memcmp(&value, &lastEditionValue, sizeof value) == 0)
        return false;
    lastEditionValue = value;
    hasEditionValue = true;
    return true;
}

// ---- Source and mapper --------------------------------------------------------------------------------------

void SignalConnection::SetSourceValue(const String& path)
{
    if (path == sourcePath)
        return;
    sourcePath = path;
    // A bound connection follows its new path at once; an unbound one waits for its holder to bind it.
    if (source != nullptr)
    {
        // ResolveSource detaches too, but returns before doing so when there is no destination, so
        // the old source is let go here in any case. If the new path names no source, the
        // connection ends unbound, and later path changes are just stored until something binds it
        // again.
        DetachSource();
        ResolveSource(false, false);
    }
}

void SignalConnection::SetMapperValue(const String& name)
{
    // An unchanged name is searched again as well, which picks up a mapper that has replaced the
    // earlier one under the same name.
    mapperName = name;
    FindMapper();
}

void SignalConnection::FindMapper()
{
    MoveModulationRoutingEpoch();
    // Pointer and weak reference are cleared together before the search, so an empty name or a
    // missing destination leaves no mapper. MayMap tests only the pointer, which is why it must
    // not outlast a failed search.
    mapper = nullptr;
    mapperOwner.reset();
    if (mapperName.IsEmpty() || destination == nullptr)
        return;
    // A loader may bind while the owner takes the mapper out: its weak reference is taken with it, under the
    // links' guard.
    mapper = destination->GetTarget().FindMapper(mapperName, &mapperOwner);
    // A mapper nobody owns through a shared pointer cannot be watched for removal: not used.
    if (mapperOwner.expired())
        mapper = nullptr;
}

// Without a destination this returns false and leaves an existing binding alone. Past that point
// the old source is gone even if the new path fails, while the mapper may still have been found.
bool SignalConnection::ResolveSource(bool lock, bool report)
{
    if (destination == nullptr)
        return false;
    DetachSource();
    FindMapper();
    Element& owner = destination->GetTarget();
    Element* found = owner.FindElement(sourcePath);
    // The cast gives null both for a path that finds nothing and for an element that is no source.
    // Either way a path starting with "@" gets the second lookup, which may make the source.
    ControlSignalSource* bound = dynamic_cast<ControlSignalSource*>(found);
    if (bound == nullptr && sourcePath.StartsWith("@"))
        bound = owner.FindControlSignalSource(sourcePath, true);
    if (bound == nullptr)
    {
        if (report)
            ReportError("Modulation", String("Modulation source '%1' not found").Arg(sourcePath));
        return false;
    }
    // The lock is the source's own and is held just for AttachConnection. PostLoad and
    // SetSourceValue pass false and attach without taking it.
    if (lock)
    {
        ScopedRecursiveLock guard(bound->GetLock());
        bound->AttachConnection(this);
    }
    else
    {
        bound->AttachConnection(this);
    }
    // Set only after attaching. The count moves last, so that states looked up because of it are
    // those of the new source.
    source = bound;
    MoveModulationRoutingEpoch();
    return true;
}

void SignalConnection::DetachSource()
{
    // The member is cleared before the source is told, so a call back into this function from
    // there would find nothing bound and not detach twice. Calling it on an unbound connection
    // only moves the count.
    ControlSignalSource* bound = source;
    source = nullptr;
    MoveModulationRoutingEpoch();
    if (bound != nullptr)
        bound->DetachConnection(this);
}

// ---- Voices -----------------------------------------------------------------------------------------------

void SignalConnection::StartVoice(RenderContext& context, const Event& event)
{
    StartVoice(context, event, 0);
}

void SignalConnection::StartVoice(RenderContext& context, const Event& event, int offset)
{
    // The connection's own state (its amount may be modulated per voice), then the source's.
    Element::StartVoice(context, event);
    if (source != nullptr && source->StartsWithVoice(context))
        source->StartVoice(context, event, offset);
}

void SignalConnection::NoteOn(RenderContext& context, const Event& event)
{
    Element::NoteOn(context, event);
    if (source != nullptr && source->StartsWithVoice(context))
        source->NoteOn(context, event);
}

void SignalConnection::NoteOff(RenderContext& context, const Event& event)
{
    Element::NoteOff(context, event);
    // The release asks ReleasesWithVoice, not the StartsWithVoice of the two calls above, so a
    // source can start with a voice and still not receive its note-off.
    if (source != nullptr && source->ReleasesWithVoice(context))
        source->NoteOff(context, event);
}

// ---- Documents ----------------------------------------------------------------------------------------------

void SignalConnection::PostLoad()
{
    Element::PostLoad();
    // The result is ignored and nothing is reported: a path that still finds no source leaves the
    // connection unbound.
    if (source == nullptr)
        ResolveSource(false, false);
    // The mapper may have been bound to one of the class's own that the document's mappers replaced since.
    else if (GetMapper() == nullptr)
        FindMapper();
}

void SignalConnection::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr || destination == nullptr)
        return;
    // Element::SaveState may append no node. The last child is then still the earlier one, or null
    // in an empty parent, and without this comparison the attributes below would land on a
    // sibling's node.
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    Element::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before)
        return;
    const String parameterName = destination->GetBinding().GetDescriptionBase().name;
    if (context.legacyFormat)
    {
        // For a parameter named "Gain" the legacy attribute reads ">Gain", and the current format
        // writes plain "Gain" under its own attribute name.
        node->SetAttribute(kLegacyDestinationAttribute, (">" + parameterName).CStr());
        node->SetAttribute(kLegacySourceAttribute, sourcePath.CStr());
    }
    else
    {
        node->SetAttribute(kDestinationAttribute, parameterName.CStr());
    }
}

void SignalConnection::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    Element::SaveAttributes(node, version);
    if (node != nullptr)
        node->SetAttribute(kModeAttribute, GetConnectionMode() == 0 ? kModulationModeName : kEditionModeName);
}

bool SignalConnection::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base's result is returned unchanged; a missing legacy source attribute does not count as
    // a failure.
    const bool loaded = Element::LoadAttributes(node, version);
    if (node == nullptr)
        return loaded;
    // The legacy format names the source in an attribute of its own.
    if (version == -1)
        if (const char* legacySource = node->Attribute(kLegacySourceAttribute))
            SetParameter(GetSourceId(), String(legacySource));
    // The mode decides the holder's list; it is read once, when the connection is made from its node.
    return loaded;
}

// Static, because the constructor needs the mode before there is a connection to ask. The
// comparison is exact: "edition", a missing attribute and a null node all give 0.
std::uint32_t SignalConnection::ReadMode(const tinyxml2::XMLElement* node)
{
    const char* mode = node != nullptr ? node->Attribute(kModeAttribute) : nullptr;
    return mode != nullptr && std::strcmp(mode, kEditionModeName) == 0 ? 1u : 0u;
}
} // namespace vyr
