/*
 * Splits an effect's bus into a low, a mid and a high band, renders a list of child elements on
 * each, sums the bands and runs a further list on the sum. The prototype and live states borrow
 * the child elements' own states, while a voice's clone holds copies in the voice's arena. Element
 * lists and state lists run in parallel, so a position means the same child in both; rendering and
 * exposed parameters depend on that. Frequency setters only mark the crossover, and the next
 * Process or Prepare redesigns it. Children have to be added before their parameters are exposed
 * and before the output bus is set.
 */
#include "Vyr/Effects/Multiband/ThreeBandFX.h"

#include "Vyr/DSP/CrossoverDesign.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/FrequencyText.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace vyr
{
namespace
{
// Serves both as the range of the two registered parameters and as the bounds UpdateCrossover
// holds them to, so a change here moves both.
constexpr ParameterRange kThreeBandRange{20.0f, 20000.0f};
// Process-wide ids, written once under threeBandRegistered; they read 0 until RegisterParameters
// has run.
ParameterId lowMidFreqId = 0;
ParameterId midHighFreqId = 0;
std::once_flag threeBandRegistered;

ParameterId RegisterThreeBandFrequency(const char* name, const char* displayName, float defaultValue)
{
    ParameterDescription<float> description =
        FrequencyDescription(name, displayName, kThreeBandRange, defaultValue, "ThreeBandFX");
    // An automated crossover reaches the state as it is, without the holder's glide.
    description.smoothed = false;
    return ParameterRegistry::Instance().Register(description);
}

/** Per channel and filter: the object and its taps, coefficients and history, with the arena's rounding. */
constexpr std::size_t kFilterBytes =
    sizeof(mathOptim::IIRFilter<double>) + (12 + 10 + 4) * sizeof(double) + 3 * 32;
/** Room for one element state's clone beyond what the element files for itself. */
constexpr std::size_t kChildStateBytes = 1024;

// Null entries, and clones that come back null, keep their place in the list. Dropping them would
// shift the later states onto the wrong elements, since RenderList pairs the two by position.
template <class List> void Assign(List& list, const List& other, MemoryPool& pool)
{
    // With the room taken first, push_back does not have to grow the list, so a finished clone
    // cannot be lost to a failed allocation before it is listed.
    list.reserve(other.size());
    for (ProcessingElementState* state : other)
        list.push_back(state != nullptr ? static_cast<ProcessingElementState*>(state->Clone(pool)) : nullptr);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ThreeBandFXState::ThreeBandFXState(const ThreeBandFXState& other, MemoryPool& pool)
    : ProcessingElementState(other), lowMidFreq(other.lowMidFreq), midHighFreq(other.midHighFreq),
      bandGain(other.bandGain), lowFilters(PoolAllocator<Filter>(&pool)),
      midFiltersA(PoolAllocator<Filter>(&pool)), midFiltersB(PoolAllocator<Filter>(&pool)),
      highFilters(PoolAllocator<Filter>(&pool)), postStates(PoolAllocator<ProcessingElementState*>(&pool)),
      bandStates{StateList(PoolAllocator<ProcessingElementState*>(&pool)),
                 StateList(PoolAllocator<ProcessingElementState*>(&pool)),
                 StateList(PoolAllocator<ProcessingElementState*>(&pool))},
      voicePool(&pool), ownsStates(true)
{
    // The destructor does not run for an object whose constructor throws, so the clones made so
    // far have to be destroyed here. ownsStates is already true from the initialiser list, which
    // lets DestroyClones act. The filter lists stay empty until Prepare.
    try
    {
        Assign(postStates, other.postStates, pool);
        for (std::size_t b = 0; b < bandStates.size(); ++b)
            Assign(bandStates[b], other.bandStates[b], pool);
    }
    catch (...)
    {
        DestroyClones();
        throw;
    }
}

ThreeBandFXState::~ThreeBandFXState()
{
    DestroyClones();
}

void ThreeBandFXState::DestroyClones() noexcept
{
    // The prototype and live states list states that belong to the child elements, so they must
    // not destroy them.
    if (!ownsStates)
        return;
    // Each entry is set to null as its state goes, so a repeated call finds nothing to destroy a
    // second time.
    for (ProcessingElementState*& state : postStates)
        MemoryPool::Destroy(std::exchange(state, nullptr));
    for (StateList& list : bandStates)
        for (ProcessingElementState*& state : list)
            MemoryPool::Destroy(std::exchange(state, nullptr));
}

ElementState* ThreeBandFXState::Clone(MemoryPool& pool) const
{
    try
    {
        // A bad_alloc from the copy constructor arrives after it has destroyed its partial clones,
        // so returning null leaves no child state behind.
        return new (pool) ThreeBandFXState(*this, pool);
    }
    catch (const std::bad_alloc&)
    {
        // The arena refused: the voice runs on the live state.
        return nullptr;
    }
}

void ThreeBandFXState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The ceiling is the one ReserveVoiceMemory counts with, so a clone does not build filters for
    // more channels than were reserved: a bus of 20 channels gets filters for 16.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    for (Filters* list : {&lowFilters, &midFiltersA, &midFiltersB, &highFilters})
        list->clear();
    try
    {
        // One allocation per list, and no filter has to be moved while the lists fill.
        for (Filters* list : {&lowFilters, &midFiltersA, &midFiltersB, &highFilters})
            list->reserve(channels);
        for (std::size_t c = 0; c < channels; ++c)
        {
            // The filters are built without taps (the null argument); UpdateCrossover writes them
            // at the end of this method. Low and high are two second-order sections of 6 taps
            // each, mid A and B a single fourth-order section of 10, and the arrays built there
            // must match these shapes.
            lowFilters.emplace_back(2u, nullptr, 2u, voicePool);
            midFiltersA.emplace_back(4u, nullptr, 1u, voicePool);
            midFiltersB.emplace_back(4u, nullptr, 1u, voicePool);
            highFilters.emplace_back(2u, nullptr, 2u, voicePool);
        }
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot hold them: the voice's bands stay silent.
        for (Filters* list : {&lowFilters, &midFiltersA, &midFiltersB, &highFilters})
            list->clear();
    }
    // Only a voice's clone prepares child states here. The borrowed ones are prepared through
    // their elements in PrepareSecondState.
    if (ownsStates)
        for (ProcessingElementState* state : postStates)
            if (state != nullptr)
                state->Prepare(maxBlockSize, sampleRate);
    if (ownsStates)
        for (StateList& list : bandStates)
            for (ProcessingElementState* state : list)
                if (state != nullptr)
                    state->Prepare(maxBlockSize, sampleRate);
    // The new filters have no taps yet, so the design has to run even when neither frequency has
    // changed.
    dirty = true;
    UpdateCrossover();
}

void ThreeBandFXState::SetCrossover(float lowMid, float midHigh) noexcept
{
    // Bitwise: a value that is not a number is stored, and designed as the bound, once.
    if (lowMid == lowMidFreq && midHigh == midHighFreq)
        return;
    // Stored as given, neither sorted nor bounded, so the getters return what was set.
    // UpdateCrossover works on bounded copies.
    lowMidFreq = lowMid;
    midHighFreq = midHigh;
    dirty = true;
}

// With nothing marked this costs one test, which lets Process call it for each block.
void ThreeBandFXState::UpdateCrossover() noexcept
{
    if (!dirty)
        return;
    const double rate = GetSampleRate();
    // Without a usable rate the mark stays set, so the design is made up for on a later call.
    if (!(rate > 0.0))
        return;
    dirty = false;
    // Held in the range where used (modulation may carry them anywhere), sorted, below half the rate.
    const float a = HeldInRange(lowMidFreq, kThreeBandRange.min, kThreeBandRange.max);
    const float b = HeldInRange(midHighFreq, kThreeBandRange.min, kThreeBandRange.max);
    // Sorting keeps the low band below the high band when the two are set the wrong way round:
    // 3000 and 500 give fLow from 500 and fHigh from 3000.
    const double fLow = CrossoverDesignFrequency(std::min(a, b), rate);
    const double fHigh = CrossoverDesignFrequency(std::max(a, b), rate);
    // The first test uses the stored order, so 3000 and 500 switch the mid band off although the
    // sorted pair is valid. The second catches splits that meet after bounding: at a rate of 8000,
    // 5000 and 10000 are both brought below 4000 and may leave no room between them.
    midBandOn = lowMidFreq < midHighFreq && fLow < fHigh;

    CrossoverDesign low, mid, high;
    // The second argument picks the shape: 0 low-pass, 1 band-pass, 2 high-pass. The low-pass and
    // high-pass have a single split, so their last frequency is 0.
    DesignCrossoverSections(low, 0, fLow, 0.0);
    DesignCrossoverSections(high, 2, fHigh, 0.0);
    if (midBandOn)
        DesignCrossoverSections(mid, 1, fLow, fHigh);
    auto biquads = [](const CrossoverDesign& d, double* taps)
    {
        // Taps run from the oldest delay to the newest: three numerator terms, then 1 for the
        // current output, then the feedback terms with their sign turned.
        const double section[6] = {d.numerator[2], d.numerator[1], d.numerator[0], 1.0,
                                   -d.feedback[1], -d.feedback[0]};
        // The same section twice, because a fourth-order Linkwitz-Riley filter is a second-order
        // Butterworth filter applied two times.
        std::copy(section, section + 6, taps);
        std::copy(section, section + 6, taps + 6);
    };
    double lowTaps[12], highTaps[12], midTaps[10];
    biquads(low, lowTaps);
    biquads(high, highTaps);
    // The same layout for one fourth-order section: taps 0 to 4 take numerator 4 down to 0.
    for (int k = 0; k < 5; ++k)
        midTaps[k] = mid.numerator[4 - k];
    midTaps[5] = 1.0;
    // k = 1 writes tap 6 from feedback[3] and k = 4 writes tap 9 from feedback[0], which fills the
    // ten taps.
    for (int k = 1; k < 5; ++k)
        midTaps[5 + k] = -mid.feedback[4 - k];
    for (Filter& f : lowFilters)
        f.SetTaps(lowTaps);
    for (Filter& f : highFilters)
        f.SetTaps(highTaps);
    // With the mid band off its filters keep their former taps; Process skips them until a design
    // switches the band on again.
    if (midBandOn)
    {
        for (Filter& f : midFiltersA)
            f.SetTaps(midTaps);
        for (Filter& f : midFiltersB)
            f.SetTaps(midTaps);
    }
    // The gains are not part of the taps. Process multiplies them in after filtering, so they have
    // to be renewed together with the taps.
    bandGain = {static_cast<float>(low.gain), midBandOn ? static_cast<float>(mid.gain) : 0.0f,
                static_cast<float>(high.gain)};
}

// Must map slots as ThreeBandFX::ElementAt does, because a binding found on the element there is
// applied to the state found here. Slot 2, position 0 is the first state of bandStates[1]; slot 4
// gives null.
ProcessingElementState* ThreeBandFXState::ChildState(std::uint16_t slot,
                                                     std::uint16_t position) const noexcept
{
    const StateList* list = slot == 0 ? &postStates : slot <= 3 ? &bandStates[slot - 1u] : nullptr;
    return list != nullptr && position < list->size() ? (*list)[position] : nullptr;
}

// ---- Element ----------------------------------------------------------------------------------------------

void ThreeBandFX::RegisterParameters()
{
    // The constructor calls this too, so call_once keeps the registration single however many
    // effects are built.
    std::call_once(threeBandRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       lowMidFreqId = RegisterThreeBandFrequency("LowMidFreq", "Low/Mid Freq", 250.0f);
                       midHighFreqId = RegisterThreeBandFrequency("MidHighFreq", "Mid/High Freq", 2000.0f);
                   });
}

ParameterId ThreeBandFX::GetLowMidFreqId() noexcept
{
    return lowMidFreqId;
}
ParameterId ThreeBandFX::GetMidHighFreqId() noexcept
{
    return midHighFreqId;
}

ThreeBandFX::ThreeBandFX(const String& typeName, const String& elementName)
    : BasicProcessingElement(typeName, elementName)
{
    // Has to come first: the bindings and the generic id table below copy the ids, which are 0
    // before registration.
    RegisterParameters();
    // The states must be installed before a subclass adds children, since AddBandEffect and
    // AddPostEffect write into both.
    SetStates(new ThreeBandFXState(this), new ThreeBandFXState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(lowMidFreqId, this, &ThreeBandFX::GetLowMidFreq,
                                                           &ThreeBandFX::SetLowMidFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(midHighFreqId, this, &ThreeBandFX::GetMidHighFreq,
                                                           &ThreeBandFX::SetMidHighFreq));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({lowMidFreqId, midHighFreqId});
}

ThreeBandFX::~ThreeBandFX()
{
    // The elements let go of the buses before the buses go.
    for (auto& list : bandElements)
        for (auto& element : list)
        {
            element->SetOutputBus(0, nullptr);
            // Children are shared, so one that is still held elsewhere would otherwise keep a
            // pointer to a destroyed parent.
            element->SetParent(nullptr);
        }
    for (auto& element : postElements)
    {
        element->SetOutputBus(0, nullptr);
        element->SetParent(nullptr);
    }
}

void ThreeBandFX::AddBandEffect(int band, std::shared_ptr<ProcessingElement> element)
{
    // `band` must be 0 to 2, as it indexes the lists directly. The child's prototype state goes to
    // the prototype list and its live state to the live list, at the position the element itself
    // takes in bandElements.
    auto& prototype = *static_cast<ThreeBandFXState*>(GetPrototypeState());
    auto& live = *static_cast<ThreeBandFXState*>(GetLiveState());
    prototype.bandStates[static_cast<std::size_t>(band)].push_back(
        static_cast<ProcessingElementState*>(element->GetPrototypeState()));
    live.bandStates[static_cast<std::size_t>(band)].push_back(
        static_cast<ProcessingElementState*>(element->GetLiveState()));
    element->SetSavedWithParent(false);
    element->SetParent(this);
    bandElements[static_cast<std::size_t>(band)].push_back(std::move(element));
}

void ThreeBandFX::AddPostEffect(std::shared_ptr<ProcessingElement> element)
{
    auto& prototype = *static_cast<ThreeBandFXState*>(GetPrototypeState());
    auto& live = *static_cast<ThreeBandFXState*>(GetLiveState());
    // As for a band, the two states and the element are appended together so that their positions
    // agree. SetOutputBus makes the post bus only when this list has an entry by then.
    prototype.postStates.push_back(static_cast<ProcessingElementState*>(element->GetPrototypeState()));
    live.postStates.push_back(static_cast<ProcessingElementState*>(element->GetLiveState()));
    element->SetSavedWithParent(false);
    element->SetParent(this);
    postElements.push_back(std::move(element));
}

std::size_t ThreeBandFX::GetBandEffectCount(int band) const noexcept
{
    return band >= 0 && band < 3 ? bandElements[static_cast<std::size_t>(band)].size() : 0;
}

ProcessingElement* ThreeBandFX::GetBandEffect(int band, std::size_t position) const noexcept
{
    return position < GetBandEffectCount(band) ? bandElements[static_cast<std::size_t>(band)][position].get()
                                               : nullptr;
}

ProcessingElement* ThreeBandFX::GetPostEffect(std::size_t position) const noexcept
{
    return position < postElements.size() ? postElements[position].get() : nullptr;
}

ProcessingElement* ThreeBandFX::ElementAt(std::uint16_t slot, std::uint16_t position) const noexcept
{
    // Slot 0 is the post list and slot s is band s - 1; a slot above 3 falls out through
    // GetBandEffectCount, which returns 0 for it.
    return slot == 0 ? GetPostEffect(position) : GetBandEffect(slot - 1, position);
}

ParameterInfo<float>* ThreeBandFX::FindChildBinding(std::uint16_t slot, std::uint16_t position,
                                                    ParameterId childId) const
{
    ProcessingElement* element = ElementAt(slot, position);
    return element != nullptr ? element->GetFloatParameterInfo(childId) : nullptr;
}

void ThreeBandFX::ExposeChildParameter(std::vector<std::unique_ptr<ParameterInfoBase>>& infos,
                                       std::uint16_t slot, std::uint16_t position, ParameterId childId,
                                       ParameterId ownId)
{
    ParameterInfo<float>* child = FindChildBinding(slot, position, childId);
    if (child == nullptr)
        throw std::invalid_argument("exposed parameter without a child binding");
    // The binding carries its index in childBindings, so that list may only grow at its end: the
    // third exposed parameter carries 2 for good. The pointers stay valid because this element
    // keeps its children.
    const auto index = static_cast<std::uint16_t>(childBindings.size());
    childBindings.push_back(child);
    infos.push_back(std::make_unique<ParameterInfo<float>>(ownId, this, &ThreeBandFX::GetExposed,
                                                           &ThreeBandFX::SetExposed, slot, position, index));
}

float ThreeBandFX::GetExposed(ThreeBandFXState* s, std::uint16_t slot, std::uint16_t position,
                              std::uint16_t index) const
{
    // The child is looked up in the state passed in, so one binding serves the prototype, the live
    // state and each voice's clone. A missing child reads as 0.
    ProcessingElementState* child = s != nullptr ? s->ChildState(slot, position) : nullptr;
    return child != nullptr && index < childBindings.size() ? childBindings[index]->InvokeGetter(child)
                                                            : 0.0f;
}

void ThreeBandFX::SetExposed(ThreeBandFXState* s, std::uint16_t slot, std::uint16_t position,
                             std::uint16_t index, float value)
{
    // Writes into the child state listed by `s`, so a change made on a voice's clone stays in that
    // voice. Without a child the value is dropped.
    ProcessingElementState* child = s != nullptr ? s->ChildState(slot, position) : nullptr;
    if (child != nullptr && index < childBindings.size())
        childBindings[index]->InvokeSetter(child, value);
}

bool ThreeBandFX::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "Band1_2", lowMidFreqId);
        LoadLegacyFloat(*this, node, "Band2_3", midHighFreqId);
    }
    return true;
}

void ThreeBandFX::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    // Prepares the children's own states, which the live state lists but does not prepare itself.
    for (auto& list : bandElements)
        for (auto& element : list)
            element->Prepare(GetMaxBlockSize(), GetSampleRate());
    for (auto& element : postElements)
        element->Prepare(GetMaxBlockSize(), GetSampleRate());
    ReserveVoiceMemory();
}

void ThreeBandFX::SetOutputBus(unsigned index, Bus* bus)
{
    BasicProcessingElement::SetOutputBus(index, bus);
    if (index != 0)
        return;
    auto makeBus = [&]() -> std::unique_ptr<Bus>
    {
        // At least one frame, so a bus can be made before a block size is known.
        return bus != nullptr ? std::make_unique<Bus>(bus->GetLayout(), std::max<int>(GetMaxBlockSize(), 1))
                              : nullptr;
    };
    std::array<std::unique_ptr<Bus>, 3> buses;
    for (std::size_t b = 0; b < buses.size(); ++b)
    {
        buses[b] = makeBus();
        // The children get the new buses while the old ones still exist; the assignment below then
        // frees the old ones with no child pointing at them. Moving the unique_ptr leaves the bus
        // at its address, so the pointers handed out here stay valid.
        for (auto& element : bandElements[b])
            element->SetOutputBus(0, buses[b].get());
    }
    bandBuses = std::move(buses);
    if (!postElements.empty())
    {
        std::unique_ptr<Bus> post = makeBus();
        for (auto& element : postElements)
            element->SetOutputBus(0, post.get());
        postBus = std::move(post);
    }
    ReserveVoiceMemory();
}

void ThreeBandFX::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    // The elements file their voice memory under the keygroup above this element.
    for (auto& list : bandElements)
        for (auto& element : list)
            element->SetParent(this);
    for (auto& element : postElements)
        element->SetParent(this);
    ReserveVoiceMemory();
}

void ThreeBandFX::ReserveVoiceMemory()
{
    // Counts at least two channels, so a voice has stereo room even while no bus is set.
    const auto channels =
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, ThreeBandFXState::kMaxChannels));
    std::size_t elements = postElements.size();
    for (auto& list : bandElements)
        elements += list.size();
    // Four filter lists per channel, and per child a clone and its list pointer. Stereo with three
    // children asks for the state, 8 filters, 3 * (1024 + 8) bytes with 8-byte pointers, and 256
    // more. The twelve taps in kFilterBytes also cover the mid filters' ten. Preparing, a new bus
    // and a new parent each repeat the request, as they can change the channels or the keygroup.
    voiceMemory.ReserveInKeygroupOf(*this, sizeof(ThreeBandFXState) + 4 * channels * kFilterBytes +
                                               elements * (kChildStateBytes + sizeof(void*)) + 4 * 64);
}

void ThreeBandFX::RenderList(RenderContext& context,
                             const std::vector<std::shared_ptr<ProcessingElement>>& elements,
                             const ThreeBandFXState::StateList& states, std::uint32_t frames)
{
    // A state list can be shorter than the element list, so only positions present in both are
    // rendered. Bypass is read from the state, which lets it differ between voices.
    const std::size_t count = std::min(elements.size(), states.size());
    for (std::size_t i = 0; i < count; ++i)
        if (states[i] != nullptr && !IsBypassed(states[i]))
            elements[i]->Render(context, frames, *states[i]);
}

void ThreeBandFX::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<ThreeBandFXState&>(base);
    // Runs before any filter, so frequency changes take effect at block boundaries.
    state.UpdateCrossover();
    MemoryPool& pool = context.GetScratchPool();
    // Gives back the work array and the buses' buffers on each way out, including the early
    // returns.
    MemoryPool::ScopedPosition scope(pool);
    // The filters run in double precision while the buses hold floats, so each channel passes
    // through this array.
    double* work = pool.AllocateArray<double>(frames);
    if (work == nullptr || frames == 0)
        return;
    const auto n = static_cast<int>(frames);
    // Only the channels there are filters for: a bus may gain channels before the next preparation.
    std::size_t count = std::min<std::size_t>(GetChannelCount(), state.lowFilters.size());
    std::array<float* const*, 3> bands{};
    for (std::size_t b = 0; b < 3; ++b)
    {
        Bus* bus = bandBuses[b].get();
        // Nothing has been written to `channels` yet, so on this return the block leaves with its
        // input unchanged.
        if (bus == nullptr || !bus->Allocate(&pool, n))
            return;
        bands[b] = bus->GetWritePointers();
        count = std::min<std::size_t>(count, static_cast<std::size_t>(bus->GetNumChannels()));
    }
    // The input is copied to `work` before the output is written, so `in` and `out` may be the
    // same buffer, as they are for the second mid filter.
    auto run = [&](ThreeBandFXState::Filter& filter, const float* in, float* out)
    {
        for (std::uint32_t i = 0; i < frames; ++i)
            work[i] = in[i];
        filter.Process(work, work, frames);
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(work[i]);
    };
    // All three bands read the untouched input from `channels`, which is not overwritten until the
    // sum.
    for (std::size_t c = 0; c < count; ++c)
    {
        run(state.lowFilters[c], channels[c], bands[0][c]);
        if (state.midBandOn)
        {
            run(state.midFiltersA[c], channels[c], bands[1][c]);
            // The second pass continues on the first one's output, so the order A then B matters.
            run(state.midFiltersB[c], bands[1][c], bands[1][c]);
        }
        run(state.highFilters[c], channels[c], bands[2][c]);
        for (std::size_t b = 0; b < 3; ++b)
            for (std::uint32_t i = 0; i < frames; ++i)
                bands[b][c][i] *= state.bandGain[b];
    }
    // Waits until all channels are split, because a child renders its whole bus at once.
    for (std::size_t b = 0; b < 3; ++b)
        RenderList(context, bandElements[b], state.bandStates[b], frames);

    // Without post elements the bands are summed straight into the output, which saves a buffer
    // and a copy.
    float* const* sum = channels;
    if (postBus != nullptr && !postElements.empty())
    {
        if (!postBus->Allocate(&pool, n))
            return;
        sum = postBus->GetWritePointers();
        count = std::min<std::size_t>(count, static_cast<std::size_t>(postBus->GetNumChannels()));
    }
    for (std::size_t c = 0; c < count; ++c)
        for (std::uint32_t i = 0; i < frames; ++i)
            sum[c][i] = bands[0][c][i] + bands[1][c][i] + bands[2][c][i];
    // Equal pointers mean that the sum already sits in the output and there is no post bus to run.
    if (sum == channels)
        return;
    RenderList(context, postElements, state.postStates, frames);
    // The post elements worked on their own bus, so the result still has to be brought back.
    for (std::size_t c = 0; c < count; ++c)
        std::copy(sum[c], sum[c] + frames, channels[c]);
}
} // namespace vyr
