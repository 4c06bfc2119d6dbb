// An impulse sample in the temporary folder when a document is saved: a save from the editor offers to keep
// it (asked after the save, without waiting), a host's state save never asks. The questions are answered here
// by a double standing in for the editor's asynchronous dialogs.

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/EffectKit/ImpulseFiles.h"
#include "support/SampleSaveQuestionsDouble.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using vyr::Path;
using vyr::String;
using vyr::test::effects::DecayingNoise;

using TemporaryImpulseQuestions = vyr::test::SampleSaveQuestionsDouble;

/** A folder of this test's own below `base`, removed with the object. */
struct TemporaryImpulseFolder
{
    // The process id keeps parallel test processes apart and the counter keeps objects of one
    // process apart. Since the counter is raised before use, process 4711 gets the endings
    // "-4711-1", then "-4711-2".
    explicit TemporaryImpulseFolder(const std::filesystem::path& base)
        : path(base / ("vyr-temporary-impulse-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
    {
        std::filesystem::create_directories(path);
    }
    ~TemporaryImpulseFolder()
    {
        // The overload with an error code reports a failed removal through its argument, so the
        // destructor does not throw while a test is being unwound.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }

    // Shared by all objects of the type, so two folders alive in one test, such as the temporary
    // and the chosen one, differ in name.
    static inline int count = 0;
    std::filesystem::path path;
};

std::filesystem::path TemporaryImpulseTempRoot()
{
    // Asks the same function from which the first test builds its temporary paths, so samples
    // placed below this root count as temporary.
    return std::filesystem::path(Path::GetTempDirectory().ToString().CStr());
}

// Makes an element of the given type that already plays `file`. A template, so that one scenario
// can run for both the convolver and the sampled reverb.
template <typename Effect> std::shared_ptr<Effect> TemporaryImpulseEffect(const std::string& file)
{
    vyr::RegisterEffectElementTypes();
    vyr::test::effects::EnableImpulseFiles();
    auto effect = std::make_shared<Effect>();
    // The element's own lock is held while its impulse is replaced. It is released on return, when
    // the returned pointer still keeps the element, and with it the lock, alive.
    vyr::ScopedRecursiveLock hold(effect->GetLock());
    effect->LoadImpulseResponse(Path(String(file.c_str())));
    return effect;
}

// Saves the element into a fresh document and returns the sample path stored on its first node, or
// an empty text when there is no node or no such attribute. The text is copied out before the
// document that owns it goes.
std::string TemporaryImpulseSave(vyr::Element& effect, bool fromEditor)
{
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    // The one setting that tells an editor's save from a host's in these tests.
    context.mayAskUser = fromEditor;
    effect.SaveState(&document, context);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    const char* stored = node != nullptr ? node->Attribute("SamplePath") : nullptr;
    return stored != nullptr ? stored : "";
}

// Gives the newest kept error as "context|detail", so that one comparison covers both parts. An
// element without extras or without errors gives an empty text, which is how a test states that
// nothing was reported.
std::string TemporaryImpulseLastError(const vyr::Element& element)
{
    const vyr::ElementExtras* extras = element.GetExtrasIfAny();
    if (extras == nullptr || extras->keptErrors.empty())
        return "";
    return std::string(extras->keptErrors.back()->GetContext().CStr()) + "|" +
           extras->keptErrors.back()->GetDetail().CStr();
}

// Reads the first channel of a file back through the sample cache. A file that does not load gives
// an empty vector, which differs from the non-empty responses the tests write.
std::vector<float> TemporaryImpulseFrames(const std::string& file)
{
    vyr::SampleRef* sample = vyr::SampleRef::Acquire(Path(String(file.c_str())), vyr::SampleRef::kInMemory);
    std::vector<float> values;
    if (sample != nullptr && sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        const vyr::MemorySample& memory = *sample->GetMemorySample();
        values.resize(memory.GetInfo().frames);
        memory.ReadChannel(0, 0, values.data(), static_cast<uint32_t>(values.size()));
    }
    // Released with the same storage flag it was acquired with, and only after the frames were
    // copied, since `memory` refers into the sample.
    vyr::SampleRef::Release(sample, vyr::SampleRef::kInMemory);
    return values;
}

// Writes a one-channel response through the shared helper, then copies it below `folder`, so the
// tested path lies in a directory that disappears with the test.
std::string TemporaryImpulseWrite(const TemporaryImpulseFolder& folder, const std::string& name,
                                  const std::vector<float>& response)
{
    const std::string written = vyr::test::effects::WriteImpulseWav(name, {response}, 48000);
    const std::string file = folder.File(name);
    std::filesystem::copy_file(written, file, std::filesystem::copy_options::overwrite_existing);
    return file;
}

std::string TemporaryImpulseHome()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
}

// Walks the whole dialogue for one element type. The double records each question in `asked` and
// holds the answer back until the test gives it, so the growing count (1, 2, 3, 4) shows that each
// step follows from the answer before.
template <typename Effect> void TemporaryImpulseKeptInAChosenFolder()
{
    // Declared before the element and the folders and so destroyed after them: the double stands
    // ready for the whole life of the element that asks.
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    TemporaryImpulseFolder chosen(TemporaryImpulseTempRoot());
    const std::vector<float> response = DecayingNoise(700, 90.0f, 81);
    const std::string sample = TemporaryImpulseWrite(temporary, "take.wav", response);
    auto effect = TemporaryImpulseEffect<Effect>(sample);

    // The document is written at once, with the temporary path; the question comes without waiting.
    EXPECT_EQ(TemporaryImpulseSave(*effect, true), sample);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0], "ask|Sample|The following sample is a temporary one:\n\n" + sample +
                                      "\n\nDo you want to save it?\n");

    questions.Answer(true);
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1],
              "folder|Browse the directory you want to save the sample in|" + TemporaryImpulseHome());

    // Where nothing can be written (a file, not a folder): the error box, then the chooser again.
    const std::string notAFolder = chosen.File("not-a-folder");
    // The unnamed stream closes at the end of this statement, so the file exists on disk before it
    // is offered as a folder.
    std::ofstream(notAFolder) << "x";
    questions.Choose(notAFolder);
    ASSERT_EQ(questions.asked.size(), 3u);
    EXPECT_EQ(questions.asked[2], "warn|Error|Could not write in directory");
    // A refused folder must leave the element on the temporary file: the path may change only
    // after a successful copy.
    EXPECT_EQ(std::string(effect->GetSamplePath().CStr()), sample);
    // The chooser returns only once the error box is closed; until then the count stays at 3.
    questions.CloseWarning();
    ASSERT_EQ(questions.asked.size(), 4u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the proposed folder open.
    EXPECT_EQ(questions.asked[3].rfind("folder|", 0), 0u);
    questions.Choose(chosen.path.string());
    const std::string kept = chosen.File("take.wav");
    EXPECT_EQ(std::string(effect->GetSamplePath().CStr()), kept) << "the element now plays the kept file";
    // Equal frames show that the content was copied whole, not just that a file of that name
    // exists.
    EXPECT_EQ(TemporaryImpulseFrames(kept), response);
    EXPECT_EQ(TemporaryImpulseLastError(*effect), "");
}
} // namespace

TEST(TemporaryImpulse, OnlyAPathInTheTemporaryFolderIsTemporary)
{
    // Built from the running system's temporary directory, since its place differs between
    // machines. The cases cover a direct child, a deeper path, a path elsewhere and an empty path.
    const std::string temp = Path::GetTempDirectory().ToString().CStr();
    const std::vector<std::pair<std::string, bool>> cases = {{temp + "/a.wav", true},
                                                             {temp + "/deeper/a.wav", true},
                                                             {"/usr/share/vyr/a.wav", false},
                                                             {"", false}};
    for (const auto& [text, temporary] : cases)
        EXPECT_EQ(vyr::IsTemporarySamplePath(Path(String(text.c_str()))), temporary) << text;
}

TEST(TemporaryImpulse, AHostStateSaveNeverAsks)
{
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    const std::string sample = TemporaryImpulseWrite(temporary, "host.wav", DecayingNoise(300, 50.0f, 82));
    auto convolver = TemporaryImpulseEffect<vyr::Convolver>(sample);
    EXPECT_EQ(TemporaryImpulseSave(*convolver, false), sample);
    EXPECT_TRUE(questions.asked.empty());
    // An empty list alone would show that no question was recorded; the null answer shows that
    // none is waiting either.
    EXPECT_EQ(questions.pendingAnswer, nullptr);
}

TEST(TemporaryImpulse, KeepingTheSampleWritesItIntoTheChosenFolderAndTheElementFollows)
{
    TemporaryImpulseKeptInAChosenFolder<vyr::Convolver>();
    TemporaryImpulseKeptInAChosenFolder<vyr::SampledReverb>();
}

TEST(TemporaryImpulse, DecliningOrCancellingLeavesTheSampleWhereItIs)
{
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    const std::string sample =
        TemporaryImpulseWrite(temporary, "declined.wav", DecayingNoise(300, 50.0f, 83));
    auto convolver = TemporaryImpulseEffect<vyr::Convolver>(sample);

    // The returned path is not needed here; the save is made for the question it raises.
    TemporaryImpulseSave(*convolver, true);
    questions.Answer(false);
    EXPECT_EQ(questions.asked.size(), 1u) << "no folder chooser after Cancel";

    // Declining is not remembered: the second save asks again. `asked` keeps growing, so one
    // question from the first save plus a question and a chooser from the second make 3.
    TemporaryImpulseSave(*convolver, true);
    questions.Answer(true);
    questions.Choose("");
    EXPECT_EQ(questions.asked.size(), 3u);
    EXPECT_EQ(std::string(convolver->GetSamplePath().CStr()), sample);
    // The default-made iterator marks the end, so the distance counts the entries. Exactly one
    // means that the original is still there and no copy was put beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path), {}), 1);
}

TEST(TemporaryImpulse, AnAnswerAfterTheElementIsGoneDoesNothing)
{
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    TemporaryImpulseFolder chosen(TemporaryImpulseTempRoot());
    const std::string sample = TemporaryImpulseWrite(temporary, "gone.wav", DecayingNoise(300, 50.0f, 84));
    auto convolver = TemporaryImpulseEffect<vyr::Convolver>(sample);
    TemporaryImpulseSave(*convolver, true);
    questions.Answer(true);
    // Drops the test's only reference while the folder chooser is still open, so the answer below
    // arrives for an element that no longer exists.
    convolver.reset();
    questions.Choose(chosen.path.string());
    EXPECT_TRUE(std::filesystem::is_empty(chosen.path));
}

TEST(TemporaryImpulse, TheEditorSavingTheModificationsMovesTheElementToItsFile)
{
    // Stands in for an open sample editor that reports having saved its changes under `target`. It
    // writes nothing itself, so the file must exist beforehand.
    struct Editor : vyr::SampleEditorAccess
    {
        bool SaveModifications(const vyr::SampleRef&, Path& newPath) const override
        {
            newPath = target;
            return true;
        }
        Path target;
    };
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    const std::string sample = TemporaryImpulseWrite(temporary, "edited.wav", DecayingNoise(300, 50.0f, 85));
    const std::string saved =
        TemporaryImpulseWrite(temporary, "saved-by-editor.wav", DecayingNoise(200, 40.0f, 86));
    auto convolver = TemporaryImpulseEffect<vyr::Convolver>(sample);
    Editor editor;
    editor.target = Path(String(saved.c_str()));
    // Installed by address, so it has to be taken out again before the local `editor` ends;
    // otherwise later tests would reach a dead object.
    vyr::SampleEditorAccess::Install(&editor);
    const std::string stored = TemporaryImpulseSave(*convolver, true);
    vyr::SampleEditorAccess::Install(nullptr);
    // The new path is already in the document of this same save, unlike with the dialogs, whose
    // answer comes after the document is written. The saved file lies in the temporary folder too,
    // yet no question follows.
    EXPECT_EQ(stored, saved);
    EXPECT_EQ(std::string(convolver->GetSamplePath().CStr()), saved);
    EXPECT_TRUE(questions.asked.empty()) << "the editor saved it: nothing more to ask";
}

TEST(TemporaryImpulse, AFailedWriteIsReportedAndTheElementKeepsItsSample)
{
    TemporaryImpulseQuestions questions;
    TemporaryImpulseFolder temporary(TemporaryImpulseTempRoot());
    TemporaryImpulseFolder chosen(TemporaryImpulseTempRoot());
    const std::string sample = TemporaryImpulseWrite(temporary, "blocked.wav", DecayingNoise(300, 50.0f, 87));
    // A name taken by a folder is avoided: the copy goes beside it under a free name.
    std::filesystem::create_directories(chosen.path / "blocked.wav" / "inside");
    auto convolver = TemporaryImpulseEffect<vyr::Convolver>(sample);
    TemporaryImpulseSave(*convolver, true);
    questions.Answer(true);
    {
        // A full disk: the write cannot complete.
        vyr::test::ScopedFileSizeLimit full(16);
        // The limit covers just the answer that triggers the copy and is lifted before the checks
        // below.
        questions.Choose(chosen.path.string());
    }
    EXPECT_EQ(std::string(convolver->GetSamplePath().CStr()), sample);
    // The reported name carries "(2)", which shows that the taken name was avoided before the
    // write was tried.
    EXPECT_EQ(TemporaryImpulseLastError(*convolver),
              "Resource Writing|Couldn't save the file '" + chosen.File("blocked(2).wav") + "'");
    EXPECT_TRUE(std::filesystem::is_directory(chosen.path / "blocked.wav" / "inside"));
    // No partly written copy may stay behind under the free name.
    EXPECT_FALSE(std::filesystem::exists(chosen.path / "blocked(2).wav"));
}
