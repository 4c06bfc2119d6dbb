/*
 * Exercises SampleEditor through the frames it leaves behind: a test builds a small in-memory
 * sample, applies a numbered operation or executes a command object on it, and compares the
 * interleaved values with figures given by hand or by a plain loop. Undo and redo are then checked
 * against snapshots taken earlier. Ranges are in frames and half-open, so 1 to 5 touches frames 1,
 * 2, 3 and 4. The editor keeps a history per SampleRef, and the later tests check how it tracks
 * modifications, saving, bad input and the deletion of a reference, also on another thread.
 */
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleStructureCommands.h"
#include "Vyr/UI/SampleEditor/SampleValueCommands.h"

#include "Vyr/UI/SampleEditor/SampleEditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

using vyr::MemorySample;
using vyr::MemorySampleImpl;
using vyr::SampleEditor;
using vyr::SampleRef;
using vyr::test::sampleeditor::Frames;
using vyr::test::sampleeditor::MakeMemory;

namespace
{
/** Frames 0..n-1 with channel c of frame f holding (f + 1) / 64 + c / 8. */
std::vector<float> Ramp(uint32_t channels, uint32_t frames)
{
    // Ramp(2, 2) gives 1/64, 9/64, 2/64, 10/64. The values are multiples of 1/64 and never zero,
    // so they are exact in float and a silenced frame cannot be mistaken for an untouched one.
    std::vector<float> values;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            values.push_back(static_cast<float>(f + 1) / 64.0f + static_cast<float>(c) / 8.0f);
    return values;
}

std::vector<std::string> Names(const std::vector<vyr::String>& names)
{
    std::vector<std::string> out;
    for (const vyr::String& name : names)
        out.emplace_back(name.CStr());
    return out;
}

/** A fresh editor per test, so that histories never leak between tests. */
struct SampleEditorTest : ::testing::Test
{
    SampleEditor editor;
};
} // namespace

// The range 1 to 5 has four frames, so the gain moves by 1/4 a frame: i/4 on the way in, 1 - i/4
// on the way out. Neither fade reaches its far end inside the range; a fade-in stops at 0.75,
// which turns 0.5 into 0.375.
TEST_F(SampleEditorTest, FadesAreLinearWithTheEditorsReferenceAndUndo)
{
    const struct
    {
        int32_t operation;
        const char* name;
        std::vector<float> gains;
    } cases[] = {
        {SampleEditor::FadeIn, "FadeIn", {0.0f, 0.25f, 0.5f, 0.75f}},
        {SampleEditor::FadeOut, "FadeOut", {1.0f, 0.75f, 0.5f, 0.25f}},
    };
    for (const auto& test : cases)
    {
        SampleRef sample(MakeMemory<float>(1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
        ASSERT_TRUE(editor.ApplyOperation(sample, test.operation, 1, 5));
        EXPECT_EQ(std::string(editor.GetUndoCommand(sample)->GetName().CStr()), test.name);
        const std::vector<float> faded = Frames(sample);
        EXPECT_FLOAT_EQ(faded[0], 0.5f) << test.name;
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(faded[1 + i], 0.5f * test.gains[i]) << test.name << " frame " << i;
        EXPECT_FLOAT_EQ(faded[5], 0.5f) << test.name;
        editor.Undo(sample);
        EXPECT_EQ(Frames(sample), std::vector<float>(6, 0.5f)) << test.name;
    }
}

TEST_F(SampleEditorTest, LongFadesGiveTheSerialSumsGainsBitForBit)
{
    // The gains of frame i come from x advanced by 1 / length once a frame in double precision; the fast
    // path must give exactly those over every binade of x, for each channel layout it has a loop for.
    const uint32_t lengths[] = {1, 2, 3, 5, 17, 1000, 44101, (1u << 17) + 3, 1000003};
    for (const uint32_t channels : {1u, 2u, 3u})
        for (const uint32_t length : lengths)
            for (const bool fadeIn : {true, false})
            {
                // With ones as input, each output value is the gain itself and can be compared
                // without a tolerance.
                SampleRef sample(MakeMemory<float>(channels, std::vector<float>(std::size_t{length} * channels, 1.0f)));
                ASSERT_TRUE(editor.ApplyOperation(sample, fadeIn ? SampleEditor::FadeIn : SampleEditor::FadeOut, 0,
                                                  length));
                const std::vector<float> faded = Frames(sample);
                const double step = 1.0 / length;
                double x = 0.0;
                uint32_t wrong = 0;
                // x has to be summed here too: i * step can round differently from repeated
                // addition, and the comparison allows no difference.
                for (uint32_t i = 0; i < length; ++i, x += step)
                {
                    const auto gain = static_cast<float>(fadeIn ? x : 1.0 - x);
                    for (uint32_t c = 0; c < channels; ++c)
                        wrong += faded[std::size_t{i} * channels + c] != gain ? 1 : 0;
                }
                EXPECT_EQ(wrong, 0u) << length << " frames, " << channels << " channels, fade in " << fadeIn;
                editor.Undo(sample);
                EXPECT_EQ(Frames(sample), std::vector<float>(std::size_t{length} * channels, 1.0f)) << length;
            }
}

TEST_F(SampleEditorTest, EditsAfterAnUndoTakeOverItsCopyAndStayExact)
{
    // Each new edit copies into the buffer of the command it drops from the redo list, whatever the sizes
    // and storage; undo and redo must still restore and repeat exactly.
    for (const bool shorts : {false, true})
    {
        SampleRef sample(shorts ? MakeMemory<short>(2, Ramp(2, 40)) : MakeMemory<float>(2, Ramp(2, 40)));
        const std::vector<float> original = Frames(sample);
        ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Normalize, 0, 40));
        editor.Undo(sample);
        // This fade drops the undone 40-frame Normalize, so the buffer it takes over is larger
        // than its 30 frames need. Further down, the same fade takes over from the 6-frame Silence
        // and the buffer is too small.
        ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::FadeIn, 5, 35));
        const std::vector<float> faded = Frames(sample);
        EXPECT_FALSE(editor.CanRedo(sample));
        editor.Undo(sample);
        EXPECT_EQ(Frames(sample), original);
        ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Silence, 2, 8));
        editor.Undo(sample);
        ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::FadeIn, 5, 35));
        EXPECT_EQ(Frames(sample), faded) << "the same edit gives the same frames";
        ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Normalize, 0, 40));
        const std::vector<float> normalized = Frames(sample);
        editor.Undo(sample);
        EXPECT_EQ(Frames(sample), faded);
        editor.Redo(sample);
        EXPECT_EQ(Frames(sample), normalized);
        editor.Undo(sample);
        editor.Undo(sample);
        EXPECT_EQ(Frames(sample), original) << "storage " << (shorts ? "16-bit" : "float");
    }
}

TEST_F(SampleEditorTest, NormalizeScalesToFullScaleInEitherStorage)
{
    // The range 1 to 3 holds -0.25, 0.5, 0.1 and -0.1. Its peak of 0.5 is taken over both
    // channels, so the gain is 2 for each of them; the 0.9 in frame 0 is louder but lies outside
    // and has no say.
    SampleRef floats(MakeMemory<float>(2, {0.9f, 0.0f, -0.25f, 0.5f, 0.1f, -0.1f, 0.0f, 0.0f}));
    ASSERT_TRUE(editor.ApplyOperation(floats, SampleEditor::Normalize, 1, 3));
    EXPECT_EQ(Frames(floats), (std::vector<float>{0.9f, 0.0f, -0.5f, 1.0f, 0.2f, -0.2f, 0.0f, 0.0f}));
    // Frame 3 is silent, so its peak is 0 and a reciprocal gain would be infinite; zero times
    // infinity is NaN, which the check below would reject.
    ASSERT_TRUE(editor.ApplyOperation(floats, SampleEditor::Normalize, 3, 4));
    EXPECT_EQ(Frames(floats)[6], 0.0f) << "a silent range stays silent";

    SampleRef shorts(MakeMemory<short>(1, {-16384.0f / 32768.0f, 8192.0f / 32768.0f}));
    ASSERT_TRUE(editor.ApplyOperation(shorts, SampleEditor::Normalize, 0, 2));
    // The raw data has one frame ahead of frame 0, so with one channel frame 0 is at index 1. The
    // pointer is read again after the undo, which relies on the undo writing into the same buffer.
    const auto* stored = static_cast<const short*>(shorts.GetMemorySample()->GetRawData());
    // An exact doubling of -16384 and 8192 would give -32768 and 16384; the conversion back to 16
    // bits lands slightly nearer zero, and these numbers pin that.
    EXPECT_EQ(stored[1], -32766);
    EXPECT_EQ(stored[2], 16383);
    editor.Undo(shorts);
    EXPECT_EQ(stored[1], -16384);
    EXPECT_EQ(stored[2], 8192);
}

TEST_F(SampleEditorTest, NormalizeOfFloatsScalesEveryValueOfTheRangeByTheReciprocalPeakAndUndoes)
{
    // Ranges of every length up to a few vectors, at several starts, mono and stereo: each value of the range
    // becomes value * (1 / peak), the rest stays, and undo restores every value exactly (the undo copy is
    // written in vectors from the end of the range, and one value at a time around them).
    for (const uint32_t channels : {1u, 2u})
        for (const uint32_t start : {0u, 1u, 3u})
            for (uint32_t length = 1; length <= 13; ++length)
            {
                const uint32_t frames = start + length + 2;
                std::vector<float> values(std::size_t{frames} * channels);
                uint32_t seed = length * 131u + start;
                // The unsigned arithmetic wraps by design. The shift leaves 24 bits, which a float
                // holds exactly, so the values run from -0.5 up to but not including 0.5 and are
                // the same on each run.
                for (float& v : values)
                    v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
                SampleRef sample(MakeMemory<float>(channels, values));
                const std::vector<float> before = Frames(sample);
                ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Normalize, start, start + length));
                float peak = 0.0f;
                for (std::size_t i = std::size_t{start} * channels; i < std::size_t{start + length} * channels; ++i)
                    peak = std::max(peak, std::abs(before[i]));
                // Multiplying by the reciprocal can differ in the last bit from dividing by the
                // peak, and the comparison is exact, so the gain has to be formed this way here
                // too.
                const float gain = 1.0f / peak;
                std::vector<float> expected = before;
                for (std::size_t i = std::size_t{start} * channels; i < std::size_t{start + length} * channels; ++i)
                    expected[i] *= gain;
                EXPECT_EQ(Frames(sample), expected) << channels << " channels, start " << start << ", " << length;
                editor.Undo(sample);
                EXPECT_EQ(Frames(sample), before) << channels << " channels, start " << start << ", " << length;
            }
}

TEST_F(SampleEditorTest, NormalizeOfALongRangeFindsThePeakAnywhereAndIgnoresNotANumber)
{
    // A range long enough to be scanned and scaled in parts at once (stereo, 16 MB): the peak lies in its
    // last frames and NaN values sit around its middle, where two parts meet; the result is the serial one,
    // value for value, and undo restores it bit for bit.
    constexpr uint32_t kFrames = (1u << 21) + 5;
    std::vector<float> values(std::size_t{kFrames} * 2);
    uint32_t seed = 7;
    for (float& v : values)
        v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f * 0.5f - 0.25f;
    // This is channel 1 of the last frame but one. The value is negative, so a scan for the
    // largest value instead of the largest magnitude would miss it.
    values[values.size() - 3] = -0.75f;
    const std::size_t middle = values.size() / 2;
    for (std::size_t i = middle - 24; i <= middle + 24; ++i)
        values[i] = std::nanf("");
    SampleRef sample(MakeMemory<float>(2, values));
    const std::vector<float> before = Frames(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Normalize, 0, kFrames));
    const std::vector<float> after = Frames(sample);
    const float gain = 1.0f / 0.75f;
    std::size_t wrong = 0;
    // NaN is unequal to itself, so those values are checked for staying NaN and the others for the
    // exact product.
    for (std::size_t i = 0; i < before.size(); ++i)
        wrong += std::isnan(before[i]) ? !std::isnan(after[i]) : after[i] != before[i] * gain;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(after[values.size() - 3], -1.0f);
    editor.Undo(sample);
    const std::vector<float> restored = Frames(sample);
    // Compared as bytes, because vectors holding NaN never compare equal.
    EXPECT_EQ(std::memcmp(restored.data(), before.data(), before.size() * sizeof(float)), 0);
}

TEST_F(SampleEditorTest, ReverseOfAnOddLengthKeepsTheMiddleFrameAndTheChannelsTogether)
{
    SampleRef sample(MakeMemory<short>(2, Ramp(2, 7)));
    const std::vector<float> before = Frames(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Reverse, 1, 6));
    const std::vector<float> after = Frames(sample);
    // Entry f is the frame that ends up at f. Inside the range it is 6 - f, so 1 and 5 trade
    // places, 2 and 4 as well, and 3 stays.
    const uint32_t expectedSource[] = {0, 5, 4, 3, 2, 1, 6};
    // Checking each channel shows that frames move whole; reversing the interleaved values would
    // also swap the two channels.
    for (uint32_t f = 0; f < 7; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(after[f * 2 + c], before[expectedSource[f] * 2 + c]) << f << "," << c;
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before);
}

TEST_F(SampleEditorTest, SilenceZeroesOnlyTheRange)
{
    SampleRef sample(MakeMemory<float>(1, Ramp(1, 5)));
    const std::vector<float> before = Frames(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Silence, 1, 4));
    EXPECT_EQ(Frames(sample), (std::vector<float>{before[0], 0.0f, 0.0f, 0.0f, before[4]}));
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before);
}

TEST_F(SampleEditorTest, DeleteUndoRestoresTheFramesButNotALoopInsideTheRange)
{
    MemorySample* memory = MakeMemory<float>(1, Ramp(1, 20));
    // This is a reference into the sample's own info, so the loop is really set on the sample. It
    // runs from 6 to 9, wholly inside the deleted 5 to 10.
    vyr::SamplePlaybackOptions& options = memory->GetInfo().playbackOptions;
    options.loopEnabled = true;
    options.loop.start = 6;
    options.loop.end = 9;
    SampleRef sample(memory);
    const std::vector<float> before = Frames(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Delete, 5, 10));
    EXPECT_EQ(sample.GetMemorySample()->GetInfo().frames, 15u);
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before);
    const vyr::SamplePlaybackOptions& after = sample.GetMemorySample()->GetInfo().playbackOptions;
    // Any change to the loop passes: a disabled loop is enough, and so is a moved start or end.
    EXPECT_FALSE(after.loopEnabled && after.loop.start == 6 && after.loop.end == 9)
        << "the removal dropped the loop, the re-insertion does not bring it back";
}

TEST_F(SampleEditorTest, PasteMapsChannelsReplacesTheSelectionAndUndoes)
{
    const std::shared_ptr<const MemorySample> mono(MakeMemory<float>(1, {0.25f, 0.5f}));
    const std::shared_ptr<const MemorySample> stereo(MakeMemory<float>(2, {0.25f, -0.25f, 0.5f, -0.5f}));

    SampleRef stereoTarget(MakeMemory<float>(2, Ramp(2, 3)));
    const std::vector<float> stereoBefore = Frames(stereoTarget);
    // Equal start and end select nothing, so the clip is inserted before frame 1 and the sample
    // grows from 3 to 5 frames. The mono clip goes to both channels.
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SamplePasteCommand>(&stereoTarget, mono, 1, 1)));
    EXPECT_EQ(Frames(stereoTarget), (std::vector<float>{stereoBefore[0], stereoBefore[1], 0.25f, 0.25f, 0.5f,
                                                        0.5f, stereoBefore[2], stereoBefore[3], stereoBefore[4],
                                                        stereoBefore[5]}));
    editor.Undo(stereoTarget);
    EXPECT_EQ(Frames(stereoTarget), stereoBefore) << "the undo of an insertion removes exactly the clip";

    SampleRef monoTarget(MakeMemory<float>(1, Ramp(1, 4)));
    const std::vector<float> monoBefore = Frames(monoTarget);
    // The selected frames 1 and 2 give way to a clip of the same length. A mono target takes
    // channel 0 of the stereo clip; an average of both channels would give zeros here.
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SamplePasteCommand>(&monoTarget, stereo, 1, 3)));
    EXPECT_EQ(Frames(monoTarget), (std::vector<float>{monoBefore[0], 0.25f, 0.5f, monoBefore[3]}));
    editor.Undo(monoTarget);
    EXPECT_EQ(Frames(monoTarget), monoBefore);
    editor.Redo(monoTarget);
    EXPECT_EQ(Frames(monoTarget), (std::vector<float>{monoBefore[0], 0.25f, 0.5f, monoBefore[3]}));
}

TEST_F(SampleEditorTest, CutFillsTheClipHolderAndUndoInsertsTheFramesBack)
{
    SampleRef sample(MakeMemory<float>(1, Ramp(1, 6)));
    const std::vector<float> before = Frames(sample);
    // The holder starts with a one-frame clip, so the three frames found later show that the cut
    // replaced it. The command changes this very holder, which therefore has to be alive whenever
    // the command executes.
    vyr::SampleClipHolder clipboard(MakeMemory<float>(1, {1.0f}));
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleCutCommand>(&sample, clipboard, 2, 5)));
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->GetInfo().frames, 3u);
    float first = 0.0f;
    clipboard->GetValue(0, 0, first);
    EXPECT_EQ(first, before[2]);
    EXPECT_EQ(Frames(sample), (std::vector<float>{before[0], before[1], before[5]}));
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before);
}

TEST_F(SampleEditorTest, CropKeepsTheRangeAndUndoRestoresBothEnds)
{
    SampleRef sample(MakeMemory<float>(2, Ramp(2, 8)));
    const std::vector<float> before = Frames(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Crop, 0, 8));
    EXPECT_EQ(Frames(sample), before) << "a crop of the whole sample changes nothing";
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Crop, 2, 5));
    // Frames 2 to 4 of a stereo sample are the interleaved values 4 to 9, hence begin() + 4 to
    // begin() + 10.
    EXPECT_EQ(Frames(sample), std::vector<float>(before.begin() + 4, before.begin() + 10));
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before);
    editor.Redo(sample);
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), before) << "a second execute/undo pair";
}

TEST_F(SampleEditorTest, HistoryTracksModificationsNamesAndRedo)
{
    SampleRef sample(MakeMemory<float>(1, Ramp(1, 8)));
    EXPECT_FALSE(editor.HasModifications(sample)) << "an unedited sample";
    EXPECT_FALSE(editor.CanUndo(sample));
    EXPECT_EQ(editor.GetUndoCommand(sample), nullptr);
    const int version = sample.GetVersion();

    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Silence, 0, 2));
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Reverse, 2, 6));
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Normalize, 0, 8));
    EXPECT_EQ(sample.GetVersion(), version + 3);
    std::vector<vyr::String> names;
    // Both lists start with the command nearest the current state: the last one done for undo, the
    // next one to repeat for redo.
    editor.GetUndoNames(sample, names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Normalize", "Reverse", "Silence"}));

    editor.Undo(sample);
    editor.Undo(sample);
    EXPECT_EQ(editor.GetRedoCommand(sample)->GetStart(), 2u);
    EXPECT_EQ(editor.GetRedoCommand(sample)->GetEnd(), 6u);
    names.clear();
    editor.GetRedoNames(sample, names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Reverse", "Normalize"}));

    // A weak_ptr watches the command without keeping it alive; a shared_ptr here would make the
    // expiry check below fail.
    std::weak_ptr<vyr::SampleCommand> undone = editor.GetRedoCommand(sample);
    ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::FadeIn, 0, 4));
    EXPECT_FALSE(editor.CanRedo(sample)) << "a new command releases the undone ones";
    EXPECT_TRUE(undone.expired());

    // Silence and FadeIn are left to undo, since Reverse and Normalize were undone and then
    // dropped.
    editor.Undo(sample);
    editor.Undo(sample);
    EXPECT_FALSE(editor.HasModifications(sample)) << "everything undone";
    editor.Redo(sample);
    EXPECT_TRUE(editor.HasModifications(sample));

    EXPECT_FALSE(editor.ApplyOperation(sample, 7, 0, 1));
    EXPECT_FALSE(editor.ApplyOperation(sample, -1, 0, 1));
}

// With two commands, one is still in the undo list after the other is undone, and the sample
// counts as modified. With a single command the list is empty again and the flag stays clear.
TEST_F(SampleEditorTest, SavingClearsTheFlagButAnUndoAfterwardsModifiesAgain)
{
    for (const int commands : {1, 2})
    {
        SampleRef sample(MakeMemory<float>(1, Ramp(1, 8)));
        for (int i = 0; i < commands; ++i)
            ASSERT_TRUE(editor.ApplyOperation(sample, SampleEditor::Reverse, 0, 8));
        editor.MarkSaved(sample);
        EXPECT_FALSE(editor.HasModifications(sample));
        EXPECT_TRUE(editor.CanUndo(sample)) << "saving keeps the lists";
        editor.Undo(sample);
        EXPECT_EQ(editor.HasModifications(sample), commands == 2) << commands << " commands";
    }
}

TEST_F(SampleEditorTest, DeletingTheReferenceErasesItsHistory)
{
    auto* sample = new SampleRef(MakeMemory<float>(1, Ramp(1, 4)));
    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Reverse, 0, 4));
    // The weak pointers own nothing, so their expiry shows that the editor no longer holds the
    // history or its command either.
    std::weak_ptr<SampleEditor::SampleEditingContext> history = editor.GetHistory(*sample);
    std::weak_ptr<vyr::SampleCommand> command = editor.GetUndoCommand(*sample);
    delete sample;
    EXPECT_TRUE(history.expired());
    EXPECT_TRUE(command.expired());
}

TEST_F(SampleEditorTest, BadInputChangesNothing)
{
    SampleRef unloaded(vyr::Path("/nonexistent/sample.wav"));
    EXPECT_FALSE(editor.ApplyOperation(unloaded, SampleEditor::Normalize, 0, 0));
    editor.Undo(unloaded);
    editor.Redo(unloaded);
    EXPECT_FALSE(editor.HasModifications(unloaded));

    SampleRef empty(MakeMemory<float>(2, {}));
    // On zero frames the range 0 to 0 is valid, so each operation succeeds with nothing to do. The
    // loop relies on the operation numbers being consecutive from Silence to Reverse.
    for (int32_t operation = SampleEditor::Silence; operation <= SampleEditor::Reverse; ++operation)
    {
        EXPECT_TRUE(editor.ApplyOperation(empty, operation, 0, 0)) << operation;
        editor.Undo(empty);
        EXPECT_EQ(empty.GetMemorySample()->GetInfo().frames, 0u) << operation;
    }

    SampleRef sample(MakeMemory<float>(1, Ramp(1, 4)));
    EXPECT_FALSE(editor.ApplyOperation(sample, SampleEditor::Delete, 2, 9)) << "a range past the end";
    EXPECT_FALSE(editor.ApplyOperation(sample, SampleEditor::Delete, 3, 2));
    EXPECT_FALSE(editor.CanUndo(sample));
    // Trying is used instead of waiting, because waiting for a lock left held would hang the test.
    // A successful entry must be paired with the exit below.
    EXPECT_TRUE(sample.dataLock.TryEnterRead()) << "the write side is released";
    sample.dataLock.ExitRead();
}

TEST_F(SampleEditorTest, ReferencesDeletedOnAnotherThreadEraseTheirHistoriesWhileEditsGoOn)
{
    SampleRef kept(MakeMemory<float>(1, Ramp(1, 64)));
    std::vector<SampleRef*> doomed;
    for (int i = 0; i < 64; ++i)
    {
        doomed.push_back(new SampleRef(MakeMemory<float>(1, Ramp(1, 16))));
        ASSERT_TRUE(editor.ApplyOperation(*doomed.back(), SampleEditor::Reverse, 0, 16));
    }
    // A pooled reference dies on whatever thread drops its last user.
    std::thread dropper(
        [&doomed]
        {
            for (SampleRef* sample : doomed)
                delete sample;
        });
    for (int i = 0; i < 200; ++i)
    {
        // Each round drops the command undone in the round before, so this thread changes its own
        // history while the other one has the editor erase 64 more.
        ASSERT_TRUE(editor.ApplyOperation(kept, SampleEditor::Reverse, 0, 64));
        EXPECT_TRUE(editor.HasModifications(kept));
        editor.Undo(kept);
    }
    dropper.join();
    EXPECT_TRUE(editor.CanRedo(kept));
}
