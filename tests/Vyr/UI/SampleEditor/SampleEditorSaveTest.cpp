/*
 * Saves edited samples to real WAV files and checks what ends up on disk. A test acquires a sample
 * from the pool, edits it with ApplyOperation and then calls WriteModifications, which writes
 * straight to a path, or SaveModifications, which asks the user first through ScriptedQuestions.
 * The file's bytes before and after show whether anything was written, and HasModifications shows
 * whether the edit is still pending. Each Acquire needs a Release with the same mode, or the pool
 * keeps the sample for the tests that follow.
 */
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleEditorTestSupport.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryHome.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using vyr::SampleEditor;
using vyr::SampleRef;
using vyr::test::sampleeditor::Frames;

namespace
{
// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** A mono 16-bit WAV at half scale in a fresh folder of the temporary home. */
std::filesystem::path WriteHalfScaleWav(const char* folder)
{
    // Samples are pooled by path, so each test passes its own folder name and cannot meet another
    // test's sample.
    const std::filesystem::path directory = vyr::test::TemporaryHome() / folder;
    std::filesystem::create_directories(directory);
    const std::filesystem::path file = directory / "half.wav";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the path is returned.
    std::ofstream(file, std::ios::binary)
        << vyr::test::Pcm16WavBytes(44100, 1, vyr::test::Pcm16Frames(64, [](int i) {
                                         // The peak is 16384 of 32768, so normalising doubles the
                                         // level. The frames alternate between two different
                                         // values, so reversing them changes the file too: it then
                                         // starts with -8192.
                                         return i % 2 == 0 ? 16384.0 : -8192.0;
                                     }));
    return file;
}

vyr::Path PathOf(const std::filesystem::path& file)
{
    return vyr::Path(vyr::String(file.string()));
}

/** Samples read from the native disk, as the plug-in reads them. */
class SampleEditorSave : public ::testing::Test
{
  protected:
    // The readers have to be installed before the first Acquire, which loads the sample through
    // them.
    SampleEditorSave() { vyr::InstallVolumeSampleReaders(); }

    SampleEditor editor;
    // Mounting the native disk at "/" lets the absolute paths of the temporary home resolve for as
    // long as the fixture lives.
    vyr::test::ScopedMount mount_{
        std::make_shared<vyr::NativeFS>("/", vyr::Path("/"), vyr::Volume::MediaFixedDisk)};
};
} // namespace

TEST_F(SampleEditorSave, AnEditedSampleReplacesItsFileAndIsSavedThen)
{
    const std::filesystem::path file = WriteHalfScaleWav("in-place");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(sample->IsLoaded());
    EXPECT_FALSE(editor.WriteModifications(*sample, PathOf(file))) << "nothing to save";
    const std::string before = ReadBytes(file);

    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Normalize, 0, 64));
    ASSERT_TRUE(editor.WriteModifications(*sample, PathOf(file)));
    // A successful write clears the pending edit, so the same change is not offered for saving
    // again.
    EXPECT_FALSE(editor.HasModifications(*sample));
    EXPECT_NE(ReadBytes(file), before);
    // The last reference has to go before the next Acquire; otherwise the pool would hand back the
    // edited sample in memory instead of reading the file.
    SampleRef::Release(sample, SampleRef::kInMemory);

    SampleRef* reloaded = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(reloaded->IsLoaded());
    // Full scale, 1.0, is stored as 32767, the largest 16-bit value, and reads back as 32767 /
    // 32768. The tolerance is far below one 16-bit step of about 0.00003, so the stored value has
    // to match exactly.
    EXPECT_NEAR(Frames(*reloaded)[0], 32767.0f / 32768.0f, 1e-6f);
    SampleRef::Release(reloaded, SampleRef::kInMemory);
}

TEST_F(SampleEditorSave, AFailedWriteKeepsTheOldFileAndTheModifications)
{
    const std::filesystem::path file = WriteHalfScaleWav("read-only");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Reverse, 0, 64));
    const std::string before = ReadBytes(file);
    // Starts as true so that the false expected below can only come from the call.
    bool written = true;
    {
        // A disk that fills up while the sample is written.
        vyr::test::ScopedFileSizeLimit fullDisk(64);
        ASSERT_TRUE(fullDisk.Applied());
        written = editor.WriteModifications(*sample, PathOf(file));
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(editor.HasModifications(*sample));
    EXPECT_EQ(ReadBytes(file), before);
    // The parent of this path is the WAV file itself, so no file can be created there.
    EXPECT_FALSE(editor.WriteModifications(*sample, PathOf(file / "half.wav"))) << "a folder that is a file";
    EXPECT_TRUE(editor.HasModifications(*sample));
    SampleRef::Release(sample, SampleRef::kInMemory);
}

TEST_F(SampleEditorSave, OkWritesOverTheOwnFileAndCancelKeepsTheEdit)
{
    vyr::test::sampleeditor::ScriptedQuestions questions;
    const std::filesystem::path file = WriteHalfScaleWav("prompt");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    vyr::Path newPath;
    EXPECT_FALSE(editor.SaveModifications(*sample, newPath));
    EXPECT_TRUE(questions.asked.empty()) << "an unedited sample asks nothing";

    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Normalize, 0, 64));
    const std::string before = ReadBytes(file);
    // The script holds one answer for each question that expects one, used up in order.
    questions.script = {"cancel"};
    EXPECT_FALSE(editor.SaveModifications(*sample, newPath));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_TRUE(editor.HasModifications(*sample));
    ASSERT_EQ(questions.asked.size(), 1u);
    // The log joins the kind of question, its title and its text with bars, and the text names the
    // full path of the sample.
    EXPECT_EQ(questions.asked[0], "ask|Sample|The following sample has been changed:\n\n" + file.string() +
                                      "\n\nDo you want to save modifications?\n");

    questions.script = {"ok"};
    EXPECT_TRUE(editor.SaveModifications(*sample, newPath));
    // newPath is filled only when the sample went somewhere else; empty tells the caller that its
    // reference to the file is still right.
    EXPECT_TRUE(newPath.IsEmpty()) << "written in place";
    EXPECT_NE(ReadBytes(file), before);
    EXPECT_FALSE(editor.HasModifications(*sample));
    SampleRef::Release(sample, SampleRef::kInMemory);
}

TEST_F(SampleEditorSave, AnUnwritableOwnFileLeadsToTheFolderChooserAndANewPath)
{
    vyr::test::sampleeditor::ScriptedQuestions questions;
    const std::filesystem::path file = WriteHalfScaleWav("bank");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Reverse, 0, 64));
    // Nothing can be moved over a folder: the own file cannot be replaced.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const std::filesystem::path chosen = vyr::test::TemporaryHome() / "chosen";
    std::filesystem::create_directories(chosen);
    const std::filesystem::path notAFolder = chosen / "plain.txt";
    std::ofstream(notAFolder) << "x";

    // Three answers serve four messages: "ok" to saving, a plain file to the first folder chooser
    // and a real folder to the second. The warning in between takes none.
    questions.script = {"ok", notAFolder.string(), chosen.string()};
    vyr::Path newPath;
    EXPECT_TRUE(editor.SaveModifications(*sample, newPath));
    // Only the folder is chosen; the sample keeps its file name.
    EXPECT_EQ(std::string(newPath.ToString().CStr()), (chosen / "half.wav").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen / "half.wav"));
    // The first entry is compared with itself, since its text is checked in the prompt test; this
    // one is about the order of the messages after it.
    EXPECT_EQ(questions.asked, (std::vector<std::string>{questions.asked[0],
                                                         "folder|Browse the directory you want to save the sample in",
                                                         "warn|Error|Could not write in directory",
                                                         "folder|Browse the directory you want to save the sample in"}));
    SampleRef::Release(sample, SampleRef::kInMemory);
    // Removes the empty folder that took the file's place.
    std::filesystem::remove(file);
}

TEST_F(SampleEditorSave, ALaterAnswerWritesThenAndNothingOnceTheSampleIsGone)
{
    vyr::test::sampleeditor::ScriptedQuestions questions;
    const std::filesystem::path file = WriteHalfScaleWav("later");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Normalize, 0, 64));
    const std::string before = ReadBytes(file);
    vyr::Path newPath;
    // With no script the question stays open and its answer callback waits in pendingAnswer. False
    // here means only that nothing has been saved so far.
    EXPECT_FALSE(editor.SaveModifications(*sample, newPath)) << "not answered yet";
    SampleRef::Release(sample, SampleRef::kInMemory);
    ASSERT_NE(SampleRef::FindPooled(PathOf(file)), nullptr) << "the question holds the sample";
    // The callback is moved out and the member cleared before it runs, so the next question finds
    // the slot empty. True is the answer to save.
    std::exchange(questions.pendingAnswer, nullptr)(true);
    EXPECT_NE(ReadBytes(file), before);
    EXPECT_EQ(SampleRef::FindPooled(PathOf(file)), nullptr) << "released once answered";

    // Created directly and not through the pool, so an open question cannot keep it alive as it
    // did the pooled sample above.
    auto* privateSample = new SampleRef(vyr::test::sampleeditor::MakeMemory(1, {0.25f, 0.5f}));
    ASSERT_TRUE(editor.ApplyOperation(*privateSample, SampleEditor::Normalize, 0, 2));
    EXPECT_FALSE(editor.SaveModifications(*privateSample, newPath));
    delete privateSample;
    // The sample is already deleted when this answer arrives. The callback has to notice that and
    // do nothing; the check is that it returns without touching the sample.
    std::exchange(questions.pendingAnswer, nullptr)(true);
}

TEST_F(SampleEditorSave, WithoutQuestionsNothingIsAskedNorWritten)
{
    const std::filesystem::path file = WriteHalfScaleWav("host");
    SampleRef* sample = SampleRef::Acquire(PathOf(file), SampleRef::kInMemory);
    ASSERT_TRUE(editor.ApplyOperation(*sample, SampleEditor::Normalize, 0, 64));
    const std::string before = ReadBytes(file);
    vyr::Path newPath;
    // No ScriptedQuestions exists in this test, so nobody can be asked. The result is that of a
    // cancel: false, the file as it was and the edit still pending.
    EXPECT_FALSE(editor.SaveModifications(*sample, newPath));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_TRUE(editor.HasModifications(*sample));
    SampleRef::Release(sample, SampleRef::kInMemory);
}
