// A program whose keygroup plays a sample, through the product and its plug-in state: the state saved by one
// instance brings the sample back in another, from a plain folder or from a sound bank found in the search
// folders; the sample sounds at its own frequency at BaseNote and an octave up twelve notes higher, is silent
// before the note and after its region ends, and plays the same streamed as from memory. A restored state
// whose program streams reads no more of its samples than their heads before it plays.
#include "Tessorin/Tessorin.h"
#include "TessorinTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
using test::FirstPart;
using test::kBlock;
using test::kRate;

constexpr double kSineHertz = 480.0;
/** Half a second: the region ends well inside the test's renders. */
constexpr int kSineFrames = 24000;

/** A mono 16-bit WAV of the sine at 48 kHz, as bytes. */
std::string SineWavBytes()
{
    std::string bytes;
    auto put = [&](std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    put(36 + kSineFrames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(48000, 4);
    put(96000, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(kSineFrames * 2, 4);
    for (int f = 0; f < kSineFrames; ++f)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                std::lround(16000.0 * std::sin(2.0 * M_PI * kSineHertz * f / 48000.0)))),
            2);
    return bytes;
}

std::shared_ptr<vyr::Program> SamplerProgram(const vyr::Path& sample, bool streaming)
{
    Tessorin::RegisterTypesOnce();
    auto program = std::make_shared<vyr::Program>();
    program->SetStreaming(streaming);
    auto* layer = new vyr::Layer(vyr::String("Layer 1"));
    program->AddLayer(layer);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    auto player = std::make_shared<vyr::SamplePlayer>(vyr::String("Sample"));
    keygroup->AddOscillator(player);
    player->LoadSample(sample);
    return program;
}

/** The state of a product playing the program. */
juce::MemoryBlock SamplerState(const std::shared_ptr<vyr::Program>& program)
{
    Tessorin product;
    FirstPart(product).SetProgram(program.get());
    juce::MemoryBlock state;
    product.getStateInformation(state);
    FirstPart(product).SetProgram(nullptr);
    return state;
}

/** Renders blocks of the product's left output; a note-on of key at the start of block noteAt. */
std::vector<float> SamplerRender(Tessorin& product, int blocks, int noteAt, int key)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == noteAt)
            midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), 0);
        product.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return out;
}

/** Restores the state in a new product and checks what it plays: silence, then the sample at its pitch. */
std::vector<float> SamplerCheckRestored(const juce::MemoryBlock& state, int key, double hertz,
                                        bool fromDisk = false)
{
    Tessorin product;
    product.setNonRealtime(true);
    product.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    vyr::Program* program = FirstPart(product).GetProgram();
    EXPECT_NE(program, nullptr);
    if (program == nullptr)
        return {};
    auto* layer = static_cast<vyr::Layer*>(program->GetLayers().front());
    auto* keygroup = dynamic_cast<vyr::Keygroup*>(layer->GetKeygroups().front());
    auto* player = dynamic_cast<vyr::SamplePlayer*>(keygroup->GetOscillators().front());
    EXPECT_NE(player, nullptr);
    if (player == nullptr)
        return {};
    EXPECT_TRUE(player->IsReady());
    EXPECT_EQ(player->IsRenderingFromDisk(), fromDisk);
    product.prepareToPlay(kRate, kBlock);
    // Two blocks of silence, the note, then 0.75 s: the half-second region ends inside it.
    const std::vector<float> out = SamplerRender(product, 75, 2, key);
    const std::size_t noteAt = 2 * kBlock;
    EXPECT_EQ(vyr::test::PeakBetween(out, 0, noteAt), 0.0f) << "silent before the note";
    EXPECT_GT(vyr::test::PeakBetween(out, noteAt, noteAt + 4800), 0.05f) << "the sample sounds";
    const std::optional<double> measured = vyr::test::ZeroCrossingHertz(out, noteAt + 256, 4800, kRate);
    EXPECT_TRUE(measured.has_value());
    if (measured)
    {
        EXPECT_NEAR(*measured, hertz, hertz * 0.002);
    }
    const auto regionEnd = noteAt + static_cast<std::size_t>(kSineFrames * kSineHertz / hertz);
    EXPECT_EQ(vyr::test::PeakBetween(out, regionEnd + kBlock, out.size()), 0.0f)
        << "silent once the region ends";
    return out;
}

/** Bytes this process has read from files and pipes so far (the kernel's count, every thread's reads). */
std::uint64_t ProcessReadBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

class TessorinSamplePlayerTest : public ::testing::Test
{
  protected:
    TessorinSamplePlayerTest() { folder.createDirectory(); }
    ~TessorinSamplePlayerTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("vyr-sample-player-state");
};
} // namespace

TEST_F(TessorinSamplePlayerTest, AStateBringsBackItsSampleFromAPlainFolder)
{
    const juce::File file = folder.getChildFile("Sine.wav");
    vyr::test::WriteBytes(file, SineWavBytes());
    const vyr::Path path(file.getFullPathName().toRawUTF8());
    const juce::MemoryBlock memory = SamplerState(SamplerProgram(path, false));
    const juce::MemoryBlock streamed = SamplerState(SamplerProgram(path, true));

    const std::vector<float> base = SamplerCheckRestored(memory, 60, kSineHertz);
    SamplerCheckRestored(memory, 72, 2.0 * kSineHertz);
    const std::vector<float> fromDisk = SamplerCheckRestored(streamed, 60, kSineHertz, true);
    ASSERT_EQ(base.size(), fromDisk.size());
    for (std::size_t n = 0; n < base.size(); ++n)
        ASSERT_NEAR(base[n], fromDisk[n], 1e-6f) << "streamed playback matches memory playback at " << n;
}

TEST_F(TessorinSamplePlayerTest, ARestoredStateReadsOnlyTheHeadsOfTheSamplesItStreams)
{
    // Sixty seconds of stereo (11 MB): its head is a small part of it.
    const juce::File file = folder.getChildFile("Long.wav");
    {
        std::string bytes = SineWavBytes();
        const std::uint32_t dataBytes = 60 * 48000 * 4;
        std::string wav = bytes.substr(0, 44);
        auto put = [&](std::size_t at, std::uint32_t value, int count)
        {
            for (int i = 0; i < count; ++i)
                wav[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        put(4, 36 + dataBytes, 4);
        put(22, 2, 2);
        put(28, 48000 * 4, 4);
        put(32, 4, 2);
        put(40, dataBytes, 4);
        wav.append(dataBytes, '\x10');
        vyr::test::WriteBytes(file, wav);
    }
    const vyr::Path path(file.getFullPathName().toRawUTF8());
    for (const bool streaming : {true, false})
    {
        SCOPED_TRACE(streaming ? "streamed" : "in memory");
        const juce::MemoryBlock state = SamplerState(SamplerProgram(path, streaming));
        Tessorin product;
        const std::uint64_t before = ProcessReadBytes();
        product.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const std::uint64_t read = ProcessReadBytes() - before;
        vyr::Program* program = FirstPart(product).GetProgram();
        ASSERT_NE(program, nullptr);
        auto* layer = static_cast<vyr::Layer*>(program->GetLayers().front());
        auto* keygroup = dynamic_cast<vyr::Keygroup*>(layer->GetKeygroups().front());
        auto* player = dynamic_cast<vyr::SamplePlayer*>(keygroup->GetOscillators().front());
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->IsRenderingFromDisk(), streaming);
        const auto whole = static_cast<std::uint64_t>(file.getSize());
        if (streaming)
        {
            EXPECT_LT(read, whole / 4) << "the restore read the streamed sample";
            // The heads are read after the whole state has been loaded, yet before the state plays.
            const vyr::StreamedSamplePreload* preload = player->GetPreload();
            ASSERT_NE(preload, nullptr);
            ASSERT_FALSE(preload->GetRequests().empty());
            for (const vyr::BlockRequestRef& request : preload->GetRequests())
                EXPECT_NE(request->GetDelivered(), nullptr) << "a head was not in memory when the state returned";
        }
        else
        {
            EXPECT_GE(read, whole) << "a memory sample is read whole";
        }
    }
}

TEST_F(TessorinSamplePlayerTest, AStateBringsBackItsSampleFromABankInTheSearchFolders)
{
    Tessorin product;
    const juce::File bank = folder.getChildFile("Vendor/Sines.vyf");
    ASSERT_TRUE(bank.getParentDirectory().createDirectory());
    vyr::test::WriteBank(bank, {{"Samples/Sine.wav", SineWavBytes()}});
    vyr::SearchPaths::WriteEntries(
        "SoundBanksFolders", {{vyr::Path(folder.getFullPathName().toRawUTF8()), true, true, true, true}});

    // A document that needs the bank mounts it, as a program loaded from it would.
    const std::shared_ptr<vyr::Program> mounter = std::make_shared<vyr::Program>();
    const std::string needs = "<VYR4><Program Name=\"x\"/><NeededFS Source=\"/gone/Sines.vyf\"/></VYR4>";
    vyr::LoadElementDocument(*mounter, std::vector<char>(needs.begin(), needs.end()),
                             vyr::ElementLoadContext());
    std::shared_ptr<vyr::Volume> volume =
        vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String("Sines.vyf"));
    ASSERT_NE(volume, nullptr);

    const juce::MemoryBlock state =
        SamplerState(SamplerProgram(vyr::Path("$Sines.vyf/Samples/Sine.wav"), false));
    // The restored state finds the bank again by itself.
    vyr::VFSHolder::GetInstance()->Unmount(volume.get());
    volume.reset();
    SamplerCheckRestored(state, 60, kSineHertz);
    SamplerCheckRestored(state, 72, 2.0 * kSineHertz);

    if (auto mounted = vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String("Sines.vyf")))
        vyr::VFSHolder::GetInstance()->Unmount(mounted.get());
    vyr::SearchPaths::WriteEntries("SoundBanksFolders", {});
}
} // namespace tzr
