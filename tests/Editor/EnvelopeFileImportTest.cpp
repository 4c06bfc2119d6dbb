// Files dropped on the envelope editor: ".shp" shapes, ".env" point lists, MIDI files and audio files (the
// transient import, the method dialog, a key held), each edge case of the formats, and the outside input that
// must change nothing (short or overlong shapes, non-finite numbers, MIDI files without ticks, silent slices,
// folders, missing files), reported through the engine proxy's errors.
#include "Editor/EditorTestSupport.h"
#include "Editor/EnvelopeFileTestSupport.h"
#include "Editor/HeldKeys.h"
#include "Editor/MultiEnvelopeEditorRig.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"
#include "Vyr/UI/EnvelopeEditor/ExtractAudioEnvelope.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tzr
{
namespace
{
using test::EnvelopeStepValues;
using test::MultiEnvelopeEditorRig;

// Builds envelope, MIDI and audio files byte by byte, hands them to an open envelope editor and
// compares the resulting steps with values worked out by hand. The fixture writes each file to a
// temporary folder, passes its path on as a drop or as an import with a named method, then reads
// the points back from the envelope itself; a few tests call the import functions directly.
// Refusals are judged against a fixed pair of steps, and in most cases also by the errors the
// listener has collected. An accepted import replaces that pair, so it has to be set again before
// the next check for no change.
struct ErrorLog : vyr::ErrorListener
{
    // Copies the text into a string of its own, so the log stays readable whatever becomes of the
    // error object.
    void ErrorReported(vyr::Error* error) override { details.emplace_back(error->GetDetail().CStr()); }
    std::vector<std::string> details;
};

/** A shape file: points (h, g, u) in slots 0.., the count byte, the whole file cut to `size`. */
std::string ShapeBytes(const std::vector<std::array<double, 3>>& slots, int count, std::size_t size = 2049)
{
    // The size is three tables of 64 eight-byte slots (1536 bytes), zeros up to offset 2048, then
    // the count byte. Slots not given stay zero.
    std::string bytes(2049, '\0');
    for (std::size_t k = 0; k < slots.size(); ++k)
        for (std::size_t table = 0; table < 3; ++table)
        {
            // Numbers are written as their 64-bit patterns, lowest byte first, so NaN and infinity
            // reach the file unaltered. The g of slot 1 starts at 512 + 8 = 520.
            const auto bits = std::bit_cast<std::uint64_t>(slots[k][table]);
            for (int b = 0; b < 8; ++b)
                bytes[table * 512 + 8 * k + static_cast<std::size_t>(b)] =
                    static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
    // The count is the index of the closing slot, not the number of slots: a count of 2 goes with
    // three slots, 0 to 2.
    bytes[2048] = static_cast<char>(count);
    // Cutting comes last, so a size of 2048 drops exactly the count byte.
    bytes.resize(size);
    return bytes;
}

/** A format-0 MIDI file of (tick, status, key, velocity) events at `division`. */
std::string MidiBytes(std::uint16_t division, const std::vector<std::array<int, 4>>& events)
{
    // The track is built first because its header has to state its length in bytes.
    std::string track;
    int last = 0;
    for (const auto& [tick, status, key, velocity] : events)
    {
        // MIDI stores the ticks since the event before, so events must be given in rising tick
        // order; a negative difference has no encoding.
        const int delta = tick - last;
        last = tick;
        // A variable-length number holds seven bits a byte, with the top bit set on all but the
        // last: 200 becomes 0x81 0x48, as 1 * 128 + 72. Two bytes reach up to 16383 ticks.
        if (delta >= 128)
            track += static_cast<char>(0x80 | (delta >> 7));
        track += static_cast<char>(delta & 0x7F);
        track += static_cast<char>(status);
        track += static_cast<char>(key);
        track += static_cast<char>(velocity);
    }
    // End-of-track event after a delta of 0. The explicit length is needed because the text starts
    // with a zero byte, at which a plain C string would end.
    track += std::string("\x00\xFF\x2F\x00", 4);
    // Header of 6 data bytes: format 0, one track, then the division appended below. MIDI numbers
    // are big-endian, unlike those of the shape file.
    std::string bytes("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    bytes += static_cast<char>(division >> 8);
    bytes += static_cast<char>(division & 0xFF);
    bytes += "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((track.size() >> shift) & 0xFF);
    return bytes + track;
}

class EnvelopeFileImportTest : public ::testing::Test
{
  protected:
    // The envelope belongs to the rig and is held by reference, so the rig must stay declared
    // before it.
    EnvelopeFileImportTest() : envelope(rig.Add<vyr::MultiEnvelope>("Env"))
    {
        // Native volumes and sample readers are set up before any path is used, since the tests
        // address real files on disk.
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        vyr::InstallVolumeSampleReaders();
        folder = juce::File::createTempFile("envelope-import");
        folder.createDirectory();
        // The known starting state: two steps of a quarter each, the same pair that
        // ExpectUnchanged compares against.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
        content = rig.Open("/Env").GetContent();
        rig.proxy->AddErrorListener(&errors);
    }
    ~EnvelopeFileImportTest() override
    {
        // Members are destroyed in reverse order, so the error log goes before the rig; without
        // this the proxy would be left pointing at a dead listener.
        rig.proxy->RemoveErrorListener(&errors);
        folder.deleteRecursively();
    }

    vyr::Path Write(const char* name, const std::string& bytes)
    {
        // A name used twice overwrites the earlier file, which lets the loops below reuse one name
        // for case after case.
        const juce::File file = folder.getChildFile(name);
        file.replaceWithData(bytes.data(), bytes.size());
        return PathOf(file);
    }
    /** Half a second of a decaying tone: an audio file whose methods give different curves. */
    vyr::Path WriteDecay()
    {
        // 24000 samples at 48000 Hz. The amplitude falls from 0.8 to 0.8 * e^-3, about 0.04, by
        // the end.
        std::vector<float> decay(24000);
        for (std::size_t n = 0; n < decay.size(); ++n)
            decay[n] = 0.8f * std::exp(-3.0f * static_cast<float>(n) / 24000.0f) *
                       std::sin(0.03f * static_cast<float>(n));
        return Write("decay.wav", vyr::test::Float32MonoWavBytes(48000, decay));
    }
    static vyr::Path PathOf(const juce::File& file)
    {
        return vyr::Path(vyr::String(file.getFullPathName().toRawUTF8()));
    }

    std::vector<EnvelopeStepValues> Steps() const
    {
        // Returns copies, so a result can be kept as a reference curve while later imports change
        // the envelope.
        std::vector<EnvelopeStepValues> steps;
        for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
            steps.push_back(
                {envelope.GetPoints()[i].time, envelope.GetPoints()[i].level, envelope.GetPoints()[i].curve});
        return steps;
    }
    void ExpectSteps(const std::vector<EnvelopeStepValues>& expected, const char* what) const
    {
        const std::vector<EnvelopeStepValues> steps = Steps();
        // A differing count ends this helper before it indexes past the shorter list. The calling
        // test carries on, as a fatal assertion leaves only the function it stands in.
        ASSERT_EQ(steps.size(), expected.size()) << what;
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            EXPECT_NEAR(steps[i].duration, expected[i].duration, 1e-5) << what << " step " << i;
            EXPECT_NEAR(steps[i].level, expected[i].level, 1e-5) << what << " step " << i;
            EXPECT_NEAR(steps[i].curve, expected[i].curve, 1e-5) << what << " step " << i;
        }
    }
    void ExpectUnchanged(const char* what) const
    {
        // Besides the steps the loop must be absent, so an import that set only its loop before
        // failing is noticed too.
        ExpectSteps({{0.25f, 0.5f}, {0.25f, 0.75f}}, what);
        EXPECT_FALSE(envelope.HasLoop()) << what;
    }
    bool SyncsToHost() const
    {
        int error = 0;
        return envelope.GetParameter<bool>(vyr::ProcessingElement::GetSyncToHostId(), &error);
    }
    void Drop(const vyr::Path& path) { content->PathDropped({path}, 10, 10); }
    static juce::AlertWindow* OpenDialog()
    {
        // Index 0 is the frontmost modal component. The result is also null when that component is
        // some other kind of window.
        auto* modal = juce::ModalComponentManager::getInstance();
        return modal->getNumModalComponents() > 0
                   ? dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0))
                   : nullptr;
    }

    MultiEnvelopeEditorRig rig;
    vyr::MultiEnvelope& envelope;
    vyr::MultiEnvelopeViewContent* content = nullptr;
    ErrorLog errors;
    juce::File folder;
};

TEST_F(EnvelopeFileImportTest, ShapeFilesStepThroughTheirPointsAndCloseOnTheFirstLevel)
{
    // T = g / 97 beats, L = 1 - u / 240, c = 2h - 1; the step ending at point k bends by point k - 1's curve
    // (its fourth root); the closing step returns to L_0 over T_n - T_(n-1).
    Drop(Write("shape.SHP", ShapeBytes({{1.0, 97.0, 0.0}, {0.53125, 194.0, 120.0}, {0.5, 291.0, 240.0}}, 2)));
    // Times 97, 194 and 291 give 1, 2 and 3 beats, so each step lasts 1. Step 1 bends by h = 1, c
    // = 1; the closing step by h = 0.53125, c = 0.0625, whose fourth root is 0.5. The closing slot
    // gives only its time: its own level of 0 is not used.
    ExpectSteps({{1.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 1.0f}, {1.0f, 1.0f, 0.5f}}, "two points");
    EXPECT_TRUE(SyncsToHost());
    EXPECT_EQ(envelope.GetLoopStart(), 0);
    EXPECT_EQ(envelope.GetLoopEnd(), 2);
    EXPECT_EQ(envelope.GetReleaseStep(), std::nullopt) << "the release step is set disabled";

    // With a count of 0, slot 0 is both first and closing: 48.5 / 97 = 0.5 beats at level 1 - 60 /
    // 240 = 0.75.
    Drop(Write("one.shp", ShapeBytes({{0.5, 48.5, 60.0}}, 0)));
    ExpectSteps({{0.5f, 0.75f, 0.0f}}, "no point: one step to T_0 at L_0");
    EXPECT_EQ(envelope.GetLoopEnd(), 0);
    EXPECT_TRUE(errors.details.empty());
}

TEST_F(EnvelopeFileImportTest, RefusedShapeFilesChangeNothingAndSayWhy)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        // Names the case in failure messages; the file itself is called bad.shp each time.
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short", ShapeBytes({{0.5, 97.0, 0.0}}, 0, 2048)},
        {"count 64 reads past the tables", ShapeBytes({{0.5, 97.0, 0.0}}, 64)},
        {"a NaN time", ShapeBytes({{0.5, nan, 0.0}}, 0)},
        {"an infinite level in the closing slot", ShapeBytes({{0.5, 97.0, 0.0}, {0.5, 194.0, infinity}}, 1)},
        {"an infinite curve", ShapeBytes({{-infinity, 97.0, 0.0}, {0.5, 194.0, 0.0}}, 1)},
    };
    // The steps are not set again between rounds, since a refused file must leave them alone.
    // Clearing the log makes the count of one hold for each case by itself.
    for (const auto& refused : cases)
    {
        errors.details.clear();
        Drop(Write("bad.shp", refused.bytes));
        ExpectUnchanged(refused.name);
        ASSERT_EQ(errors.details.size(), 1u) << refused.name;
        // The message has to name the file, so the user can tell which one was refused.
        EXPECT_NE(errors.details[0].find("bad.shp"), std::string::npos) << errors.details[0];
    }
    // Slots after the closing one are never read: whatever they hold is no reason to refuse.
    Drop(Write("tail.shp", ShapeBytes({{0.5, 97.0, 0.0}, {0.5, 194.0, 0.0}, {nan, nan, nan}}, 1)));
    // A count of 1 gives two steps: one to point 0 and the closing one. This file is accepted, so
    // the starting steps are gone from here on.
    EXPECT_EQ(envelope.GetNumPoints(), 2);

    // Levels out of the envelope's range are held to it.
    Drop(Write("loud.shp", ShapeBytes({{0.5, 97.0, -2400.0}, {0.5, 194.0, 0.0}}, 1)));
    // The level comes to 1 + 2400 / 240 = 11 and is held at 1.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[0].level, 1.0f);
}

TEST_F(EnvelopeFileImportTest, AShapeWhoseTimesGoBackGivesAStepOfNoLength)
{
    // Points at 2, 1 and 3 beats: the step back to 1 would last -1 beat and is held at 0; the closing step
    // still runs from point 1's time.
    Drop(Write("back.shp", ShapeBytes({{0.5, 194.0, 0.0}, {0.5, 97.0, 120.0}, {0.5, 291.0, 0.0}}, 2)));
    // The steps add up to 4 beats although the last point lies at 3, because the lost beat is not
    // taken off the closing step.
    ExpectSteps({{2.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {2.0f, 1.0f, 0.0f}}, "a time going back");
    EXPECT_TRUE(errors.details.empty());
}

TEST_F(EnvelopeFileImportTest, PointListsFollowTheShapeCodeOfThePointBefore)
{
    Drop(Write("list.env",
               test::EnvListText({{0.01f, 0.5f, 0.75f, 3}, {0.02f, 1.0f, 0.0f, 7}, {0.04f, 5.0f, 0.2f, 0}})));
    // Point 0 after the zero point of code 0: a plain step. Point 1 after code 3: half at D = 0.75, half at
    // its level. Point 2 after code 7, the last: a jump to D, then a fall of 0.0625 beats; level 5 held at 1.
    ExpectSteps({{1.0f, 0.5f, 0.0f},
                 {0.0f, 0.75f, 0.0f},
                 {0.5f, 0.75f, 0.0f},
                 {0.0f, 1.0f, 0.0f},
                 {0.5f, 1.0f, 0.0f},
                 {0.0f, 0.0f, 0.0f},
                 {0.0625f, 1.0f, -0.97f}},
                "three points");
    // A time of 0.01 in the file makes 1 beat, so the 0.01 from point 0 to point 1 makes the two
    // halves of 0.5 seen above.
    EXPECT_TRUE(SyncsToHost());
    // Seven steps give a loop end of 5, which leaves the final fall outside the loop.
    EXPECT_EQ(envelope.GetLoopEnd(), 5) << "m - 2";

    Drop(Write("stairs.env",
               test::EnvListText({{0.01f, 0.0f, 1.0f, 20}, {0.09f, 0.0f, 0.0f, 0}, {0.1f, 0.0f, 0.0f, 0}})));
    // The 0.08 between the first two points is 8 beats, split into eight holds of 1 beat. Each
    // hold follows a jump of no length, so this point alone makes 16 steps; the points on either
    // side make one each.
    EXPECT_EQ(envelope.GetNumPoints(), 1 + 16 + 1) << "code 20: eight holds, each after a jump";
    // Jumps stand at the odd indices and holds at the even ones, so index 2 is the first hold.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].time, 1.0f);
    // Index 9 is the jump to the fifth hold.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[9].level, 0.75f);

    Drop(Write("single.env", test::EnvListText({{0.5f, 0.25f, 0.0f, 0}})));
    // The last point lasts 0.0625 beats whatever its time says: 0.5 here and 0.04 in the list
    // above both end that way.
    ExpectSteps({{0.0625f, 0.25f, 0.0f}}, "one point");
    EXPECT_FALSE(envelope.HasLoop()) << "a loop end of m - 2 = -1 names no step";

    // Bytes that are not digits, invalid UTF-8 among them, are skipped: the level reads 0x3e800000, code 0.
    Drop(Write("raw.env", "<ENV><p t=\"3f000000\" l=\"3e\xe0\xe0\xe0"
                          "80z0000\" c=\"0\" s=\"0\xcb\xcb\"/></ENV>"));
    // The digits left are 3e, 80 and 0000, the bits of 0.25. The literal above is split before 80
    // because a hexadecimal escape takes in every hexadecimal digit that follows it.
    ExpectSteps({{0.0625f, 0.25f, 0.0f}}, "a level among bytes that are not UTF-8");

    // The root is right and no point follows, so this is a valid empty list and not a refusal.
    Drop(Write("empty.env", "<ENV><q/></ENV>"));
    EXPECT_EQ(envelope.GetNumPoints(), 0) << "no point element empties the envelope";
    EXPECT_FALSE(envelope.HasLoop());
    EXPECT_TRUE(errors.details.empty());
}

TEST_F(EnvelopeFileImportTest, RefusedPointListsChangeNothing)
{
    // Covers a wrong root, broken XML and non-finite numbers in two different attributes. Each
    // must be turned down before the envelope is touched.
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"another root", test::EnvListText({{0.01f, 0.5f, 0.0f, 0}}, "SHAPE")},
        {"not XML", "<ENV><p t="},
        {"a NaN level", test::EnvListText({{0.01f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0}})},
        {"an infinite time", test::EnvListText({{std::numeric_limits<float>::infinity(), 0.5f, 0.0f, 0}})},
    };
    for (const auto& refused : cases)
    {
        errors.details.clear();
        Drop(Write("bad.env", refused.text));
        ExpectUnchanged(refused.name);
        EXPECT_EQ(errors.details.size(), 1u) << refused.name;
    }
}

TEST_F(EnvelopeFileImportTest, MidiNotesJumpAndFallWithOverlapsCutAtTheNextStart)
{
    // Division 96: a note at tick 0 for half a beat, then two that overlap (the first cut at the second's
    // start), the note-off order following the keys.
    Drop(Write("notes.MID", MidiBytes(96, {{0, 0x90, 60, 127},
                                           {48, 0x80, 60, 0},
                                           {96, 0x90, 62, 127},
                                           {144, 0x91, 64, 127},
                                           {240, 0x90, 62, 0},
                                           {288, 0x81, 64, 0}})));
    // Half a beat is 48 ticks. The first note ends at 48, leaving a gap of 0.5 until tick 96; the
    // second would last to 240 but is cut at 144, giving 0.5; the third runs from 144 to 288,
    // giving 1.5. A note-on with velocity 0, as at tick 240, ends its note. Together the steps
    // last 288 / 96 = 3 beats.
    ExpectSteps({{0.0f, 0.0f, 0.0f},
                 {0.0f, 1.0f, 0.0f},
                 {0.5f, 0.0f, -0.97f},
                 {0.5f, 0.0f, 0.0f},
                 {0.0f, 1.0f, 0.0f},
                 {0.5f, 0.0f, -0.97f},
                 {0.0f, 1.0f, 0.0f},
                 {1.5f, 0.0f, -0.97f}},
                "three notes");
    // The last of the eight steps: a note list loops whole, unlike a point list.
    EXPECT_EQ(envelope.GetLoopEnd(), 7);
    EXPECT_TRUE(errors.details.empty());

    // The notes replaced the steps and set a loop, so both must be back at the start before the
    // refusals are checked.
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
    // A division of 0 would be divided by. One with its top bit set counts ticks per video frame
    // instead of per quarter note: 0xE728 stands for 25 frames a second with 40 ticks each.
    for (const std::uint16_t division : {std::uint16_t{0}, std::uint16_t{0xE728}})
    {
        errors.details.clear();
        Drop(Write("frames.mid", MidiBytes(division, {{0, 0x90, 60, 127}, {48, 0x80, 60, 0}})));
        ExpectUnchanged("a division without ticks per quarter note");
        ASSERT_EQ(errors.details.size(), 1u);
        EXPECT_NE(errors.details[0].find("division"), std::string::npos) << errors.details[0];
    }
    errors.details.clear();
    Drop(Write("broken.midi", "MThd\x00\x00\x00\x06"));
    ExpectUnchanged("a file the reader rejects");
    EXPECT_EQ(errors.details.size(), 1u);
}

TEST_F(EnvelopeFileImportTest, TransientNotesTakeTheLoudestSliceAsOneAndSilentSlicesAsOne)
{
    vyr::Scoopex::SliceSettings settings;
    settings.useTransients = true;
    vyr::Scoopex::LoopTiming timing;
    timing.bars = 1;
    timing.beatsPerBar = 4;
    // The disabled marker is also the strongest, so it would change both the first note's end and
    // the loudest level if it were counted.
    settings.markers = {{vyr::Scoopex::SliceMarker::Transient, 0, 0, true, false, false, 0.5f},
                        {vyr::Scoopex::SliceMarker::Transient, 0, 1000, true, false, true, 0.9f},
                        {vyr::Scoopex::SliceMarker::Transient, 0, 2000, true, false, false, 0.25f}};
    const std::vector<vyr::EnvelopeNote> notes = vyr::NotesFromSlices(settings, timing, 4000);
    // 4000 frames over 4 beats are 1000 frames a beat. The first slice runs to 2000, past the
    // disabled marker, and lasts 2 beats. The levels are 0.5 / 0.5 = 1 and 0.25 / 0.5 = 0.5.
    ASSERT_EQ(notes.size(), 2u) << "the disabled marker takes no part";
    EXPECT_DOUBLE_EQ(notes[0].length, 2.0);
    EXPECT_DOUBLE_EQ(notes[0].level, 1.0);
    EXPECT_DOUBLE_EQ(notes[1].start, 2.0);
    EXPECT_DOUBLE_EQ(notes[1].length, 2.0) << "the last lasts to the loop's end";
    EXPECT_DOUBLE_EQ(notes[1].level, 0.5);

    // With every strength at zero the loudest is zero as well, and dividing by it would give NaN.
    for (auto& marker : settings.markers)
        marker.strength = 0.0f;
    for (const vyr::EnvelopeNote& note : vyr::NotesFromSlices(settings, timing, 4000))
        EXPECT_DOUBLE_EQ(note.level, 1.0) << "no loudest level to divide by";
    // A loop of no frames has no length to spread the beats over, so it gives no notes.
    EXPECT_TRUE(vyr::NotesFromSlices(settings, timing, 0).empty());

    vyr::ApplyNoteList(envelope, {});
    EXPECT_EQ(envelope.GetNumPoints(), 0);
    EXPECT_FALSE(envelope.HasLoop()) << "no note: the loop end would be -1";
}

TEST_F(EnvelopeFileImportTest, TheTransientKeyImportsTheStoredSlicesAndABadChunkOnlyWarns)
{
    vyr::Scoopex::SliceSettings settings;
    settings.useTransients = true;
    // The region and both markers are in frames: 2400 of 4800 frames is half of one bar of four
    // beats.
    settings.regionEnd = 4800;
    settings.markers = {{vyr::Scoopex::SliceMarker::Transient, 0, 0, true, false, false, 1.0f},
                        {vyr::Scoopex::SliceMarker::Transient, 0, 2400, true, false, false, 0.5f}};
    vyr::Scoopex::LoopTiming timing;
    timing.bars = 1;
    timing.beatsPerBar = 4;
    timing.beatUnit = 4;
    std::vector<std::uint8_t> chunk;
    vyr::Scoopex::Loop::WriteLoopData(settings, timing, {}, chunk);
    const std::vector<std::int16_t> frames(4800, 1000);
    const vyr::Path loop =
        Write("loop.wav", vyr::test::Pcm16WavBytes(48000, 1, frames,
                                                   {{"Lupx", std::string(chunk.begin(), chunk.end())}}));
    // Passes the method by name, as a held key would, so neither the keyboard nor the dialog takes
    // part.
    content->ImportPath(loop, vyr::String("Transients"));
    // (0, 0, 0), then each slice's jump and fall; the second starts where the first ends, so no gap step.
    ASSERT_EQ(envelope.GetNumPoints(), 5);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].time, 2.0f) << "the first slice falls over half the four beats";
    // Index 3 is the second slice's jump; its 0.5 is its strength over the loudest, 1.0.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[3].level, 0.5f);
    EXPECT_EQ(envelope.GetLoopEnd(), 4);
    EXPECT_EQ(OpenDialog(), nullptr) << "a key held asks nothing";

    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
    // The chunk carries the right name but only four bytes of content, too few to hold any loop
    // data.
    const vyr::Path broken =
        Write("broken.wav", vyr::test::Pcm16WavBytes(48000, 1, frames, {{"Lupx", "LUPX"}}));
    content->ImportPath(broken, vyr::String("Transients"));
    ExpectUnchanged("a chunk that does not read");
    juce::AlertWindow* warning = OpenDialog();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->getName(), juce::String("Loop import"));
    warning->exitModalState(0);
    // Leaving the modal state takes effect only once messages are handled. Without this wait the
    // warning could still be open when the next test looks for a dialog.
    test::PumpEditorMessagesUntil([] { return OpenDialog() == nullptr; });
}

TEST_F(EnvelopeFileImportTest, AnAudioFileWithoutAKeyAsksForTheMethod)
{
    const vyr::Path audio = WriteDecay();
    // 0 is the answer for cancel, 1 for accept. Both rounds choose the same method, so only the
    // answer can make the difference.
    for (const int answer : {0, 1})
    {
        // Needed in each round, as an accepted answer replaces the steps.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
        Drop(audio);
        ExpectUnchanged("nothing before the answer");
        // The dialog does not have to be open when the drop returns, so it is waited for.
        ASSERT_TRUE(test::PumpEditorMessagesUntil([] { return OpenDialog() != nullptr; }));
        juce::AlertWindow* dialog = OpenDialog();
        EXPECT_EQ(dialog->getName(), juce::String("Extract Audio Envelope"));
        juce::ComboBox* methods = dialog->getComboBoxComponent("Method");
        ASSERT_NE(methods, nullptr);
        EXPECT_EQ(methods->getNumItems(), 5);
        EXPECT_EQ(methods->getSelectedItemIndex(), 0);
        // Moves off the preselected first entry, so the choice made in the dialog has to be read.
        methods->setSelectedItemIndex(1);
        dialog->exitModalState(answer);
        // The answer arrives with the modal manager's next update.
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
        // The condition of the wait above never holds, so it runs its full 200 ms. A cancelled
        // dialog thus has time to do harm before the steps are checked.
        EXPECT_EQ(OpenDialog(), nullptr);
        if (answer == 0)
            ExpectUnchanged("cancelled");
        else
            EXPECT_GT(envelope.GetNumPoints(), 2) << "the peak curve";
    }
}

TEST_F(EnvelopeFileImportTest, AKeyHeldWhileDroppingAnAudioFileChoosesItsMethodWithoutAsking)
{
    const vyr::Path audio = WriteDecay();
    // Reference curves, one for each method, against which the drops with a held key are compared
    // below.
    std::vector<std::vector<EnvelopeStepValues>> byMethod;
    for (const char* method : {"Peak", "RMS"})
    {
        content->ImportPath(audio, vyr::String(method));
        byMethod.push_back(Steps());
    }
    ASSERT_EQ(byMethod[0].size(), byMethod[1].size());
    float apart = 0.0f;
    for (std::size_t i = 0; i < byMethod[0].size(); ++i)
        apart = std::max(apart, std::fabs(byMethod[0][i].level - byMethod[1][i].level));
    // Guards the comparison: if both curves were alike, a key that chose the wrong method would
    // pass unnoticed.
    ASSERT_GT(apart, 0.01f) << "the two methods tell apart";

    juce::Component window;
    window.setSize(40, 40);
    // Puts the component on the desktop, which gives it a native window for the simulated key
    // events.
    window.addToDesktop(0);
    // Whatever fails, the later tests of this program find no key held.
    const struct ReleaseKeys
    {
        juce::Component& window;
        // The guard is declared after the window and so runs while the window still exists, also
        // when a fatal assertion leaves the test early.
        ~ReleaseKeys() { test::SetKeyHeld(window, 0, false); }
    } releaseKeys{window};
    const struct
    {
        int key;
        // Index into the reference curves: 0 for peak, 1 for RMS.
        std::size_t method;
    } cases[] = {{'P', 0}, {'R', 1}};
    for (const auto& held : cases)
    {
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
        // P is not released before the round with R; the check that the other key is up makes sure
        // it does not linger.
        test::SetKeyHeld(window, held.key, true);
        ASSERT_TRUE(juce::KeyPress::isKeyCurrentlyDown(held.key));
        ASSERT_FALSE(juce::KeyPress::isKeyCurrentlyDown(held.key == 'P' ? 'R' : 'P')) << "only the one key";
        Drop(audio);
        EXPECT_EQ(OpenDialog(), nullptr) << "a key held asks nothing";
        ExpectSteps(byMethod[held.method], held.key == 'P' ? "P: the peak curve" : "R: the RMS curve");
    }

    // Key 0 with false lets go of every key, as the check on R confirms.
    test::SetKeyHeld(window, 0, false);
    ASSERT_FALSE(juce::KeyPress::isKeyCurrentlyDown('R'));
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
    Drop(audio);
    // The counterpart to the rounds above: the same file, with no key held, brings up the dialog
    // again.
    ASSERT_TRUE(test::PumpEditorMessagesUntil([] { return OpenDialog() != nullptr; })) << "released: it asks";
    ExpectUnchanged("nothing before the answer");
    // Cancelled and waited for, so no dialog is left open for the tests that follow.
    OpenDialog()->exitModalState(0);
    test::PumpEditorMessagesUntil([] { return OpenDialog() == nullptr; });
}

TEST_F(EnvelopeFileImportTest, OnlyTheFirstFileOfAFreeEnvelopeCounts)
{
    const vyr::Path list =
        Write("list.env", test::EnvListText({{0.01f, 0.5f, 0.0f, 0}, {0.02f, 1.0f, 0.0f, 0}}));
    const vyr::Path text = Write("notes.txt", "not an envelope");
    // The same two files in both orders: only the first path decides, and what comes after neither
    // helps nor hinders.
    EXPECT_TRUE(content->IsInterestedInPaths({list, text}));
    EXPECT_FALSE(content->IsInterestedInPaths({text, list}));
    EXPECT_FALSE(content->IsInterestedInPaths({PathOf(folder)}));

    content->PathDragEnter({list}, 1, 1);
    EXPECT_TRUE(content->IsDropHighlighted());
    content->PathDragExit({list});
    EXPECT_FALSE(content->IsDropHighlighted());

    // Drops without asking for interest first, so the drop itself has to turn the wrong file away.
    content->PathDropped({text, list}, 1, 1);
    ExpectUnchanged("the first path is no envelope file");
    content->PathDropped({PathOf(folder)}, 1, 1);
    ExpectUnchanged("a folder");
    content->PathDropped({PathOf(folder.getChildFile("missing.shp"))}, 1, 1);
    ExpectUnchanged("a missing file");
    // The count covers all three drops: the text file and the folder are passed over without an
    // error, while the missing file has a known extension and fails on reading.
    EXPECT_EQ(errors.details.size(), 1u) << "the missing file is reported";
    // Folders named as envelope or audio files, and an audio name over bytes no reader takes.
    for (const char* name : {"shapes.shp", "points.env", "notes.mid", "sound.wav"})
    {
        // The extension alone would let these through, so they show that a folder is recognised as
        // one whatever its name.
        ASSERT_TRUE(folder.getChildFile(name).createDirectory());
        content->PathDropped({PathOf(folder.getChildFile(name))}, 1, 1);
        ExpectUnchanged(name);
    }
    content->PathDropped({Write("noise.wav", "RIFF\x04\x00\x00\x00WAVEjunk")}, 1, 1);
    ExpectUnchanged("an audio file that does not read");
    content->PathDropped({list, text}, 1, 1);
    // Two points of code 0 make one step each.
    EXPECT_EQ(envelope.GetNumPoints(), 2);

    rig.Add<vyr::AHD>("Ahd");
    EXPECT_FALSE(rig.Open("/Ahd").GetContent()->IsInterestedInPaths({list})) << "AHD takes no file";
}

TEST_F(EnvelopeFileImportTest, ExtensionsInCapitalsReadAsTheirLowerCase)
{
    const std::string list = test::EnvListText({{0.01f, 0.5f, 0.0f, 0}, {0.02f, 1.0f, 0.0f, 0}});
    const std::string notes = MidiBytes(96, {{0, 0x90, 60, 127}, {48, 0x80, 60, 0}});
    const struct
    {
        const char* lower;
        const char* capitals;
        std::string bytes;
    } cases[] = {
        {"list.env", "LIST.ENV", list},
        {"list.env", "List.Env", list},
        {"notes.midi", "NOTES.MIDI", notes},
        {"shape.shp", "SHAPE.SHP", ShapeBytes({{0.5, 97.0, 0.0}, {0.5, 194.0, 0.0}}, 1)},
    };
    for (const auto& file : cases)
    {
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
        Drop(Write(file.lower, file.bytes));
        // The result under the lower-case name serves as the reference, so no expected numbers are
        // needed for the individual formats.
        const std::vector<EnvelopeStepValues> expected = Steps();
        // Without this, an import that did nothing under either name would compare equal. The
        // first step lasts 1 beat for the list and the shape and 0 for the notes, never 0.25.
        ASSERT_NE(expected.front().duration, 0.25f) << file.lower << " replaces the steps";
        // Restores the start, so the second import cannot pass on what the first one left behind.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.25f, 0.5f}, {0.25f, 0.75f}});
        const vyr::Path path = Write(file.capitals, file.bytes);
        EXPECT_TRUE(content->IsInterestedInPaths({path})) << file.capitals;
        Drop(path);
        ExpectSteps(expected, file.capitals);
    }
    EXPECT_TRUE(errors.details.empty());
    // Only the interest is asked for here: dropping an audio file without a key would open the
    // dialog.
    const std::vector<float> level(4800, 0.5f);
    EXPECT_TRUE(
        content->IsInterestedInPaths({Write("LEVEL.WAV", vyr::test::Float32MonoWavBytes(48000, level))}));
}

TEST_F(EnvelopeFileImportTest, ASampleWithATempoAndWholeBarsGivesBeatsAndALoop)
{
    // The tempo and musical length come from the loop-analysis chunk: 2 bars of 4 beats over 1 s is 480 bpm.
    for (const std::uint32_t beats : {0u, 1u})
    {
        // Two bars of four beats make 8 beats; the second round adds one for 9. Over the same
        // second of audio that is 540 bpm, and no longer a whole number of bars.
        vyr::Scoopex::SliceSettings settings;
        settings.regionEnd = 48000;
        vyr::Scoopex::LoopTiming timing;
        timing.bars = 2;
        timing.beats = beats;
        timing.beatsPerBar = 4;
        timing.beatUnit = 4;
        std::vector<std::uint8_t> chunk;
        vyr::Scoopex::Loop::WriteLoopData(settings, timing, {}, chunk);
        std::vector<std::int16_t> frames(48000);
        for (std::size_t n = 0; n < frames.size(); ++n)
            frames[n] = static_cast<std::int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(n)));
        const vyr::Path loop =
            Write("bars.wav", vyr::test::Pcm16WavBytes(48000, 1, frames,
                                                       {{"Lupx", std::string(chunk.begin(), chunk.end())}}));
        // Called directly, without the editor, so the result depends on the file and the method
        // alone.
        vyr::ExtractAudioEnvelope(&envelope, loop, vyr::String("RMS"));
        ASSERT_GE(envelope.GetNumPoints(), 2);
        EXPECT_TRUE(SyncsToHost()) << "times in beats";
        // Step times are durations, so their sum is the length of the whole curve. The tolerance
        // of 0.2 beats still tells 8 from 9.
        float total = 0.0f;
        for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
            total += envelope.GetPoints()[i].time;
        EXPECT_NEAR(total, 8.0f + static_cast<float>(beats), 0.2f) << "the file's length in beats";
        EXPECT_EQ(envelope.HasLoop(), beats == 0) << "looped whole only over whole bars";
        // The loop then ends on the very last step, covering the file from start to end.
        if (beats == 0)
            EXPECT_EQ(envelope.GetLoopEnd(), envelope.GetNumPoints() - 1);
    }
}
} // namespace
} // namespace tzr
