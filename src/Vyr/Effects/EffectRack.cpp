/*
 * Renders several effect chains side by side on one input and keeps the chain list, two shared
 * work buses and the saved form in step. SetOutputBus makes the input and sum buses and hands both
 * to each chain in the list. Process refills the input bus from the rack's bus before each chain,
 * lets the chain render, and copies the sum back once they have all run. Preparation, voice starts
 * and notes go to the base class first and then through the list in order. Saving and loading put
 * a check of the background image path around the base's work, then write or rebuild the chains.
 */
#include "Vyr/Effects/EffectRack.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/ChildAttachment.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/FolderWalk.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/Bus.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace vyr
{
namespace
{
constexpr const char* kChainsTag = "Chains";
constexpr const char* kChainPrefix = "Chain";
constexpr std::array<const char*, 6> kImageExtensions{"png", "jpg", "jpeg", "gif", "bmp", "svg"};

// Judged by the extension alone, without a leading dot and in lower case: "Photo.PNG" gives "png"
// and passes. A path without an extension gives an empty string, which matches no entry.
bool IsImageFile(const Path& path)
{
    std::string extension(path.GetExtension().View());
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
}

/** A path on a mounted virtual volume ("$Name/..."): resources, favourite places, sound-bank containers. */
bool IsOnMountedVolume(const Path& path)
{
    const std::string_view text = path.ToString().View();
    // A leading '$' is not enough by itself; the path must also yield a volume name.
    return !text.empty() && text.front() == '$' && path.GetVolumeName().IsNotEmpty();
}

/** Whether a background image may be kept: an image file inside the document's folder (a relative path is
    taken from there, ".." resolved) or on a mounted volume. A document naming "../../.ssh/id_rsa" would
    otherwise have a save copy that file beside it. */
bool IsAllowedBackgroundImage(const Path& stored, const Path& documentFolder)
{
    // Tested before the location, so that the extension rule also holds for files on a mounted
    // volume.
    if (stored.IsEmpty() || !IsImageFile(stored))
        return false;
    if (IsOnMountedVolume(stored))
        return true;
    // Without a document folder there is nothing to measure against, so every path off a mounted
    // volume is refused, absolute ones included.
    if (documentFolder.IsEmpty())
        return false;
    const Path resolved = Path::ResolveRelativeTo(stored, documentFolder);
    Path folder = documentFolder;
    folder.Normalise(true);
    return FolderWalk::IsSameOrInside(resolved, folder);
}

/** The document's folder of a save: where the document goes. */
Path SaveFolder(const ElementIOContext& context)
{
    // The result can be empty when neither folder is set, which the callers have to allow for.
    return context.destinationFolder.IsEmpty() ? context.referencePath : context.destinationFolder;
}
} // namespace

EffectRack::EffectRack(const String& elementName) : EffectRack(String("EffectRack"), elementName) {}

EffectRack::EffectRack(const String& typeName, const String& elementName)
    : BasicProcessingElement(typeName, elementName)
{
    SetDisplayType("Effect Rack");
    // The element name stays empty so that AddChain picks a unique one; only the display name is
    // fixed here.
    auto* first = new AuxEffect(String());
    first->SetDisplayName(String("Chain1"));
    AddChain(first);
}

EffectRack::~EffectRack()
{
    // Done while the rack and its base still exist, because releasing a chain works on both the
    // rack and the chain.
    RemoveAllChains();
}

AuxEffect* EffectRack::GetChain(std::size_t index) const noexcept
{
    // The static cast relies on the list holding nothing but AuxEffect objects, so a chain has to
    // enter it through AddChain, which takes no other type.
    return index < auxEffects.size() ? static_cast<AuxEffect*>(auxEffects[index]) : nullptr;
}

void EffectRack::Connect(AuxEffect& chain) const
{
    // Bus 0 is the copy of the input that the chain works on, bus 1 the sum shared by the chains.
    // Both pointers are null while the rack has no output bus.
    chain.SetOutputBus(0, chainInput.get());
    chain.SetOutputBus(1, chainSum.get());
}

void EffectRack::AddChain(AuxEffect* chain)
{
    if (chain == nullptr)
        return;
    if (chain->GetName().Get().IsEmpty())
        chain->SetName(MakeUniqueName(kChainPrefix, 1));
    chain->SetChainMode(true);
    auxEffects.push_back(chain);
    // A chain added earlier is prepared by PrepareSecondState together with the others. One that
    // joins a prepared rack has missed that call and catches up here, with the rack's own block
    // size and rate.
    if (IsPrepared())
    {
        chain->Prepare(GetMaxBlockSize(), GetSampleRate());
        Connect(*chain);
    }
    detail::AdoptOrInsert(*this, *chain);
}

void EffectRack::RemoveChain(Element* chain)
{
    // The search compares addresses only, and the cast below happens after a match. Null or a
    // foreign element therefore leaves the rack untouched.
    const auto place = std::find(auxEffects.begin(), auxEffects.end(), chain);
    if (place == auxEffects.end())
        return;
    // Taken off the list before the release, so that the list never holds a pointer to a chain
    // that may be gone.
    auxEffects.erase(place);
    detail::ReleaseAndDetach(*this, *static_cast<AuxEffect*>(chain));
}

void EffectRack::RemoveAllChains()
{
    // RemoveChain shrinks the list with each call, so the loop takes the front again until nothing
    // is left; a counting index would skip every second chain.
    while (!auxEffects.empty())
        RemoveChain(auxEffects.front());
}

void EffectRack::AddAuxEffect(Element* auxEffect)
{
    // Off the audio thread: only aux effects can be chains.
    if (auto* chain = dynamic_cast<AuxEffect*>(auxEffect))
        AddChain(chain);
}

void EffectRack::RemoveAuxEffect(Element* auxEffect)
{
    RemoveChain(auxEffect);
}

std::int32_t EffectRack::GetTailLength(RenderContext& context)
{
    // Tails of 100 and 4800 frames give 4800, since the chains run in parallel and the last one to
    // fade decides. An answer of -1 ends the search at once, as nothing outlasts an endless tail.
    std::int32_t longest = 0;
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
    {
        // Each chain's list under its try-lock, as the chain's own render takes it: an editor may be changing
        // it. While one holds it the answer is the last one known, asked again next block: a tail cut short
        // would end a sound early, a long one only keeps the rack awake a little longer.
        const ScopedRecursiveTryLock guard(GetChain(i)->GetInsertChainLock());
        if (!guard.IsLocked())
        {
            InvalidateTail();
            return knownTail;
        }
        for (ProcessingElement* effect : GetChain(i)->GetInsertEffects())
        {
            if (effect == nullptr)
                continue;
            const std::int32_t tail = effect->GetTailLength(context);
            if (tail == -1)
                return knownTail = -1;
            longest = std::max(longest, tail);
        }
    }
    // The stored answer changes only after a full pass or at an endless effect, so the fallback
    // above never returns a maximum taken over just some of the chains.
    return knownTail = longest;
}

void EffectRack::SetOutputBus(unsigned index, Bus* bus)
{
    BasicProcessingElement::SetOutputBus(index, bus);
    // Only bus 0 feeds the chains; for any other index the base has already done the whole job.
    if (index != 0)
        return;
    // The new buses are built in locals and the chains pointed at them before the members change,
    // because assigning the members destroys the old buses. In the other order the chains would
    // hold dangling pointers for a while. A null bus leaves both locals null, which disconnects
    // the chains.
    std::unique_ptr<Bus> input;
    std::unique_ptr<Bus> sum;
    if (bus != nullptr)
    {
        input = std::make_unique<Bus>(bus->GetLayout(), static_cast<int>(GetMaxBlockSize()));
        sum = std::make_unique<Bus>(bus->GetLayout(), static_cast<int>(GetMaxBlockSize()));
    }
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
    {
        GetChain(i)->SetOutputBus(0, input.get());
        GetChain(i)->SetOutputBus(1, sum.get());
    }
    chainInput = std::move(input);
    chainSum = std::move(sum);
}

void EffectRack::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
    {
        AuxEffect* chain = GetChain(i);
        chain->SetChainMode(true);
        chain->Prepare(GetMaxBlockSize(), GetSampleRate());
    }
    // Buses made by an earlier SetOutputBus were sized with the block size known then, so they
    // have to follow the new one.
    if (chainInput != nullptr)
        chainInput->SetNumFrames(GetMaxBlockSize());
    if (chainSum != nullptr)
        chainSum->SetNumFrames(GetMaxBlockSize());
}

void EffectRack::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
        GetChain(i)->StartVoice(context, event);
}

void EffectRack::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
        GetChain(i)->NoteOn(context, event);
}

void EffectRack::NoteOff(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOff(context, event);
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
        GetChain(i)->NoteOff(context, event);
}

void EffectRack::Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                         float* const*, bool&)
{
    Bus* bus = GetProcessingBus();
    // Without a bus of its own or the two work buses the rack leaves the sound as it is.
    if (bus == nullptr || chainInput == nullptr || chainSum == nullptr)
        return;
    const auto n = static_cast<int>(frames);
    // Where the sub-block starts in the rack's bus; the work buses count from 0. With an offset of
    // 64 and 32 frames, bus frames 64 to 95 go to frames 0 to 31 of the input bus, and the sum
    // travels the opposite way.
    const auto offset = static_cast<int>(state.subBlockOffset);
    // The work buses' memory lives for this call: the base gives the scratch back after the element's block.
    MemoryPool& pool = context.GetScratchPool();
    // Nothing has been written to the rack's bus at this point, so a failed allocation lets the
    // input through unchanged.
    if (!chainInput->Allocate(&pool, n) || !chainSum->Allocate(&pool, n))
        return;
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
    {
        // Every chain starts from the rack's input, whatever the chain before did to the shared bus.
        bus->CopyChannels(*chainInput, n, 0, offset);
        GetChain(i)->Process(context, frames);
    }
    // The copy replaces what the rack's bus holds, so a sum that no chain has added to must not be
    // copied: it would turn the input into silence.
    if (!chainSum->IsSilent())
        chainSum->CopyChannels(*bus, n, offset, 0);
}

// ---- Documents
// -----------------------------------------------------------------------------------------------

void EffectRack::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    if (HasProperty(kBackgroundImageProperty))
    {
        // The base saves whatever the property holds, so the property is changed just for that
        // call: to the prepared path when it is allowed, to nothing when it is not. The held value
        // goes back afterwards, and saving leaves the rack's own setting as it was.
        const ElementProperty held = GetProperty(kBackgroundImageProperty);
        const Path stored(held.GetString(String()));
        if (IsAllowedBackgroundImage(stored, SaveFolder(context)))
        {
            // With an empty save folder only a path on a mounted volume gets this far, and it is
            // used as it stands.
            const Path resolved = stored.IsAbsolute() || SaveFolder(context).IsEmpty()
                                      ? stored
                                      : Path::ResolveRelativeTo(stored, SaveFolder(context));
            const Path saved = Path::PrepareForSave(resolved, context);
            SetProperty(kBackgroundImageProperty, ElementProperty(saved.ToString(), held.IsPersistent()));
        }
        else
        {
            RemoveProperty(kBackgroundImageProperty);
        }
        BasicProcessingElement::SaveState(parentNode, context);
        SetProperty(kBackgroundImageProperty, held);
    }
    else
    {
        BasicProcessingElement::SaveState(parentNode, context);
    }

    // Relies on the base having just appended the rack's node as the parent's last child.
    tinyxml2::XMLElement* rackNode = parentNode->LastChildElement();
    if (rackNode == nullptr || auxEffects.empty())
        return;
    // Inserted before the chains are asked whether they are saved, so a rack whose chains all
    // decline writes an empty tag, which loads as a rack without chains.
    tinyxml2::XMLElement* chains = rackNode->InsertNewChildElement(kChainsTag);
    for (std::size_t i = 0; i < auxEffects.size(); ++i)
        if (GetChain(i)->IsSavedWithParent())
            GetChain(i)->SaveState(chains, context);
}

bool EffectRack::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                           int documentFormat)
{
    // A copy, so the caller's context keeps its own setting while the element and its chains both
    // load with connections on.
    ElementLoadContext withConnections = context;
    withConnections.loadConnections = true;
    const bool loaded = BasicProcessingElement::LoadState(node, withConnections, documentFormat);
    if (loaded && HasProperty(kBackgroundImageProperty))
    {
        const ElementProperty held = GetProperty(kBackgroundImageProperty);
        const Path stored(held.GetString(String()));
        if (IsAllowedBackgroundImage(stored, context.baseFolder))
        {
            // The property holds the resolved path from here on and no longer depends on the
            // folder the document was read from.
            const Path resolved = Path::ResolveRelativeTo(stored, context.baseFolder);
            SetProperty(kBackgroundImageProperty, ElementProperty(resolved.ToString(), held.IsPersistent()));
        }
        else
        {
            // A refused image is dropped without failing the load.
            RemoveProperty(kBackgroundImageProperty);
        }
    }
    // Called even when the element itself failed, so the old chains are replaced in either case.
    const bool chainsLoaded = LoadChains(node, withConnections, documentFormat);
    return loaded && chainsLoaded;
}

bool EffectRack::LoadChains(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                            int documentFormat)
{
    // Removed before the node is looked at: a null node or one without the tag leaves an empty
    // rack, not the chain made by the constructor, and still counts as success.
    RemoveAllChains();
    const tinyxml2::XMLElement* chains = node != nullptr ? node->FirstChildElement(kChainsTag) : nullptr;
    if (chains == nullptr)
        return true;
    bool result = true;
    for (const tinyxml2::XMLElement* child = chains->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        // This pointer holds the new element during one pass, so AddChain has to adopt a chain
        // before the pass ends.
        const ElementPtr made = ElementFactory::Instance().Create(String(child->Name()));
        auto* chain = dynamic_cast<AuxEffect*>(made.get());
        if (chain == nullptr)
            continue;
        // Loaded before it is added, so that the rack never lists a half-read chain and any name
        // it has read is in place when AddChain checks for one. A failure only marks the result;
        // the chains after it still load.
        if (chain->LoadState(child, context, documentFormat))
            AddChain(chain);
        else
            result = false;
    }
    return result;
}
} // namespace vyr
