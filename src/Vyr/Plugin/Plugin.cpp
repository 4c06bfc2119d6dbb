#include "Vyr/Plugin/Plugin.h"

#include "Vyr/DSP/Vector/ScratchArena.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/Plugin/PluginDefinition.h"
#include "Vyr/Plugin/PluginStateCodec.h"
#include "Vyr/Plugin/PluginStateReport.h"
#include "Vyr/Samples/Streaming/StreamedPreloadBatch.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"
#include "Vyr/Utils/ReferencePark.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace vyr
{
namespace
{
/** Live plug-in instances of the process: the library's indexing worker stops with the last one, since the
    host may unload the library afterwards. */
std::atomic<int> livePluginInstances{0};

/** How often the message thread reports engine changes to the host and checks the automation targets. */
constexpr int kAutomationTimerHz = 20;

/** The instance's preferences domain for the wrapper the host loaded (the wrapper types 1 to 6, anything
    else as AAX), or the product's single domain. */
String MakeInstanceDomain(const PluginDefinition& definition, juce::AudioProcessor::WrapperType type)
{
    const String base = String("%1.%2").Arg(definition.GetMakerPrefix()).Arg(definition.GetProductName());
    if (definition.UsesOneDomainForAllFormats())
        return base;
    switch (type)
    {
    case juce::AudioProcessor::wrapperType_VST:
        return base + ".VST";
    case juce::AudioProcessor::wrapperType_VST3:
        return base + ".VST3";
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return base + ".AU";
    case juce::AudioProcessor::wrapperType_AudioUnitv3:
        return base + ".AU3_EXT";
    case juce::AudioProcessor::wrapperType_Standalone:
        return base + ".SA";
    default:
        return base + ".AAX";
    }
}

/** Whether the calling thread may touch the user interface's objects. Without a message manager (a tool
    or test driving the processor) nothing else runs them, and the caller's thread stands in. */
bool IsUserInterfaceThread()
{
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}
} // namespace

juce::AudioProcessor::BusesProperties Plugin::MakeOutputBuses(int count)
{
    BusesProperties buses;
    for (int i = 0; i < count; ++i)
    {
        const juce::String name = i == 0 ? juce::String("Main Out") : "Out " + juce::String(i + 1);
        buses = buses.withOutput(name, juce::AudioChannelSet::stereo(), i == 0);
    }
    return buses;
}

Plugin::Plugin(const PluginDefinition& pluginDefinition, const BusesProperties& buses)
    : juce::AudioProcessor(buses), definition(pluginDefinition),
      errorLog(String(pluginDefinition.GetProductName())), stateReport(std::make_unique<PluginStateReport>(*this))
{
    ++livePluginInstances;
    ConfigFileHolder::Instance().Create(String(definition.GetMakerPrefix()),
                                        String(definition.GetProductName()));
    instanceConfig = std::make_unique<ConfigFile>(MakeInstanceDomain(definition, wrapperType));

    incoming.reserve(kEventCapacity);
    parked.reserve(kEventCapacity);
    blockEvents.reserve(2 * kEventCapacity);
    pieceEvents.reserve(2 * kEventCapacity);

    for (int i = 0; i < getBusCount(false); ++i)
    {
        OutputBinding binding;
        binding.bus = std::make_unique<vyr::Bus>(ChannelLayout::Stereo, 0, nullptr);
        binding.bus->SetName(String(getBus(false, i)->getName()));
        outputs.push_back(std::move(binding));
    }

    for (int i = 0; i < kNumHostParameters; ++i)
    {
        auto* parameter = new ExportedPluginParameter(i);
        hostParameters[static_cast<std::size_t>(i)] = parameter;
        addParameter(parameter);
    }
}

Plugin::~Plugin()
{
    automationTimer.stopTimer();
    // A timer callback already under way on the message thread holds the state mutex: let it finish.
    {
        std::lock_guard<std::recursive_mutex> state(stateMutex);
    }
    SetEngine(nullptr);
    // The host parameters outlive this body (the processor base owns them): they let go of the proxy first.
    for (ExportedPluginParameter* parameter : hostParameters)
        parameter->AttachProxy(nullptr);
    if (engineProxy != nullptr)
        MultiEnvelopeView::UnregisterEngineProxy(*engineProxy);
    engineProxy.reset();
    instanceConfig.reset();
    if (--livePluginInstances == 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
        VolumeIndexingThread::DeleteInstance();
}

// ---- Engine
// ----------------------------------------------------------------------------------------------------

std::shared_ptr<Engine> Plugin::GetEngine() const
{
    std::lock_guard<std::mutex> guard(engineMutex);
    return engine;
}

void Plugin::SetEngine(std::shared_ptr<Engine> newEngine)
{
    InstallEngine(std::move(newEngine), false);
}

void Plugin::InstallEngine(std::shared_ptr<Engine> newEngine, bool fromState)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    if (newEngine != nullptr && newEngine != engine && preparedBlockSize > 0)
        newEngine->Prepare(static_cast<std::uint16_t>(preparedBlockSize),
                           static_cast<float>(preparedSampleRate));
    std::vector<ExportedPluginParameter::Target> targets = ResolveBindings(newEngine.get());
    // Read while nothing renders the new engine yet.
    const std::vector<std::optional<float>> loadedValues =
        fromState ? ReadLoadedValues(targets) : std::vector<std::optional<float>>();

    // Nobody renders the new engine yet: its buses are handed out before the lock, since every element of
    // a large multi looks up its routes then, and the audio thread must not wait out that walk.
    if (newEngine != nullptr && newEngine != engine)
        AttachBuses(*newEngine);

    std::shared_ptr<Engine> previous;
    {
        std::lock_guard<std::mutex> pointer(engineMutex);
        previous = std::exchange(engine, newEngine);
    }
    // Script processors of the engine bind their exported knobs through it (and find none once it left).
    if (previous != nullptr && previous != engine)
        previous->SetAutomation(nullptr);
    if (engine != nullptr)
        engine->SetAutomation(this);
    // The audio thread picks the engine up at its next block without waiting for anything here; the
    // previous one stays alive, buses attached, until no block renders it any more.
    renderEngine.Publish(std::move(newEngine));
    std::vector<ExportedPluginParameter::Target> previousTargets;
    previousTargets.reserve(hostParameters.size());
    {
        ScopedRecursiveLock guard(targetLock);
        for (std::size_t i = 0; i < hostParameters.size(); ++i)
            previousTargets.push_back(hostParameters[i]->SwapTarget(std::move(targets[i])));
        for (std::size_t i = 0; i < loadedValues.size(); ++i)
            if (loadedValues[i].has_value())
                hostParameters[i]->TakeLoadedValue(*loadedValues[i]);
    }
    // Released here, outside the lock: the old targets may be the last owners of their elements.
    previousTargets.clear();
    ReleaseRetiredEngines();
    // Started here rather than in the constructor: the product's constructor sets the first engine, when
    // the whole plug-in is built. Without a message loop (a test driving the processor directly) nothing
    // would run it.
    if (engine == nullptr)
        automationTimer.stopTimer();
    else if (!automationTimer.isTimerRunning() &&
             juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        automationTimer.startTimerHz(kAutomationTimerHz);

    // The proxy's binding nodes watch the previous engine's elements: it moves on before they die. The views
    // it tells then cut their signals from the previous engine's parts under the parts' locks; a block begun
    // on that engine just before the swap would find such a lock taken and sit out silent, so they wait for
    // it to end (one block at most; the audio thread itself waits for nothing).
    renderEngine.AwaitLeft(previous.get());
    // No block renders the previous engine now: what its scripts parked goes while it is whole, before it is
    // torn down (here, in the posted call, or with the plug-in).
    ReleaseParkedReferences();
    if (IsUserInterfaceThread())
    {
        UpdateEngineProxy();
        return;
    }
    std::shared_ptr<Engine> kept = engineProxy != nullptr ? previous : nullptr;
    const std::weak_ptr<const char> alive = aliveToken;
    const bool posted = juce::MessageManager::callAsync(
        [this, alive, kept]() mutable
        {
            if (alive.lock() != nullptr)
                UpdateEngineProxy();
            kept.reset();
        });
    // The message loop is gone (shut-down): nobody else can be using the proxy now.
    if (!posted)
        UpdateEngineProxy();
}

std::vector<std::optional<float>> Plugin::ReadLoadedValues(
    const std::vector<ExportedPluginParameter::Target>& targets)
{
    std::vector<std::optional<float>> values(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (float normalised = 0.0f; ExportedPluginParameter::ReadNormalised(targets[i], normalised))
            values[i] = normalised;
    return values;
}

void Plugin::ReleaseRetiredEngines()
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    const std::vector<std::shared_ptr<Engine>> releasable = renderEngine.TakeReleasable();
    for (const std::shared_ptr<Engine>& retired : releasable)
        if (retired != engine)
            DetachBuses(*retired);
    // Before the retired engines may go: what their scripts parked is released while they are whole.
    if (!releasable.empty())
        ReleaseParkedReferences();
}

void Plugin::UpdateEngineProxy()
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    if (engineProxy == nullptr)
    {
        if (engine == nullptr)
            return;
        engineProxy = std::make_unique<EngineProxy>(this, engine.get(), true);
        engineProxy->SetConfigFile(GetConfigFile());
        engineProxy->AddErrorListener(&errorLog);
        for (ExportedPluginParameter* parameter : hostParameters)
            parameter->AttachProxy(engineProxy.get());
        MultiEnvelopeView::RegisterEngineProxy(*engineProxy);
        return;
    }
    engineProxy->SetRootElement(engine.get());
    UpdateProxyRegistrations();
}

void Plugin::UpdateProxyRegistrations()
{
    for (ExportedPluginParameter* parameter : hostParameters)
        parameter->UpdateProxyRegistration();
}

void Plugin::AttachBuses(Engine& target)
{
    std::vector<vyr::Bus*> buses;
    buses.reserve(outputs.size());
    for (const auto& output : outputs)
        buses.push_back(output.bus.get());
    target.SetOutputBuses(buses);
}

void Plugin::DetachBuses(Engine& target)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (target.GetOutputBus(static_cast<unsigned>(i)) == outputs[i].bus.get())
            target.SetOutputBus(static_cast<unsigned>(i), nullptr);
}

String Plugin::GetLastStateError() const
{
    std::lock_guard<std::mutex> guard(errorMutex);
    return lastStateError;
}

std::shared_ptr<Engine> Plugin::CreateEngineForState()
{
    return std::make_shared<Engine>();
}

void Plugin::PrepareLoadedEngine(Engine&) {}

void Plugin::ReportStateError(const String& detail)
{
    {
        std::lock_guard<std::mutex> guard(errorMutex);
        lastStateError = detail;
    }
    // The instance reports it itself: the engine that would pass it on is the one the state failed to replace.
    errorLog.Add(Error(String(), detail, String("Plug-in state")));
}

// ---- Preparation
// -------------------------------------------------------------------------------------------------

const juce::String Plugin::getName() const
{
    return definition.GetProductName();
}

void Plugin::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    const int blockSize = maximumExpectedSamplesPerBlock > 0
                              ? std::min(maximumExpectedSamplesPerBlock, kMaxEngineBlockSize)
                              : kMaxEngineBlockSize;
    auto newArena = std::make_unique<ScratchArena>(
        ScratchArena::DefaultBlockSizeFor(static_cast<std::size_t>(blockSize)));
    std::vector<float> newDiscard(static_cast<std::size_t>(2 * blockSize), 0.0f);
    std::unique_ptr<ScratchArena> oldArena;
    {
        ScopedRecursiveLock guard(pluginLock);
        oldArena = std::exchange(arena, std::move(newArena));
        discard.swap(newDiscard);
        preparedBlockSize = blockSize;
        preparedSampleRate = sampleRate;
        midiOut.ensureSize(kHostMidiBytes);
        midiSpare.ensureSize(kHostMidiBytes);
        reservedMidiStorage = {midiOut.data.begin(), midiSpare.data.begin()};
        context.SetSampleRate(static_cast<float>(sampleRate));
        UpdateOutputLayout();
        if (engine != nullptr)
            engine->Prepare(static_cast<std::uint16_t>(blockSize), static_cast<float>(sampleRate));
    }
}

void Plugin::releaseResources() {}

bool Plugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    for (const juce::AudioChannelSet& input : layouts.inputBuses)
        if (!input.isDisabled())
            return false;
    for (const juce::AudioChannelSet& output : layouts.outputBuses)
        if (!output.isDisabled() && output != juce::AudioChannelSet::stereo())
            return false;
    return true;
}

void Plugin::processorLayoutsChanged()
{
    ScopedRecursiveLock guard(pluginLock);
    UpdateOutputLayout();
}

void Plugin::UpdateOutputLayout()
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const int index = static_cast<int>(i);
        const juce::AudioProcessor::Bus* bus = getBus(false, index);
        outputs[i].numChannels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
        outputs[i].firstChannel = getChannelIndexInProcessBlockBuffer(false, index, 0);
    }
}

// ---- Host automation
// ---------------------------------------------------------------------------------------------

ExportedPluginParameter* Plugin::GetHostParameter(int index) const
{
    return index >= 0 && index < kNumHostParameters ? hostParameters[static_cast<std::size_t>(index)]
                                                    : nullptr;
}

String Plugin::GetHostParameterName(int index) const
{
    const ExportedPluginParameter* parameter = GetHostParameter(index);
    return parameter != nullptr ? parameter->GetDisplayName() : String();
}

int Plugin::FindHostParameter(const String& elementPath, unsigned parameterId) const
{
    for (const ExportedPluginParameter* parameter : hostParameters)
        if (parameter->IsBound() && parameter->GetTargetId() == parameterId &&
            parameter->GetKey().elementPath == elementPath)
            return parameter->GetIndex();
    return -1;
}

String Plugin::MakeElementPath(const Element& element)
{
    // The element's walk holds the links' guard: a binding may be made off the message thread.
    return element.GetPathFromRoot();
}

std::vector<ExportedPluginParameter::Target> Plugin::ResolveBindings(Engine* target)
{
    std::vector<ExportedPluginParameter::Target> targets(hostParameters.size());
    if (target == nullptr)
        return targets;
    ScopedRecursiveLock tree(target->GetLock());
    for (std::size_t i = 0; i < hostParameters.size(); ++i)
    {
        const HostParameterKey key = hostParameters[i]->GetKey();
        if (key.IsEmpty())
            continue;
        if (Element* element = target->FindElement(key.elementPath))
            targets[i] = ExportedPluginParameter::Resolve(*element, key.parameterName);
    }
    return targets;
}

bool Plugin::ConnectHostParameter(int index, const HostParameterKey& key, const String& displayName)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    ExportedPluginParameter* parameter = GetHostParameter(index);
    if (parameter == nullptr || engine == nullptr || key.IsEmpty())
        return false;
    ExportedPluginParameter::Target target;
    {
        ScopedRecursiveLock tree(engine->GetLock());
        if (Element* element = engine->FindElement(key.elementPath))
            target = ExportedPluginParameter::Resolve(*element, key.parameterName);
    }
    if (target.element == nullptr)
        return false;
    parameter->Bind(key, displayName);
    ExportedPluginParameter::Target previous;
    {
        ScopedRecursiveLock guard(targetLock);
        previous = parameter->SwapTarget(std::move(target));
    }
    if (IsUserInterfaceThread())
        parameter->UpdateProxyRegistration();
    NotifyHostOfParameterNames();
    return true;
}

void Plugin::DisconnectHostParameter(int index)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    ExportedPluginParameter* parameter = GetHostParameter(index);
    if (parameter == nullptr)
        return;
    parameter->Unbind();
    ExportedPluginParameter::Target previous;
    {
        ScopedRecursiveLock guard(targetLock);
        previous = parameter->SwapTarget({});
    }
    if (IsUserInterfaceThread())
        parameter->UpdateProxyRegistration();
    NotifyHostOfParameterNames();
}

int Plugin::ConnectAutomation(const HostParameterKey& key, const String& displayName)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    for (const ExportedPluginParameter* parameter : hostParameters)
        if (parameter->IsBound() && parameter->GetKey() == key)
            return parameter->GetIndex();
    for (const ExportedPluginParameter* parameter : hostParameters)
        if (!parameter->IsBound())
            return ConnectHostParameter(parameter->GetIndex(), key, displayName) ? parameter->GetIndex() : -1;
    return -1;
}

void Plugin::DisconnectAutomation(const HostParameterKey& key)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    for (const ExportedPluginParameter* parameter : hostParameters)
        if (parameter->IsBound() && parameter->GetKey() == key)
            DisconnectHostParameter(parameter->GetIndex());
}

void Plugin::RefreshHostParameterBindings()
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    std::vector<ExportedPluginParameter::Target> targets = ResolveBindings(engine.get());
    std::vector<ExportedPluginParameter::Target> previous;
    {
        ScopedRecursiveLock guard(targetLock);
        for (std::size_t i = 0; i < hostParameters.size(); ++i)
            previous.push_back(hostParameters[i]->SwapTarget(std::move(targets[i])));
    }
    if (IsUserInterfaceThread())
        UpdateProxyRegistrations();
}

std::vector<HostParameterBindingRecord> Plugin::CollectBindings() const
{
    std::vector<HostParameterBindingRecord> records;
    for (const ExportedPluginParameter* parameter : hostParameters)
    {
        if (!parameter->IsBound())
            continue;
        HostParameterBindingRecord record;
        record.index = parameter->GetIndex();
        record.key = parameter->GetKey();
        record.displayName = parameter->GetDisplayName();
        records.push_back(std::move(record));
    }
    return records;
}

void Plugin::NotifyHostOfParameterNames()
{
    updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

void Plugin::OnAutomationTimer()
{
    std::unique_lock<std::recursive_mutex> state(stateMutex, std::try_to_lock);
    if (!state.owns_lock())
        return;
    ReleaseRetiredEngines();
    // The scripts' references are parked on the audio thread until a release. The script processors' own
    // timers release too, but one loaded off the message thread gets its timer only once a posted start
    // runs there: the park is released here as well, so that it never waits on them.
    ReleaseParkedReferences();
    if (engine != nullptr)
        engine->UpdateErrors();
    const bool orphaned =
        std::any_of(hostParameters.begin(), hostParameters.end(),
                    [](const ExportedPluginParameter* parameter) { return parameter->IsTargetOrphaned(); });
    if (orphaned)
        RefreshHostParameterBindings();
    // Bindings changed on another thread are followed here; the proxy reports their changes from then on.
    UpdateProxyRegistrations();
    for (ExportedPluginParameter* parameter : hostParameters)
        parameter->ReportEngineValue();
}

// ---- State
// -------------------------------------------------------------------------------------------------------

void Plugin::getStateInformation(juce::MemoryBlock& destination)
{
    destination.reset();
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    if (engine == nullptr)
        return;
    std::string xml;
    {
        ScopedRecursiveLock tree(engine->GetLock());
        xml = PluginStateDocument::Write(*engine, CollectBindings());
    }
    const std::vector<std::uint8_t> bytes = PluginStateCodec::Encode(xml);
    if (bytes.empty())
    {
        ReportStateError("The plug-in state could not be written (it is too large)");
        return;
    }
    destination.replaceAll(bytes.data(), bytes.size());
}

int32_t Plugin::queryIAudioProcessor(const Steinberg::TUID iid, void** object)
{
    return stateReport->Query(iid, object);
}

void Plugin::setStateInformation(const void* data, int sizeInBytes)
{
    std::lock_guard<std::recursive_mutex> state(stateMutex);
    std::string xml;
    String error;
    if (!PluginStateCodec::Decode(data, sizeInBytes > 0 ? static_cast<std::size_t>(sizeInBytes) : 0, xml,
                                  error))
    {
        ReportStateError(error);
        return;
    }
    std::shared_ptr<Engine> loaded = CreateEngineForState();
    std::vector<HostParameterBindingRecord> bindings;
    std::vector<Error> problems;
    {
        // The engine renders only once installed: its streamed players' heads are read back to back and
        // waited for once, before it is.
        StreamedPreloadBatch heads;
        if (loaded == nullptr || !PluginStateDocument::Read(xml, *loaded, bindings, error, problems))
        {
            ReportStateError(error.IsEmpty() ? String("The plug-in state could not be loaded") : error);
            return;
        }
        // The state plays without them; the host's log tells of them now, even when no editor is open to show
        // them, and the engine delivers them to the error panel later. The previous state's errors go with it.
        errorLog.Clear();
        for (const Error& problem : problems)
            errorLog.LogAhead(problem);
        PrepareLoadedEngine(*loaded);
    }

    for (ExportedPluginParameter* parameter : hostParameters)
        parameter->Unbind();
    for (const HostParameterBindingRecord& binding : bindings)
        hostParameters[static_cast<std::size_t>(binding.index)]->Bind(binding.key, binding.displayName);
    InstallEngine(std::move(loaded), true);
    {
        std::lock_guard<std::mutex> guard(errorMutex);
        lastStateError = String();
    }
    NotifyHostOfParameterNames();
}
} // namespace vyr
