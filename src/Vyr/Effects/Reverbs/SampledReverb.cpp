/*
 * Convolves audio with a recorded impulse response and mixes the result with the dry signal.
 * RebuildEngine turns the bound sample and the current controls into a new convolution engine,
 * which it offers to the live state; the audio thread takes it up in Convolve or ProcessIdle.
 * Changes to the response controls go through the debounced update thread, while dry and wet act
 * directly in the mix. Voice clones never build anything: they start from the kernel published by
 * the same rebuild. The live state has to be prepared before a rebuild can do anything, because
 * the channel count and rate come from there.
 */
#include "Vyr/Effects/Reverbs/SampledReverb.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Effects/Reverbs/ImpulseResponsePreparation.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vyr
{
namespace
{
constexpr std::size_t kSampledReverbParameters = 16;
// The order must match the registration order in RegisterParameters, because GetIdByName uses the
// index of a name here to read reverbIds.
constexpr std::array<const char*, kSampledReverbParameters> kSampledReverbNames = {"Dry",
                                                                                   "Wet",
                                                                                   "Time",
                                                                                   "DampingLow",
                                                                                   "DampingHigh",
                                                                                   "PreDelay",
                                                                                   "Width",
                                                                                   "SamplePath",
                                                                                   "MinPartition",
                                                                                   "MaxPartition",
                                                                                   "ThreadPartition",
                                                                                   "UseThread",
                                                                                   "UseAutoThreadSize",
                                                                                   "OptimizeLength",
                                                                                   "NormalizePower",
                                                                                   "UseWindowAtOriginalSize"};
std::array<ParameterId, kSampledReverbParameters> reverbIds{};
std::once_flag reverbRegistered;

/** The other side's share in the cross-fed input of a stereo pair. */
constexpr float kCrossFeed = 0.25f;
/** Without normalisation the wet signal is lowered by 20 dB. */
constexpr float kUnnormalisedWet = 0.1f;

ParameterDescription<float> ReverbFloat(const char* name, const char* display, ParameterRange range,
                                        float value, ParameterUnit unit, bool smoothed)
{
    ParameterDescription<float> d(name, range, unit, nullptr, value);
    d.displayName = display;
    d.ownerType = "SampledReverb";
    d.smoothed = smoothed;
    return d;
}

ParameterDescription<std::int32_t> PartitionExponent(const char* name, std::int32_t value,
                                                     IntParameterRange range)
{
    ParameterDescription<std::int32_t> d(name, value, range, ParameterUnit::Generic, false, true);
    d.ownerType = "SampledReverb";
    // The exponent is left out of saved documents, so a loaded element starts with its default
    // partitions.
    d.SetFlag(ParameterFlag::serialize, false);
    // The partition size it selects: 7 shows as "128".
    d.valueToText = [](ParameterOwner*, const std::int32_t& v)
    { return v >= 0 && v < 31 ? String::FromInt(1 << v) : String::FromInt(v); };
    return d;
}

ParameterDescription<bool> ReverbSwitch(const char* name, bool value, bool persistent)
{
    ParameterDescription<bool> d(name, value, false, true);
    d.ownerType = "SampledReverb";
    // UseThread, UseAutoThreadSize and OptimizeLength pass false here; NormalizePower and
    // UseWindowAtOriginalSize pass true and are saved.
    d.SetFlag(ParameterFlag::serialize, persistent);
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SampledReverbState::SampledReverbState(const SampledReverbState& o) noexcept
    : ProcessingElementState(o), dry(o.dry.load()), wet(o.wet.load()), time(o.time.load()),
      dampingLow(o.dampingLow.load()), dampingHigh(o.dampingHigh.load()), preDelay(o.preDelay.load()),
      width(o.width.load()), isClone(true)
{
}

ElementState* SampledReverbState::Clone(MemoryPool& pool) const
{
    // The copy carries only the control values; engine, wet buffers and pending flags start fresh.
    // The pool is remembered because Prepare needs it to start the voice.
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void SampledReverbState::Reset()
{
    // A clone clears its own voice at once. The engine of the live state may be in use on the
    // audio thread, so only a request is left, which the next Convolve with an engine carries out.
    if (isClone)
        voice.Reset();
    else
        resetRequested.store(true);
}

void SampledReverbState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<SampledReverb*>(GetOwner());
    // The prototype state never processes audio itself and needs neither buffers nor an engine.
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    // A voice's clone is prepared on the audio thread: it takes the kernel built for voices, never builds.
    if (isClone)
    {
        if (voicePool != nullptr)
            voice.Start(owner->GetVoiceKernels(), *voicePool, maxBlockSize);
        return;
    }
    const auto channels = static_cast<std::uint32_t>(std::max(GetOutputNumChannels(0), 0));
    // The buffers hold at least one smallest partition: a block size of 64 with MinPartition 7
    // gives 128 frames, a block size of 512 gives 512.
    const std::uint32_t capacity =
        std::max<std::uint32_t>(maxBlockSize, 1u << std::clamp(owner->GetMinPartition(), 6, 11));
    wetBuffers.resize(channels);
    wetPointers.resize(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        // Buffers only grow, so preparing again with a smaller block keeps the memory. Pointers
        // are taken after the resize, as that may have moved the data.
        if (wetBuffers[c].size() < capacity)
            wetBuffers[c].assign(capacity, 0.0f);
        wetPointers[c] = wetBuffers[c].data();
    }
    // The format must be stored before the rebuild, which returns without an engine while the
    // channel count is 0.
    owner->SetPreparedFormat(channels, capacity, sampleRate);
    owner->RebuildEngine();
    Reset();
}

void SampledReverbState::Convolve(std::uint32_t frames, float* const* channels, std::uint32_t channelCount,
                                  bool trueStereo, bool normalised) noexcept
{
    if (isClone)
    {
        voice.Mix(frames, channels, channelCount, dry.load(),
                  wet.load() * (normalised ? 1.0f : kUnnormalisedWet), kCrossFeed);
        return;
    }
    // Without an engine the channels are left as they came in, and not even the dry gain is
    // applied.
    ConvolutionEngine* engine = engines.Acquire();
    if (engine == nullptr)
        return;
    // The flag is taken and cleared in one step, so a request made during the reset is kept for
    // the next block.
    if (resetRequested.exchange(false))
        engine->Reset();
    const std::uint32_t count = engine->GetNumChannels();
    // An engine built for more channels than the block or the wet buffers provide cannot run, so
    // the input passes unchanged. With fewer engine channels, the extra ones are not touched by
    // the mix.
    if (count > channelCount || count > wetPointers.size())
        return;
    const std::uint32_t capacity = wetBuffers.empty() ? 0 : static_cast<std::uint32_t>(wetBuffers[0].size());
    const float dryGain = dry.load();
    const float wetGain = wet.load() * (normalised ? 1.0f : kUnnormalisedWet);
    // Blocks longer than the wet buffers are handled in pieces: 300 frames with a capacity of 128
    // run as 128, 128 and 44.
    for (std::uint32_t off = 0; off < frames; off += capacity)
    {
        const std::uint32_t n = std::min(capacity, frames - off);
        // The cross-fed signal goes to the wet buffers and never into the channels, which still
        // hold the dry signal for the mix. Left 0.8 and right 0.4 feed the engine 0.9 and 0.6.
        if (count == 2 && !trueStereo)
        {
            const float* left = channels[0] + off;
            const float* right = channels[1] + off;
            for (std::uint32_t i = 0; i < n; ++i)
            {
                wetPointers[0][i] = left[i] + kCrossFeed * right[i];
                wetPointers[1][i] = right[i] + kCrossFeed * left[i];
            }
        }
        else
            for (std::uint32_t c = 0; c < count; ++c)
                VecCopy(n, channels[c] + off, wetPointers[c]);
        // The engine works in place: the wet buffers are its input and its output.
        engine->Process(wetPointers.data(), wetPointers.data(), n);
        for (std::uint32_t c = 0; c < count; ++c)
        {
            // Each channel becomes dry times input plus wet times response. Wet at 0.5 without
            // normalisation adds the response at 0.05.
            VecScaleInPlace(n, channels[c] + off, dryGain);
            VecScaleInPlace(n, wetPointers[c], wetGain);
            VecAddInPlace(n, wetPointers[c], channels[c] + off);
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void SampledReverb::RegisterParameters()
{
    // The constructor registers for each new element, so the once flag keeps later elements from
    // registering the same names again.
    std::call_once(
        reverbRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            std::size_t i = 0;
            auto add = [&](auto description) { reverbIds[i++] = registry.Register(description); };
            // The defaults from here on repeat the initial values of the state's and the element's
            // fields, so a change in one place needs the same change in the other. Dry and Wet are
            // smoothed because each block reads them; the other five floats act only through a
            // rebuild.
            add(ReverbFloat("Dry", "Dry", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized, true));
            add(ReverbFloat("Wet", "Wet", {0.0f, 1.0f}, 0.5f, ParameterUnit::PercentNormalized, true));
            add(ReverbFloat("Time", "Time", {0.1f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false));
            add(ReverbFloat("DampingLow", "Low Damp", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized,
                            false));
            add(ReverbFloat("DampingHigh", "High Damp", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized,
                            false));
            add(ReverbFloat("PreDelay", "Pre Delay", {0.0f, 100.0f}, 50.0f, ParameterUnit::MilliSeconds,
                            false));
            add(ReverbFloat("Width", "Width", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, false));
            ParameterDescription<String> path("SamplePath", String(), false, true);
            path.ownerType = "SampledReverb";
            reverbIds[i++] = registry.Add(path);
            add(PartitionExponent("MinPartition", 7, {6, 11}));
            add(PartitionExponent("MaxPartition", 16, {11, 16}));
            add(PartitionExponent("ThreadPartition", 11, {8, 12}));
            add(ReverbSwitch("UseThread", true, false));
            add(ReverbSwitch("UseAutoThreadSize", true, false));
            add(ReverbSwitch("OptimizeLength", true, false));
            add(ReverbSwitch("NormalizePower", true, true));
            add(ReverbSwitch("UseWindowAtOriginalSize", false, true));
        });
}

// Gives 0 for an unknown name, and also for a known one while nothing is registered. The lookup
// compares strings one by one.
ParameterId SampledReverb::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kSampledReverbParameters; ++i)
        if (std::strcmp(kSampledReverbNames[i], name) == 0)
            return reverbIds[i];
    return 0;
}

ParameterId SampledReverb::GetParameterIdAt(std::size_t index) noexcept
{
    return index < kSampledReverbParameters ? reverbIds[index] : 0;
}

SampledReverb::SampledReverb(const String& elementName)
    : BasicProcessingElement("SampledReverb", elementName), binding([this] { RebuildEngine(); }),
      updateThread(
          "SampledReverbIIUpdateThread", [this] { RebuildEngine(); }, kRebuildDebounceMs)
{
    // Registration comes first, because the bindings below look up their ids by name and would
    // otherwise get 0.
    RegisterParameters();
    SetDisplayType("Quiverb");
    SetStates(new SampledReverbState(this), new SampledReverbState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // For controls held in a state: the getter and setter receive the state they act on, so each
    // state can have its own value. The value type is deduced from what the getter returns.
    auto bind = [&](const char* name, auto getter, auto setter)
    {
        using Value = std::remove_cvref_t<
            typename std::invoke_result_t<decltype(getter), SampledReverb*, SampledReverbState*>>;
        infos.push_back(std::make_unique<ParameterInfo<Value>>(GetIdByName(name), this, getter, setter));
    };
    // For settings held once in the element: the accessors take no state, and the live state and
    // the voices share the value.
    auto bindHeld = [&](const char* name, auto getter, auto setter)
    {
        using Value = std::remove_cvref_t<typename std::invoke_result_t<decltype(getter), SampledReverb*>>;
        infos.push_back(std::make_unique<ParameterInfo<Value>>(GetIdByName(name), this, getter, setter));
    };
    bind("Dry", &SampledReverb::GetDry, &SampledReverb::SetDry);
    bind("Wet", &SampledReverb::GetWet, &SampledReverb::SetWet);
    bind("Time", &SampledReverb::GetTime, &SampledReverb::SetTime);
    bind("DampingLow", &SampledReverb::GetDampingLow, &SampledReverb::SetDampingLow);
    bind("DampingHigh", &SampledReverb::GetDampingHigh, &SampledReverb::SetDampingHigh);
    bind("PreDelay", &SampledReverb::GetPreDelay, &SampledReverb::SetPreDelay);
    bind("Width", &SampledReverb::GetWidth, &SampledReverb::SetWidth);
    infos.push_back(std::make_unique<ParameterInfo<String>>(
        GetIdByName("SamplePath"), this, &SampledReverb::GetSamplePath, &SampledReverb::SetSamplePath));
    bindHeld("MinPartition", &SampledReverb::GetMinPartition, &SampledReverb::SetMinPartition);
    bindHeld("MaxPartition", &SampledReverb::GetMaxPartition, &SampledReverb::SetMaxPartition);
    bindHeld("ThreadPartition", &SampledReverb::GetThreadPartition, &SampledReverb::SetThreadPartition);
    bindHeld("UseThread", &SampledReverb::GetUseThread, &SampledReverb::SetUseThread);
    bindHeld("UseAutoThreadSize", &SampledReverb::GetUseAutoThreadSize, &SampledReverb::SetUseAutoThreadSize);
    bindHeld("OptimizeLength", &SampledReverb::GetOptimizeLength, &SampledReverb::SetOptimizeLength);
    bindHeld("NormalizePower", &SampledReverb::GetNormalizePower, &SampledReverb::SetNormalizePower);
    bindHeld("UseWindowAtOriginalSize", &SampledReverb::GetUseWindowAtOriginalSize,
             &SampledReverb::SetUseWindowAtOriginalSize);
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({GetIdByName("PreDelay"), GetIdByName("Time"), GetIdByName("DampingLow"),
                       GetIdByName("DampingHigh"), GetIdByName("Width"), GetIdByName("Wet"),
                       GetIdByName("Dry")});
}

SampledReverb::~SampledReverb()
{
    // A running rebuild uses the members of this object, so it has to end before they are
    // destroyed.
    updateThread.WaitUntilIdle();
}

void SampledReverb::RequestRebuild(ElementState* state)
{
    // Only the live state has an engine, and before it is prepared its preparation builds the engine.
    if (state == GetLiveState() && preparedChannels.load() != 0)
        updateThread.Request();
}

void SampledReverb::SetSamplePath(const String& text)
{
    // Only stores the path, with "Halls\Big.wav" becoming "Halls/Big.wav". Reading the file is
    // left to LoadImpulseResponse.
    samplePath = Path(text.ReplaceChar('\\', '/'));
}

void SampledReverb::SetPreparedFormat(std::uint32_t channels, std::uint32_t maxBlockSize,
                                      float sampleRate) noexcept
{
    preparedChannels.store(channels);
    preparedBlockSize.store(maxBlockSize);
    preparedRate.store(sampleRate);
}

std::uint32_t SampledReverb::ThreadOrder(bool automatic, std::int32_t threadPartition, std::int32_t minP,
                                         std::int32_t maxP, std::uint32_t maxBlockSize) noexcept
{
    std::int32_t order = threadPartition;
    if (automatic)
    {
        // The exponent of the largest power of two not above the block size: 512 gives 9 and so
        // order 11, while 4096 gives 12 and so order 12. A size of 0 is handled apart to avoid -1.
        const std::int32_t log2Block =
            maxBlockSize == 0 ? 0 : static_cast<std::int32_t>(std::bit_width(maxBlockSize)) - 1;
        order = log2Block < 12 ? 11 : 12;
    }
    // The upper limit is applied last and wins: a block of 4096 with maxP 11 gives 11, not 12. In
    // the other direction, a manual 8 with minP 10 is raised to 10.
    order = std::max(order, minP);
    order = std::min(order, maxP);
    return static_cast<std::uint32_t>(std::max(order, 0));
}

void SampledReverb::LoadImpulseResponse(const Path& path)
{
    SetSamplePath(path.ToString());
    NotifyParameterChanged(GetIdByName("SamplePath"), true);
    // A rebuild still under way finishes before the binding changes, so it cannot offer an engine
    // made from the former sample after the new one.
    updateThread.WaitUntilIdle();
    if (path.IsEmpty())
        return;
    // A failed load is reported and the function ends without a rebuild, but the path stays set.
    if (!binding.Attach(samplePath))
    {
        ReportError(String("Sample Not Found"),
                    String("Unable to load the convolution reverb data from'%1'").Arg(samplePath.ToString()));
        return;
    }
    RebuildEngine();
}

void SampledReverb::RebuildEngine()
{
    // Rebuilds can start from preparation, loading, a parent change, the binding's callback and
    // the update thread. The lock lets one run at a time, so engine, voice kernel and tail length
    // come from one pass.
    std::lock_guard<std::mutex> hold(rebuildLock);
    auto* live = static_cast<SampledReverbState*>(GetLiveState());
    const std::uint32_t channels = preparedChannels.load();
    // The shared pointer keeps the response alive for the whole rebuild, even if the binding takes
    // another sample meanwhile.
    const std::shared_ptr<const ImpulseData> data = binding.GetData();
    if (live == nullptr || channels == 0 || data == nullptr || data->GetFrameCount() == 0)
        return;
    const float rate = preparedRate.load();
    ImpulseResponseOptions options;
    options.processingRate = static_cast<std::int32_t>(rate);
    // The controls are clamped again because the setters store any value they are given.
    options.timeFraction = std::clamp(live->time.load(), 0.1f, 1.0f) / 1.0f;
    options.lowDamping = std::clamp(live->dampingLow.load(), -1.0f, 1.0f);
    options.highDamping = std::clamp(live->dampingHigh.load(), -1.0f, 1.0f);
    options.preDelayMs = std::clamp(live->preDelay.load(), 0.0f, 100.0f);
    options.width = std::clamp(live->width.load(), -1.0f, 1.0f);
    options.channelPairs = {0, 1};
    options.optimiseLength = optimizeLength.load();
    options.normalise = normalizePower.load();
    options.windowAtOriginalSize = useWindowAtOriginalSize.load();
    options.trueStereo = data->trueStereo;
    const EngineFilters prepared = PrepareEngineFilters(*data, channels, options);
    // An empty result leaves the current engine and its tail length in place.
    if (prepared.length == 0)
        return;
    const std::uint32_t length = prepared.length;
    const std::int32_t minP = std::clamp(minPartition.load(), 6, 11);
    // The lower bound is the clamped minimum, at most 11, so the bounds are always in order.
    // MinPartition 11 with a stored MaxPartition of 9 gives 11 for both.
    const std::int32_t maxP = std::clamp(maxPartition.load(), minP, 16);
    const std::uint32_t threadOrder =
        ThreadOrder(useAutoThreadSize.load(), threadPartition.load(), minP, maxP, preparedBlockSize.load());
    // The pre-delay in frames: 50 ms at 48000 Hz gives 2400.
    const auto lead = static_cast<std::uint32_t>(options.preDelayMs * 0.001f * rate);
    // The audio thread may still be using the old engine, so the new one is handed over through
    // the exchange and not put in its place directly.
    live->engines.Offer(CreateGrowingFirFromBuffers(
        channels, length, prepared.filters.data(), static_cast<std::uint32_t>(minP),
        static_cast<std::uint32_t>(maxP), threadOrder, lead, useThread.load(), options.trueStereo));
    // Voices get a kernel from the same filters, so they sound with the same damping, width and
    // length as the live engine.
    PublishVoiceKernel(voiceKernels, forVoices.load(), channels, length, prepared.filters.data(),
                       options.trueStereo, preparedBlockSize.load());
    trueStereo.store(options.trueStereo);
    live->tailLength.store(static_cast<std::int32_t>(length));
    // The flag is set after the length, so the audio thread that sees it finds the new length
    // already stored.
    live->tailChanged.store(true);
    // Only a rebuild that got as far as offering an engine is counted; the early returns above are
    // not.
    rebuilds.fetch_add(1);
}

std::int32_t SampledReverb::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<SampledReverbState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    // A clone reports the tail of the kernel it runs, which can differ from the length of the
    // latest rebuild.
    if (state->isClone)
        return state->voice.GetTailLength();
    return state->tailLength.load();
}

void SampledReverb::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool&)
{
    auto& state = static_cast<SampledReverbState&>(base);
    if (state.isClone)
    {
        state.Convolve(frames, channels, GetChannelCount(), trueStereo.load(), normalizePower.load());
        return;
    }
    // Offline rendering can afford to wait, so a changed control is heard from this block on. In
    // real time the old engine plays until the new one is offered.
    if (context.offline && updateThread.IsBusy())
        updateThread.WaitUntilIdle();
    // The rebuild may run on another thread, so it only leaves a flag; the tail is invalidated
    // here, once for each flag taken.
    if (state.tailChanged.exchange(false))
        InvalidateTail();
    state.Convolve(frames, channels, GetChannelCount(), trueStereo.load(), normalizePower.load());
}

void SampledReverb::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t)
{
    auto& state = static_cast<SampledReverbState&>(base);
    if (state.isClone)
        return;
    if (context.offline && updateThread.IsBusy())
        updateThread.WaitUntilIdle();
    if (state.tailChanged.exchange(false))
        InvalidateTail();
    // The returned engine is not used here. The call takes up an engine offered while the element
    // is idle, so the exchange does not wait for the next Convolve.
    state.engines.Acquire();
}

void SampledReverb::PrepareSecondState()
{
    // The placement is found first, since a rebuild during preparation reads forVoices to decide
    // about the voice kernel.
    UpdatePlacement();
    BasicProcessingElement::PrepareSecondState();
}

void SampledReverb::SetParent(Element* newParent)
{
    // The base sets the parent first because the search for a keygroup walks up from it. The old
    // flag is read before UpdatePlacement overwrites it.
    BasicProcessingElement::SetParent(newParent);
    const bool before = forVoices.load();
    UpdatePlacement();
    // Owners prepare an effect before they adopt it: moved into a keygroup, the voices' kernel is built now,
    // so that the first note finds it. Moved out, the kernel goes at the next rebuild.
    if (IsPrepared() && !before && forVoices.load())
        RebuildEngine();
}

void SampledReverb::UpdatePlacement()
{
    const Element* keygroup = FindAncestorOfType(String("Keygroup"));
    // Outside a keygroup this passes null, which also clears the one set for an earlier parent.
    voiceKernels.GetArenaRequest().SetKeygroup(keygroup);
    forVoices.store(keygroup != nullptr);
}

void SampledReverb::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    BasicProcessingElement::SaveAttributes(node, version);
    // Version 1 marks documents for which LoadAttributes skips both conversions. It is set after
    // the base call so that it replaces a value written there.
    version = 1;
}

bool SampledReverb::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        // Legacy documents hold the mix in percent, so 35 becomes 0.35. A missing attribute means
        // fully dry, 1 and 0, and not the parameter defaults of 0.5 each.
        const std::optional<float> dryValue = XmlGetOptionalFloat(node, "SampledReverbDry");
        Element::SetParameter(GetIdByName("Dry"), dryValue ? *dryValue * 0.01f : 1.0f);
        const std::optional<float> wetValue = XmlGetOptionalFloat(node, "SampledReverbWet");
        Element::SetParameter(GetIdByName("Wet"), wetValue ? *wetValue * 0.01f : 0.0f);
        const std::pair<const char*, const char*> legacy[] = {{"SampledReverbTime", "Time"},
                                                              {"SampledReverbLFDamping", "DampingLow"},
                                                              {"SampledReverbHFDamping", "DampingHigh"},
                                                              {"SampledReverbPreDelay", "PreDelay"},
                                                              {"SampledReverbWidth", "Width"}};
        // These values are taken over unscaled, and a missing attribute leaves the parameter as it
        // is.
        for (const auto& [attribute, name] : legacy)
            if (const std::optional<float> value = XmlGetOptionalFloat(node, attribute))
                Element::SetParameter(GetIdByName(name), *value);
        const std::string text(samplePath.ToString().CStr());
        std::error_code ignored;
        // A legacy path from the root that does not exist is rewritten, so "/Halls/Big.wav"
        // becomes "$Halls/Big.wav" for ResolveStoredSamplePath to handle. The error code overload
        // does not throw; a file system error counts as not found.
        if (!text.empty() && text[0] == '/' && !std::filesystem::exists(text, ignored))
            SetSamplePath(String(("$" + text.substr(1)).c_str()));
    }
    // Documents of version 0 and legacy ones are set to play without normalisation, so their wet
    // signal gets the 0.1 factor in Convolve.
    if (version == DocumentFormat::legacy || version == 0)
    {
        Element::SetParameter(GetIdByName("UseWindowAtOriginalSize"), true);
        Element::SetParameter(GetIdByName("NormalizePower"), false);
    }
    return true;
}

void SampledReverb::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    BasicProcessingElement::SaveState(parentNode, context);
    SampleSaveOwner owner;
    // The callbacks below hold a plain this, so the weak pointer lets their user find out whether
    // the element still exists.
    owner.element = weak_from_this();
    owner.currentPath = [this] { return samplePath; };
    owner.loadFrom = [this](const Path& written) { LoadImpulseResponse(written); };
    SaveSampleState(*this, parentNode, samplePath, binding.GetSample(), context, owner);
}

bool SampledReverb::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                              int documentFormat)
{
    if (!BasicProcessingElement::LoadState(node, context, documentFormat))
        return false;
    // The base load must come first, as the stored path is resolved from samplePath. A sample that
    // cannot be loaded is reported by LoadImpulseResponse, and the element still counts as loaded.
    LoadImpulseResponse(ResolveStoredSamplePath(samplePath, context));
    return true;
}
} // namespace vyr
