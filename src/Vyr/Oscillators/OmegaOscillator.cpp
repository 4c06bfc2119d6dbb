#include "Vyr/Oscillators/OmegaOscillator.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Oscillators/Stretch/OmegaEngine.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleRef.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace vyr
{
namespace
{
OmegaOscillator::ParameterIds omegaIds;
std::once_flag omegaIdsRegistered;

/** The generic ids of older documents, in order. */
constexpr std::size_t kOmegaGenericCount = 9;
/** Display kind of the tempo field: the number field also used for key numbers. */
constexpr std::int32_t kTempoWidget = 6;

ParameterDescription<bool> OmegaElementBool(const char* name, const char* displayName)
{
    ParameterDescription<bool> description(name, false, false, true);
    description.displayName = displayName;
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

ParameterDescription<float> OmegaElementFloat(const char* name, const char* displayName, ParameterRange range,
                                              ParameterUnit unit, float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue, false, true);
    description.displayName = displayName;
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

void RegisterOmegaParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<bool> sync = OmegaElementBool("SyncToHost", "Sync");
    sync.defaultValue = true;
    sync.widgetKind = ParameterWidget::OptionList;
    sync.valueToText = [](ParameterOwner*, const bool& on) { return String(on ? "tempo" : "off"); };
    omegaIds.syncToHost = registry.Register(sync);

    ParameterDescription<float> tempo =
        OmegaElementFloat("Tempo", "Tempo", ParameterRange{0.0f, 300.0f}, ParameterUnit::Generic, 120.0f);
    tempo.widgetKind = kTempoWidget;
    omegaIds.tempo = registry.Register(tempo);

    const ParameterRange multiplierRange{0.25f, 4.0f};
    ParameterDescription<float> multiplier("TempoMultiplicator", multiplierRange, ParameterUnit::Generic,
                                           nullptr, 1.0f);
    multiplier.displayName = "Tempo Factor";
    multiplier.normalisingMapper = std::make_shared<LogMapper>(multiplierRange, 0.0f);
    multiplier.SetFlag(ParameterFlag::modulatable, true);
    omegaIds.tempoMultiplicator = registry.Register(multiplier);

    ParameterDescription<float> fine("FineTempoMultiplicator", ParameterRange{-0.5f, 0.5f},
                                     ParameterUnit::PercentNormalized, nullptr, 0.0f);
    fine.displayName = "Tempo Fine";
    fine.SetFlag(ParameterFlag::modulatable, true);
    omegaIds.fineTempoMultiplicator = registry.Register(fine);

    ParameterDescription<float> start("SampleStart", ParameterRange{0.0f, 1.0f},
                                      ParameterUnit::PercentNormalized, nullptr, 0.0f);
    start.displayName = "Sample Start";
    start.SetFlag(ParameterFlag::modulatable, true);
    omegaIds.sampleStart = registry.Register(start);

    // The three analysis settings re-analyse the sample: never deferred to the audio thread.
    ParameterDescription<bool> solo = OmegaElementBool("SoloMode", "Solo Mode");
    solo.SetFlag(ParameterFlag::immediate, true);
    omegaIds.soloMode = registry.Register(solo);

    ParameterDescription<bool> legato = OmegaElementBool("Legato", "Legato");
    omegaIds.legato = registry.Register(legato);

    ParameterDescription<float> window =
        OmegaElementFloat("AdaptiveWindowMillis", "Grain Size", ParameterRange{10.0f, 100.0f},
                          ParameterUnit::MilliSeconds, 37.1f);
    window.SetFlag(ParameterFlag::immediate, true);
    omegaIds.adaptiveWindowMillis = registry.Register(window);

    ParameterDescription<float> sensitivity = OmegaElementFloat(
        "TransientSensitivity", "Transient Sens.", ParameterRange{0.1f, 10.0f}, ParameterUnit::Generic, 1.0f);
    sensitivity.SetFlag(ParameterFlag::immediate, true);
    omegaIds.transientSensitivity = registry.Register(sensitivity);
}

void FreeAnalysisRecord(dIZadez::SampleInfo* record)
{
    delete record;
}
} // namespace

/** An engine and its analysis, built off the audio thread and not yet seen by any voice. */
struct OmegaOscillator::Binding
{
    dIZadez::OmegaEngine* engine = nullptr;
    std::shared_ptr<dIZadez::SampleInfo> analysis;
    float sampleRate = 0.0f;
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
};

void OmegaOscillator::RegisterParameters()
{
    std::call_once(omegaIdsRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterOmegaParameters();
                   });
}

const OmegaOscillator::ParameterIds& OmegaOscillator::GetParameterIds() noexcept
{
    return omegaIds;
}

OmegaOscillator::OmegaOscillator(const String& elementName)
    : SampleBasedOscillator("OmegaOscillator", elementName)
{
    RegisterParameters();
    SetDisplayType("Stretch");
    SetStates(new OmegaOscillatorState(this), new OmegaOscillatorState(this));
    using Self = OmegaOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(omegaIds.syncToHost, this, &Self::GetSyncValue,
                                                          &Self::SetSyncValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(omegaIds.tempo, this, &Self::GetTempoValue,
                                                           &Self::SetTempoValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        omegaIds.tempoMultiplicator, this, &Self::GetMultiplierValue, &Self::SetMultiplierValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(omegaIds.fineTempoMultiplicator, this,
                                                           &Self::GetFineValue, &Self::SetFineValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        omegaIds.sampleStart, this, &Self::GetSampleStartValue, &Self::SetSampleStartValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(omegaIds.soloMode, this, &Self::GetSoloValue,
                                                          &Self::SetSoloValue));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(omegaIds.legato, this, &Self::GetLegatoValue,
                                                          &Self::SetLegatoValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(omegaIds.adaptiveWindowMillis, this,
                                                           &Self::GetWindowValue, &Self::SetWindowValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        omegaIds.transientSensitivity, this, &Self::GetSensitivityValue, &Self::SetSensitivityValue));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        GetSampleStartMillisecondId(), this, &Self::GetSampleStartMsValue, &Self::SetSampleStartMsValue));
    AddParameterInfos(std::move(infos));
}

OmegaOscillator::~OmegaOscillator()
{
    KillKeygroupVoices();
    analysis.reset();
    if (sample != nullptr)
    {
        DisconnectModification(sample);
        SampleRef::Release(sample, SampleRef::kInMemory);
        sample = nullptr;
    }
    dIZadez::DeleteEngine(engine);
    engine = nullptr;
}

void OmegaOscillator::KillKeygroupVoices()
{
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Binding ----------------------------------------------------------------------------------------------

dIZadez::EngineParameters OmegaOscillator::CurrentParameters() const noexcept
{
    dIZadez::EngineParameters parameters;
    parameters.solo = soloMode;
    parameters.window = adaptiveWindowMillis;
    parameters.sensitivity = transientSensitivity;
    parameters.tempo = GetTempo();
    return parameters;
}

OmegaOscillator::Binding OmegaOscillator::MakeBinding(SampleRef& reference, bool useStoredBlock) const
{
    Binding binding;
    MemorySample* memory = reference.GetMemorySample();
    const SampleInfo& info = reference.GetInfo();
    binding.sampleRate = info.sampleRate;
    binding.frames = info.frames;
    binding.channels = info.channels;
    if (memory == nullptr)
        return binding;
    dIZadez::CreateEngine(&binding.engine, kEngineBlockSize, info.sampleRate, 0.0f);
    if (binding.engine == nullptr)
        return binding;

    dIZadez::SampleDescription description;
    description.channels = info.channels;
    description.frames = info.frames;
    description.sampleRate = info.sampleRate;
    // The frames after the leading guard frame, in place.
    const std::size_t guard = info.channels;
    if (auto* shorts = dynamic_cast<MemorySampleImpl<short>*>(memory))
        description.interleaved16 = shorts->GetData() + guard;
    else if (auto* floats = dynamic_cast<MemorySampleImpl<float>*>(memory))
        description.interleavedFloat = floats->GetData() + guard;

    dIZadez::SampleInfo* made = nullptr;
    const std::vector<std::uint8_t>& stored = info.zaviChunk;
    if (useStoredBlock && !stored.empty() &&
        binding.engine->Deserialize(&made, stored.size(), stored.data(), description))
    {
        const dIZadez::EngineParameters& kept = made->parameters;
        if (kept.solo != soloMode || kept.window != adaptiveWindowMillis ||
            kept.sensitivity != transientSensitivity)
        {
            binding.engine->FreeAnalysis(made);
            made = nullptr;
        }
    }
    if (made == nullptr)
        binding.engine->Analyse(&made, description, CurrentParameters());
    if (made != nullptr)
        binding.analysis = std::shared_ptr<dIZadez::SampleInfo>(made, &FreeAnalysisRecord);
    return binding;
}

void OmegaOscillator::InstallBinding(Binding binding)
{
    {
        ScopedRecursiveLock hold(GetLock());
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        std::swap(engine, binding.engine);
        std::swap(analysis, binding.analysis);
        sampleRate = binding.sampleRate;
        sampleFrames = binding.frames;
        sampleChannels = binding.channels;
        if (sample != nullptr)
            if (MemorySample* memory = sample->GetMemorySample())
                memory->SetStretchAnalysis(analysis);
    }
    // The previous analysis and engine go here, after the voices that read them, off the audio thread.
    binding.analysis.reset();
    dIZadez::DeleteEngine(binding.engine);
    ReserveVoiceMemory();
}

void OmegaOscillator::ReserveVoiceMemory()
{
    if (engine == nullptr || !IsPrepared() || GetSampleRate() <= 0.0f)
        return;
    voiceMemory.Reserve(FindAncestorOfType(String("Keygroup")),
                        engine->GetPlayerBytes(sampleChannels, GetSampleRate()));
}

void OmegaOscillator::PrepareSecondState()
{
    SampleBasedOscillator::PrepareSecondState();
    ReserveVoiceMemory();
}

void OmegaOscillator::CopyOptionsFromSample(SampleRef& reference)
{
    if (optionsFollowSample)
        playbackOptions = reference.GetInfo().playbackOptions;
    BoundOptions(reference.GetInfo().frames);
}

void OmegaOscillator::BoundOptions(std::uint32_t frames)
{
    // Files and documents may carry a start, stop or loop past the last frame.
    SamplePlaybackOptions& options = playbackOptions;
    options.BoundRegion(frames);
    options.loop.start = std::min(options.loop.start, frames);
    options.loop.end = std::min(options.loop.end, frames);
}

// ---- Loading ----------------------------------------------------------------------------------------------

void OmegaOscillator::LoadSample(const Path& path)
{
    PurgeSample(false);
    samplePath = path;
    NotifyParameterChanged(GetSamplePathId(), true);
    if (path.IsEmpty() || purged)
        return;
    // Read and analysed before any lock: the layer keeps playing its other keygroups meanwhile.
    SampleRef* reference = SampleRef::Acquire(path, SampleRef::kInMemory);
    const bool loaded = reference->IsLoaded() && reference->GetMemorySample() != nullptr;
    Binding binding;
    if (loaded)
        binding = MakeBinding(*reference, true);
    {
        ScopedRecursiveLock hold(GetLock());
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        sample = reference;
        if (loaded)
        {
            CopyOptionsFromSample(*reference);
            ConnectModification(reference);
        }
        else
            ReportError(String(SampleBasedOscillator::kSampleNotFound), String(SampleBasedOscillator::kCouldNotLoad).Arg(samplePath.ToString()));
        InstallBinding(std::move(binding));
        if (loaded && GetTempo() == 0.0f)
        {
            float known = analysis != nullptr ? analysis->parameters.tempo : 0.0f;
            if (known == 0.0f)
                known = reference->GetInfo().tempo;
            tempo.store(known, std::memory_order_relaxed);
            NotifyParameterChanged(omegaIds.tempo, false);
        }
    }
    EmitSampleChanged(reference);
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
}

void OmegaOscillator::PurgeSample(bool notify)
{
    if (sample == nullptr)
        return;
    std::shared_ptr<dIZadez::SampleInfo> dropped;
    dIZadez::OmegaEngine* droppedEngine = nullptr;
    {
        ScopedRecursiveLock hold(GetLock());
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        DisconnectModification(sample);
        SampleRef* released = sample;
        sample = nullptr;
        dropped = std::move(analysis);
        droppedEngine = engine;
        engine = nullptr;
        SampleRef::Release(released, SampleRef::kInMemory);
    }
    dropped.reset();
    dIZadez::DeleteEngine(droppedEngine);
    if (notify)
        EmitSampleChanged(nullptr);
}

void OmegaOscillator::Reanalyse()
{
    if (sample == nullptr || engine == nullptr)
        return;
    if (analysis != nullptr && analysis->parameters.solo == soloMode &&
        analysis->parameters.window == adaptiveWindowMillis &&
        analysis->parameters.sensitivity == transientSensitivity)
        return;
    InstallBinding(MakeBinding(*sample, false));
}

void OmegaOscillator::SetSoloMode(bool on)
{
    soloMode = on;
    Reanalyse();
}

void OmegaOscillator::SetAdaptiveWindowMillis(float milliseconds)
{
    adaptiveWindowMillis = milliseconds;
    Reanalyse();
}

void OmegaOscillator::SetTransientSensitivity(float sensitivity)
{
    transientSensitivity = sensitivity;
    Reanalyse();
}

void OmegaOscillator::OnSampleModified(SampleRef* reference, Sample::SampleModification modification)
{
    SampleRef* current = reference != nullptr ? reference : sample;
    if (current == nullptr || !current->IsLoaded())
        return;
    {
        ScopedRecursiveLock hold(GetLock());
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        if (!optionsFollowSample && modification.kind == 1)
            playbackOptions.AdjustForEdit(modification.start, modification.count, modification.inserted,
                                          modification.frameCount);
        CopyOptionsFromSample(*current);
    }
    // The analysis and the players read the frames in place, which the edit moved: both are rebuilt from the
    // new frames (a stored block describes the frames before the edit).
    InstallBinding(MakeBinding(*current, false));
}

void OmegaOscillator::ConnectModification(SampleRef* reference)
{
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Connect(this, &OmegaOscillator::OnSampleModified);
}

void OmegaOscillator::DisconnectModification(SampleRef* reference)
{
    if (reference == nullptr)
        return;
    std::lock_guard<RecursiveUnfairLock> hold(reference->connectionLock);
    reference->modificationSignal.Disconnect(this, &OmegaOscillator::OnSampleModified);
}

void OmegaOscillator::StoreAnalysisInSample()
{
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    if (analysis == nullptr || engine == nullptr || sample == nullptr)
        return;
    analysis->parameters.tempo = GetTempo();
    std::vector<std::uint8_t> block(engine->GetSerializedSize(analysis.get()));
    engine->Serialize(analysis.get(), block.data());
    SampleInfo& info = sample->GetInfo();
    info.zaviChunk = std::move(block);
    info.tempo = analysis->parameters.tempo;
}

// ---- Element ----------------------------------------------------------------------------------------------

bool OmegaOscillator::IsReady() const
{
    return IsSampleLoaded() && engine != nullptr && analysis != nullptr;
}

bool OmegaOscillator::OptionsEndAtStop() const noexcept
{
    return !playbackOptions.loopEnabled || playbackOptions.loop.type == SampleLoop::OneShot;
}

bool OmegaOscillator::CanEndVoiceOnStop() const
{
    return !(IsSampleLoaded() && playbackOptions.loopEnabled &&
             playbackOptions.loop.type == SampleLoop::OneShot);
}

ParameterId OmegaOscillator::ResolveParameterId(ParameterId id) const
{
    const ParameterId order[kOmegaGenericCount] = {omegaIds.syncToHost,
                                                   omegaIds.tempo,
                                                   omegaIds.tempoMultiplicator,
                                                   omegaIds.fineTempoMultiplicator,
                                                   omegaIds.sampleStart,
                                                   omegaIds.soloMode,
                                                   omegaIds.adaptiveWindowMillis,
                                                   omegaIds.transientSensitivity,
                                                   omegaIds.legato};
    const auto index = Element::GetGenericIds().GetIndex(id);
    if (index < kOmegaGenericCount)
        return order[index];
    return id;
}

bool OmegaOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                int documentFormat)
{
    ReadPlaybackOptions(node);
    return SampleBasedOscillator::LoadState(node, context, documentFormat);
}

void OmegaOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SampleBasedOscillator::SaveState(parentNode, context);
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    WritePlaybackOptions(element, context.writePlaybackOptions);
}
} // namespace vyr
