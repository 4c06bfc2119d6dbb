// Legacy multis: the record read through the bounded reader (records that lie about their counts or end early
// are refused), the program-wide settings, global LFOs, program filter and effects, and each program's
// keygroups as layers and keygroups with their envelopes, filters, drives and routings.
#include "ImportTestSupport.h"
#include "LegacyImportSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include "support/LegacyRecordWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vyr
{
namespace
{
using test::BoolOf;
using test::ConnectionAt;
using test::FloatOf;
using test::IntOf;
using test::KeygroupAt;
using test::LayerAt;
using test::LegacyKeygroup;
using test::LegacyMulti;
using test::StringOf;
using test::WriteLegacyMulti;

// Keeps the type name of each element in the order the loading calls arrive, so a test can check
// both what was made and when.
class CountingListener : public ElementLoadListener
{
  public:
    bool ElementLoading(Element& element) override
    {
        types.push_back(element.GetTypeName().Get().ToStdString());
        return true;
    }
    std::vector<std::string> types;
};

// Takes raw bytes, so a test can cut or alter a record before it is read. The stream reads those
// bytes in place and is gone on return, while the program lives on. The path supplies only a name
// here, since the data comes from the stream.
std::shared_ptr<Element> Convert(const std::vector<char>& bytes, int sourceVersion = 3,
                                 const char* sampleRoot = "$Strings1.dat", ElementLoadListener* listener = nullptr)
{
    test::RegisterLegacyImportTypes();
    const std::unique_ptr<InputStream> stream = test::StreamOver(bytes);
    return ConvertLegacyMulti(Path("Pads.mlt"), *stream, true, sourceVersion, Path(sampleRoot), listener);
}

// Encodes the record first, so tests that change fields take the same route through the reader as
// tests that change bytes.
std::shared_ptr<Element> Convert(const VYR1MultiInfo& multi, int sourceVersion = 3,
                                 const char* sampleRoot = "$Strings1.dat")
{
    return Convert(WriteLegacyMulti(multi), sourceVersion, sampleRoot);
}

// Sets the id and the first float value only; a test that needs more, such as sync, changes the
// returned record.
EffectInfo Effect(std::int32_t id, float value0)
{
    EffectInfo effect;
    effect.id = id;
    effect.floatValues[0] = value0;
    return effect;
}

TEST(LegacyMulti, TheNameComesFromTheFileAloneAndFromTheRecordInOlderBanks)
{
    const VYR1MultiInfo multi = LegacyMulti({LegacyKeygroup("a")});
    // The same record is converted twice and only the source version differs. Version 3 takes the
    // path's file name, extension included, while version 2 takes the name held in the record.
    EXPECT_EQ(StringOf(*Convert(multi, 3), "DisplayName"), "Pads.mlt");
    EXPECT_EQ(StringOf(*Convert(multi, 2), "DisplayName"), "Stored Multi");

    // Each number is different, so two settings exchanged by the converter would show up. The
    // octave and semitone transposes stay separate parameters: -1 and 5 are not merged into -7
    // semitones.
    VYR1MultiInfo settings = multi;
    settings.polyphony = 7;
    settings.gain = 0.5f;
    settings.transposeOctaves = -1;
    settings.transposeSemitones = 5;
    const std::shared_ptr<Element> program = Convert(settings);
    EXPECT_EQ(IntOf(*program, "Polyphony"), 7);
    EXPECT_FLOAT_EQ(FloatOf(*program, "Gain"), 0.5f);
    EXPECT_EQ(IntOf(*program, "TransposeOctaves"), -1);
    EXPECT_EQ(IntOf(*program, "TransposeSemiTones"), 5);
    EXPECT_TRUE(BoolOf(*program, "Streaming"));
}

TEST(LegacyMulti, GlobalLfosTakeTheirOwnRecordsAndNeverRetrigger)
{
    VYR1MultiInfo multi = LegacyMulti({LegacyKeygroup("a")});
    // The checks below show the order of the values: sync flag, rate, delay, depth, wave form. The
    // two records differ in each field, so an LFO reading the other's record fails. Stored wave
    // form 3 is expected as 2, and the delay of -2 is raised to 0.
    multi.globalLfo1 = {1, 11.0f, -2.0f, 0.2f, 3};
    multi.globalLfo2 = {0, 4.5f, 0.25f, 0.7f, 2};
    const std::shared_ptr<Element> program = Convert(multi);
    Element* first = program->FindElement(String("GlobalLFO1"));
    Element* second = program->FindElement(String("GlobalLFO2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(FloatOf(*first, "Depth"), 0.2f);
    EXPECT_FLOAT_EQ(FloatOf(*second, "Depth"), 0.7f);
    EXPECT_TRUE(BoolOf(*first, "SyncToHost"));
    EXPECT_FLOAT_EQ(FloatOf(*first, "Freq"), 1.0f) << "division 11 is one beat";
    EXPECT_EQ(IntOf(*first, "Retrigger"), 0);
    EXPECT_EQ(IntOf(*first, "WaveFormType"), 2);
    EXPECT_FLOAT_EQ(FloatOf(*first, "DelayTime"), 0.0f) << "a negative delay";
    EXPECT_FALSE(BoolOf(*second, "SyncToHost"));
    // Without sync the rate passes through as it is, 4.5 in and 4.5 out, whereas the synced LFO
    // above uses its rate to select a division.
    EXPECT_FLOAT_EQ(FloatOf(*second, "Freq"), 4.5f);
    EXPECT_EQ(IntOf(*second, "Retrigger"), 0);

    // A stored depth of 0 means full depth for a global LFO, so it must come out as 1 and not
    // silence the modulation.
    multi.globalLfo1.depth = 0.0f;
    const std::shared_ptr<Element> full = Convert(multi);
    EXPECT_FLOAT_EQ(FloatOf(*full->FindElement(String("GlobalLFO1")), "Depth"), 1.0f);
}

TEST(LegacyMulti, TheProgramFilterComesBeforeTheEffectsWhichOnlyNewerBanksCarry)
{
    VYR1MultiInfo multi = LegacyMulti({LegacyKeygroup("a")});
    multi.filterResonance = 0.5f;
    // Cutoff decides whether the filter exists; a resonance of 0.5 alone does not create one.
    EXPECT_EQ(static_cast<Program&>(*Convert(multi)).GetNumInsertEffects(), 0u) << "cutoff 0: no filter";

    // A negative cutoff is still a setting: anything that tested for cutoff above 0 would lose
    // this filter.
    multi.filterCutoff = -0.4f;
    multi.hasEffects = true;
    multi.effects[0] = Effect(100, 0.25f);
    multi.effects[1] = Effect(700, 1.0f);
    // The program stays in a variable because the inserts reference below points into it. Calling
    // GetInsertEffects on a temporary would leave that reference dangling after the statement.
    const std::shared_ptr<Element> program = Convert(multi);
    const auto& inserts = static_cast<Program&>(*program).GetInsertEffects();
    // One program filter plus two stored effects would make three, but the unknown id is dropped
    // without leaving a gap, so the delay sits directly at position 1.
    ASSERT_EQ(inserts.size(), 2u) << "id 700 has no row";
    EXPECT_EQ(std::string(inserts[0]->GetTypeName().Get().ToStdString()), "VyrFilter");
    EXPECT_FLOAT_EQ(FloatOf(*inserts[0], "Cutoff"), -0.4f);
    EXPECT_FLOAT_EQ(FloatOf(*inserts[0], "Q"), 0.5f);
    EXPECT_EQ(std::string(inserts[1]->GetTypeName().Get().ToStdString()), "SimpleDelay");

    // The one remaining insert is the program filter, so an older bank loses its effects but not
    // its filter. Clearing the effects marker in a version 3 record has the same result.
    EXPECT_EQ(static_cast<Program&>(*Convert(multi, 2)).GetNumInsertEffects(), 1u) << "a version-2 bank";
    multi.hasEffects = false;
    EXPECT_EQ(static_cast<Program&>(*Convert(multi)).GetNumInsertEffects(), 1u) << "no marker";
}

TEST(LegacyMulti, AProgramWithoutKeygroupsGivesNoLayer)
{
    // The first program is left empty and the second is filled by hand. Its keygroupCount is
    // written as a separate field, so it has to be set together with the keygroup list.
    VYR1MultiInfo multi = LegacyMulti({});
    multi.programCount = 2;
    multi.programs[1].name = "Second";
    multi.programs[1].exclusiveMode = 3;
    multi.programs[1].keygroupCount = 1;
    multi.programs[1].keygroups = {LegacyKeygroup("b")};
    const std::shared_ptr<Element> program = Convert(multi);
    // Layers are packed: the second program becomes layer 0. Code that maps a layer index back to
    // a program index would therefore be wrong after an empty program.
    ASSERT_EQ(static_cast<Program&>(*program).GetLayers().size(), 1u);
    EXPECT_EQ(StringOf(*LayerAt(*program, 0), "DisplayName"), "Second");
    // The exclusive group keeps the program's own index, 1, although its layer is at index 0.
    EXPECT_EQ(IntOf(*KeygroupAt(*program, 0, 0), "ExclusiveGroup"), 1) << "the program's index";
}

TEST(LegacyMulti, RecordsThatLieOrEndEarlyAreRefused)
{
    const VYR1MultiInfo good = LegacyMulti({LegacyKeygroup("a"), LegacyKeygroup("b")});
    const std::vector<char> bytes = WriteLegacyMulti(good);
    // The unchanged record must convert first; otherwise the refusals below could come from a
    // fault in the base record.
    ASSERT_NE(Convert(bytes), nullptr);

    // Each copy changes one field of the good record, so each refusal has one cause. For example,
    // moreThanThere announces 3 keygroups while the record holds 2, which makes the reader run out
    // of data.
    VYR1MultiInfo threePrograms = good;
    threePrograms.programCount = 3;
    VYR1MultiInfo manyKeygroups = good;
    manyKeygroups.programs[0].keygroupCount = 501;
    VYR1MultiInfo moreThanThere = good;
    moreThanThere.programs[0].keygroupCount = 3;
    VYR1MultiInfo negative = good;
    negative.programs[0].keygroupCount = -1;
    VYR1MultiInfo presetVersion = good;
    presetVersion.version = 4;
    for (const VYR1MultiInfo* multi : {&threePrograms, &manyKeygroups, &moreThanThere, &negative, &presetVersion})
        EXPECT_EQ(Convert(*multi), nullptr);

    // Losing only the final byte is enough: a record is taken whole or not at all, with no partly
    // filled program.
    std::vector<char> shortened(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(Convert(shortened), nullptr);
    std::vector<char> otherMagic = bytes;
    // The other bytes stay valid, so the refusal can only come from the first one.
    otherMagic[0] = 'M';
    EXPECT_EQ(Convert(otherMagic), nullptr);
}

TEST(LegacyMulti, KeygroupRangesEnvelopesAndTunes)
{
    VYR1KeygroupInfo record = LegacyKeygroup("Bass/Low");
    record.lowKey = 36;
    record.highKey = 59;
    // Velocities are limited to 1 to 127: the stored 0 becomes 1 and the stored 200 becomes 127.
    // The key range 36 to 59 is already valid and passes unchanged.
    record.lowVelocity = 0;
    record.highVelocity = 200;
    record.fineTune = -5;
    record.coarseTune = -12;
    record.fixedPitch = 1;
    // The values are attack, decay, sustain, release, velocity-to-attack and velocity amount.
    // Release is 0 in all three envelopes so that their different treatment shows below.
    record.ampEnvelope = {0.01f, 0.2f, 0.5f, 0.0f, 0.5f, 0.8f};
    record.pitchEnvelope.release = 0.0f;
    record.filterEnvelope = {0.0f, 0.3f, 0.4f, 0.0f, 0.0f, 0.6f};
    record.pitchEnvelopeDepth = 0.3f;
    VYR1MultiInfo multi = LegacyMulti({record});
    multi.fineTune = 3;
    multi.programs[0].fineTune = 10;

    const std::shared_ptr<Element> program = Convert(multi);
    Keygroup* keygroup = KeygroupAt(*program, 0, 0);
    ASSERT_NE(keygroup, nullptr);
    EXPECT_EQ(keygroup->GetLowKey(), 36);
    EXPECT_EQ(keygroup->GetHighKey(), 59);
    EXPECT_EQ(keygroup->GetLowVelocity(), 1);
    EXPECT_EQ(keygroup->GetHighVelocity(), 127);
    EXPECT_FALSE(BoolOf(*keygroup, "FXPostGain"));

    Element* amp = keygroup->FindElement(String("Amp. Env"));
    Element* pitch = keygroup->FindElement(String("Pitch Env"));
    Element* filter = keygroup->FindElement(String("Filter Env"));
    ASSERT_TRUE(amp != nullptr && pitch != nullptr && filter != nullptr);
    // Only the amplitude envelope has its zero release raised, to 0.005; the pitch and filter
    // envelopes keep 0.
    EXPECT_FLOAT_EQ(FloatOf(*amp, "ReleaseTime"), 0.005f);
    EXPECT_FLOAT_EQ(FloatOf(*pitch, "ReleaseTime"), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(*filter, "ReleaseTime"), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(*amp, "VelocityAmount"), 0.8f);
    EXPECT_FLOAT_EQ(FloatOf(*filter, "VelocityAmount"), 0.6f);
    EXPECT_FLOAT_EQ(FloatOf(*pitch, "VelocityAmount"), 0.0f);
    // Velocity-to-attack becomes a connection on AttackTime with its sign turned, 0.5 to -0.5, so
    // higher velocity lowers the attack time. OnlyConnection also proves that nothing else drives
    // the attack.
    const SignalConnection* toAttack = test::OnlyConnection(*amp, "AttackTime");
    ASSERT_NE(toAttack, nullptr);
    EXPECT_EQ(toAttack->GetSourcePath().ToStdString(), "@VoiceParam Velocity");
    EXPECT_FLOAT_EQ(toAttack->GetRatio(), -0.5f);
    EXPECT_EQ(test::OnlyConnection(*filter, "AttackTime"), nullptr) << "velocity-to-attack 0: no connection";

    Element* player = test::OscillatorOf(*keygroup);
    ASSERT_NE(player, nullptr);
    // Fine tunes of the multi, the program and the keygroup add up in the player: 3 + 10 - 5 = 8.
    // Coarse tune comes from the keygroup as it stands.
    EXPECT_EQ(IntOf(*player, "FineTune"), 8);
    EXPECT_EQ(IntOf(*player, "CoarseTune"), -12);
    // A fixed-pitch keygroup is expressed by switching note tracking off, so the sample plays at
    // the same pitch on each key.
    EXPECT_FLOAT_EQ(FloatOf(*player, "NoteTracking"), 0.0f);
    const SignalConnection* pitchEnv = ConnectionAt(*player, ">Pitch/PitchEnvMod");
    ASSERT_NE(pitchEnv, nullptr);
    EXPECT_EQ(pitchEnv->GetSourcePath().ToStdString(), "$Keygroup/Pitch Env");
    EXPECT_FLOAT_EQ(pitchEnv->GetRatio(), 0.3f);
    const SignalConnection* bend = ConnectionAt(*player, ">Pitch/PitchBendMod");
    ASSERT_NE(bend, nullptr);
    EXPECT_FLOAT_EQ(bend->GetRatio(), 2.0f);
    EXPECT_EQ(StringOf(*keygroup, "DisplayName"), "BassslashLow");

    // Velocity mode 3 overrides the stored amounts, so the 0.8 of the amplitude envelope and the
    // 0.6 of the filter envelope both become 0.
    multi.velocityMode = 3;
    const std::shared_ptr<Element> withoutAmounts = Convert(multi);
    Keygroup* modeThree = KeygroupAt(*withoutAmounts, 0, 0);
    EXPECT_FLOAT_EQ(FloatOf(*modeThree->FindElement(String("Amp. Env")), "VelocityAmount"), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(*modeThree->FindElement(String("Filter Env")), "VelocityAmount"), 0.0f);
}

TEST(LegacyMulti, FilterTypesDepthsAndDrives)
{
    // One row holds a stored filter type, the expected element type, its mode, the stored envelope
    // depth, the expected ratio and the drive amount. A null filter means that none is made, and
    // mode -1 means that the mode is not checked.
    struct Case
    {
        std::int32_t type;
        const char* filter;
        std::int32_t mode;
        float depth;
        float ratio;
        float drive;
    };
    // Depth maps to ratio on a curve, not a line: 0.25 gives about 0.81. Values outside 0 to 1 are
    // held at the ends, so 2 gives 1 and -1 gives 0, and NaN gives 0 as well.
    for (const Case& c : {Case{3, "BiquadFilter", 1, 0.25f, 0.811673f, 0.0f},
                          Case{4, "BiquadFilter", 0, 2.0f, 1.0f, 0.3f},
                          Case{1, "MoogFilter", -1, -1.0f, 0.0f, 0.0f},
                          Case{2, "IIRLFOFilter", -1, NAN, 0.0f, 0.0f},
                          Case{5, nullptr, -1, 0.5f, 0.0f, 0.3f}})
    {
        // Names the row in failure messages. A failed ASSERT leaves the whole test, so the rows
        // after it do not run.
        SCOPED_TRACE(c.type);
        VYR1KeygroupInfo record = LegacyKeygroup("a");
        record.filterType = c.type;
        record.filterFrequency = 0.5f;
        record.filterResonance = 0.2f;
        record.filterEnvelopeDepth = c.depth;
        record.filterKeyFollow = 1.0f;
        record.driveAmount = c.drive;
        const std::shared_ptr<Element> program = Convert(LegacyMulti({record}));
        Keygroup* keygroup = KeygroupAt(*program, 0, 0);
        ASSERT_NE(keygroup, nullptr);
        const auto& inserts = keygroup->GetInsertEffects();
        if (c.filter == nullptr)
        {
            // Position 0 belongs to the filter and position 1 to the drive. With no filter the
            // list still has two entries, so code that walks the inserts must accept a null one.
            ASSERT_EQ(inserts.size(), 2u);
            EXPECT_EQ(inserts[0], nullptr) << "a drive without a filter keeps position 0 empty";
        }
        else
        {
            ASSERT_GE(inserts.size(), 1u);
            ASSERT_NE(inserts[0], nullptr);
            EXPECT_EQ(std::string(inserts[0]->GetTypeName().Get().ToStdString()), c.filter);
            EXPECT_EQ(inserts[0]->GetName().Get().ToStdString(), "Filter");
            // The mode is read only where a row expects one, because IntOf fails the test for an
            // element that has no such parameter.
            if (c.mode >= 0)
                EXPECT_EQ(IntOf(*inserts[0], "Mode"), c.mode);
            // The envelope connection is present even when its ratio is 0, as in the rows for
            // types 1 and 2.
            const SignalConnection* envelope = ConnectionAt(*inserts[0], ">Freq/FilterFreqEnv");
            ASSERT_NE(envelope, nullptr);
            EXPECT_NEAR(envelope->GetRatio(), c.ratio, 1e-4f);
            const SignalConnection* follow = ConnectionAt(*inserts[0], ">Freq/FilterFreqKeyFollow");
            ASSERT_NE(follow, nullptr);
            // Key follow is 1 in each row and gives the same ratio whatever the filter type, so
            // its scale does not depend on the filter.
            EXPECT_NEAR(follow->GetRatio(), 0.5017167f, 1e-6f);
        }
        if (c.drive > 0.0f)
        {
            ASSERT_EQ(inserts.size(), 2u);
            ASSERT_NE(inserts[1], nullptr);
            EXPECT_EQ(inserts[1]->GetName().Get().ToStdString(), "Drive");
            EXPECT_FLOAT_EQ(FloatOf(*inserts[1], "DriveAmount"), 0.3f);
            EXPECT_EQ(IntOf(*inserts[1], "Mode"), 0);
        }
    }
}

TEST(LegacyMulti, ExclusiveGroupsFollowTheProgramAndTemplateRoutingsApplyToEveryKeygroup)
{
    VYR1MultiInfo multi = LegacyMulti({LegacyKeygroup("a"), LegacyKeygroup("b")});
    // Mode 3 ties the group to the program's index, so both keygroups of program 0 share group 0
    // and can cut each other off.
    multi.programs[0].exclusiveMode = 3;
    // The codes select a source: pitch code 11 leads to LFO1 scaled by the mod wheel, and pan code
    // 10 leads to the MIDI controller given by the controller field, here 7.
    multi.programs[0].templateKeygroup.pitchCode = 11;
    multi.programs[0].templateKeygroup.pitchAmount = 0.3f;
    multi.programs[0].templateKeygroup.ampCode = 9;
    multi.programs[0].templateKeygroup.ampAmount = 0.4f;
    multi.programs[0].templateKeygroup.panCode = 10;
    multi.programs[0].templateKeygroup.controller = 7;
    multi.programs[0].templateKeygroup.panAmount = 1.0f;
    // Routings in the keygroup records themselves count for nothing.
    multi.programs[0].keygroups[1].pitchCode = 4;
    const std::shared_ptr<Element> program = Convert(multi);
    for (std::size_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        Keygroup* keygroup = KeygroupAt(*program, 0, k);
        ASSERT_NE(keygroup, nullptr);
        EXPECT_EQ(IntOf(*keygroup, "ExclusiveGroup"), 0);
        Element* player = test::OscillatorOf(*keygroup);
        const SignalConnection* lfo = ConnectionAt(*player, ">Pitch/PitchMod");
        ASSERT_NE(lfo, nullptr);
        EXPECT_EQ(lfo->GetSourcePath().ToStdString(), "$Keygroup/LFO1");
        EXPECT_FLOAT_EQ(lfo->GetRatio(), 0.3f);
        // The connection is looked up again as an Element because ConnectionAt returns a const
        // pointer, while OnlyConnection needs one it may call non-const methods on. A connection
        // is an element itself, so its Ratio can have a connection of its own.
        Element* connection = player->FindElement(String(">Pitch/PitchMod"));
        const SignalConnection* wheel = test::OnlyConnection(*connection, "Ratio");
        ASSERT_NE(wheel, nullptr) << "the mod wheel scales the LFO";
        EXPECT_EQ(wheel->GetSourcePath().ToStdString(), "@MIDI CC 1");
        EXPECT_FLOAT_EQ(wheel->GetRatio(), 1.0f);
        // Amplitude and pan routings hang on the keygroup, while the pitch routing hangs on its
        // player.
        const SignalConnection* amp = ConnectionAt(*keygroup, ">Gain/AmpMod");
        ASSERT_NE(amp, nullptr);
        EXPECT_FLOAT_EQ(amp->GetRatio(), -0.4f) << "the amplitude amount is negated";
        const SignalConnection* pan = ConnectionAt(*keygroup, ">Pan/PanMod");
        ASSERT_NE(pan, nullptr);
        EXPECT_EQ(pan->GetSourcePath().ToStdString(), "@MIDI CC 7");
    }
}

TEST(LegacyMulti, SampleNamesAreSpeltOutUnderABankRootAndKeptUnderTheExemptOne)
{
    // A lengthByte of -1 keeps the length the writer stored; other values overwrite it. A null
    // path marks the row whose expected path is built in the loop.
    struct Case
    {
        const char* root;
        std::string name;
        int lengthByte;
        const char* path;
    };
    const std::string longName(80, 'x');
    // Under a bank root, a character that cannot stand in a file name is replaced by a word, so
    // Bass/Low becomes the single name BassslashLow. Under the exempt root the slash stays and
    // separates a folder from the file. The last two rows give a length shorter than the name, 2
    // of 3 characters, and one longer than the field, 255.
    for (const Case& c : {Case{"$Strings1.dat", "Bass/Low", -1, "$Strings1.dat/BassslashLow"},
                          Case{"$Strings1.dat", "a\\b*c?", -1, "$Strings1.dat/aantislashbstarcquestion"},
                          Case{"$TremoraPro.vyf/Samples", "Bass/Low", -1, "$TremoraPro.vyf/Samples/Bass/Low"},
                          Case{"$Strings1.dat", "abc", 2, "$Strings1.dat/ab"},
                          Case{"$Strings1.dat", longName, 255, nullptr}})
    {
        SCOPED_TRACE(c.path == nullptr ? "long" : c.path);
        VYR1KeygroupInfo record = LegacyKeygroup(c.name);
        VYR1MultiInfo multi = LegacyMulti({record});
        std::vector<char> bytes = WriteLegacyMulti(multi);
        if (c.lengthByte >= 0)
        {
            // The length byte of the only keygroup's name: header, program, template, then 286 bytes in.
            const std::size_t at = bytes.size() - VYR1KeygroupInfo::kBytes + 286;
            // Counting back from the end works because the only keygroup is the last record
            // written; adding effects to this multi would move the offset. The cast turns 255 into
            // the byte FF whether char is signed or not.
            bytes[at] = static_cast<char>(c.lengthByte);
        }
        const std::shared_ptr<Element> program = Convert(bytes, 3, c.root);
        ASSERT_NE(program, nullptr);
        Keygroup* keygroup = KeygroupAt(*program, 0, 0);
        // However large the length byte, at most 63 characters are taken, so the 80-character name
        // is cut to 63.
        const std::string expected = c.path != nullptr ? c.path : "$Strings1.dat/" + std::string(63, 'x');
        const auto* player = dynamic_cast<SampleBasedOscillator*>(test::OscillatorOf(*keygroup));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetSamplePathValue().ToString().ToStdString(), expected);
        // The display name is the last part of the sample path. For the exempt root that is Low
        // alone, and for the bank root it is the whole spelt-out name.
        EXPECT_EQ(Path(expected.c_str()).GetFileName().ToStdString(), StringOf(*keygroup, "DisplayName"));
    }
}

TEST(LegacyMulti, NonFiniteValuesTakeDefaultsAndNeutralRatios)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Puts NaN or infinity into many fields at once, so one conversion shows that none of them
    // reaches the engine's parameters or connection ratios.
    VYR1KeygroupInfo record = LegacyKeygroup("a");
    record.gain = nan;
    record.pan = inf;
    record.pitchEnvelopeDepth = nan;
    record.ampEnvelope = {nan, nan, nan, nan, nan, nan};
    record.lfo1 = {1, nan, nan, nan, 1};
    record.filterType = 3;
    record.filterFrequency = nan;
    record.filterEnvelopeDepth = inf;
    record.filterKeyFollow = nan;
    record.driveAmount = nan;
    VYR1MultiInfo multi = LegacyMulti({record});
    multi.gain = nan;
    multi.globalLfo1 = {0, inf, 0.0f, 1.0f, 3};
    multi.programs[0].templateKeygroup.pitchCode = 4;
    multi.programs[0].templateKeygroup.pitchAmount = nan;
    const std::shared_ptr<Element> program = Convert(multi);
    ASSERT_NE(program, nullptr);
    // Only finiteness is asked for here, so the default itself may change without breaking the
    // test.
    EXPECT_TRUE(std::isfinite(FloatOf(*program, "Gain")));
    // An infinite rate on an LFO without sync does not pass through as 4.5 did earlier; it is
    // replaced by one twelfth.
    EXPECT_FLOAT_EQ(FloatOf(*program->FindElement(String("GlobalLFO1")), "Freq"), 1.0f / 12.0f);
    Keygroup* keygroup = KeygroupAt(*program, 0, 0);
    for (const char* name : {"Gain", "Pan"})
        EXPECT_TRUE(std::isfinite(FloatOf(*keygroup, name))) << name;
    Element* amp = keygroup->FindElement(String("Amp. Env"));
    for (const char* name : {"AttackTime", "DecayTime", "SustainLevel", "ReleaseTime", "VelocityAmount"})
        EXPECT_TRUE(std::isfinite(FloatOf(*amp, name))) << name;
    Element* lfo = keygroup->FindElement(String("LFO1"));
    EXPECT_FLOAT_EQ(FloatOf(*lfo, "Freq"), 128.0f) << "a NaN rate selects row 0";
    Element* player = test::OscillatorOf(*keygroup);
    // A bad amount keeps the connection but gives it ratio 0, so it adds nothing to the pitch.
    EXPECT_FLOAT_EQ(ConnectionAt(*player, ">Pitch/PitchEnvMod")->GetRatio(), 0.0f);
    EXPECT_FLOAT_EQ(ConnectionAt(*player, ">Pitch/PitchMod")->GetRatio(), 0.0f);
    ASSERT_EQ(keygroup->GetInsertEffects().size(), 1u) << "a NaN drive amount makes no drive";
    Element* filter = keygroup->GetInsertEffects()[0];
    EXPECT_TRUE(std::isfinite(FloatOf(*filter, "Freq")));
    // Infinity counts as invalid and gives 0; it is not held at 1 the way a finite depth of 2 is.
    EXPECT_FLOAT_EQ(ConnectionAt(*filter, ">Freq/FilterFreqEnv")->GetRatio(), 0.0f);
    // Key follow is the exception: a NaN amount leaves out the connection altogether, so reading a
    // ratio here would follow a null pointer.
    EXPECT_EQ(ConnectionAt(*filter, ">Freq/FilterFreqKeyFollow"), nullptr);
}

TEST(LegacyMulti, EveryElementMadeIsReportedAsItIsCreated)
{
    CountingListener listener;
    VYR1KeygroupInfo record = LegacyKeygroup("a");
    record.filterType = 3;
    // Filter type 3 adds the final element to the list; without it the conversion would report no
    // insert effect.
    const std::shared_ptr<Element> program = Convert(WriteLegacyMulti(LegacyMulti({record})), 3, "$X", &listener);
    ASSERT_NE(program, nullptr);
    // Program, two global LFOs, layer, keygroup, three envelopes, two LFOs, player, filter.
    const std::vector<std::string> expected = {"Program", "LFO",    "LFO", "Layer",        "Keygroup",
                                               "DAHDSR",  "DAHDSR", "DAHDSR", "LFO",        "LFO",
                                               "SamplePlayer", "BiquadFilter"};
    // Comparing whole lists catches a missing, extra or moved report. A container is reported
    // before its contents, and signal connections are not reported at all.
    EXPECT_EQ(listener.types, expected);
}

TEST(LegacyMulti, AConvertedProgramSavedAndLoadedBackIsTheSameTree)
{
    // The settings switch on the optional parts together: filter, drive, key follow, attack
    // connection, program filter, a synced effect and a template routing. Each one then has to
    // survive saving and loading.
    VYR1KeygroupInfo record = LegacyKeygroup("Bass/Low");
    record.filterType = 3;
    record.driveAmount = 0.2f;
    record.filterKeyFollow = 0.5f;
    record.ampEnvelope.velocityToAttack = 0.5f;
    VYR1MultiInfo multi = LegacyMulti({record, LegacyKeygroup("b")});
    multi.filterCutoff = 800.0f;
    multi.hasEffects = true;
    multi.effects[0] = Effect(100, 11.0f);
    multi.effects[0].sync = 1;
    multi.mono = 1;
    multi.programs[0].templateKeygroup.pitchCode = 18;
    multi.programs[0].templateKeygroup.pitchAmount = 0.1f;
    const std::shared_ptr<Element> program = Convert(multi);
    ASSERT_NE(program, nullptr);

    const std::string document = test::DocumentOf(*program);
    // Text equality covers names, values, order and connections in one check.
    EXPECT_EQ(test::DocumentAfterReload(document), document);
}

TEST(LegacyMulti, TruncationsAndFlippedBytesGiveNothingOrAProgram)
{
    VYR1KeygroupInfo record = LegacyKeygroup("a");
    record.filterType = 4;
    record.driveAmount = 0.5f;
    VYR1MultiInfo multi = LegacyMulti({record});
    multi.hasEffects = true;
    multi.effects[0] = Effect(2400, 3.0f);
    multi.effects[1] = Effect(3000, 2.0f);
    const std::vector<char> bytes = WriteLegacyMulti(multi);
    // Lengths 0, 37, 74 and so on are tried, up to but not including the full size, so each one is
    // a real truncation and must be refused.
    for (std::size_t length = 0; length < bytes.size(); length += 37)
        EXPECT_EQ(Convert(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))),
                  nullptr)
            << length;
    // Each pass starts from a fresh copy and inverts one byte, for example 03 to FC. The result is
    // ignored because a changed name or level may still make a valid program; what matters is that
    // the conversion returns.
    for (std::size_t at = 0; at < bytes.size(); at += 13)
    {
        std::vector<char> flipped = bytes;
        flipped[at] = static_cast<char>(~flipped[at]);
        (void)Convert(flipped);
    }
}

TEST(LegacyMulti, AStandAloneFileLooksForItsSamplesInTheFolderItIsGiven)
{
    // The guard mounts the volume for this scope and unmounts it at the end. Files are keyed by
    // their path inside the volume, so Multis/Pads.mlt is reached as $LegacyDisk/Multis/Pads.mlt.
    test::MountedVolume disk("LegacyDisk", Volume::KindContainer);
    disk->files["Multis/Pads.mlt"] = WriteLegacyMulti(LegacyMulti({LegacyKeygroup("Bass/Low")}));
    disk->files["Multis/Other"] = test::ToBytes("mulx");
    // This test does not go through Convert, which registers the types for the others, so it has
    // to do so before loading.
    test::RegisterLegacyImportTypes();
    EXPECT_TRUE(IsLegacyMultiFile(Path("$LegacyDisk/Multis/Pads.mlt")));
    EXPECT_FALSE(IsLegacyMultiFile(Path("$LegacyDisk/Multis/Other")));
    // The sample folder holds no file in this volume and the program is still made, so loading
    // does not depend on the samples being there.
    const std::shared_ptr<Element> program =
        LoadLegacyMultiFile(Path("$LegacyDisk/Multis/Pads.mlt"), false, Path("$LegacyDisk/Samples"), nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(StringOf(*program, "DisplayName"), "Pads.mlt");
    EXPECT_FALSE(BoolOf(*program, "Streaming"));
    // A file that is not a legacy multi and a path with no file both give null, so a caller cannot
    // tell the two apart from the result.
    EXPECT_EQ(LoadLegacyMultiFile(Path("$LegacyDisk/Multis/Other"), false, Path("$LegacyDisk"), nullptr), nullptr);
    EXPECT_EQ(LoadLegacyMultiFile(Path("$LegacyDisk/none"), false, Path("$LegacyDisk"), nullptr), nullptr);
}
} // namespace
} // namespace vyr
