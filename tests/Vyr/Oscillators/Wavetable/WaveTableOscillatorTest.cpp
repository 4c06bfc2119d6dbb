// The wavetable oscillator in an instrument: pitch, wave index, table swaps mid-note, error reports,
// unison layout, FM texts and quantiser, generic ids and the older documents' attributes.
#include "WavetableTestSupport.h"

#include "../InstrumentTestSupport.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::String;
using vyr::WaveTableOscillator;
using vyr::WaveTableOscillatorState;
using vyr::test::wavetable::Cycle;
using vyr::test::wavetable::OddHarmonics;
using vyr::test::wavetable::RecordingWavetable;
using vyr::test::wavetable::WavetableFiles;
namespace instrument = vyr::test::instrument;

/** Amplitude of `hertz` in out[from, from + length) (one DFT bin). */
double Amplitude(const std::vector<float>& out, std::size_t from, std::size_t length, double hertz)
{
    // Correlates the stretch with a cosine and a sine at `hertz`, then takes the length of the
    // pair so that the signal's phase does not matter. A sine of amplitude A over whole periods
    // gives A * length / 2, which the final factor turns back into A. A stretch that cuts a period
    // short smears neighbouring partials into the result.
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < length; ++n)
    {
        const double w = 2.0 * M_PI * hertz * static_cast<double>(n) / instrument::kSampleRate;
        re += out[from + n] * std::cos(w);
        im += out[from + n] * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(length);
}

class WaveTableOscillatorTest : public ::testing::Test
{
  protected:
    WaveTableOscillatorTest()
    {
        // Two frames of 2048 values lie one after the other in a single file: a sine at half
        // level, then a sum of odd harmonics. Wave index 0 plays the first and 1 the second.
        std::vector<double> rows = Cycle(2048, {0.5});
        const std::vector<double> square = OddHarmonics(2048, 15);
        rows.insert(rows.end(), square.begin(), square.end());
        tablePath = files.WriteWav("SineSquare_2048.wav", rows);
        auto made = std::make_shared<RecordingWavetable>(tablePath);
        // `made` ends with the constructor, so the keygroup's share keeps the oscillator alive
        // afterwards. The raw pointer is good for as long as the oscillator stays in that
        // keygroup.
        oscillator = made.get();
        rig.keygroup->AddOscillator(made);
    }

    /** The note held for `seconds`; answers where the settled part starts. */
    std::size_t Play(int key, double seconds)
    {
        rig.Block({instrument::KeyDown(key)});
        rig.Run(seconds);
        // The answer is an index into rig.out counted from its beginning, so it fits a note that
        // starts with an empty output. A second note needs rig.out cleared first, and `seconds`
        // must be long enough for the stretch measured after this index.
        return 4800;
    }

    // Declared before the rig so that it is destroyed after it, and the table files outlive the
    // instrument that plays them.
    WavetableFiles files;
    instrument::Instrument rig;
    String tablePath;
    RecordingWavetable* oscillator = nullptr;
};

TEST_F(WaveTableOscillatorTest, Note69Sounds440HzAndTheWaveIndexBringsInTheOddHarmonics)
{
    ASSERT_TRUE(oscillator->IsReady());
    // A table that loads reports nothing.
    oscillator->SetMipMap(tablePath);
    // The message is put together on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(oscillator->errors.empty()) << oscillator->errors.front();
    const std::size_t from = Play(69, 0.5);
    const auto hertz = instrument::MeasureFrequency(rig.out, from, 9600);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 440.0, 0.5);
    EXPECT_NEAR(Amplitude(rig.out, from, 9600, 440.0), 0.5, 0.02);
    // 1320 Hz is the third harmonic of 440 Hz. Its absence shows that nothing of the second frame
    // leaks in at wave index 0.
    EXPECT_LT(Amplitude(rig.out, from, 9600, 1320.0), 1e-3);

    // The first note is released and given time to fade, so that its sine does not add to the
    // amplitudes measured for the second.
    rig.Block({instrument::KeyUp(69)});
    rig.Run(0.2);
    oscillator->SetParameter(WaveTableOscillator::GetWaveIndexId(), 1.0f);
    rig.out.clear();
    const std::size_t later = Play(69, 0.5);
    // At the second frame the third harmonic has a third of the fundamental's level, 0.2 against
    // 0.6, and the even harmonic at 880 Hz stays out.
    EXPECT_NEAR(Amplitude(rig.out, later, 9600, 440.0), 0.6, 0.02);
    EXPECT_NEAR(Amplitude(rig.out, later, 9600, 1320.0), 0.2, 0.02);
    EXPECT_LT(Amplitude(rig.out, later, 9600, 880.0), 1e-3);
}

TEST_F(WaveTableOscillatorTest, MissingOrBadTablesAreReportedAndTheOldTableKeepsPlaying)
{
    // Comparing addresses is enough here, because the oscillator goes on holding the table if the
    // load fails, and a held table's address cannot be reused.
    const vyr::MipMap* before = oscillator->GetMipMap().get();
    const String missing = files.PathOf("missing.wav");
    oscillator->SetMipMap(missing);
    ASSERT_EQ(oscillator->errors.size(), 1u);
    EXPECT_EQ(oscillator->errors[0],
              "Sample Not Found: Couldn't load the file '" + std::string(missing.CStr()) + "'");
    EXPECT_EQ(oscillator->GetMipMap().get(), before);
    // The path parameter takes the requested name even though the load failed, so path and playing
    // table differ from here on.
    EXPECT_EQ(oscillator->GetParameterValue<String>(WaveTableOscillator::GetWavetablePathId()), missing);

    const String bad = files.Write("bad.wav", "no sound here");
    oscillator->SetMipMap(bad);
    // Reports pile up in the list, hence two after the second failure. A file that exists but
    // cannot be read as a table gets another title and text than a missing one.
    ASSERT_EQ(oscillator->errors.size(), 2u);
    EXPECT_EQ(oscillator->errors[1], "File Format: Couldn't load the file '" + std::string(bad.CStr()) +
                                         "'. Invalid wavetable format");
    EXPECT_TRUE(oscillator->IsReady());
}

TEST_F(WaveTableOscillatorTest, ATableSwappedMidNoteKeepsThePhase)
{
    rig.Block({instrument::KeyDown(69)});
    rig.Run(0.1);
    const float lastBefore = rig.out.back();
    // The same sine at twice the level: a phase restart would jump to 0 at the boundary.
    oscillator->SetMipMap(files.WriteWav("Loud.wav", Cycle(2048, {1.0})));
    rig.Block();
    const float firstAfter = rig.out[rig.out.size() - instrument::kBlockSize];
    // The new sample should be twice the old one plus a single step of the sine. At full level a
    // step of 440 Hz is at most 2 * pi * 440 / rate, about 0.058 at 48 kHz, which the tolerance of
    // 0.1 covers.
    EXPECT_NEAR(firstAfter, 2.0f * lastBefore, 0.1f);
    // The full level within this same block shows that the swap took effect at once and not at the
    // next note.
    EXPECT_NEAR(instrument::Peak(rig.out, rig.out.size() - instrument::kBlockSize), 1.0f, 0.02f);
}

TEST_F(WaveTableOscillatorTest, CollectingCopiesTheTableAndKeepsThePathWhenTheCopyFails)
{
    ASSERT_TRUE(files.folder.Child("collected").createDirectory());
    struct Case
    {
        const char* destination;
        bool copied;
    };
    // A destination under a plain file cannot be written.
    files.Write("plain", "x");
    // The failing destination comes first, while the oscillator still points to its original file.
    // The successful save moves the path, so the order decides what `before` holds in each pass.
    for (const Case c : {Case{"plain/inside", false}, Case{"collected", true}})
    {
        vyr::ElementIOContext context;
        context.copyReferencedFiles = true;
        context.destinationFolder = vyr::Path(files.PathOf(c.destination));
        const String before = oscillator->GetWavetablePath();
        tinyxml2::XMLDocument document;
        // Saving is not read-only here: when the copy succeeds, the oscillator itself is
        // re-pointed to the collected file, and the document stores that same path.
        oscillator->SaveState(&document, context);
        const tinyxml2::XMLElement* node = document.FirstChildElement();
        ASSERT_NE(node, nullptr);
        const String expected =
            c.copied ? String(files.PathOf(c.destination).CStr()) + String("/SineSquare_2048.wav") : before;
        EXPECT_EQ(oscillator->GetWavetablePath(), expected) << c.destination;
        EXPECT_STREQ(node->Attribute("WavetablePath"), expected.CStr()) << c.destination;
        // Whichever way the copy went, the stored path must lead to a file that exists.
        EXPECT_EQ(vyr::Path(expected).Exists(), true);
    }
}

/** Saves the oscillator collecting into `folder`; answers the stored "WavetablePath". */
std::string SaveCollectingInto(WaveTableOscillator& oscillator, const String& folder)
{
    vyr::ElementIOContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = vyr::Path(folder);
    tinyxml2::XMLDocument document;
    oscillator.SaveState(&document, context);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    // Attribute answers null for a missing name, and a std::string cannot be made from null, hence
    // the test before the conversion. The text belongs to the document, and the returned string
    // copies it before the document is destroyed.
    return node != nullptr && node->Attribute("WavetablePath") != nullptr ? node->Attribute("WavetablePath") : "";
}

TEST_F(WaveTableOscillatorTest, AFailedCollectLeavesTheFileAlreadyInTheFolder)
{
    ASSERT_TRUE(files.folder.Child("collected").createDirectory());
    // This file has the very name the collected table will get, so a copy that emptied its target
    // before writing would destroy it.
    const String older = files.Write("collected/SineSquare_2048.wav", "a table collected before");
    const String before = oscillator->GetWavetablePath();
    {
        // The limit holds to the end of this block and makes the write fail partway. Applied() is
        // asserted because without the limit the save would succeed and the failure path would go
        // untested.
        vyr::test::ScopedFileSizeLimit full(1000);
        ASSERT_TRUE(full.Applied());
        EXPECT_EQ(SaveCollectingInto(*oscillator, files.PathOf("collected")), std::string(before.CStr()));
    }
    EXPECT_EQ(oscillator->GetWavetablePath(), before);
    EXPECT_EQ(files.folder.Child("collected/SineSquare_2048.wav").loadFileAsString(), "a table collected before");

    // With the limit gone the same save goes through, replaces the older file under its name and
    // moves the path to it. The equal sizes show that the new content is complete.
    EXPECT_EQ(SaveCollectingInto(*oscillator, files.PathOf("collected")), std::string(older.CStr()));
    EXPECT_EQ(files.folder.Child("collected/SineSquare_2048.wav").getSize(),
              files.folder.Child("SineSquare_2048.wav").getSize());
}

TEST_F(WaveTableOscillatorTest, CollectingWritesATableEditedInMemoryAsWav)
{
    // The editor holds the table's sample, silences its first frame and counts the edit.
    vyr::SampleRef* edited = vyr::SampleRef::Acquire(vyr::Path(tablePath), vyr::SampleRef::kInMemory);
    ASSERT_TRUE(edited->IsLoaded());
    const std::vector<float> silence(2048, 0.0f);
    // Writes 2048 samples from position 0 of channel 0, which is exactly the first frame. The
    // second frame stays as loaded and serves as the control further down.
    edited->GetMemorySample()->WriteChannel(0, 0, silence.data(), 2048);
    edited->BumpVersion();

    files.Write("plain", "x");
    const String before = oscillator->GetWavetablePath();
    // The edited table takes the writing route instead of a file copy, and a failure there must
    // leave the path alone just the same.
    EXPECT_EQ(SaveCollectingInto(*oscillator, files.PathOf("plain/inside")), std::string(before.CStr()));
    EXPECT_FALSE(vyr::Path(files.PathOf("plain/inside/SineSquare_2048.wav")).Exists());

    // The folder has not been created in this test, so collecting has to make it before it writes
    // the file.
    const std::string collected = SaveCollectingInto(*oscillator, files.PathOf("collected"));
    EXPECT_EQ(collected, std::string(files.PathOf("collected").CStr()) + "/SineSquare_2048.wav");
    EXPECT_EQ(oscillator->GetWavetablePath(), String(collected.c_str()));
    vyr::SampleRef::Release(edited, vyr::SampleRef::kInMemory);

    // Reads the collected file back through a reader of its own, so the values checked below come
    // from the disk and not from the edited sample.
    const std::shared_ptr<vyr::SampleReader> reader = vyr::Path(String(collected.c_str())).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    const std::unique_ptr<vyr::MemorySample> written(reader->LoadIntoMemory());
    ASSERT_NE(written, nullptr);
    std::vector<float> frames(4096);
    written->ReadChannel(0, 0, frames.data(), 4096);
    float firstPeak = 0.0f;
    float secondPeak = 0.0f;
    for (std::size_t i = 0; i < 2048; ++i)
    {
        firstPeak = std::max(firstPeak, std::abs(frames[i]));
        secondPeak = std::max(secondPeak, std::abs(frames[2048 + i]));
    }
    // Silence must come back as exact zeros. The second frame's peak shows that the edit, and not
    // an empty file, is what was written.
    EXPECT_EQ(firstPeak, 0.0f);
    EXPECT_GT(secondPeak, 0.3f);
}

TEST(WaveTableModulation, AnLfoOnTheWaveIndexMovesItEverySample)
{
    // Two constant frames, -0.5 and +0.5, crossfaded: the output is the wave index itself, less 0.5.
    vyr::RegisterModulationElementTypes();
    WavetableFiles files;
    std::vector<double> rows(2048, -0.5);
    rows.insert(rows.end(), 2048, 0.5);
    instrument::Instrument rig;
    auto oscillator = std::make_shared<RecordingWavetable>(files.WriteWav("Steps_2048.wav", rows));
    // With the crossfade on, an index between the two frames mixes them in proportion: 0.25 would
    // give -0.25. Resting at 0.5, the output is 0 until the LFO moves it.
    oscillator->SetParameter(WaveTableOscillator::GetFadeWaveIndexId(), true);
    oscillator->SetParameter(WaveTableOscillator::GetWaveIndexId(), 0.5f);
    auto* lfo = new vyr::LFO(String("LFO 1"));
    // 37 Hz: no sub-block of 32 straddles a peak symmetrically, where the line between its ends is flat.
    lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 37.0f);
    rig.keygroup->AddControlSignalSource(lfo);
    // In the keygroup first: the source's path is found from there.
    rig.keygroup->AddOscillator(oscillator);
    vyr::ModulationRequest request;
    request.parameterId = WaveTableOscillator::GetWaveIndexId();
    request.source = "../LFO 1";
    // A ratio of 0.4 swings the index from 0.1 to 0.9 around its 0.5, so the output should run
    // from -0.4 to 0.4, as checked at the end.
    request.ratio = 0.4f;
    oscillator->AddConnection(request, true);

    rig.Block({instrument::KeyDown(60)});
    rig.Run(0.2);
    // Held for a sub-block of 32 samples, the index would leave 31 of every 32 steps flat.
    std::size_t flat = 0;
    std::size_t steps = 0;
    float low = 1.0f;
    float high = -1.0f;
    // Starts at 2400 to leave out the beginning of the note, where the envelope is still changing
    // the level. The loop stops one short of the end because each step looks at the next sample.
    for (std::size_t n = 2400; n + 1 < rig.out.size(); ++n, ++steps)
    {
        flat += std::abs(rig.out[n + 1] - rig.out[n]) < 1e-5f ? 1 : 0;
        low = std::min(low, rig.out[n]);
        high = std::max(high, rig.out[n]);
    }
    // Some steps near the LFO's turning points may be flat, so up to 5 percent is accepted. An
    // index held per sub-block would make about 97 percent of them flat.
    EXPECT_LT(flat, steps / 20);
    EXPECT_NEAR(low, -0.4f, 0.05f);
    EXPECT_NEAR(high, 0.4f, 0.05f);
}

TEST_F(WaveTableOscillatorTest, StereoCarriesHalfTheReaderOnEachSide)
{
    oscillator->SetParameter(WaveTableOscillator::GetStereoId(), true);
    // Centred: the keygroup's own pan would move a stereo pair's balance.
    rig.keygroup->SetParameter(vyr::Keygroup::GetPanId(), 0.0f);
    rig.Block({instrument::KeyDown(69)});
    rig.Run(0.1);
    float left = 0.0f;
    float right = 0.0f;
    for (std::uint32_t n = 0; n < instrument::kBlockSize; ++n)
    {
        left = std::max(left, std::abs(rig.LastBlock(0, n)));
        right = std::max(right, std::abs(rig.LastBlock(1, n)));
        ASSERT_FLOAT_EQ(rig.LastBlock(0, n), rig.LastBlock(1, n));
    }
    // Two silent channels would also be equal, so this makes sure that there is sound.
    EXPECT_GT(left, 0.1f);
}

TEST(WaveTableUnison, PansDetunesAndPhaseSpreads)
{
    // No instrument or voice is needed: the state's fields are set by hand, and the unison
    // functions read them from there. Later cases keep whatever earlier ones left in the state, so
    // each sets the fields it depends on.
    WaveTableOscillator oscillator{String("sine")};
    WaveTableOscillatorState state(&oscillator);
    state.stereoSpread = 1.0f;
    struct PanCase
    {
        std::int32_t count;
        std::int32_t mode;
        std::vector<float> pans;
    };
    // Mode 1 puts each reader fully on one side. Mode 0 spreads pairs outward to the edges in
    // equal steps, with the first reader in the centre when the count is odd: five readers give 0,
    // then 0.5 and 1 on both sides, while six step by thirds. The pans of each row add up to 0, so
    // the image stays balanced.
    for (const PanCase& c :
         {PanCase{4, 1, {1, -1, -1, 1}}, PanCase{8, 1, {-1, 1, 1, -1, 1, -1, -1, 1}},
          PanCase{5, 0, {0, -0.5f, 0.5f, -1, 1}},
          PanCase{6, 0, {-1 / 3.0f, 1 / 3.0f, -2 / 3.0f, 2 / 3.0f, -1, 1}}, PanCase{1, 0, {0}}})
    {
        state.numOscs = c.count;
        state.stereoSpreadMode = c.mode;
        for (std::int32_t k = 0; k < c.count; ++k)
            EXPECT_NEAR(WaveTableOscillator::GetUnisonPan(state, k), c.pans[static_cast<std::size_t>(k)],
                        1e-6f)
                << c.count << " " << c.mode << " " << k;
    }

    // A round base makes the readers' increments easy to turn back into cents: 1200 times the
    // base-2 logarithm of increment over base.
    state.baseIncrement = 0.01f;
    struct DetuneCase
    {
        std::int32_t count;
        std::int32_t mode;
        float detune;
        std::vector<double> cents;
    };
    // In mode 0 the outermost pair sits at 50 cents times the detune whatever the count, with
    // inner pairs in equal steps: four readers at 0.5 give 12.5 and 25. In mode 1 each further
    // pair adds 100 cents, so eight readers reach 400.
    for (const DetuneCase& c :
         {DetuneCase{3, 0, 1.0f, {0, -50, 50}}, DetuneCase{4, 0, 0.5f, {-12.5, 12.5, -25, 25}},
          DetuneCase{8, 1, 1.0f, {-100, 100, -200, 200, -300, 300, -400, 400}}})
    {
        state.numOscs = c.count;
        state.detuneMode = c.mode;
        state.detune = c.detune;
        state.UpdateDetune();
        for (std::int32_t k = 0; k < c.count; ++k)
            EXPECT_NEAR(1200.0 * std::log2(state.readers[static_cast<std::size_t>(k)].GetIncrement() / 0.01),
                        c.cents[static_cast<std::size_t>(k)], 0.01)
                << c.count << " " << k;
    }

    state.numOscs = 4;
    state.phaseSpreadMode = 0;
    state.startPhase = 0.75f;
    state.SpreadPhases();
    // Four readers are an eighth of a cycle apart, starting from 0.75. The third would land on 1.0
    // and wraps to 0, so phases stay below 1.
    const std::vector<float> uniform{0.75f, 0.875f, 0.0f, 0.125f};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(state.readers[k].GetPhase(), uniform[k], 1e-6f);
    state.numOscs = 2;
    state.phaseSpreadMode = 1;
    state.startPhase = 0.0f;
    state.SpreadPhases();
    // Mode 1 gives the second reader the fractional part of the square root of 2, about 0.4142, on
    // top of a start phase of 0.
    EXPECT_NEAR(state.readers[1].GetPhase(), std::sqrt(2.0f) - 1.0f, 1e-6f);

    // The random spread follows the seeded generator exactly.
    oscillator.SetRandomSeed(1);
    state.phaseSpreadMode = 2;
    state.SpreadPhases();
    // One step of the generator from seed 1 gives 1015568748. Scaled by 2 to the power -64 it
    // becomes a phase of about 5.5e-11, just above 0.
    const std::uint64_t first = 1ull * 1664525ull + 1013904223ull;
    EXPECT_NEAR(state.readers[0].GetPhase(), static_cast<float>(static_cast<double>(first) * 0x1p-64), 1e-6f);
}

TEST(WaveTableFm, QuantiserRowsAndTexts)
{
    // Mode 1 rounds the frequency ratio to a whole number: 19 semitones are a ratio of 2.997,
    // which becomes 3, or 19.02 semitones, and -1 becomes ratio 1, or 0. Mode 4 goes down to the
    // nearest octave or fifth above an octave: 7.5 gives 7, 13 gives 12, and -1 gives -5, the
    // fifth of the octave below.
    struct Row
    {
        std::int32_t mode;
        float in;
        float out;
    };
    // Modes 5 and 6 round to the nearest multiple of 5 and of 7, so 7 gives 5 but 8 gives 10, and
    // 48 gives 49. Mode 2 rounds to whole semitones, mode 3 to whole octaves, and mode 0 passes
    // the value through.
    for (const Row r :
         {Row{1, 19.0f, 12.0f * std::log2(3.0f)}, Row{1, -1.0f, 0.0f}, Row{4, 6.9f, 0}, Row{4, 7.5f, 7},
          Row{4, 13, 12}, Row{4, 20, 19}, Row{4, -1, -5}, Row{4, -13, -17}, Row{5, 7, 5}, Row{5, 8, 10},
          Row{6, 10, 7}, Row{6, 11, 14}, Row{6, 48, 49}, Row{2, 6.6f, 7}, Row{3, 7, 12}, Row{0, 3.3f, 3.3f}})
        EXPECT_NEAR(WaveTableOscillator::QuantiseFMRatio(r.mode, r.in), r.out, 1e-4f)
            << r.mode << " " << r.in;

    WaveTableOscillator oscillator{String("sine")};
    vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto* ratio = registry.Find<float>(WaveTableOscillator::GetFmRatioId());
    const auto* freq = registry.Find<float>(WaveTableOscillator::GetFmFreqId());
    ASSERT_NE(ratio, nullptr);
    ASSERT_NE(freq, nullptr);
    struct Text
    {
        std::int32_t mode;
        const char* text;
    };
    // The same value of 7 reads differently because the text follows the mode set on the
    // oscillator passed in. As a ratio 7 semitones are 1.498, which rounds to 1, and in octaves
    // they round up to 12 semitones, one octave.
    for (const Text t : {Text{2, "7 semi"}, Text{1, "x 1"}, Text{3, "1 oct"}, Text{0, "7.00 semi"}})
    {
        oscillator.SetParameter(WaveTableOscillator::GetFmRatioModeId(), t.mode);
        EXPECT_EQ(std::string(ratio->ValueToText(&oscillator, 7.0f).CStr()), t.text);
    }
    // The parameter's value is in kilohertz, so 0.1 is shown as 100 Hz, and typed text comes back
    // in the same unit.
    EXPECT_EQ(std::string(freq->ValueToText(&oscillator, 0.1f).CStr()), "100 Hz");
    EXPECT_EQ(std::string(freq->ValueToText(&oscillator, 1.5f).CStr()), "1.50 kHz");
    float parsed = 0.0f;
    ASSERT_TRUE(freq->TextToValue(&oscillator, String("2kHz"), parsed));
    EXPECT_NEAR(parsed, 2.0f, 1e-6f);
    // Text without a number is refused through the return value, which callers have to check
    // before they use the parsed result.
    EXPECT_FALSE(freq->TextToValue(&oscillator, String("fast"), parsed));
}

TEST(WaveTableDocuments, GenericIdsAndOlderAttributes)
{
    WaveTableOscillator oscillator{String("sine")};
    const vyr::GenericParameterIds& generic = vyr::Element::GetGenericIds();
    // Generic ids 0 and 22 are the ends of the range that maps to the oscillator's own parameters.
    // Number 23 lies past it and comes back unchanged, not as an error.
    EXPECT_EQ(oscillator.ResolveParameterId(generic.GetId(0)), WaveTableOscillator::GetStartPhaseId());
    EXPECT_EQ(oscillator.ResolveParameterId(generic.GetId(22)),
              WaveTableOscillator::GetAliasingToleranceId());
    EXPECT_EQ(oscillator.ResolveParameterId(generic.GetId(23)), generic.GetId(23));
    EXPECT_EQ(oscillator.GetParameterId("Symmetry"), WaveTableOscillator::GetPhaseDistortionAmountId());

    struct Case
    {
        const char* symmetry;
        float amount;
        std::int32_t mode;
    };
    // The older "Symmetry" ran from -1 to 1, and its ends become amounts 0 and 1. Its presence
    // also selects distortion mode 0, while a document without it loads with mode 3.
    for (const Case c : {Case{"-1", 0.0f, 0}, Case{"1", 1.0f, 0}, Case{nullptr, 0.0f, 3}})
    {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* node = document.NewElement("WaveTableOscillator");
        document.InsertEndChild(node);
        node->SetAttribute("WavetablePath", "sine");
        // The attribute is left out altogether in the third case, because its absence is what
        // decides the mode.
        if (c.symmetry != nullptr)
            node->SetAttribute("Symmetry", c.symmetry);
        WaveTableOscillator loaded{String("sine")};
        vyr::ElementLoadContext context;
        // Each pass loads into a fresh oscillator, so no mode from the previous document can carry
        // over into the checks below.
        ASSERT_TRUE(loaded.LoadState(node, context, vyr::DocumentFormat::current));
        EXPECT_FLOAT_EQ(loaded.GetParameterValue<float>(WaveTableOscillator::GetPhaseDistortionAmountId()),
                        c.amount);
        EXPECT_EQ(loaded.GetParameterValue<std::int32_t>(WaveTableOscillator::GetPhaseDistortionModeId()),
                  c.mode);
        // Older documents without the three modes meant their first choices.
        EXPECT_EQ(loaded.GetParameterValue<std::int32_t>(WaveTableOscillator::GetPhaseSpreadId()), 0);
        EXPECT_EQ(loaded.GetParameterValue<std::int32_t>(WaveTableOscillator::GetStereoSpreadModeId()), 0);
        EXPECT_TRUE(loaded.IsReady());
    }
}
} // namespace
