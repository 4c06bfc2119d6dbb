// A bare sample file becomes a program: the oscillator chosen from the file's own chunks (loop data, musical
// length, stretch settings), its settings and base note, the names, the pitch-bend and amplitude-envelope
// connections, and null for files that are no sample.
#include "ImportTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using vyr::Element;
using vyr::Path;
using vyr::Volume;
using vyr::test::MountedVolume;
using Chunks = std::vector<std::pair<std::string, std::string>>;

// The file lasts half a second. Its 480 Hz sine takes 100 frames a cycle, so it holds 240 whole
// cycles.
constexpr int kSampleProgramRate = 48000;
constexpr int kSampleProgramFrames = 24000;

// The fixture's constructor calls this for every test, but the registrations are global to the
// process, so the flag lets them run only once.
void RegisterSampleProgramTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       vyr::Engine::RegisterParameters();
                       vyr::RegisterModulationElementTypes();
                       vyr::RegisterOscillatorElementTypes();
                       vyr::RegisterSynthElementTypes();
                       vyr::InstallVolumeSampleReaders();
                   });
}

std::string SineWav(const Chunks& chunks = {})
{
    return vyr::test::Pcm16WavBytes(
        kSampleProgramRate, 1,
        vyr::test::Pcm16Frames(kSampleProgramFrames, [](int f)
                               { return 12000.0 * std::sin(2.0 * M_PI * 480.0 * f / kSampleProgramRate); }),
        chunks);
}

// Numbers in a RIFF file are little-endian; the chunk builders below compose their fields from
// this.
std::string U32(std::uint32_t value)
{
    std::string bytes;
    vyr::test::PutLittleEndian(bytes, value, 4);
    return bytes;
}

// Copies the float's bit pattern into an integer; a cast would convert the value, and reading it
// through another pointer type is undefined.
std::string F32(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

/** Root key at byte 0; the rest a full key and velocity range. */
std::pair<std::string, std::string> InstChunk(std::uint8_t rootKey)
{
    // Built from a list of characters because the body contains zero bytes, at which a string made
    // from a literal would end. The root key needs its cast: a list does not allow narrowing from
    // a variable.
    return {"inst", std::string{static_cast<char>(rootKey), 0, 0, 0, 127, 1, 127}};
}

/** Two bars of 4/4 at 96 beats per minute, a one-shot. */
std::pair<std::string, std::string> AcidChunk()
{
    // Together with the meter and the tempo the body has 24 bytes. The two-byte field after the
    // flags, the root note, is zero, and the cases with this chunk but no "inst" chunk still
    // expect base note 60.
    std::string body = U32(1) + std::string(2, '\0') + std::string(2, '\0') + U32(0) + U32(8);
    body += std::string{4, 0, 4, 0};
    body += F32(96.0f);
    return {"acid", body};
}

/** The loop-slicing data of one bar of 4/4 at 120, cut on its beats. */
std::pair<std::string, std::string> LoopChunk()
{
    vyr::Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    // Marks only the inner cuts: frames 6000, 12000 and 18000. The multiplication comes before the
    // division, and the region's end at 24000 closes the last slice.
    for (std::uint32_t beat = 1; beat < 4; ++beat)
    {
        vyr::Scoopex::SliceMarker marker;
        marker.kind = vyr::Scoopex::SliceMarker::SampleSlice;
        marker.position = marker.detectedPosition = beat * kSampleProgramFrames / 4;
        settings.markers.push_back(marker);
    }
    settings.regionEnd = kSampleProgramFrames;
    std::vector<std::uint8_t> block;
    vyr::Scoopex::Loop::WriteLoopData(settings, vyr::Scoopex::LoopTiming{1, 0, 4, 4, 120.0f, false},
                                      vyr::Scoopex::SlicePlayback{}, block);
    return {"Lupx", std::string(block.begin(), block.end())};
}

/** The stretch settings block: magic, version, solo flag, window, sensitivity, tempo. */
std::pair<std::string, std::string> StretchChunk(std::uint32_t magic = 8741022, std::size_t size = 24)
{
    // Six fields of four bytes, 24 in all. A smaller size cuts from the end, so 20 bytes lose just
    // the tempo, and the other magic leaves the rest of the block intact.
    std::string body = U32(magic) + U32(1000) + U32(1) + F32(55.0f) + F32(2.5f) + F32(132.0f);
    body.resize(size, '\0');
    return {"Zavi", body};
}

// The shared pointer owns the whole tree and the raw pointers point into it, so they are valid
// only as long as this struct, or another owner, keeps the element.
struct BuiltSampleProgram
{
    std::shared_ptr<Element> element;
    vyr::Program* program = nullptr;
    vyr::Layer* layer = nullptr;
    vyr::Keygroup* keygroup = nullptr;
    vyr::Element* oscillator = nullptr;
};

// Stops at the first level that does not have exactly one child, leaving the pointers below it
// null. A non-null oscillator thus proves one layer, one keygroup and one oscillator, which is why
// the tests assert only on that. A null element passes through and leaves everything null.
BuiltSampleProgram Unpack(std::shared_ptr<Element> element)
{
    BuiltSampleProgram built;
    built.element = std::move(element);
    built.program = dynamic_cast<vyr::Program*>(built.element.get());
    if (built.program == nullptr || built.program->GetLayers().size() != 1)
        return built;
    built.layer = dynamic_cast<vyr::Layer*>(built.program->GetLayers().front());
    if (built.layer == nullptr || built.layer->GetKeygroups().size() != 1)
        return built;
    built.keygroup = dynamic_cast<vyr::Keygroup*>(built.layer->GetKeygroups().front());
    if (built.keygroup != nullptr && built.keygroup->GetOscillators().size() == 1)
        built.oscillator = built.keygroup->GetOscillators().front();
    return built;
}

// Gives null both when the path leads nowhere and when it leads to an element that is not a
// connection.
const vyr::SignalConnection* FindConnection(Element& element, const char* path)
{
    return dynamic_cast<const vyr::SignalConnection*>(element.FindElement(vyr::String(path)));
}

// Each test gets a new fixture and so its own volume with no files in it; the types are registered
// before the test body can build a program.
class SampleProgramBuilderTest : public ::testing::Test
{
  protected:
    SampleProgramBuilderTest() { RegisterSampleProgramTypes(); }

    // Puts the bytes on the volume, replacing a file of the same name, and builds from the mounted
    // path. The first test uses "Loop.wav" for all its cases, so a sample kept from an earlier
    // case would show up as a wrong result.
    BuiltSampleProgram Build(const char* name, const std::string& bytes)
    {
        loops->files[name] = vyr::test::Bytes(bytes.begin(), bytes.end());
        return Unpack(vyr::BuildProgramForSample(Path(std::string("$Loops/") + name)));
    }

    MountedVolume loops{"Loops", Volume::KindContainer};
};
} // namespace

TEST_F(SampleProgramBuilderTest, TheFilesOwnChunksChooseAndSetUpTheOscillator)
{
    // An untouched oscillator supplies the expected settings, so the test doesn't repeat the
    // default numbers.
    const vyr::OmegaOscillator defaults;
    // Between loop data and stretch settings, the one that comes first in the file decides. A
    // musical length alone selects loop slicing, but a stretch chunk wins over it even when it
    // comes later. A stretch chunk that is too short or has another magic still rules out loop
    // slicing, yet none of its settings are used.
    const struct
    {
        const char* name;
        Chunks chunks;
        bool loopSlicing;
        int baseNote;
        bool stretchFromFile;
    } cases[] = {
        {"plain", {}, false, 60, false},
        {"root key", {InstChunk(57)}, false, 57, false},
        {"musical length, no stretch settings", {AcidChunk()}, true, 60, false},
        {"loop data before the stretch settings", {LoopChunk(), StretchChunk()}, true, 60, false},
        {"stretch settings before the loop data", {StretchChunk(), LoopChunk()}, false, 60, true},
        {"musical length and stretch settings",
         {InstChunk(64), AcidChunk(), StretchChunk()},
         false,
         64,
         true},
        {"a 20-byte stretch block", {AcidChunk(), StretchChunk(8741022, 20)}, false, 60, false},
        {"a stretch block of another magic", {AcidChunk(), StretchChunk(8741023)}, false, 60, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BuiltSampleProgram built = Build("Loop.wav", SineWav(c.chunks));
        ASSERT_NE(built.oscillator, nullptr);
        EXPECT_EQ(built.program->GetDisplayName().ToStdString(), "Loop.wav");
        EXPECT_TRUE(built.program->IsLoopProgram());
        EXPECT_EQ(built.layer->GetName().Get().ToStdString(), "Layer");
        EXPECT_EQ(built.layer->GetDisplayName().ToStdString(), "Layer");
        // One name for both kinds: the loop editors look for "Layer/Lupex/Oscillator".
        EXPECT_EQ(built.keygroup->GetName().Get().ToStdString(), "Lupex");
        EXPECT_EQ(built.keygroup->GetDisplayName().ToStdString(), "Lupex");
        // Compares pointers: the path must lead to the very oscillator found by walking the tree.
        EXPECT_EQ(built.program->FindElement(vyr::String("Layer/Lupex/Oscillator")), built.oscillator);

        const auto* oscillator = dynamic_cast<vyr::SampleBasedOscillator*>(built.oscillator);
        ASSERT_NE(oscillator, nullptr);
        EXPECT_EQ(oscillator->GetBaseNote(), c.baseNote);
        EXPECT_EQ(oscillator->GetSamplePath().ToStdString(), "$Loops/Loop.wav");
        EXPECT_TRUE(oscillator->IsReady()) << "the sample loaded";

        if (c.loopSlicing)
        {
            const auto* loop = dynamic_cast<const vyr::LupexOscillator*>(oscillator);
            ASSERT_NE(loop, nullptr) << built.oscillator->GetTypeName().Get().ToStdString();
            EXPECT_TRUE(loop->GetAutoPlay());
            // A loop-slicing oscillator has none of the stretch settings checked below.
            continue;
        }
        const auto* stretch = dynamic_cast<const vyr::OmegaOscillator*>(oscillator);
        ASSERT_NE(stretch, nullptr) << built.oscillator->GetTypeName().Get().ToStdString();
        if (c.stretchFromFile)
        {
            EXPECT_TRUE(stretch->GetSoloMode());
            EXPECT_FLOAT_EQ(stretch->GetAdaptiveWindowMillis(), 55.0f);
            EXPECT_FLOAT_EQ(stretch->GetTransientSensitivity(), 2.5f);
            EXPECT_FLOAT_EQ(stretch->GetTempo(), 132.0f);
        }
        else
        {
            // The 20-byte block still contains the solo flag, window and sensitivity, so these
            // checks show that it is turned down as a whole and not read as far as it goes.
            EXPECT_EQ(stretch->GetSoloMode(), defaults.GetSoloMode());
            EXPECT_FLOAT_EQ(stretch->GetAdaptiveWindowMillis(), defaults.GetAdaptiveWindowMillis());
            EXPECT_FLOAT_EQ(stretch->GetTransientSensitivity(), defaults.GetTransientSensitivity());
            // Weaker than the checks above: the tempo may differ from the default and must only
            // not be the chunk's 132.
            EXPECT_NE(stretch->GetTempo(), 132.0f);
        }
    }
}

TEST_F(SampleProgramBuilderTest, PitchBendAndTheDefaultAmpEnvelopeAreConnected)
{
    const BuiltSampleProgram built = Build("Hit.wav", SineWav());
    ASSERT_NE(built.oscillator, nullptr);

    const vyr::SignalConnection* bend = FindConnection(*built.oscillator, ">Pitch/PitchBendMod");
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(bend->GetSourcePath().ToStdString(), "@PitchBend");
    EXPECT_FLOAT_EQ(bend->GetRatio(), 2.0f);
    EXPECT_EQ(bend->GetConnectionMode(), 0u) << "a modulation, not an edition connection";

    const auto* envelope =
        dynamic_cast<const vyr::DAHDSR*>(built.keygroup->FindElement(vyr::String("Amp. Env")));
    ASSERT_NE(envelope, nullptr);
    // A second envelope from the same factory function gives the expected values. They are
    // compared exactly, because both sides should hold the same stored numbers and nothing is
    // computed in between.
    const std::unique_ptr<vyr::DAHDSR> reference = vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env"));
    const vyr::DAHDSR::ParameterIds& ids = vyr::DAHDSR::GetParameterIds();
    for (const vyr::ParameterId id : {ids.attackTime, ids.sustainLevel, ids.releaseTime, ids.decayCurve})
        EXPECT_EQ(envelope->GetFloatParameter(id, nullptr), reference->GetFloatParameter(id, nullptr))
            << "the default envelope, parameter " << id;

    const vyr::SignalConnection* gain = FindConnection(*built.keygroup, ">Gain/AmpEnvMod");
    ASSERT_NE(gain, nullptr);
    // The source is a bare name, looked up from the keygroup that owns both the envelope and the
    // connection.
    EXPECT_EQ(gain->GetSourcePath().ToStdString(), "Amp. Env");
    EXPECT_FLOAT_EQ(gain->GetRatio(), 1.0f);
    EXPECT_EQ(gain->GetConnectionMode(), 0u);
}

// The root key chunk makes the uncut file a valid sample, so the two shortened cases fail because
// of the cut alone. At 30 bytes the file ends inside its format chunk; at 44 it has headers but
// not one sample frame.
TEST_F(SampleProgramBuilderTest, FilesThatAreNoReadableSampleGiveNothing)
{
    const std::string wav = SineWav({InstChunk(57)});
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.wav", "just some words, no RIFF header at all"},
        {"empty.wav", ""},
        {"cut in the header.wav", wav.substr(0, 30)},
        {"cut before the data.wav", wav.substr(0, 44)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Build(c.name, c.bytes).element, nullptr);
    }
    // A path without a file and the volume's root must give null as well, without an exception.
    EXPECT_EQ(vyr::BuildProgramForSample(Path("$Loops/missing.wav")), nullptr);
    EXPECT_EQ(vyr::BuildProgramForSample(Path("$Loops")), nullptr) << "a folder";
}

TEST_F(SampleProgramBuilderTest, TheLoaderKeepsTheExtensionInTheNameAndSetsThePath)
{
    // The lambda keeps the text in one variable, since the begin and end iterators have to come
    // from the same string.
    loops->files["Drums/Loop.wav"] = []
    {
        const std::string bytes = SineWav({AcidChunk()});
        return vyr::test::Bytes(bytes.begin(), bytes.end());
    }();
    // The loader gets the volume and a path relative to it; the program must report the full path
    // with the volume's name in front. Building sets names, connections and a sample, but a
    // freshly loaded program must not count as modified.
    const std::shared_ptr<Element> loaded =
        vyr::LoadVolumeElement(*loops, Path("Drums/Loop.wav"), true, nullptr);
    const BuiltSampleProgram built = Unpack(loaded);
    ASSERT_NE(built.oscillator, nullptr);
    EXPECT_NE(dynamic_cast<vyr::LupexOscillator*>(built.oscillator), nullptr);
    EXPECT_EQ(built.program->GetDisplayName().ToStdString(), "Loop.wav");
    EXPECT_EQ(built.program->GetProgramPathText().ToStdString(), "$Loops/Drums/Loop.wav");
    EXPECT_FALSE(built.program->IsModified());
}
