#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/ElementFactoryProductTypes.h"
#include "Vyr/Engine/Engine.h"
#include "Vyr/FileSystem/BundleLocation.h"
#include "Vyr/FileSystem/FavouritePlaces.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Plugin/TessorinPluginDefinition.h"

#include <mutex>

namespace tzr
{
namespace
{
const vyr::PluginDefinition& Definition()
{
    return vyr::TessorinPluginDefinition::Instance();
}

/** The product's program, layer and keygroup classes and the script processor. Empty until those classes
    exist; the factory then makes nothing for these types. */
vyr::ProductElementCreators MakeProductCreators()
{
    return vyr::ProductElementCreators{};
}

/** The sound-bank container creators (version-1 and version-2 containers, legacy banks), registered once
    per process before the favourite places load, so that favourite disk images can mount. None exists yet. */
void RegisterVolumeCreators(vyr::VFSHolder&) {}
} // namespace

Tessorin::Tessorin() : vyr::Plugin(Definition(), MakeOutputBuses())
{
    RegisterTypesOnce();
    StartFileSystem();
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
                       vyr::InstallProductElementTypesOnce(MakeProductCreators());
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
    std::call_once(creators, [&registry] { RegisterVolumeCreators(registry); });
    vyr::FavouritePlaces::LoadFavorites(registry, maker, product);
    filled = true;
}

std::shared_ptr<vyr::Engine> Tessorin::CreateDefaultMulti()
{
    auto engine = std::make_shared<vyr::Engine>();
    if (vyr::ElementPtr synth = CreateDefaultSynth())
    {
        // The synth class fills in its parts, "Selected Part" and its routing when it arrives.
        (void)synth;
    }
    CreateBrowserPreview(*engine);
    return engine;
}

vyr::ElementPtr Tessorin::CreateDefaultSynth()
{
    return nullptr;
}

vyr::ElementPtr Tessorin::CreatePart()
{
    return nullptr;
}

void Tessorin::CreateBrowserPreview(vyr::Engine&) {}

std::shared_ptr<vyr::Engine> Tessorin::CreateEngineForState()
{
    return std::make_shared<vyr::Engine>();
}

void Tessorin::PrepareLoadedEngine(vyr::Engine& engine)
{
    CreateBrowserPreview(engine);
}
} // namespace tzr
