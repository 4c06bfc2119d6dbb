/*
 * Convolves a bus with an impulse response loaded from a sample and adds the result to the dry
 * signal. RebuildEngine prepares the filters under a lock, away from block processing, then offers
 * the live state a new engine and publishes a kernel for the voices. The live state picks up the
 * engine in Convolve or ProcessIdle, while a voice's clone starts from the published kernel when
 * it is prepared. Flags for reset and tail changes are atomics that the processing side takes and
 * clears. An engine needs a prepared format and a loaded response, whichever comes last.
 */
#include "Vyr/Effects/Reverbs/Convolver.h"

#include "Vyr/DSP/Convolution/ConvolutionProcessor.h"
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

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// The ids are 0 until Convolver::RegisterParameters has run, which the constructor does before it
// binds them.
struct ConvolverIds
{
    ParameterId dry = 0;
    ParameterId wet = 0;
    ParameterId samplePath = 0;
    ParameterId normalizePower = 0;
};
ConvolverIds convolverIds;
std::once_flag convolverRegistered;

/** Responses from this length on get growing partitions and a worker-thread tail. */
constexpr std::uint32_t kGrowingFrom = 32768;

ParameterId RegisterMix(const char* name, float defaultValue)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, nullptr, defaultValue);
    description.ownerType = "Convolver";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

std::uint32_t ConvolverHeadOrder(std::uint32_t length) noexcept
{
    return ConvolutionHeadOrder(length);
}

// Gives 11 for blocks below 4096 samples and 12 from there on: 512 has a bit width of 10 and so a
// logarithm of 9, while 4096 gives 12. Zero is handled apart, because subtracting 1 from its bit
// width of 0 would wrap to a huge number and pick 12.
std::uint32_t ConvolverThreadOrder(std::uint32_t maxBlockSize) noexcept
{
    const std::uint32_t log2Block =
        maxBlockSize == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(maxBlockSize)) - 1;
    return log2Block < 12 ? 11 : 12;
}

std::unique_ptr<ConvolutionEngine> MakeConvolverEngine(std::uint32_t channels, std::uint32_t length,
                                                       const float* const* filters,
                                                       std::uint32_t maxBlockSize, bool trueStereo)
{
    // A response of 32767 samples still takes this branch and one of 32768 the next. The block
    // size affects only the growing kind.
    if (length < kGrowingFrom)
        return CreateFirFromBuffers(channels, length, filters, ConvolverHeadOrder(length), 16, trueStereo);
    return CreateGrowingFirFromBuffers(channels, length, filters, 8, 15, ConvolverThreadOrder(maxBlockSize),
                                       0, true, trueStereo);
}

// ---- State ------------------------------------------------------------------------------------------------

ConvolverState::ConvolverState(const ConvolverState& other) noexcept
    : ProcessingElementState(other), dry(other.dry), wet(other.wet), isClone(true)
{
}

// The copy constructor marks the copy as a clone and takes over only the dry and wet levels, not
// the engine. The pool is remembered because Prepare later starts the voice from it. A null clone
// is passed on to the caller.
ElementState* ConvolverState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void ConvolverState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Convolver*>(GetOwner());
    // The prototype only holds parameter values and never processes, so it gets no buffers and no
    // engine.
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
    // The floor of 256 keeps the buffers from being empty when the block size is 0, and Convolve
    // uses their size as its step.
    const std::uint32_t capacity = std::max<std::uint32_t>(256, maxBlockSize);
    wetBuffers.resize(channels);
    wetPointers.resize(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        // Buffers grow but do not shrink. The pointer is fetched again in either case, since
        // assigning may move the storage.
        if (wetBuffers[c].size() < capacity)
            wetBuffers[c].assign(capacity, 0.0f);
        wetPointers[c] = wetBuffers[c].data();
    }
    // The format must be stored before the rebuild, which reads it and gives up while the channel
    // count is 0.
    owner->SetPreparedFormat(channels, capacity, sampleRate);
    owner->RebuildEngine();
    Reset();
}

void ConvolverState::Reset()
{
    // A voice is cleared at once. For the live state only a request is left, so that the engine's
    // history is cleared by Convolve, between blocks, and not while a block is running through it.
    if (isClone)
        voice.Reset();
    else
        resetRequested.store(true);
}

void ConvolverState::Convolve(std::uint32_t frames, float* const* channels,
                              std::uint32_t channelCount) noexcept
{
    if (isClone)
    {
        voice.Mix(frames, channels, channelCount, dry, wet, 0.0f);
        return;
    }
    // Takes the newest engine on offer. Until there is one, the input passes at full level,
    // without the dry scaling.
    ConvolutionEngine* engine = engines.Acquire();
    if (engine == nullptr)
        return;
    // Tested only once an engine is in hand, so a request made earlier is kept until it can be
    // carried out.
    if (resetRequested.exchange(false))
        engine->Reset();
    const std::uint32_t count = std::min<std::uint32_t>(
        {channelCount, engine->GetNumChannels(), static_cast<std::uint32_t>(wetPointers.size())});
    // The engine needs a buffer for each of its channels, so with fewer the block passes
    // unchanged. This also covers a state without buffers: its count is 0, and as RebuildEngine
    // makes no engine for 0 channels, the loop below is not entered with a step of 0.
    if (count != engine->GetNumChannels())
        return;
    const std::uint32_t capacity = wetBuffers.empty() ? 0 : static_cast<std::uint32_t>(wetBuffers[0].size());
    for (std::uint32_t off = 0; off < frames; off += capacity)
    {
        const std::uint32_t n = std::min(capacity, frames - off);
        // The engine works in place on the copies, which leaves the channels holding the dry
        // signal for the mix.
        for (std::uint32_t c = 0; c < count; ++c)
            VecCopy(n, channels[c] + off, wetPointers[c]);
        engine->Process(wetPointers.data(), wetPointers.data(), n);
        for (std::uint32_t c = 0; c < count; ++c)
        {
            // With dry at 0.25 and wet at 0.5, an input of 0.8 and a convolved sample of 0.2 give
            // 0.2 + 0.1 = 0.3. The two levels are independent and need not add up to 1.
            VecScaleInPlace(n, channels[c] + off, dry);
            VecScaleInPlace(n, wetPointers[c], wet);
            VecAddInPlace(n, wetPointers[c], channels[c] + off);
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Convolver::RegisterParameters()
{
    std::call_once(convolverRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       // The defaults give the convolved signal alone.
                       convolverIds.dry = RegisterMix("Dry", 0.0f);
                       convolverIds.wet = RegisterMix("Wet", 1.0f);
                       ParameterDescription<String> path("SamplePath", String(), false, true);
                       path.ownerType = "Convolver";
                       convolverIds.samplePath = ParameterRegistry::Instance().Add(path);
                       ParameterDescription<bool> normalise("NormalizePower", true, false, true);
                       normalise.ownerType = "Convolver";
                       convolverIds.normalizePower = ParameterRegistry::Instance().Register(normalise);
                   });
}

ParameterId Convolver::GetDryId() noexcept
{
    return convolverIds.dry;
}
ParameterId Convolver::GetWetId() noexcept
{
    return convolverIds.wet;
}
ParameterId Convolver::GetSamplePathId() noexcept
{
    return convolverIds.samplePath;
}
ParameterId Convolver::GetNormalizePowerId() noexcept
{
    return convolverIds.normalizePower;
}

// Both the sample binding and the worker thread call RebuildEngine, so it can be entered from
// several threads; its lock and its comparison with the last build make that harmless.
Convolver::Convolver(const String& elementName)
    : BasicProcessingElement("Convolver", elementName), binding([this] { RebuildEngine(); }),
      updateThread("ConvolverIIUpdateThread", [this] { RebuildEngine(); })
{
    RegisterParameters();
    SetDisplayType("Convolver");
    SetStates(new ConvolverState(this), new ConvolverState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(convolverIds.dry, this, &Convolver::GetDry,
                                                           &Convolver::SetDry));
    infos.push_back(std::make_unique<ParameterInfo<float>>(convolverIds.wet, this, &Convolver::GetWet,
                                                           &Convolver::SetWet));
    infos.push_back(std::make_unique<ParameterInfo<String>>(
        convolverIds.samplePath, this, &Convolver::GetSamplePath, &Convolver::SetSamplePath));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        convolverIds.normalizePower, this, &Convolver::GetNormalizePower, &Convolver::SetNormalizePower));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({convolverIds.wet, convolverIds.dry});
}

Convolver::~Convolver()
{
    // The worker's job uses this object's members, so it has to finish before they are destroyed.
    updateThread.WaitUntilIdle();
}

void Convolver::SetSamplePath(const String& text)
{
    // Only the text is stored, with "Rooms\Hall" becoming "Rooms/Hall". The sample itself is
    // loaded by LoadImpulseResponse.
    samplePath = Path(text.ReplaceChar('\\', '/'));
}

void Convolver::SetNormalizePower(bool on)
{
    // The exchange returns the old value, so setting the same value again starts no work. A real
    // change is left to the worker, as building an engine is too slow for a parameter change.
    if (normalizePower.exchange(on) != on)
        updateThread.Request();
}

// These are three separate stores, not one snapshot, so the caller must rebuild afterwards to have
// an engine that matches all of them.
void Convolver::SetPreparedFormat(std::uint32_t channels, std::uint32_t maxBlockSize,
                                  float sampleRate) noexcept
{
    preparedChannels.store(channels);
    preparedBlockSize.store(maxBlockSize);
    preparedRate.store(sampleRate);
}

void Convolver::LoadImpulseResponse(const Path& path)
{
    // The path is stored and announced before anything can fail, so a missing sample leaves its
    // path in place.
    SetSamplePath(path.ToString());
    NotifyParameterChanged(convolverIds.samplePath, true);
    // Lets a rebuild already on the worker finish before the sample is exchanged.
    updateThread.WaitUntilIdle();
    if (path.IsEmpty())
        return;
    if (!binding.Attach(samplePath))
    {
        ReportError(String("Sample Not Found"),
                    String("Unable to load the convolution reverb data from'%1'").Arg(samplePath.ToString()));
        return;
    }
    // Built on the calling thread, so the new engine has been offered by the time this returns,
    // provided a format is prepared and the response is not empty.
    RebuildEngine();
}

void Convolver::RebuildEngine()
{
    std::lock_guard<std::mutex> hold(rebuildLock);
    auto* live = static_cast<ConvolverState*>(GetLiveState());
    const std::uint32_t channels = preparedChannels.load();
    const std::shared_ptr<const ImpulseData> data = binding.GetData();
    // Any of these may be missing during start-up or loading. Nothing is lost by leaving, because
    // Prepare and LoadImpulseResponse each call this again when they supply their part.
    if (live == nullptr || channels == 0 || data == nullptr || data->GetFrameCount() == 0)
        return;
    const BuiltFrom wanted{data,
                           normalizePower.load(),
                           channels,
                           preparedBlockSize.load(),
                           preparedRate.load(),
                           forVoices.load()};
    // Repeated calls with the same inputs end here. The voice flag is one of the inputs, so a move
    // into a keygroup builds again even if the response and the format are unchanged.
    if (wanted == builtFrom)
        return;
    ImpulseResponseOptions options;
    options.processingRate = static_cast<std::int32_t>(preparedRate.load());
    options.normalise = wanted.normalise;
    options.trueStereo = data->trueStereo;
    const EngineFilters prepared = PrepareEngineFilters(*data, channels, options);
    if (prepared.length == 0)
        return;
    const std::uint32_t length = prepared.length;
    // The engine and the voices' kernel come from the same filters, so the live state and the
    // voices play the same response.
    live->engines.Offer(MakeConvolverEngine(channels, length, prepared.filters.data(),
                                            preparedBlockSize.load(), options.trueStereo));
    PublishVoiceKernel(voiceKernels, wanted.forVoices, channels, length, prepared.filters.data(),
                       options.trueStereo, preparedBlockSize.load());
    // Recorded only after a successful build, so an attempt that ended early is made again at the
    // next call.
    builtFrom = wanted;
    // The length is stored before the flag, so whoever sees the flag also reads the new length. It
    // is the length of the prepared filters, not the sample's frame count.
    live->tailLength.store(static_cast<std::int32_t>(length));
    live->tailChanged.store(true);
}

void Convolver::TakeNewTail(ConvolverState& state)
{
    // The exchange clears the flag as it reads it, so one rebuild leads to one invalidation, made
    // from the processing side and not from the thread that built the engine.
    if (state.tailChanged.exchange(false))
        InvalidateTail();
}

std::int32_t Convolver::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<ConvolverState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    // A voice reports the length of the kernel it started with, which may differ from the live
    // engine's after a rebuild.
    if (state->isClone)
        return state->voice.GetTailLength();
    return state->tailLength.load();
}

void Convolver::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool&)
{
    auto& state = static_cast<ConvolverState&>(base);
    // Voices neither wait for the worker nor take a new tail, since they got their kernel in
    // Prepare.
    if (state.isClone)
    {
        state.Convolve(frames, channels, GetChannelCount());
        return;
    }
    // Offline, a pending rebuild is waited for: a rendered file never misses the new response.
    if (context.offline && updateThread.IsBusy())
        updateThread.WaitUntilIdle();
    TakeNewTail(state);
    state.Convolve(frames, channels, GetChannelCount());
}

void Convolver::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t)
{
    auto& state = static_cast<ConvolverState&>(base);
    if (state.isClone)
        return;
    if (context.offline && updateThread.IsBusy())
        updateThread.WaitUntilIdle();
    TakeNewTail(state);
    // Take in a new engine while asleep, so that the old one is freed and the next sound plays the new one.
    state.engines.Acquire();
}

void Convolver::PrepareSecondState()
{
    // Done before the base's step, so that a rebuild during preparation already knows whether
    // voices need a kernel.
    UpdatePlacement();
    BasicProcessingElement::PrepareSecondState();
}

void Convolver::SetParent(Element* newParent)
{
    // The parent must be set first, because the placement is found by walking up from it.
    BasicProcessingElement::SetParent(newParent);
    const bool before = forVoices.load();
    UpdatePlacement();
    // Owners prepare an effect before they adopt it: moved into a keygroup, the voices' kernel is built now,
    // so that the first note finds it. Moved out, the kernel goes at the next rebuild.
    if (IsPrepared() && !before && forVoices.load())
        RebuildEngine();
}

void Convolver::UpdatePlacement()
{
    const Element* keygroup = FindAncestorOfType(String("Keygroup"));
    // Outside a keygroup a null pointer is passed on, so a request for an earlier keygroup does
    // not linger after a move.
    voiceKernels.GetArenaRequest().SetKeygroup(keygroup);
    forVoices.store(keygroup != nullptr);
}

void Convolver::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    BasicProcessingElement::SaveState(parentNode, context);
    SampleSaveOwner owner;
    // The two callbacks below hold a bare this, which is valid only while the element lives. The
    // weak pointer lets the saving code check that without keeping the element alive.
    owner.element = weak_from_this();
    owner.currentPath = [this] { return samplePath; };
    // Once the sample has been written elsewhere, loading it from there also updates the stored
    // path.
    owner.loadFrom = [this](const Path& written) { LoadImpulseResponse(written); };
    SaveSampleState(*this, parentNode, samplePath, binding.GetSample(), context, owner);
}

bool Convolver::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                          int documentFormat)
{
    // The base has to load first, since it fills in the sample path that is resolved below.
    if (!BasicProcessingElement::LoadState(node, context, documentFormat))
        return false;
    // A missing sample is reported by LoadImpulseResponse and does not make the load fail, so the
    // rest of the document still opens.
    LoadImpulseResponse(ResolveStoredSamplePath(samplePath, context));
    return true;
}
} // namespace vyr
