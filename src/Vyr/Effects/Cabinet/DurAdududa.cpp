/*
 * Runs audio through the response of a chosen cabinet model and microphone, as an insert or
 * separately for each voice of a keygroup. The live state owns an insert engine, while voice
 * clones pick from kernels built ahead for every response. A changed choice on a state that is not
 * a clone asks the update thread for RebuildEngine; a clone changes kernel by itself in Process.
 * Preparing the live state comes first, since it supplies the response set, channel count and
 * block size that the rebuild reads.
 */
#include "Vyr/Effects/Cabinet/DurAdududa.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace vyr
{
namespace
{
// Filled once by RegisterParameters and read from then on; zero until that has run.
struct CabinetIds
{
    ParameterId mix = 0;
    ParameterId separation = 0;
    ParameterId spread = 0;
    ParameterId model = 0;
    ParameterId micType = 0;
};
CabinetIds cabinetIds;
std::once_flag cabinetRegistered;

// A model number is an index into this list, so its order decides which name each number shows.
constexpr std::array<const char*, dsp::kCabinetModels> kCabinetModelNames = {
    "Amp - Allston Classic",   "Amp - Boxboro Combo",   "Amp - Boxboro Jazz",      "Amp - Chelsea Classic",
    "Amp - Grafton Bass Deluxe", "Amp - Leicester Combo", "Amp - Lincoln Standard", "Amp - Mansfield Vintage",
    "Amp - Northbridge 1x12",  "Device - Cheap Radio",  "Device - Metal Bowl",     "Device - Tin Can",
    "FX - Chipped Glass",      "FX - Electric Shock",   "FX - Sweep"};
constexpr std::array<const char*, dsp::kCabinetMics> kCabinetMicNames = {"Dynamic", "Condenser", "Ribbon"};

/** A burst of requests (a swept control) gives one rebuild once it pauses for this long. */
constexpr int kCabinetDebounceMs = 15;

ParameterId RegisterCabinetFloat(const char* name, const char* displayName, ParameterRange range, float value,
                                 ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.displayName = displayName;
    description.ownerType = "DurAdududa";
    return ParameterRegistry::Instance().Register(description);
}

// The maximum is itself a valid value, so callers pass a count less one: three microphones give 0
// to 2.
ParameterId RegisterCabinetChoice(const char* name, const char* displayName, std::int32_t maximum,
                                  String (*text)(std::int32_t))
{
    ParameterDescription<std::int32_t> description(name, 0, IntParameterRange{0, maximum});
    description.displayName = displayName;
    description.ownerType = "DurAdududa";
    description.valueToText = [text](ParameterOwner*, const std::int32_t& value) { return text(value); };
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DurAdududaState::DurAdududaState(const DurAdududaState& other) noexcept
    : ProcessingElementState(other), settings(other.settings), isClone(true)
{
}

// The pool is remembered because the clone's Prepare and its first block take memory from it. A
// failed clone is returned as null.
ElementState* DurAdududaState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

// Sends each kind of state its own way: the live state builds its engine through the owner, a
// clone only resets its voice and attaches delay memory. The prototype does neither, and a rate
// that is zero, negative or not a number ends here too, since the negated comparison also catches
// the last.
void DurAdududaState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<DurAdududa*>(GetOwner());
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    if (!isClone)
    {
        owner->PrepareLive(*this, maxBlockSize, sampleRate);
        return;
    }
    // A voice's clone is prepared on the audio thread: it takes what was built for voices, never builds, and
    // takes it when it first plays.
    if (voicePool == nullptr)
        return;
    // Back to the unstarted condition, so that the next block handled by Process counts as the
    // voice's first and picks its response from the settings of that moment.
    voice.Stop();
    voiceStarted = false;
    voiceLinesReady = false;
    voiceBlock = std::max<std::uint32_t>(maxBlockSize, 1);
    voiceRate = sampleRate;
    // The separation lines are set up for stereo alone; with any other channel count the voice
    // runs with voiceLinesReady false.
    if (GetOutputNumChannels(0) == 2)
    {
        auto* memory =
            voicePool->AllocateArray<float>(static_cast<std::size_t>(dsp::CabinetSeparationFloats(sampleRate, voiceBlock)));
        // Without memory the flag stays false: Reset then leaves the lines alone, and Process
        // passes the flag on to the stereo stage.
        if (memory != nullptr)
        {
            dsp::AttachCabinetSeparation(voiceLines, memory, sampleRate, voiceBlock);
            voiceLinesReady = true;
        }
    }
}

// A clone clears its own convolution and, if they have memory, its delay lines. Another state
// clears its cabinet, or does nothing when it has none, as before the first preparation.
void DurAdududaState::Reset()
{
    if (isClone)
    {
        voice.Reset();
        if (voiceLinesReady)
            for (dsp::PhantomDelay& line : voiceLines)
                line.Clear();
    }
    else if (cabinet != nullptr)
        cabinet->Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void DurAdududa::RegisterParameters()
{
    std::call_once(cabinetRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       cabinetIds.mix = RegisterCabinetFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f,
                                                             ParameterUnit::PercentNormalized);
                       cabinetIds.separation =
                           RegisterCabinetFloat("Separation", "Separation", {-dsp::kCabinetMaxSeparation, dsp::kCabinetMaxSeparation},
                                                0.0f, ParameterUnit::MilliSeconds);
                       cabinetIds.spread = RegisterCabinetFloat("Spread", "Spread", {0.0f, 1.0f}, 1.0f,
                                                                ParameterUnit::PercentNormalized);
                       cabinetIds.model = RegisterCabinetChoice("Model", "Model", dsp::kCabinetModels - 1, ModelName);
                       cabinetIds.micType =
                           RegisterCabinetChoice("MicType", "Mic Type", dsp::kCabinetMics - 1, MicName);
                   });
}

ParameterId DurAdududa::GetMixId() noexcept
{
    return cabinetIds.mix;
}
ParameterId DurAdududa::GetSeparationId() noexcept
{
    return cabinetIds.separation;
}
ParameterId DurAdududa::GetSpreadId() noexcept
{
    return cabinetIds.spread;
}
ParameterId DurAdududa::GetModelId() noexcept
{
    return cabinetIds.model;
}
ParameterId DurAdududa::GetMicTypeId() noexcept
{
    return cabinetIds.micType;
}

// Used as the text of a parameter value, so a number outside the list, such as -1, gives "Unknown"
// rather than an index out of bounds.
String DurAdududa::ModelName(std::int32_t model)
{
    if (model < 0 || model >= dsp::kCabinetModels)
        return String("Unknown");
    return String(kCabinetModelNames[static_cast<std::size_t>(model)]);
}

String DurAdududa::MicName(std::int32_t micType)
{
    if (micType < 0 || micType >= dsp::kCabinetMics)
        return String("Unknown");
    return String(kCabinetMicNames[static_cast<std::size_t>(micType)]);
}

DurAdududa::DurAdududa(const String& elementName)
    : BasicProcessingElement("DurAdududa", elementName),
      updateThread("CabinetUpdateThread", [this] { RebuildEngine(); }, kCabinetDebounceMs)
{
    // Comes first because the bindings and the id table below copy the ids.
    RegisterParameters();
    SetDisplayType("Riradu Ravez");
    // Both states are of one type and neither is a clone; Prepare tells them apart by asking the
    // owner for its prototype.
    SetStates(new DurAdududaState(this), new DurAdududaState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(cabinetIds.mix, this, &DurAdududa::GetMix, &DurAdududa::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<float>>(cabinetIds.separation, this, &DurAdududa::GetSeparation,
                                                           &DurAdududa::SetSeparation));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(cabinetIds.spread, this, &DurAdududa::GetSpread, &DurAdududa::SetSpread));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(cabinetIds.model, this, &DurAdududa::GetModel,
                                                                  &DurAdududa::SetModel));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(cabinetIds.micType, this, &DurAdududa::GetMicType,
                                                                  &DurAdududa::SetMicType));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({cabinetIds.mix, cabinetIds.separation, cabinetIds.spread, cabinetIds.model, cabinetIds.micType});
}

DurAdududa::~DurAdududa()
{
    // The thread's callback uses this object, so a rebuild in progress has to finish before the
    // members it reads are destroyed.
    updateThread.WaitUntilIdle();
}

// Goes on only when the settings report a change, so setting the same model again asks for no
// rebuild.
void DurAdududa::SetModel(DurAdududaState* s, std::int32_t v)
{
    if (s->settings.SetModel(v))
        ResponseChanged(s);
}

void DurAdududa::SetMicType(DurAdududaState* s, std::int32_t v)
{
    if (s->settings.SetMicType(v))
        ResponseChanged(s);
}

// Common end of the model and microphone setters. A request from the prototype is harmless:
// RebuildEngine reads the live settings, finds the same key as last time and builds no insert
// engine until the live state has changed as well.
void DurAdududa::ResponseChanged(DurAdududaState* s)
{
    // The prototype's change reaches the live state at the next apply step, which asks again from there.
    if (s != GetPrototypeState())
        InvalidateTail();
    // The live state selects the insert's engine; a voice's state hands over to another of the kernels
    // built for every response at its next block.
    if (!s->isClone)
        updateThread.Request();
}

// Finds the set for exactly this rate or builds it. Sets are kept, so going from 44100 to 48000
// and back builds two, not three. Growing the vector moves the owning pointers but not the sets,
// which keeps the raw pointer in responses valid for readers on other threads. PrepareLive calls
// this with rebuildLock held.
const dsp::CabinetResponses* DurAdududa::ResponsesFor(float sampleRate)
{
    for (const auto& set : preparedResponses)
        if (set->GetSampleRate() == sampleRate)
            return set.get();
    preparedResponses.push_back(std::make_unique<const dsp::CabinetResponses>(sampleRate));
    return preparedResponses.back().get();
}

void DurAdududa::PrepareLive(DurAdududaState& live, std::uint32_t maxBlockSize, float sampleRate)
{
    // Waits before taking the lock: RebuildEngine needs the same lock, so waiting with it held
    // could block both sides for good.
    updateThread.WaitUntilIdle();
    {
        std::lock_guard<std::mutex> hold(rebuildLock);
        // Held within 1 to 16: no channels counts as 1, and 24 as 16.
        const auto channels = static_cast<std::uint32_t>(std::clamp(GetOutputNumChannels(0), 1, 16));
        if (live.cabinet == nullptr)
            live.cabinet = std::make_unique<dsp::CabinetModel>(channels);
        live.cabinet->Prepare(maxBlockSize, channels, sampleRate);
        // The release store pairs with the acquire loads elsewhere, so a thread that sees the
        // pointer also sees the finished set.
        responses.store(ResponsesFor(sampleRate), std::memory_order_release);
        preparedChannels.store(channels);
        preparedBlockSize.store(std::max<std::uint32_t>(maxBlockSize, 1));
        // The new processor has no engine: build it again whatever was built before.
        insertBuilt = {};
        voiceBuilt = {};
    }
    // Called after the block above has released rebuildLock, which RebuildEngine takes again; the
    // mutex is not recursive. Building here means the engine need not wait for the update thread.
    RebuildEngine();
}

// Brings the insert engine and the voice kernels up to date, each part skipped when its key equals
// the one last built. Runs on the update thread after a request, and directly from PrepareLive and
// SetParent; the lock lets one run at a time. Before the first preparation there is nothing to
// build from and it returns.
void DurAdududa::RebuildEngine()
{
    std::lock_guard<std::mutex> hold(rebuildLock);
    auto* live = static_cast<DurAdududaState*>(GetLiveState());
    const dsp::CabinetResponses* set = responses.load(std::memory_order_acquire);
    if (live == nullptr || live->cabinet == nullptr || set == nullptr)
        return;
    const std::uint32_t channels = preparedChannels.load();
    const std::uint32_t blockSize = preparedBlockSize.load();
    const float rate = set->GetSampleRate();
    const BuiltFrom insert{set->EntryOf(live->settings.model, live->settings.micType), channels, blockSize, rate};
    // The key is recorded only when the build succeeds, so a failed one is tried again at the next
    // call.
    if (!(insert == insertBuilt) && live->cabinet->BuildEngine(*set, live->settings))
        insertBuilt = insert;
    // Every response's kernel, once per rate, channel count and block size: a voice's choice among them needs
    // no rebuild.
    const bool voices = forVoices.load();
    // The entry is fixed at 0 because all responses are built together, so a new model leaves this
    // key alone. Zero channels stands for no voices: stereo at 512 frames and 48000 Hz gives {0,
    // 2, 512, 48000} in a keygroup and {0, 0, 512, 48000} outside.
    const BuiltFrom voice{0, voices ? channels : 0, blockSize, rate};
    if (voice == voiceBuilt)
        return;
    voiceBuilt = voice;
    if (!voices)
    {
        // Outside a keygroup the slots are emptied, and with the byte counts at zero a later
        // reservation asks for no convolution memory.
        for (VoiceKernelSlot& slot : voiceKernels)
            slot.Publish(nullptr);
        voiceKernelBytes.store(0);
        voiceConvolutionBytes.store(0);
        return;
    }
    std::vector<std::unique_ptr<VoiceConvolutionKernel>> kernels;
    std::size_t largest = 0;
    std::size_t convolution = 0;
    for (std::size_t entry = 0; entry < voiceKernels.size(); ++entry)
    {
        const std::vector<float>& response = set->GetResponse(entry);
        // One response serves all channels: each pointer refers to the same samples, which belong
        // to the set.
        std::vector<const float*> filters(channels, response.data());
        kernels.push_back(std::make_unique<VoiceConvolutionKernel>(
            channels, static_cast<std::uint32_t>(std::max<std::size_t>(response.size(), 1)), filters.data(), false));
        // Finds the largest convolution need. The sum below exchanges the first kernel's share for
        // it: if the first voice total were 1000 bytes, 600 of them its convolution, and the
        // largest 900, the result would be 1000 - 600 + 900 = 1300.
        convolution = std::max(convolution, kernels.back()->GetVoiceBytes());
    }
    // Every voice holds the largest convolution's memory, so that it may hand over to any kernel.
    if (!kernels.empty())
        largest = VoiceConvolver::VoiceBytes(*kernels.front(), blockSize) - kernels.front()->GetVoiceBytes() + convolution;
    // The memory first: a voice that starts once a kernel is out finds its arena large enough.
    voiceKernelBytes.store(largest);
    // Process hands this size to each starting voice, so it has to be stored before the kernels
    // are published.
    voiceConvolutionBytes.store(convolution);
    ReserveVoiceMemory();
    for (std::size_t entry = 0; entry < voiceKernels.size(); ++entry)
        voiceKernels[entry].Publish(std::move(kernels[entry]));
}

// A started voice reports its own tail. Other states, including a clone that has not played yet,
// report the length of the response their settings select, or 0 before any set exists.
std::int32_t DurAdududa::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DurAdududaState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    if (state->isClone && state->voiceStarted)
        return state->voice.GetTailLength();
    const dsp::CabinetResponses* set = responses.load(std::memory_order_acquire);
    return set != nullptr ? static_cast<std::int32_t>(set->GetLength(state->settings.model, state->settings.micType)) : 0;
}

void DurAdududa::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<DurAdududaState&>(base);
    const std::uint32_t count = GetChannelCount();
    if (state.isClone)
    {
        const dsp::CabinetResponses* set = responses.load(std::memory_order_acquire);
        if (!state.voiceStarted && state.voicePool != nullptr)
        {
            // The voice's first block: its settings, modulation included, pick the response.
            state.voiceStarted = true;
            // The voice already counts as started here, so without a response set this start is
            // not tried again until the next Prepare.
            if (set != nullptr)
            {
                state.voiceEntry = set->EntryOf(state.settings.model, state.settings.micType);
                state.voice.Start(voiceKernels[state.voiceEntry], *state.voicePool, state.voiceBlock,
                                  voiceConvolutionBytes.load(std::memory_order_relaxed));
            }
        }
        else if (set != nullptr && state.voice.IsRunning())
        {
            // A response changed while the voice sounds: set, or modulated, for this voice alone.
            const std::size_t entry = set->EntryOf(state.settings.model, state.settings.micType);
            // Compares entries, not settings, so the kernel changes only when another response is
            // selected; the new entry is stored so that one change hands over once.
            if (entry != state.voiceEntry)
            {
                state.voiceEntry = entry;
                state.voice.HandOver(voiceKernels[entry], state.voiceRate);
            }
        }
        const float mix = state.settings.mix;
        // The two weights add up to 1: a mix of 0.25 gives 0.75 and 0.25, and the default of 1
        // gives 0 and 1.
        state.voice.Mix(frames, channels, count, 1.0f - mix, mix, 0.0f);
        // Follows the mix, so the separation stage works on the blended signal and not on the
        // convolved part alone.
        dsp::ProcessCabinetStereo(channels, count, frames, state.voiceLines, state.voiceLinesReady, state.settings,
                                  state.voiceRate, state.voiceBlock);
        return;
    }
    // Offline, a pending rebuild is waited for: a rendered file never misses the new response.
    if (context.offline && updateThread.IsBusy())
        updateThread.WaitUntilIdle();
    // A bus that changed its channel count since the preparation passes unchanged until it is prepared again.
    if (state.cabinet == nullptr || state.cabinet->GetNumChannels() != count)
        return;
    state.cabinet->Process(channels, frames, state.settings);
}

// Clones are left out, because a voice changes its kernel through HandOver in Process.
void DurAdududa::ProcessIdle(RenderContext&, ProcessingElementState& base, std::uint32_t)
{
    auto& state = static_cast<DurAdududaState&>(base);
    // Nothing sounds: a new engine goes in at once, and the next sound plays it from its start.
    if (!state.isClone && state.cabinet != nullptr)
        state.cabinet->GetProcessor().TakeOfferNow();
}

// The base reads its attributes for all versions; the named attributes below are read for the
// legacy version alone. An absent one leaves its parameter as it is.
bool DurAdududa::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;
    // The legacy value is a percentage and the parameter runs from 0 to 1: 35 becomes 0.35. The
    // other values below are taken over unscaled.
    if (const std::optional<float> mix = XmlGetOptionalFloat(node, "DurAdududaMix"))
        Element::SetParameter(cabinetIds.mix, *mix * 0.01f);
    if (const std::optional<float> separation = XmlGetOptionalFloat(node, "DurAdududaMicSeparation"))
        Element::SetParameter(cabinetIds.separation, *separation);
    if (const std::optional<float> spread = XmlGetOptionalFloat(node, "DurAdududaMicSpread"))
        Element::SetParameter(cabinetIds.spread, *spread);
    if (const std::optional<std::int32_t> model = XmlGetOptionalInt(node, "DurAdududaModel"))
        Element::SetParameter(cabinetIds.model, *model);
    if (const std::optional<std::int32_t> mic = XmlGetOptionalInt(node, "DurAdududaMicType"))
        Element::SetParameter(cabinetIds.micType, *mic);
    return true;
}

void DurAdududa::PrepareSecondState()
{
    // RebuildEngine reads the placement flag, so it is refreshed before the base class prepares.
    UpdatePlacement();
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

// The base call comes first, since the placement is found by searching the ancestors. Moving
// between two keygroups leaves the flag unchanged and rebuilds nothing, yet memory is still
// reserved in the new one. Leaving a keygroup changes the flag, and the rebuild then empties the
// kernel slots.
void DurAdududa::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    const bool before = forVoices.load();
    UpdatePlacement();
    ReserveVoiceMemory();
    // Owners prepare an effect before they adopt it: moved into a keygroup, the voices' kernel is built now,
    // so that the first note finds it.
    if (IsPrepared() && before != forVoices.load())
        RebuildEngine();
}

void DurAdududa::UpdatePlacement()
{
    forVoices.store(FindAncestorOfType(String("Keygroup")) != nullptr);
}

// Reserves the convolution bytes, the separation lines and 64 bytes more. Called after each change
// to one of its inputs here: new kernels, a new parent or a preparation.
void DurAdududa::ReserveVoiceMemory()
{
    // At least 512 frames are assumed: a block of 64 reserves lines for 512, a block of 1024 for
    // 1024.
    const std::uint32_t block = std::max<std::uint32_t>(preparedBlockSize.load(), 512);
    const std::size_t lines = static_cast<std::size_t>(dsp::CabinetSeparationFloats(GetSampleRate(), block)) * sizeof(float);
    voiceMemory.ReserveInKeygroupOf(*this, voiceKernelBytes.load() + lines + 64);
}
} // namespace vyr
