// Where the files a script names are looked for, and that a name cannot climb out of those folders.

#include "Vyr/Script/ScriptUI/ScriptResourceSearch.h"
#include "Vyr/Script/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vyr::Path;
using vyr::String;
namespace Search = vyr::ScriptUI::ScriptResourceSearch;

/** A folder tree of its own: script/, program/ and outside/. */
struct ResourceSearchFolders
{
    // Builds the tree on disk at once, so a test can write files into any of the three folders
    // straight away. The random number in the name keeps two runs on one machine out of each
    // other's files.
    ResourceSearchFolders()
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("vyr-resource-search-" +
                                 juce::String(juce::Random::getSystemRandom().nextInt64()));
        for (const char* sub : {"script", "program", "outside"})
            root.getChildFile(sub).createDirectory();
    }
    ~ResourceSearchFolders() { root.deleteRecursively(); }

    String PathOf(const char* relative) const
    {
        return String(root.getChildFile(relative).getFullPathName());
    }
    void Write(const char* relative) const { root.getChildFile(relative).replaceWithText("x"); }

    juce::File root;
};
} // namespace

TEST(ScriptResourceSearchTest, CandidatesFollowTheScriptThenTheProgram)
{
    vyr::test::script::ScriptRig rig;
    ResourceSearchFolders folders;
    rig.script->SetProperty(String("ScriptPath"), vyr::ElementProperty(folders.PathOf("script/main.lua")));
    rig.program->SetProgramPath(folders.PathOf("program/p.vyrprog"));
    folders.Write("program/knob.png");

    // The order is fixed: the name as given, then beside the script, then beside the program file.
    // Slots without a folder to search stay empty.
    const Search::Candidates candidates = Search::GetCandidates(rig.script, String("knob.png"));
    EXPECT_EQ(candidates[0].ToString().ToStdString(), "knob.png");
    EXPECT_EQ(candidates[1].ToString().ToStdString(), folders.PathOf("script/knob.png").ToStdString());
    EXPECT_EQ(candidates[2].ToString().ToStdString(), folders.PathOf("program/knob.png").ToStdString());
    EXPECT_TRUE(candidates[3].IsEmpty());
    EXPECT_TRUE(candidates[4].IsEmpty());

    // knob.png exists under program/ but not yet under script/, so the search passes over the
    // script's candidate and ends at the program's.
    EXPECT_EQ(Search::FindExisting(rig.script, String("knob.png")).ToString().ToStdString(),
              folders.PathOf("program/knob.png").ToStdString());
    folders.Write("script/knob.png"); // beside the script comes first
    EXPECT_EQ(Search::FindExisting(rig.script, String("knob.png")).ToString().ToStdString(),
              folders.PathOf("script/knob.png").ToStdString());
}

TEST(ScriptResourceSearchTest, ANameThatClimbsOutOfItsFoldersIsNotFound)
{
    vyr::test::script::ScriptRig rig;
    ResourceSearchFolders folders;
    rig.script->SetProperty(String("ScriptPath"), vyr::ElementProperty(folders.PathOf("script/main.lua")));
    folders.Write("outside/secret.txt");
    folders.Write("script/inner.txt");

    // The file was written above, so an empty result comes from the climb in the name and not from
    // a missing file.
    EXPECT_TRUE(Search::FindExisting(rig.script, String("../outside/secret.txt")).IsEmpty());
    EXPECT_EQ(Search::FindOrName(rig.script, String("../outside/secret.txt")).ToString().ToStdString(),
              "../outside/secret.txt");
    // A ".." is accepted while it stays within the folder: "sub" goes one level down, ".." comes
    // back, and script/inner.txt is found.
    EXPECT_FALSE(Search::FindExisting(rig.script, String("sub/../inner.txt")).IsEmpty());
    // Counting depth shows the difference: a, .., .. goes 1, 0, -1 and leaves the folder, while a,
    // ., b, .., c goes 1, 1, 2, 1, 2 and never drops below the start.
    EXPECT_FALSE(Search::StaysInside(String("a/../../b")));
    EXPECT_TRUE(Search::StaysInside(String("a/./b/../c")));
}

TEST(ScriptResourceSearchTest, AMissingNameComesBackUnchangedOrEmpty)
{
    vyr::test::script::ScriptRig rig;
    EXPECT_TRUE(Search::FindExisting(rig.script, String("nowhere.png")).IsEmpty());
    EXPECT_EQ(Search::FindOrName(rig.script, String("nowhere.png")).ToString().ToStdString(), "nowhere.png");
    // An empty name gives an empty first candidate.
    EXPECT_TRUE(Search::GetCandidates(rig.script, String(""))[0].IsEmpty());
}
