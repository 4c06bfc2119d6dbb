// A bare WAV file opened into a part as the product opens a dropped file: it becomes a program named after
// the file that plays the sample at its own pitch on its root key, and follows the keys around it; a file
// that is no sample loads nothing and the part keeps its program.
#include "Tessorin/Tessorin.h"
#include "TessorinTestSupport.h"

#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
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

constexpr const char* kSampleProgramPartPath = "/vyr/Selected Part";
constexpr double kToneHertz = 480.0;
constexpr int kToneRootKey = 57;

/** One second of the tone, mono 16-bit at 48 kHz, whose "inst" chunk gives its root key. */
std::string ToneWav()
{
    // The braces build the string byte by byte, so the zeros stay in it, where a C string would
    // end at the first one. The seven bytes are the root key 57, fine tune 0, gain 0, keys 0 to
    // 127 and velocities 1 to 127, so the key an octave up is still in range.
    const std::string inst{static_cast<char>(kToneRootKey), 0, 0, 0, 127, 1, 127};
    return vyr::test::Pcm16WavBytes(
        48000, 1,
        vyr::test::Pcm16Frames(48000, [](int f)
                               { return 16000.0 * std::sin(2.0 * M_PI * kToneHertz * f / 48000.0); }),
        {{"inst", inst}});
}

/** The product's left output over `blocks` blocks, key held from the first. */
std::vector<float> PlayKey(Tessorin& product, int key, int blocks)
{
    std::vector<float> out;
    // The note-on goes in at the start of the first block and no note-off follows, so the key
    // stays held however many blocks are asked for.
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(127)), 0);
        product.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return out;
}

class TessorinSampleProgramTest : public ::testing::Test
{
  protected:
    TessorinSampleProgramTest() { folder.createDirectory(); }
    ~TessorinSampleProgramTest() override { folder.deleteRecursively(); }

    // Returns the loader's own answer, which the tests read both ways: true for a file that became
    // a program, false for one that was refused.
    bool Open(Tessorin& product, const juce::File& file)
    {
        return product.GetEngineProxy()->LoadFileInto(vyr::String(kSampleProgramPartPath),
                                                      vyr::Path(file.getFullPathName().toRawUTF8()), false);
    }

    // createTempFile only picks an unused name; the constructor makes a folder of it and the
    // destructor deletes it with all the WAV files written inside.
    juce::File folder = juce::File::createTempFile("vyr-sample-program");
};
} // namespace

TEST_F(TessorinSampleProgramTest, AnOpenedWavPlaysAtItsRootKeyAndFollowsTheKeys)
{
    const juce::File file = folder.getChildFile("Tone.wav");
    const std::string bytes = ToneWav();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    // Key 57 must give 480 Hz and key 69, twelve semitones up, 960 Hz. Each key gets a product of
    // its own, so no voice of the first note sounds in the second measurement.
    for (const auto& [key, hertz] :
         {std::pair{kToneRootKey, kToneHertz}, std::pair{kToneRootKey + 12, 2 * kToneHertz}})
    {
        SCOPED_TRACE(key);
        Tessorin product;
        product.setNonRealtime(true);
        ASSERT_NE(product.GetEngineProxy(), nullptr);
        ASSERT_TRUE(Open(product, file));

        vyr::Program* program = FirstPart(product).GetProgram();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetDisplayName().ToStdString(), "Tone.wav");
        EXPECT_EQ(program->GetProgramPathText().ToStdString(), file.getFullPathName().toStdString());
        EXPECT_FALSE(program->IsModified());
        // The path has to lead to an oscillator of exactly this kind: a missing element and one of
        // another type both give null here.
        auto* oscillator =
            dynamic_cast<vyr::OmegaOscillator*>(program->FindElement(vyr::String("Layer/Lupex/Oscillator")));
        ASSERT_NE(oscillator, nullptr);
        EXPECT_EQ(oscillator->GetBaseNote(), kToneRootKey);
        EXPECT_EQ(oscillator->GetSamplePath().ToStdString(), file.getFullPathName().toStdString());

        product.prepareToPlay(kRate, kBlock);
        // 0.4 s of the one-second tone.
        const std::vector<float> out = PlayKey(product, key, 38);
        EXPECT_GT(vyr::test::PeakBetween(out, 0, out.size()), 0.05f) << "the sample sounds";
        // The first 4800 samples are left out, so the onset of the note does not disturb the count
        // of zero crossings.
        const std::optional<double> measured = vyr::test::ZeroCrossingHertz(out, 4800, 9600, kRate);
        ASSERT_TRUE(measured.has_value());
        // One percent is 4.8 Hz at 480 Hz, while a semitone is about six percent, so a root key
        // wrong by a single key fails.
        EXPECT_NEAR(*measured, hertz, hertz * 0.01);
    }
}

TEST_F(TessorinSampleProgramTest, AFileThatIsNoSampleLoadsNothingAndThePartKeepsItsProgram)
{
    const juce::File tone = folder.getChildFile("Tone.wav");
    const std::string bytes = ToneWav();
    ASSERT_TRUE(tone.replaceWithData(bytes.data(), bytes.size()));
    Tessorin product;
    ASSERT_TRUE(Open(product, tone));
    vyr::Program* before = FirstPart(product).GetProgram();

    // The first case has no RIFF header. The second starts as a real WAV, but its 30 bytes are
    // fewer than the 36 that the RIFF header and a whole format chunk take (12 + 8 + 16).
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Notes.wav", "no RIFF here, only words"},
        {"Cut.wav", bytes.substr(0, 30)},
    };
    // Both files go to the same product in turn, so the second refusal is also tested on a part
    // that has already refused one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = folder.getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(Open(product, file));
        EXPECT_EQ(FirstPart(product).GetProgram(), before);
    }
}
} // namespace tzr
