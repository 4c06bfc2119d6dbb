// A legacy preset from a bank folder, end to end: the file (no extension) lies in the "Presets" folder of a
// ".Hvb" folder beside a sine sample, with one keygroup on that sample and a "SimpleDelay" insert in its
// program header. The loader converts it as a part gets it (from a native disk the single page takes only
// samples, so it comes through the loader the file pages use), the converted program goes into a state, and
// the headless host renders that state: the program carries the file's name, the note sounds at the pitch
// its root key gives, its echo comes at the converted delay time, and the state the host saves plays the same.
#include "BundleTestSupport.h"
#include "CommandRun.h"
#include "HostOutputFiles.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/LegacyPreset.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include "support/LegacyRecordWriter.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

TEST(LegacyPresetHostRender, APresetFromABankFolderPlaysAtItsRootKeysPitchWithItsConvertedEcho)
{
    const fs::path folder = fs::temp_directory_path() / ("vyr-legacy-render-" + std::to_string(::getpid()));
    const fs::path bank = folder / "Bank" / "Sine.Hvb";
    fs::create_directories(bank / "Presets");
    fs::create_directories(bank / "Samples");
    const std::string sine = vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(96000, [](int f) { return 16383.5 * std::sin(2.0 * M_PI * 440.0 * f / 48000.0); }));
    std::ofstream(bank / "Samples" / "sine.wav", std::ios::binary)
        .write(sine.data(), static_cast<std::streamsize>(sine.size()));

    // Root key 57 on a 440 Hz sample: key 69 plays an octave up. A short release, so the echo stands apart.
    vyr::KeygroupInfo keygroup = vyr::test::PresetKeygroup("sine.wav");
    keygroup.rootKey = 57;
    keygroup.ampEnvelope.attack = 0.0f;
    keygroup.ampEnvelope.release = 0.005f;
    vyr::PresetInfo preset = vyr::test::LegacyPreset({keygroup});
    vyr::EffectInfo delay;
    delay.id = 100;
    delay.floatValues[0] = 0.25f; // delay time
    delay.floatValues[3] = 0.5f;  // mix
    preset.effects = {delay};
    const std::vector<char> bytes = vyr::test::WriteLegacyPreset(preset);
    const fs::path presetFile = bank / "Presets" / "Sine Lead";
    std::ofstream(presetFile, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    vyr::RegisterSynthElementTypes();
    vyr::RegisterModulationElementTypes();
    vyr::RegisterOscillatorElementTypes();
    vyr::RegisterEffectElementTypes();
    vyr::InstallVolumeSampleReaders();
    vyr::InstallVolumeElementLoader();
    // The native disk, as disk discovery mounts it in the product.
    const auto disk = std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk);
    vyr::VFSHolder::GetInstance()->Mount(disk);
    const std::shared_ptr<vyr::Element> program = vyr::Path(presetFile.c_str()).LoadElement(true, nullptr);
    vyr::VFSHolder::GetInstance()->Unmount(disk.get());
    ASSERT_NE(program, nullptr);
    const auto& inserts = static_cast<vyr::Program&>(*program).GetInsertEffects();
    ASSERT_EQ(inserts.size(), 1u);
    const float delaySeconds = inserts[0]->GetParameterValue<float>(inserts[0]->GetParameterId("DelayTime"));
    EXPECT_EQ(program->GetParameterValue<vyr::String>(program->GetParameterId("DisplayName")), vyr::String("Sine Lead"))
        << "the program carries the file's name";

    // The converted program in place of the demo state's first program.
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext io;
    program->SaveState(&saved, io);
    tinyxml2::XMLPrinter printer(nullptr, true);
    saved.FirstChildElement()->Accept(&printer);
    std::ifstream demo(VYR_DEMO_STATE, std::ios::binary);
    std::string state((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    const std::size_t begin = state.find("<Program ");
    const std::size_t end = state.find("</Program>", begin);
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    state.replace(begin, end + 10 - begin, printer.CStr());
    std::ofstream(folder / "state.xml", std::ios::binary) << state;

    // Key 69 for a tenth of a second at 120 bpm (96 ticks at 480 a quarter note).
    const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                                  0, 0, 0, 13, 0x00, 0x90, 69, 100, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(folder / "note.mid", std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    const CommandRun run = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, (folder / "note.mid").string(),
                                       (folder / "out").string(), "--sample-rate", "48000", "--tail", "1",
                                       "--state-in", (folder / "state.xml").string(), "--state-out",
                                       (folder / "after.xml").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<float> out = ReadLeftChannel(folder / "out" / "01-Main_Out.wav");
    ASSERT_GT(out.size(), 48000u);

    EXPECT_NEAR(vyr::test::ZeroCrossingHertz(out, 500, 3800, 48000.0).value_or(0.0), 880.0, 1.0) << "key 69 an octave above root key 57";
    const std::vector<long> onsets = OnsetsAfterSilence(out, 1000, 1e-3f);
    ASSERT_GE(onsets.size(), 2u) << "the note and its echo";
    EXPECT_NEAR(static_cast<double>(onsets[0]), 0.0, 48.0);
    EXPECT_NEAR(static_cast<double>(onsets[1] - onsets[0]), delaySeconds * 48000.0, 48.0) << "delay " << delaySeconds;

    // The state the host saved after rendering plays the same again.
    const CommandRun again = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, (folder / "note.mid").string(),
                                         (folder / "again").string(), "--sample-rate", "48000", "--tail", "1",
                                         "--state-in", (folder / "after.xml").string()});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(ReadLeftChannel(folder / "again" / "01-Main_Out.wav"), out);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
} // namespace
} // namespace vyr::host
