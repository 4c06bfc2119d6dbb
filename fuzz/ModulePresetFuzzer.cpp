// Effect and module preset files, as the FX preset browser and the module preset display read them: the
// same bytes as a ".fxps" and as an ".arp" file. Nothing may crash; an effect that loads is one the factory
// files under an effect kind, and an arpeggiator that refuses a file keeps its name and remembers no preset.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Effects/ArpPresetDisplay.h"
#include "Tessorin/UI/Effects/TzrFXBrowser.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/EventProcessors/Arpeggiator.h"

#include <fstream>
#include <memory>

namespace ModulePresetFuzzing
{
using vyr::fuzz::Fail;

vyr::Path ModulePresetFuzzFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = vyr::fuzz::ScratchFolder() / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return vyr::Path(file.string().c_str());
}

/** Made once: its start-up registers the types and mounts the file system the presets are read from. */
void ModulePresetFuzzProduct()
{
    static const std::unique_ptr<tzr::Tessorin> product = []
    {
        (void)vyr::fuzz::ScratchFolder();
        return std::make_unique<tzr::Tessorin>();
    }();
}

void Run(const std::uint8_t* data, std::size_t size)
{
    ModulePresetFuzzProduct();

    if (const auto effect =
            vyr::TzrFXBrowser::LoadPresetEffect(ModulePresetFuzzFile("Fuzz.fxps", data, size)))
    {
        const auto type = vyr::ElementFactory::Instance().FindType(effect->GetTypeName().Get());
        if (!type.has_value() || (type->GetKind() != vyr::ElementKind::Effect &&
                                  type->GetKind() != vyr::ElementKind::LegacyEffect))
            Fail("a preset loaded something that is no effect", effect->GetTypeName().Get().CStr());
    }

    auto arpeggiator = std::make_shared<vyr::Arpeggiator>(vyr::String("Arpeggiator"));
    const vyr::Path arp = ModulePresetFuzzFile("Fuzz.arp", data, size);
    const bool loaded = tzr::ArpPresetDisplay::LoadModulePreset({arpeggiator.get()}, arp);
    if (!(arpeggiator->GetName().Get() == vyr::String("Arpeggiator")))
        Fail("a load renamed the module", arpeggiator->GetName().Get().CStr());
    if (!loaded && arpeggiator->HasProperty(vyr::String("PresetPath")))
        Fail("a refused preset was remembered");
}

std::vector<std::string> Seeds()
{
    return {
        "<FXPreset><Tremolo Name=\"Tremolo\" Freq=\"1\" Depth=\"0.5\"/></FXPreset>",
        "<FXPreset><SimpleDelay Name=\"Delay\" DelayTime=\"0.12\" Feedback=\"0.2\" Mix=\"0.3\"/></FXPreset>",
        "<ModulePreset><Arpeggiator Name=\"Arpeggiator\" Mode=\"2\" Resolution=\"22\" NumSteps=\"16\"/>"
        "</ModulePreset>",
        "<BeatOscillator><Arpeggiator Mode=\"4\"/></BeatOscillator>",
        "<FXPreset><Part Name=\"Intruder\"/></FXPreset>"};
}
} // namespace ModulePresetFuzzing

VYR_FUZZ_TARGET(ModulePreset, ModulePresetFuzzing::Run, ModulePresetFuzzing::Seeds)
