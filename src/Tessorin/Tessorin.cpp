#include "Tessorin/Tessorin.h"

#include "Tessorin/UI/TessorinUI.h"

#include "Vyr/DSP/Vector/VectorLibrary.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Elements/ElementFactoryProductTypes.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/FileSystem/BundleLocation.h"
#include "Vyr/FileSystem/FavouritePlaces.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Plugin/TessorinPluginDefinition.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"

#include <mutex>

namespace tzr
{
namespace
{
const vyr::PluginDefinition& Definition()
{
    return vyr::TessorinPluginDefinition::Instance();
}

/** The product's program, layer and keygroup classes (empty until they exist: the engine's own are made)
    and the script processor. */
vyr::ProductElementCreators MakeProductCreators()
{
    vyr::ProductElementCreators creators;
    // Made with a null name whichever name was asked for: the document's "Name" follows at load.
    creators.scriptProcessor = [](const vyr::String&) { return std::make_shared<vyr::ScriptProcessor>(); };
    return creators;
}

/** The default multi's aux effects and the sends every new part has into them. */
constexpr int kDefaultAuxCount = 2;
constexpr int kDefaultPartCount = 4;
/** MIDI channels a new part can take, one per part in turn. */
constexpr int kMidiChannels = 16;
const char* const kMasterDisplayName = "Master";
const char* const kPartSendDestination = "../../Aux%1";
const char* const kBrowserPreviewName = "BrowserPreview";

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

/** The sound-bank container creators, registered once per process before the favourite places load, so
    that favourite disk images can mount. The registry asks them in this order: version-1 containers (to
    come), version-2 containers, legacy banks (to come). */
void RegisterVolumeCreators(vyr::VFSHolder& registry)
{
    registry.RegisterVolumeCreator(std::make_unique<vyr::VyrFS2VolumeCreator>());
}
} // namespace

Tessorin::Tessorin() : vyr::Plugin(Definition(), MakeOutputBuses())
{
    StartProcessOnce();
    RegisterTypesOnce();
    StartFileSystem();
    // One streaming thread for all instances of the process; its settings come from the shared preferences,
    // which the plug-in shell has opened by now.
    vyr::StreamingEngine::Acquire();
    SetEngine(CreateDefaultMulti());
}

Tessorin::~Tessorin()
{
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
                       // The product's records first: the engine's creators only fill the slots the product
                       // leaves empty, so its own classes win where it has them.
                       vyr::InstallProductElementTypesOnce(MakeProductCreators());
                       vyr::RegisterSynthElementTypes();
                       vyr::RegisterEventProcessorElementTypes();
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
                       RegisterVolumeCreators(registry);
                       // Volumes read samples through the sample readers and programs through the program
                       // loader, which build on the file system.
                       vyr::InstallVolumeSampleReaders();
                       vyr::InstallVolumeElementLoader();
                   });
    vyr::FavouritePlaces::LoadFavorites(registry, maker, product);
    filled = true;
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
