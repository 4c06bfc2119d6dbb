// A sample oscillator's save asks the sample editor about unsaved edits only when the editor saves the
// program, and moves to the new file when the edit was written elsewhere.
#include "Vyr/Oscillators/SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleEditorTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <utility>

namespace
{
using vyr::SampleEditor;
using vyr::test::sampleeditor::Frames;
using vyr::test::sampleeditor::ScriptedQuestions;

/** A player holding a WAV at half scale, with an installed editor that has normalised it. */
struct EditedPlayer : ::testing::Test
{
    // No edit is made here; each test normalises the sample itself. The 256 values of 16384 read
    // as 0.5, which leaves a normalise room to double them.
    EditedPlayer()
    {
        vyr::SampleEditorAccess::Install(&editor);
        rig.LoadWav("edited.wav", 44100, std::vector<std::int16_t>(256, 16384));
        file = rig.File("edited.wav");
    }
    // The body runs before the members are destroyed, so the access point never refers to an
    // editor that is gone.
    ~EditedPlayer() override { vyr::SampleEditorAccess::Install(nullptr); }

    /** The player's "SamplePath" as its save writes it. */
    std::string Save(bool fromTheEditor)
    {
        vyr::ElementIOContext context;
        context.mayAskUser = fromTheEditor;
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = document.NewElement("Root");
        document.InsertEndChild(root);
        rig.player->SaveState(root, context);
        // SaveState is expected to add its own element under root. The attribute's text belongs to
        // the document, so it is copied into the returned string before the document goes.
        const char* path = root->FirstChildElement()->Attribute("SamplePath");
        return path != nullptr ? path : "";
    }

    float FirstValueOnDisk() const
    {
        // A fresh reference is loaded from the path, so this sees the file and not the player's
        // edited memory. The -1 on failure matches none of the expected values.
        vyr::SampleRef reader{vyr::Path(vyr::String(file))};
        if (!reader.Load(vyr::SampleRef::kInMemory))
            return -1.0f;
        return Frames(reader)[0];
    }

    // Members are destroyed from the bottom up, so the rig and its player go while the editor and
    // the questions still exist.
    SampleEditor editor;
    ScriptedQuestions questions;
    vyr::test::sampler::SamplerRig rig;
    std::string file;
};
} // namespace

TEST_F(EditedPlayer, AHostSaveAsksNothingAndLeavesTheFile)
{
    ASSERT_NE(rig.player->GetSample(), nullptr);
    ASSERT_TRUE(editor.ApplyOperation(*rig.player->GetSample(), SampleEditor::Normalize, 0, 256));
    // An answer is ready although no question may come: one asked by mistake would be accepted,
    // and the changed file would show it as well.
    questions.script = {"ok"};
    EXPECT_EQ(Save(false), file);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_FLOAT_EQ(FirstValueOnDisk(), 0.5f);
    EXPECT_TRUE(editor.HasModifications(*rig.player->GetSample())) << "the edit stays in the history";
}

TEST_F(EditedPlayer, AnEditorSaveWritesTheEditOverTheFile)
{
    ASSERT_TRUE(editor.ApplyOperation(*rig.player->GetSample(), SampleEditor::Normalize, 0, 256));
    questions.script = {"ok"};
    EXPECT_EQ(Save(true), file);
    EXPECT_EQ(questions.asked.size(), 1u);
    // The 0.5 is raised to full scale, and the largest positive 16-bit value, 32767, reads back as
    // 32767/32768.
    EXPECT_FLOAT_EQ(FirstValueOnDisk(), 32767.0f / 32768.0f);
    EXPECT_FALSE(editor.HasModifications(*rig.player->GetSample()));
}

TEST_F(EditedPlayer, AnEditWrittenElsewhereMovesThePlayerToTheNewFile)
{
    ASSERT_TRUE(editor.ApplyOperation(*rig.player->GetSample(), SampleEditor::Normalize, 0, 256));
    // A directory takes over the file's path, so the edit cannot be written there. The script's
    // "ok" answers the first question and the folder the one that follows; the file keeps its name
    // in the new folder.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const std::filesystem::path chosen = std::filesystem::path(file).parent_path() / "chosen";
    std::filesystem::create_directories(chosen);
    questions.script = {"ok", chosen.string()};
    const std::string moved = (chosen / "edited.wav").string();
    EXPECT_EQ(Save(true), moved);
    EXPECT_EQ(std::string(rig.player->GetSamplePath().CStr()), moved);
    ASSERT_NE(rig.player->GetSample(), nullptr);
    EXPECT_FLOAT_EQ(Frames(*rig.player->GetSample())[0], 32767.0f / 32768.0f);
    std::filesystem::remove(file);
}

// The script is empty during the save, so the question stays open and Save returns first. The
// folder is scripted before the answer is given, because that question is asked during the
// answer's call and answered at once.
TEST_F(EditedPlayer, AnOkAnsweredAfterTheSaveMovesThePlayerToTheNewFileThen)
{
    ASSERT_TRUE(editor.ApplyOperation(*rig.player->GetSample(), SampleEditor::Normalize, 0, 256));
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const std::filesystem::path chosen = std::filesystem::path(file).parent_path() / "later";
    std::filesystem::create_directories(chosen);
    EXPECT_EQ(Save(true), file) << "nothing answered yet: the document keeps the old path";
    ASSERT_TRUE(questions.pendingAnswer);
    questions.script = {chosen.string()};
    // The exchange empties the slot before the callback runs, so a question asked from inside it
    // could store its own answer without being wiped.
    std::exchange(questions.pendingAnswer, nullptr)(true);
    const std::string moved = (chosen / "edited.wav").string();
    EXPECT_TRUE(std::filesystem::is_regular_file(moved));
    EXPECT_EQ(std::string(rig.player->GetSamplePath().CStr()), moved);
    ASSERT_NE(rig.player->GetSample(), nullptr);
    EXPECT_FLOAT_EQ(Frames(*rig.player->GetSample())[0], 32767.0f / 32768.0f);
    std::filesystem::remove(file);
}

TEST_F(EditedPlayer, ALateAnswerLeavesAPlayerAloneThatMovedToAnotherSample)
{
    ASSERT_TRUE(editor.ApplyOperation(*rig.player->GetSample(), SampleEditor::Normalize, 0, 256));
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const std::filesystem::path chosen = std::filesystem::path(file).parent_path() / "elsewhere";
    std::filesystem::create_directories(chosen);
    Save(true);
    ASSERT_TRUE(questions.pendingAnswer);
    // The player leaves the edited sample before the answer arrives, so the answer may no longer
    // change its path.
    rig.LoadWav("other.wav", 44100, std::vector<std::int16_t>(64, 100));
    const std::string other = rig.File("other.wav");
    questions.script = {chosen.string()};
    std::exchange(questions.pendingAnswer, nullptr)(true);
    EXPECT_EQ(std::string(rig.player->GetSamplePath().CStr()), other);
    std::filesystem::remove(file);
}
