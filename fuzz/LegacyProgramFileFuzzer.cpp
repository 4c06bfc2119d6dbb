// The older products' files: legacy multis and presets (big-endian records whose counts and lengths come
// from the file) and the older sampler's program wrappers, read as ".hvp" files so that the repair runs too. A hostile
// record gives no program or a program; it never crashes, hangs or allocates beyond what its bytes hold.
#include "support/FuzzTarget.h"

#include "LegacyRecordWriter.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LegacyProgramFileFuzzing
{
using vyr::fuzz::Fail;

/** One file, "Legacy.hvp", whose bytes each input replaces. */
class LegacyVolume : public vyr::Volume
{
  public:
    // Run reaches this volume through the "$FuzzLegacy" prefix of its paths, so the name here and
    // those paths have to change together.
    LegacyVolume() : Volume("FuzzLegacy", "FuzzLegacy", vyr::Path(), KindContainer, MediaFixedDisk, true, false) {}

    // Streams read these bytes in place, without a copy, so the string must not be reassigned
    // while a stream on it is still open. Run assigns it once, before the first reader opens the
    // file.
    std::string file;

    void List(const vyr::Path&, std::vector<vyr::Path>&) override {}
    // The match is on the whole local path. Any other name, for example a sample that a record
    // asks for, gets default attributes here and a null stream below.
    vyr::PathAttributes GetAttributes(const vyr::Path& localPath) override
    {
        if (localPath.ToString() == vyr::String("Legacy.hvp"))
            return {true, false, true, true};
        return {};
    }
    // Each call builds a new stream at the first byte, so one reader stopping halfway through a
    // broken record does not shift where the next one starts.
    std::unique_ptr<vyr::InputStream> CreateInputStream(const vyr::Path& localPath) override
    {
        if (localPath.ToString() != vyr::String("Legacy.hvp"))
            return nullptr;
        return std::make_unique<vyr::DefaultInputStream>(new juce::MemoryInputStream(file.data(), file.size(), false),
                                                         true);
    }
    // Writing, creating and deleting are all refused, so nothing a reader does through this volume
    // can alter the input between two reads.
    std::unique_ptr<vyr::OutputStream> CreateOutputStream(const vyr::Path&, bool) override { return nullptr; }
    bool CreateDirectory(const vyr::Path&, bool) override { return false; }
    bool Delete(const vyr::Path&, bool) override { return false; }
};

LegacyVolume& TheVolume()
{
    // The initialiser runs once, on the first call: the element types are registered before
    // anything is converted, and repeated inputs do not mount a second volume. The static pointer
    // keeps the volume alive for the returned reference.
    static const std::shared_ptr<LegacyVolume> volume = []
    {
        vyr::RegisterSynthElementTypes();
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        vyr::RegisterEffectElementTypes();
        auto made = std::make_shared<LegacyVolume>();
        vyr::VFSHolder::GetInstance()->Mount(made);
        return made;
    }();
    return *volume;
}

// The same bytes go through the multi, preset and wrapper readers in turn, whatever format they
// hold. The preset and wrapper results are dropped, as those calls just have to return.
void Run(const std::uint8_t* data, std::size_t size)
{
    LegacyVolume& volume = TheVolume();
    volume.file.assign(reinterpret_cast<const char*>(data), size);
    const vyr::Path file("$FuzzLegacy/Legacy.hvp");

    vyr::VYR1MultiInfo headerOnly;
    const bool whole = [&]
    {
        std::unique_ptr<vyr::InputStream> stream = file.CreateInputStream();
        return headerOnly.Read(*stream, true);
    }();
    const std::shared_ptr<vyr::Element> multi = vyr::LoadLegacyMultiFile(file, false, vyr::Path("$FuzzLegacy"), nullptr);
    // Both reads must give the same verdict. If a record is cut short and the header-only read
    // still returns true while the conversion gives null, the run fails; so does an element made
    // from a record that read refused.
    if ((multi != nullptr) != whole)
        Fail("the header-only read and the conversion disagree on whether the record is whole");
    (void)vyr::LoadLegacyPreset(file, false, nullptr);
    (void)vyr::LoadHalvaneProgram(file, true, nullptr);
}

std::vector<std::string> Seeds()
{
    using namespace vyr;
    // The fields set below move this multi off the helper's defaults, so that mutations start from
    // a record with effects, a filter type and drive. The plain one-keygroup multi further down
    // stays at those defaults.
    VYR1KeygroupInfo keygroup = test::LegacyKeygroup("Bass/Low");
    keygroup.filterType = 3;
    keygroup.driveAmount = 0.4f;
    keygroup.ampEnvelope.velocityToAttack = 0.5f;
    VYR1MultiInfo multi = test::LegacyMulti({keygroup, test::LegacyKeygroup("High")});
    multi.hasEffects = true;
    multi.effects[0].id = 100;
    multi.effects[0].sync = 1;
    multi.effects[1].id = 2400;
    multi.programs[0].templateKeygroup.pitchCode = 11;
    const std::vector<char> bytes = test::WriteLegacyMulti(multi);
    const VYR1MultiInfo plain = test::LegacyMulti({test::LegacyKeygroup("a")});
    const std::vector<char> small = test::WriteLegacyMulti(plain);
    KeygroupInfo presetKeygroup = test::PresetKeygroup("x.wav");
    presetKeygroup.samples.push_back(SampleRefInfo{3, "Sub/y.wav"});
    presetKeygroup.filterType = 6;
    presetKeygroup.driveMode = 4;
    PresetInfo preset = test::LegacyPreset({presetKeygroup});
    preset.effects = {multi.effects[0]};
    const std::vector<char> presetBytes = test::WriteLegacyPreset(preset);
    // Writes the same preset a second time, with another header tag and layer 0 untagged, so the
    // corpus holds both forms of one content.
    test::PresetWriting bare;
    bare.headerTag = "none";
    bare.untaggedLayers = {0};
    const std::vector<char> barePreset = test::WriteLegacyPreset(preset, bare);
    // The older sampler's editor left NUL and 0xE0 bytes in its files.
    static const char damaged[] = "<\0Halvane\xE0Program><Program/></HalvaneProgram>";
    // Binary seeds are built from iterator pairs, which keep zero bytes. The damaged text needs
    // its explicit length for the same reason: read as a C string it would end after "<", one
    // character long. The subtracted 1 drops just the terminator.
    return {std::string(bytes.begin(), bytes.end()), std::string(small.begin(), small.end()),
            "<HalvaneProgram><NeededFS Source=\"/nowhere/Bank.hvb\"/><Program DisplayName=\"x\"/></HalvaneProgram>",
            std::string(damaged, sizeof damaged - 1), std::string(presetBytes.begin(), presetBytes.end()),
            std::string(barePreset.begin(), barePreset.end())};
}
} // namespace LegacyProgramFileFuzzing

VYR_FUZZ_TARGET(LegacyProgramFile, LegacyProgramFileFuzzing::Run, LegacyProgramFileFuzzing::Seeds)
