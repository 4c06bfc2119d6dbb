// Legacy presets: the tagged records (program header or none, layers with or without fields, keygroups ended
// by their markers, sample references by kind), counts that the bytes left cannot hold, and the conversion
// into a program whose samples are found below the bank folder's "Presets".
#include "ImportTestSupport.h"
#include "LegacyImportSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Import/LegacyPreset.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"

#include "support/LegacyRecordWriter.h"

#include <gtest/gtest.h>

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
using test::LegacyPreset;
using test::PresetKeygroup;
using test::PresetWriting;
using test::StringOf;
using test::WriteLegacyPreset;

// Wraps the bytes in a stream that lives for this one call and passes on the reader's verdict.
// After false the model may still hold part of a file: the huge-count test below looks into a
// refused model and accepts up to 16 layers there.
bool Read(const std::vector<char>& bytes, PresetInfo& model)
{
    const std::unique_ptr<InputStream> stream = test::StreamOver(bytes);
    return model.Read(*stream);
}

// The last part, "Grand", becomes the program's display name. "Piano.Hvb" is the bank folder, and
// "Keys" is one more level below "Presets" that sample paths must not pick up: a kind 2 reference
// to "Samples/x.wav" has to give "$Bank/Piano.Hvb/Samples/x.wav".
const char* const kPresetPath = "$Bank/Piano.Hvb/Presets/Keys/Grand";

// Sends the record through the writer and the reader before converting, so the conversion sees
// what a file yields, not the struct a test filled in. Bytes that the reader refuses give null
// without reaching the converter.
std::shared_ptr<Element> Convert(const PresetInfo& preset, const PresetWriting& how = {},
                                 const char* path = kPresetPath)
{
    test::RegisterLegacyImportTypes();
    PresetInfo model;
    if (!Read(WriteLegacyPreset(preset, how), model))
        return nullptr;
    return ConvertLegacyProgram(Path(path), model, true, nullptr);
}

std::string SamplePathOf(Keygroup& keygroup)
{
    const auto* player = dynamic_cast<SampleBasedOscillator*>(test::OscillatorOf(keygroup));
    return player == nullptr ? "<none>" : player->GetSamplePathValue().ToString().ToStdString();
}

// One record is written in several ways and read into a fresh model each time, so no value can be
// left over from an earlier read.
TEST(LegacyPresetFile, HeadersLayersMarkersAndReferencesAreReadByTheirTags)
{
    // With the reference that PresetKeygroup makes, the keygroup has five: that one, then kinds 3,
    // 1, 4 and 9. Kinds 3 and 1 must keep their text as written, while the first comes back with
    // "../" in front. Kind 9 must still take its place in the list and keep its number.
    KeygroupInfo keygroup = PresetKeygroup("x.wav");
    keygroup.samples.push_back(SampleRefInfo{3, "Samples/y.wav"});
    keygroup.samples.push_back(SampleRefInfo{1, "Other/z.wav"});
    keygroup.samples.push_back(SampleRefInfo{4, ""});
    keygroup.samples.push_back(SampleRefInfo{9, ""});
    PresetInfo preset = LegacyPreset({keygroup});
    preset.polyphony = 9;
    preset.layers.front().name.clear();

    // Both header tags must give the same model. If the extra field of "pr51" were not consumed,
    // everything after it would be read from the wrong offset, so the layer and reference checks
    // below guard the header as well.
    for (const char* tag : {"pres", "pr51"})
    {
        SCOPED_TRACE(tag);
        PresetWriting how;
        how.headerTag = tag;
        PresetInfo model;
        ASSERT_TRUE(Read(WriteLegacyPreset(preset, how), model));
        EXPECT_TRUE(model.hasProgramHeader);
        EXPECT_EQ(model.polyphony, 9) << "pr51 has one more field before the gain";
        ASSERT_EQ(model.layers.size(), 1u);
        EXPECT_EQ(model.layers[0].name, "Untitled") << "an all-zero name";
        ASSERT_EQ(model.layers[0].keygroups.size(), 1u);
        const std::vector<SampleRefInfo>& refs = model.layers[0].keygroups[0].samples;
        ASSERT_EQ(refs.size(), 5u);
        EXPECT_EQ(refs[0].path, "../Samples/x.wav");
        EXPECT_EQ(refs[1].path, "Samples/y.wav");
        EXPECT_EQ(refs[2].path, "Other/z.wav");
        EXPECT_EQ(refs[3].path, "");
        EXPECT_EQ(refs[4].kind, 9);
    }

    // Without a program header the polyphony of 9 set above is not in the file, so the model keeps
    // 0, yet the layers must still be found right after the tag.
    PresetWriting noHeader;
    noHeader.headerTag = "none";
    PresetInfo model;
    ASSERT_TRUE(Read(WriteLegacyPreset(preset, noHeader), model));
    EXPECT_FALSE(model.hasProgramHeader);
    EXPECT_EQ(model.polyphony, 0);
    ASSERT_EQ(model.layers.size(), 1u);

    // The keygroup itself stays in its layer; only what would follow the marker, here all five
    // references, is left out.
    PresetWriting marker;
    marker.firstMarker = 1;
    PresetInfo ended;
    ASSERT_TRUE(Read(WriteLegacyPreset(preset, marker), ended));
    ASSERT_EQ(ended.layers[0].keygroups.size(), 1u);
    EXPECT_TRUE(ended.layers[0].keygroups[0].samples.empty()) << "the record ends at its first marker";

    PresetInfo twoLayers = LegacyPreset({PresetKeygroup("a.wav")});
    // Pushing back a copy of the vector's own first element is allowed: the standard library must
    // cope with the reallocation this may cause.
    twoLayers.layers.push_back(twoLayers.layers.front());
    PresetWriting untagged;
    // The entries are layer indexes: only layer 0 is written without its tag. That layer 1 still
    // reads as "Layer A" shows that the reader is at the right offset after the untagged one.
    untagged.untaggedLayers = {0};
    PresetInfo withUntagged;
    ASSERT_TRUE(Read(WriteLegacyPreset(twoLayers, untagged), withUntagged));
    ASSERT_EQ(withUntagged.layers.size(), 2u);
    EXPECT_EQ(withUntagged.layers[0].name, "") << "no fields without \"layr\"";
    EXPECT_EQ(withUntagged.layers[0].keygroups.size(), 1u) << "its keygroups are still there";
    EXPECT_EQ(withUntagged.layers[1].name, "Layer A");
}

TEST(LegacyPresetFile, CountsTheBytesCannotHoldAndRecordsCutShortAreRefused)
{
    const std::vector<char> bytes = WriteLegacyPreset(LegacyPreset({PresetKeygroup("a.wav")}));
    PresetInfo model;
    // The undamaged bytes must be accepted first; otherwise the refusals below would prove
    // nothing.
    ASSERT_TRUE(Read(bytes, model));

    // A 100-byte file claiming 2^31 - 1 layers, or a reference of 2 GB.
    test::BigEndianWriter small;
    // Four bytes of tag, four zeros, the number 5, the "none" tag, the layer count and 80 zeros
    // make exactly 100 bytes. Any layer read from here would come out of those 80 zeros.
    small.Raw("mult");
    small.Zeros(4);
    small.I32(5);
    small.Raw("none");
    small.I32(0x7FFFFFFF);
    small.Zeros(80);
    PresetInfo huge;
    EXPECT_FALSE(Read(small.bytes, huge));
    // Layers read before the refusal may stay in the model, but the list must not have been sized
    // from the claimed count.
    EXPECT_TRUE(huge.layers.size() <= 16u);

    KeygroupInfo longText = PresetKeygroup("");
    longText.samples.push_back(SampleRefInfo{3, "abc"});
    std::vector<char> lying = WriteLegacyPreset(LegacyPreset({longText}));
    // The text length sits just before the text's three bytes, at the end of the file.
    const std::size_t at = lying.size() - 3 - 4;
    // The length is a big-endian 32-bit number, so its first byte is the highest: 3 becomes
    // 0x7F000003, or 2130706435, with only three bytes left to read.
    lying[at] = 0x7F;
    PresetInfo longModel;
    EXPECT_FALSE(Read(lying, longModel));

    // Starts with an empty file and goes up to the last step below the full size. As 11 is odd,
    // the cuts 0, 11, 22 and 33 fall on all four positions within a 32-bit field, so both field
    // borders and field middles are tried.
    for (std::size_t length = 0; length < bytes.size(); length += 11)
    {
        PresetInfo cut;
        EXPECT_FALSE(Read(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), cut))
            << length;
    }
    std::vector<char> multiVersion = bytes;
    // With a header laid out as in the small file above, byte 11 is the lowest byte of the
    // big-endian number at offset 8, so that number now reads 3. The rest is the file accepted at
    // the start of this test.
    multiVersion[11] = 3;
    PresetInfo notPreset;
    EXPECT_FALSE(Read(multiVersion, notPreset));
}

TEST(LegacyPresetConversion, ProgramSettingsGlobalLfosAndEffects)
{
    PresetInfo preset = LegacyPreset({PresetKeygroup("a.wav")});
    preset.polyphony = 5;
    preset.gain = 0.5f;
    preset.transposeOctaves = 1;
    // The values are waveform, rate, delay, depth and mode. Mode 2 asks for retrigger and mode 1
    // for host sync, so the second LFO's rate of 11 is a tempo division, one beat, and not a
    // frequency.
    preset.globalLfo1 = {1, 2.0f, 0.0f, 0.2f, 2};
    preset.globalLfo2 = {2, 11.0f, 0.0f, 0.7f, 1};
    EffectInfo delay;
    delay.id = 100;
    delay.floatValues[0] = 0.25f;
    EffectInfo unknown;
    unknown.id = 700;
    // Only the delay may arrive: id 700 has no row in the effect table, and the default record
    // gives no effect either. Both are dropped without stopping the conversion.
    preset.effects = {delay, unknown, EffectInfo{}};
    const std::shared_ptr<Element> program = Convert(preset);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(StringOf(*program, "DisplayName"), "Grand");
    EXPECT_EQ(IntOf(*program, "Polyphony"), 5);
    EXPECT_FLOAT_EQ(FloatOf(*program, "Gain"), 0.5f);
    EXPECT_EQ(IntOf(*program, "TransposeOctaves"), 1);
    Element* first = program->FindElement(String("GlobalLFO1"));
    Element* second = program->FindElement(String("GlobalLFO2"));
    // The two lookups are asserted together because the reads below dereference both pointers.
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_FLOAT_EQ(FloatOf(*first, "Depth"), 0.2f);
    EXPECT_FLOAT_EQ(FloatOf(*second, "Depth"), 0.7f);
    EXPECT_EQ(IntOf(*first, "Retrigger"), 1);
    EXPECT_TRUE(BoolOf(*second, "SyncToHost"));
    EXPECT_FLOAT_EQ(FloatOf(*second, "Freq"), 1.0f);
    const auto& inserts = static_cast<Program&>(*program).GetInsertEffects();
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0]->GetTypeName().Get().ToStdString(), "SimpleDelay");
}

TEST(LegacyPresetConversion, LayersKeygroupsEnvelopesAndRoutings)
{
    KeygroupInfo record = PresetKeygroup("a.wav");
    // Outside the range 1 to 127 at both ends: 0 must become 1 and 200 must become 127. The key
    // range is valid and must pass through unchanged.
    record.lowVelocity = 0;
    record.highVelocity = 200;
    record.lowKey = 20;
    record.highKey = 90;
    // The fourth value is the release, the fifth and sixth are the velocity effects on attack and
    // decay, the seventh is the velocity amount and the eighth the hold time. All three envelopes
    // get a release of 0.001, but only the amplitude envelope is raised to 0.005.
    record.ampEnvelope = {0.1f, 0.2f, 0.5f, 0.001f, 0.0f, 0.3f, 0.9f, 0.05f};
    record.pitchEnvelope.release = 0.001f;
    record.filterEnvelope = {0.0f, 0.0f, 0.0f, 0.001f, 0.4f, 0.0f, 0.6f, 0.0f};
    record.ampCode = 9;
    record.ampAmount = 0.5f;
    record.panCode = 4;
    record.panAmount = -0.25f;
    // Fine tune adds up over the three levels: keygroup 4, preset 2 and layer 1 make the 7
    // expected on the oscillator.
    record.fineTune = 4;
    PresetInfo preset = LegacyPreset({record});
    preset.fineTune = 2;
    preset.layers.front().fineTune = 1;
    preset.layers.front().mode = 3;
    preset.layers.front().releaseTrigger = 1;
    // An empty layer first: it makes no layer but still counts for the exclusive groups.
    LayerInfo empty;
    empty.name = "Empty";
    preset.layers.insert(preset.layers.begin(), empty);
    // The exclusive group expected below is the layer's index in the preset: "Empty" is 0, so
    // "Layer A" gets group 1 although it is the program's only layer.
    preset.mono = 1;

    const std::shared_ptr<Element> program = Convert(preset);
    ASSERT_EQ(static_cast<Program&>(*program).GetLayers().size(), 1u);
    Layer* layer = LayerAt(*program, 0);
    EXPECT_EQ(StringOf(*layer, "DisplayName"), "Layer A");
    EXPECT_EQ(IntOf(*layer, "PlayMode"), 3);
    Keygroup* keygroup = KeygroupAt(*program, 0, 0);
    ASSERT_NE(keygroup, nullptr);
    EXPECT_EQ(keygroup->GetLowKey(), 20);
    EXPECT_EQ(keygroup->GetHighKey(), 90);
    EXPECT_EQ(keygroup->GetLowVelocity(), 1);
    EXPECT_EQ(keygroup->GetHighVelocity(), 127);
    EXPECT_EQ(IntOf(*keygroup, "ExclusiveGroup"), 1);
    EXPECT_EQ(IntOf(*keygroup, "TriggerMode"), 1);

    Element* amp = keygroup->FindElement(String("Amp. Env"));
    Element* pitch = keygroup->FindElement(String("Pitch Env"));
    Element* filter = keygroup->FindElement(String("Filter Env"));
    ASSERT_TRUE(amp != nullptr && pitch != nullptr && filter != nullptr);
    EXPECT_FLOAT_EQ(FloatOf(*amp, "ReleaseTime"), 0.005f);
    EXPECT_FLOAT_EQ(FloatOf(*pitch, "ReleaseTime"), 0.001f);
    EXPECT_FLOAT_EQ(FloatOf(*filter, "ReleaseTime"), 0.001f);
    EXPECT_FLOAT_EQ(FloatOf(*amp, "HoldTime"), 0.05f);
    EXPECT_FLOAT_EQ(FloatOf(*amp, "VelocityAmount"), 0.9f);
    const SignalConnection* toDecay = test::OnlyConnection(*amp, "DecayTime");
    ASSERT_NE(toDecay, nullptr);
    // Velocity effects turn into connections with the sign reversed: 0.3 in the record is a ratio
    // of -0.3 on the decay time. An effect of 0, as for this envelope's attack, makes no
    // connection.
    EXPECT_FLOAT_EQ(toDecay->GetRatio(), -0.3f);
    EXPECT_EQ(test::OnlyConnection(*amp, "AttackTime"), nullptr);
    const SignalConnection* toAttack = test::OnlyConnection(*filter, "AttackTime");
    ASSERT_NE(toAttack, nullptr);
    EXPECT_FLOAT_EQ(toAttack->GetRatio(), -0.4f);

    Element* player = test::OscillatorOf(*keygroup);
    EXPECT_EQ(IntOf(*player, "FineTune"), 7);
    EXPECT_EQ(ConnectionAt(*player, ">Pitch/PitchEnvMod"), nullptr) << "presets connect no pitch envelope depth";
    // The gain amount of 0.5 changes sign on its way to the connection, while the pan amount of
    // -0.25 keeps its own.
    EXPECT_FLOAT_EQ(ConnectionAt(*keygroup, ">Gain/AmpMod")->GetRatio(), -0.5f);
    EXPECT_FLOAT_EQ(ConnectionAt(*keygroup, ">Pan/PanMod")->GetRatio(), -0.25f);

    // Same records, new conversion: program mode 3 must override the velocity amounts 0.9 and 0.6
    // stored in the amplitude and filter envelopes.
    preset.programMode = 3;
    const std::shared_ptr<Element> modeThree = Convert(preset);
    Keygroup* quiet = KeygroupAt(*modeThree, 0, 0);
    EXPECT_FLOAT_EQ(FloatOf(*quiet->FindElement(String("Amp. Env")), "VelocityAmount"), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(*quiet->FindElement(String("Filter Env")), "VelocityAmount"), 0.0f);
}

TEST(LegacyPresetConversion, DriveModesPlaceTheDriveAndTheFilter)
{
    // A slot is the expected index in the keygroup's insert list, -1 meaning that the effect must
    // not be there. In these cases drive mode 2 sits before the filter, 4 and 6 behind it, and 0
    // and 9 add no drive; filter type 11 adds no filter.
    struct Case
    {
        std::int32_t driveMode;
        std::int32_t filterType;
        int driveSlot;
        int filterSlot;
        std::int32_t mode;
        float amount;
        // The ratio does not follow the amount in a straight line: 0.25 gives 0.81167 and 0.5
        // already 0.9010, while 2.0 comes out as 1.0.
        float ratio;
    };
    for (const Case& c : {Case{0, 3, -1, 0, 0, 0.5f, 0.9010f}, Case{2, 4, 0, 1, 1, 2.0f, 1.0f},
                          Case{4, 6, 1, 0, 0, 0.0f, 0.0f}, Case{6, 5, 1, 0, 2, 0.25f, 0.81167f},
                          Case{9, 11, -1, -1, 0, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(c.driveMode);
        KeygroupInfo record = PresetKeygroup("a.wav");
        record.driveMode = c.driveMode;
        record.driveAmount = 0.4f;
        record.filterType = c.filterType;
        record.filterEnvelopeAmount = c.amount;
        const std::shared_ptr<Element> program = Convert(LegacyPreset({record}));
        Keygroup* keygroup = KeygroupAt(*program, 0, 0);
        const auto& inserts = keygroup->GetInsertEffects();
        // Gives null for a slot outside the list, so a lost effect fails an assertion instead of
        // reading past the end. The sign is tested before the cast, since -1 as an unsigned size
        // would be huge.
        const auto at = [&inserts](int slot) -> Element*
        { return slot >= 0 && static_cast<std::size_t>(slot) < inserts.size() ? inserts[static_cast<std::size_t>(slot)] : nullptr; };
        if (c.driveSlot >= 0)
        {
            ASSERT_NE(at(c.driveSlot), nullptr);
            EXPECT_EQ(at(c.driveSlot)->GetName().Get().ToStdString(), "Drive");
            EXPECT_EQ(IntOf(*at(c.driveSlot), "Mode"), c.mode);
        }
        if (c.filterSlot >= 0)
        {
            ASSERT_NE(at(c.filterSlot), nullptr);
            EXPECT_EQ(at(c.filterSlot)->GetName().Get().ToStdString(), "Filter");
            // The expected ratios are rounded to four or five decimals, hence the tolerance.
            EXPECT_NEAR(ConnectionAt(*at(c.filterSlot), ">Freq/FilterFreqEnv")->GetRatio(), c.ratio, 1e-4f);
        }
        // An absent drive beside a present filter shows in the filter's slot 0; with neither
        // expected, only an empty list proves it.
        if (c.driveSlot < 0 && c.filterSlot < 0)
            EXPECT_TRUE(inserts.empty());
    }
}

TEST(LegacyPresetConversion, SamplesAreFoundBelowTheBankFoldersPresets)
{
    // Kind 2 is resolved from the bank folder and kind 3 from its "Presets" folder. Two references
    // join into one path, the common folder followed by "*l.wav*r.wav", and an empty list leaves
    // the path empty. "Piano.HVB2" must count as a bank folder just like "Piano.Hvb".
    struct Case
    {
        const char* preset;
        std::vector<SampleRefInfo> refs;
        const char* path;
    };
    for (const Case& c : {Case{kPresetPath, {{2, "Samples/x.wav"}}, "$Bank/Piano.Hvb/Samples/x.wav"},
                          Case{"$Bank/Piano.HVB2/Presets/p", {{3, "Sub/x.wav"}}, "$Bank/Piano.HVB2/Presets/Sub/x.wav"},
                          Case{kPresetPath, {{2, "S/l.wav"}, {2, "S/r.wav"}}, "$Bank/Piano.Hvb/S/*l.wav*r.wav"},
                          Case{kPresetPath, {}, ""}})
    {
        SCOPED_TRACE(c.path);
        KeygroupInfo record = PresetKeygroup("");
        record.samples = c.refs;
        const std::shared_ptr<Element> program = Convert(LegacyPreset({record}), {}, c.preset);
        Keygroup* keygroup = KeygroupAt(*program, 0, 0);
        ASSERT_NE(keygroup, nullptr);
        if (*c.path == '\0')
            EXPECT_TRUE(dynamic_cast<SampleBasedOscillator*>(test::OscillatorOf(*keygroup))->GetSamplePathValue().IsEmpty());
        else
            EXPECT_EQ(SamplePathOf(*keygroup), c.path);
    }
    // Without a bank folder on the way up the walk ends at the path's root.
    const Path none = LegacyPresetSamplePath(Path("$Disk/a/b/p"), {{2, "Samples/x.wav"}});
    EXPECT_EQ(none.GetFileName().ToStdString(), "x.wav");
    EXPECT_EQ(none.ToString().ToStdString().find("a/b"), std::string::npos) << none.ToString().ToStdString();
}

// The record switches on the optional parts (filter, drive, pitch modulation, a velocity
// connection, a tempo-synced delay) so that the saved tree contains them. Comparing the two texts
// covers whatever the document stores, but not state that is never saved.
TEST(LegacyPresetConversion, AConvertedPresetSavedAndLoadedBackIsTheSameTree)
{
    KeygroupInfo record = PresetKeygroup("a.wav");
    record.filterType = 5;
    record.driveMode = 5;
    record.driveAmount = 0.3f;
    record.pitchCode = 12;
    record.pitchAmount = 0.2f;
    record.ampEnvelope.velocityToDecay = 0.5f;
    PresetInfo preset = LegacyPreset({record, PresetKeygroup("b.wav")});
    EffectInfo delay;
    delay.id = 100;
    delay.sync = 1;
    delay.floatValues[0] = 12.0f;
    preset.effects = {delay};
    const std::shared_ptr<Element> program = Convert(preset);
    ASSERT_NE(program, nullptr);
    const std::string document = test::DocumentOf(*program);
    EXPECT_EQ(test::DocumentAfterReload(document), document);
}

TEST(LegacyPresetConversion, TheLoaderTakesAPresetThatTheMultiReaderRefuses)
{
    test::RegisterLegacyImportTypes();
    test::MountedVolume bank("PresetBank", Volume::KindNative, "/banks");
    // The file name has no extension, and the path is relative to the volume. The sample path
    // expected at the end starts with "/banks", the folder this native volume is mounted on, and
    // not with the volume's name.
    bank->files["Piano.Hvb/Presets/Grand"] = WriteLegacyPreset(LegacyPreset({PresetKeygroup("a.wav")}));
    const std::shared_ptr<Element> program =
        LoadVolumeElement(*bank, Path("Piano.Hvb/Presets/Grand"), false, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(static_cast<Program&>(*program).GetDisplayName().ToStdString(), "Grand");
    Keygroup* keygroup = KeygroupAt(*program, 0, 0);
    ASSERT_NE(keygroup, nullptr);
    EXPECT_EQ(SamplePathOf(*keygroup), "/banks/Piano.Hvb/Samples/a.wav");
}

// Nothing is expected of the results: a refusal, a null program and a program are all fine. The
// test fails only if reading, converting or destroying the outcome crashes or throws.
TEST(LegacyPresetConversion, FlippedBytesGiveNothingOrAProgram)
{
    KeygroupInfo record = PresetKeygroup("a.wav");
    record.filterType = 6;
    record.driveMode = 1;
    record.samples.push_back(SampleRefInfo{3, "b.wav"});
    PresetInfo preset = LegacyPreset({record});
    EffectInfo stereo;
    stereo.id = 2400;
    preset.effects = {stereo};
    const std::vector<char> bytes = WriteLegacyPreset(preset);
    test::RegisterLegacyImportTypes();
    // Inverts all eight bits of one byte at a time. A step of 7 is odd, so over four steps it
    // reaches every byte position of a 32-bit field, high bytes of counts and lengths included.
    for (std::size_t at = 0; at < bytes.size(); at += 7)
    {
        std::vector<char> flipped = bytes;
        flipped[at] = static_cast<char>(~flipped[at]);
        PresetInfo model;
        if (Read(flipped, model))
            (void)ConvertLegacyProgram(Path(kPresetPath), model, false, nullptr);
    }
}
} // namespace
} // namespace vyr
