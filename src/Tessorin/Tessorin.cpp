#include "Tessorin/Tessorin.h"

#include "Tessorin/Elements/ProductElementTypes.h"
#include "Tessorin/ProductWarnings.h"
#include "Tessorin/SoundBankMounter.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/VolumeCreators.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/DSP/Vector/VectorLibrary.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactoryProductTypes.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/FileSystem/BundleLocation.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/FavouritePlaces.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Plugin/TessorinPluginDefinition.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Script/Api/HostGlobals.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace tzr
{
namespace
{
const vyr::PluginDefinition& Definition()
{
    return vyr::TessorinPluginDefinition::Instance();
}

/** The default multi's aux effects and the sends every new part has into them. */
constexpr int kDefaultAuxCount = 2;
constexpr int kDefaultPartCount = 4;
/** MIDI channels a new part can take, one per part in turn. */
constexpr int kMidiChannels = 16;
const char* const kMasterDisplayName = "Master";
const char* const kPartSendDestination = "../../Aux%1";
const char* const kBrowserPreviewName = "BrowserPreview";
const char* const kSoundBanksFoldersKey = "SoundBanksFolders";
const char* const kBankMountedText = "Mounted the sound bank '%1'";

/** Set while one instance mounts the sound banks of the process, and kept once it has looked at every
    folder: later instances find the banks mounted. An instance that goes before the end hands the job to
    the next. */
std::atomic<bool> soundBanksClaimed{false};

/** True the first time this process reports the problem. Threads: the mounting threads. */
bool FirstStartupReportOf(const vyr::String& title, const vyr::String& text)
{
    static std::mutex guard;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(guard);
    return reported.insert(std::string(title.CStr()) + '\n' + text.CStr()).second;
}

/** The mounting under way in the process, for the state loads that need its banks. */
std::mutex runningMountsMutex;
std::shared_ptr<SoundBankMounter> runningMounts;
/** How long a state load waits for the banks still being mounted at start: a project opened with the host
    needs them, and mounting a bank reads only its header and folders. */
constexpr int kStateWaitForBanksMilliseconds = 15000;

/** The process-wide choices made once, as the first instance starts: the vector layer's loops for this
    processor and the user's decimal separator. */
void StartProcessOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       vyr::InitVectorLibrary();
                       vyr::String::InitUserDecimalSeparator();
                   });
}

} // namespace

Tessorin::Tessorin() : vyr::Plugin(Definition(), MakeOutputBuses())
{
    StartProcessOnce();
    RegisterTypesOnce();
    // Scripts loaded later, on any thread, get the display size read here on the message thread.
    vyr::ScriptHostInfo::CacheDisplaySize();
    StartFileSystem();
    InstallProductWarningHandlers();
    // One streaming thread for all instances of the process; its settings come from the shared preferences,
    // which the plug-in shell has opened by now.
    vyr::StreamingEngine::Acquire();
    SetEngine(CreateDefaultMulti());
    StartSoundBanks();
}

Tessorin::~Tessorin()
{
    // Before anything the mounting thread reports to goes.
    if (std::shared_ptr<SoundBankMounter> mounter = std::move(soundBankMounter))
    {
        mounter->Stop();
        {
            std::lock_guard<std::mutex> guard(runningMountsMutex);
            if (runningMounts == mounter)
                runningMounts.reset();
        }
        if (!mounter->Completed())
            soundBanksClaimed.store(false);
    }
    // Detach first: the audio thread must be done with the engine before anything it uses goes.
    std::shared_ptr<vyr::Engine> detached = GetEngine();
    SetEngine(nullptr);
    vyr::FavouritePlaces::SaveFavorites(*vyr::VFSHolder::GetInstance(), Definition().GetMakerPrefix(),
                                        Definition().GetProductName());
    detached.reset();
    // Last: the engine's elements held preloads and streamed voices, which post to the streaming engine.
    vyr::StreamingEngine::Release();
}

void Tessorin::RegisterTypesOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Parameter ids follow registration order: the engine's units first, then the
                       // product's.
                       vyr::Engine::RegisterParameters();
                       vyr::RegisterModulationElementTypes();
                       vyr::RegisterOscillatorElementTypes();
                       vyr::RegisterEffectElementTypes();
                       vyr::ScriptProcessor::RegisterParameters();
                       vyr::ScriptSettings::SetProductFolderName(Definition().GetProductName());
                       vyr::ScriptHostInfo::SetProduct(Definition().GetVersion(),
                                                       Definition().GetBundleIdentifier());
                       // The product's records first: the engine's creators only fill the slots the product
                       // leaves empty, so its own classes win where it has them.
                       vyr::InstallProductElementTypesOnce(MakeProductElementCreators());
                       vyr::RegisterSynthElementTypes();
                       vyr::RegisterEventProcessorElementTypes();
                       // The elements that hold samples ask the editor about unsaved edits when they save.
                       vyr::SampleEditorAccess::Install(&vyr::SampleEditor::GetInstance());
                   });
}

void Tessorin::StartFileSystem()
{
    static std::mutex startMutex;
    static bool filled = false;
    std::lock_guard<std::mutex> guard(startMutex);
    vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
    if (filled && !registry.GetVolumes().empty())
        return;

    const vyr::String maker(Definition().GetMakerPrefix());
    const vyr::String product(Definition().GetProductName());
    registry.MountNativeVolumes();
    vyr::FavouritePlaces::MountStandardPlaces(registry, maker, product);
    const juce::File binaryFolder = vyr::BundleLocation::GetOwnBinary().getParentDirectory();
    registry.MountResourceVolume(vyr::String(Definition().GetBundleIdentifier()), true,
                                 vyr::String(binaryFolder.getFullPathName()));
    static std::once_flag creators;
    std::call_once(creators,
                   [&registry]
                   {
                       // Before the favourite places load, so that favourite disk images can mount.
                       RegisterVolumeCreators(registry);
                       // Volumes read samples through the sample readers and programs through the program
                       // loader, which build on the file system.
                       vyr::InstallVolumeSampleReaders();
                       vyr::InstallVolumeElementLoader();
                   });
    vyr::FavouritePlaces::LoadFavorites(registry, maker, product);
    filled = true;
}

std::optional<std::pair<int, int>> Tessorin::GetStartupMountProgress()
{
    std::lock_guard<std::mutex> guard(runningMountsMutex);
    if (runningMounts == nullptr || runningMounts->IsDone())
        return std::nullopt;
    return std::make_pair(runningMounts->GetBanksDone(), runningMounts->GetBanksFound());
}

void Tessorin::StartSoundBanks()
{
    bool expected = false;
    if (!soundBanksClaimed.compare_exchange_strong(expected, true))
        return;
    const vyr::String product(Definition().GetProductName());
    if (vyr::ConfigFile* shared = vyr::ConfigFileHolder::Instance().Get())
        vyr::SearchPaths::AddStandardFolders(*shared, product);
    std::vector<vyr::SearchPaths::Entry> folders =
        vyr::SearchPaths::ReadEntries(vyr::String(kSoundBanksFoldersKey));
    // The standard folders are listed for every user whether the banks' installer made them or not: one
    // that is not there is no news. The user's own folders are looked at, and reported when missing.
    const vyr::String systemFolder = vyr::SearchPaths::GetSystemSoundBanksFolder(product).ToString();
    const vyr::String userFolder = vyr::SearchPaths::GetUserSoundBanksFolder(product).ToString();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [&](const vyr::SearchPaths::Entry& entry)
                                 {
                                     const vyr::String& text = entry.path.ToString();
                                     return (text == systemFolder || text == userFolder) &&
                                            !entry.path.GetAttributes().isDirectory;
                                 }),
                  folders.end());
    soundBankMounter = std::make_shared<SoundBankMounter>(
        std::move(folders),
        [this](const vyr::String& title, const vyr::String& text) { ReportStartupProblem(title, text); },
        [](const vyr::String& volumeName)
        { WriteProductLog(vyr::String(kBankMountedText).Arg(volumeName)); });
    {
        std::lock_guard<std::mutex> guard(runningMountsMutex);
        runningMounts = soundBankMounter;
    }
    soundBankMounter->Start();
}

void Tessorin::ReportStartupProblem(const vyr::String& title, const vyr::String& text)
{
    // Logged now; the engine queues it without locking and hands it to the error panel on the message thread,
    // where the instance's record keeps it without logging it again.
    const vyr::Error problem(vyr::String(), text, title);
    // An instance closed before its scan finished leaves the scan to the next one, which meets the same
    // problems again: each goes to the host's log once a process, and to every instance's panel.
    if (FirstStartupReportOf(title, text))
        GetErrorLog().LogAhead(problem);
    else
        GetErrorLog().KeepWithoutLogging(problem);
    if (const std::shared_ptr<vyr::Engine> engine = GetEngine())
        engine->AddError(std::make_unique<vyr::Error>(problem));
}

void Tessorin::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    vyr::Plugin::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    loadMeter.Prepare(sampleRate);
}

void Tessorin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    vyr::ScopedFlushToZero denormalsOff;
    loadMeter.BeginBlock();
    vyr::Plugin::processBlock(buffer, midi);
    loadMeter.EndBlock(static_cast<uint32_t>(buffer.getNumSamples()));
}

std::shared_ptr<vyr::Engine> Tessorin::CreateDefaultMulti()
{
    auto engine = std::make_shared<vyr::Engine>();
    const vyr::ElementPtr synthElement = CreateDefaultSynth();
    auto* synth = static_cast<vyr::Synth*>(synthElement.get());
    for (int index = 0; index < kDefaultPartCount; ++index)
    {
        const vyr::ElementPtr partElement = CreatePart();
        auto* part = static_cast<vyr::Part*>(partElement.get());
        part->SetMidiChannel(index % kMidiChannels);
        // Named "Part 0" to "Part 3" as it joins; the first one becomes "Selected Part".
        synth->AddPart(part);
        part->SetDisplayName(part->GetName().Get());
    }
    engine->AddProcessingChild(synth);
    CreateBrowserPreview(*engine);
    return engine;
}

vyr::ElementPtr Tessorin::CreateDefaultSynth()
{
    RegisterTypesOnce();
    auto synth = std::make_shared<vyr::Synth>();
    synth->SetDisplayName(vyr::String(kMasterDisplayName));
    for (int index = 0; index < kDefaultAuxCount; ++index)
        synth->AddAuxEffect(new vyr::AuxEffect());
    return synth;
}

vyr::ElementPtr Tessorin::CreatePart()
{
    RegisterTypesOnce();
    auto part = std::make_shared<vyr::Part>(0, 0, true);
    part->SetStreaming(true);
    for (int index = 0; index < kDefaultAuxCount; ++index)
    {
        auto* send = new vyr::BusRouter();
        send->SetDestination(vyr::String(kPartSendDestination).Arg(index));
        part->AddBusRouter(send);
    }
    return part;
}

void Tessorin::CreateBrowserPreview(vyr::Engine& engine)
{
    vyr::ScopedRecursiveLock guard(engine.GetLock());
    if (engine.FindOwnedChildByName(vyr::String(kBrowserPreviewName)) != nullptr)
        return;
    auto preview = std::make_shared<vyr::SamplePlayback>(vyr::String(kBrowserPreviewName));
    // Made afresh for every engine: an audition is no part of a saved state.
    preview->SetSavedWithParent(false);
    engine.AddProcessingChild(preview.get());
}

std::shared_ptr<vyr::Engine> Tessorin::CreateEngineForState()
{
    // A state restored as the host opens a project plays samples of the banks that start-up is mounting.
    std::shared_ptr<SoundBankMounter> mounting;
    {
        std::lock_guard<std::mutex> guard(runningMountsMutex);
        mounting = runningMounts;
    }
    if (mounting != nullptr && !mounting->IsDone())
        mounting->WaitUntilDone(kStateWaitForBanksMilliseconds);
    return std::make_shared<vyr::Engine>();
}

void Tessorin::PrepareLoadedEngine(vyr::Engine& engine)
{
    CreateBrowserPreview(engine);
}
juce::AudioProcessorEditor* Tessorin::createEditor()
{
    return new TessorinUI(*this);
}
} // namespace tzr
