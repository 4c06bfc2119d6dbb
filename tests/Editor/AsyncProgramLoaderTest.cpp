// Program files read into a part of the product's engine on a worker thread, behind the progress window.
#include "Editor/EditorTestSupport.h"
#include "Vyr/Script/ScriptProcessor.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::PumpEditorMessagesUntil;

// The loads address the selected part, while the results are read through EditorFirstPart. The
// tests rely on the first part being the selected one in a new product.
const char* const kLoaderPartPath = "/vyr/Selected Part";

// Writes three input files with the engine's own writer or as plain text: a program, a lone layer
// and a broken document. Each test loads them into a fresh product whose first part holds no
// program yet, so a null program means that nothing was installed.
class AsyncProgramLoaderTest : public ::testing::Test
{
  protected:
    AsyncProgramLoaderTest()
    {
        // createTempFile chose a free name without creating anything, so the folder has to be made
        // before the first Save.
        EXPECT_TRUE(folder.createDirectory());
        Tessorin::RegisterTypesOnce();
        auto program = std::make_shared<vyr::Program>();
        auto* layer = new vyr::Layer(vyr::String("Layer 1"));
        program->AddLayer(layer);
        // Three keygroups give the load test something to count, which shows that the contents
        // arrived and not just an empty program.
        for (int i = 0; i < 3; ++i)
            layer->AddKeygroup(new vyr::Keygroup(vyr::String("Keygroup")));
        program->SetDisplayName(vyr::String("Loaded"));
        programFile = Save(*program, "Loaded.vyrp");
        auto lonely = std::make_shared<vyr::Layer>(vyr::String("Lonely"));
        // A well-formed document with the program extension whose root is a layer. It must be
        // refused for what it contains, whereas the broken file fails while being parsed.
        layerFile = Save(*lonely, "Layer.vyrp");
        brokenFile = folder.getChildFile("Broken.vyrp");
        brokenFile.replaceWithText("<Program <<< not a document");
    }
    ~AsyncProgramLoaderTest() override { folder.deleteRecursively(); }

    juce::File Save(vyr::Element& element, const char* name)
    {
        std::vector<char> document;
        vyr::ElementIOContext context;
        vyr::SaveElementDocument(element, document, context);
        const juce::File file = folder.getChildFile(name);
        file.replaceWithData(document.data(), document.size());
        return file;
    }
    static vyr::Path PathOf(const juce::File& file) { return vyr::Path(file.getFullPathName().toRawUTF8()); }

    // Returns while the worker may still be reading. The tests do not delete the loader, and its
    // pointer should not be used once the load has finished.
    vyr::AsyncProgramLoader* Start(Tessorin& target, const juce::File& file)
    {
        auto* loader = new vyr::AsyncProgramLoader(*target.GetEngineProxy(), "Loading Program", nullptr);
        loader->LoadInto(vyr::String(kLoaderPartPath), PathOf(file), false);
        return loader;
    }
    // Messages have to be pumped while waiting, because the load is completed on the message
    // thread. The count is per engine, so loaders of another product do not hold this up.
    bool Finished(Tessorin& target)
    {
        return PumpEditorMessagesUntil(
            [&] { return vyr::AsyncProgramLoader::GetRunningCount(*target.GetEngineProxy()) == 0; });
    }

    Tessorin product;
    juce::File folder = juce::File::createTempFile("program-loader");
    juce::File programFile;
    juce::File layerFile;
    juce::File brokenFile;
};

TEST_F(AsyncProgramLoaderTest, AProgramFileIsReadOnAWorkerAndInstalledInThePart)
{
    Start(product, programFile);
    ASSERT_TRUE(Finished(product));
    vyr::Program* program = EditorFirstPart(product).GetProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetLayers().size(), 1u);
    EXPECT_EQ(static_cast<vyr::Layer*>(program->GetLayers().front())->GetKeygroups().size(), 3u);
}

TEST_F(AsyncProgramLoaderTest, AProgramsScriptStartsOnceThePartHoldsIt)
{
    juce::String xml = programFile.loadFileAsString();
    const int layers = xml.indexOf("<Layers>");
    // indexOf gives -1 when the tag is missing. Replacing a section of length 0 just below is a
    // plain insertion, which puts the script in front of the layers.
    ASSERT_GE(layers, 0);
    xml = xml.replaceSection(layers, 0,
                             "<EventProcessors><ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"22\">"
                             "<script><![CDATA[function _processUntil(t) end\n"
                             "function _processEvent(e) __LuaManager:postEvent(e, 0) end\n"
                             "function _onTransport(p) end\nfunction _onAsync(c) end\n]]></script>"
                             "</ScriptProcessor></EventProcessors>");
    const juce::File scripted = folder.getChildFile("Scripted.vyrp");
    ASSERT_TRUE(scripted.replaceWithText(xml));
    // This call loads directly and has finished when it returns, so the checks need no pumping.
    // The script's state must no longer be pending by then, and its Lua manager must exist.
    ASSERT_TRUE(product.GetEngineProxy()->LoadFileInto(vyr::String(kLoaderPartPath), PathOf(scripted), false));
    vyr::Program* program = EditorFirstPart(product).GetProgram();
    ASSERT_NE(program, nullptr);
    auto* script = dynamic_cast<vyr::ScriptProcessor*>(program->FindElement(vyr::String("Script")));
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(script->HasPendingState());
    EXPECT_NE(script->GetLuaManager(), nullptr) << "the script runs";
    EXPECT_FALSE(script->HasError());
}

TEST_F(AsyncProgramLoaderTest, WhatDoesNotReadAsAProgramLeavesThePartAsItWas)
{
    Start(product, programFile);
    ASSERT_TRUE(Finished(product));
    vyr::Program* before = EditorFirstPart(product).GetProgram();
    ASSERT_NE(before, nullptr);
    for (const juce::File& file : {brokenFile, layerFile, folder.getChildFile("Missing.vyrp")})
    {
        Start(product, file);
        ASSERT_TRUE(Finished(product));
        // The pointer itself is compared: an equal but newly installed program would count as a
        // change.
        EXPECT_EQ(EditorFirstPart(product).GetProgram(), before) << file.getFileName();
    }
}

TEST_F(AsyncProgramLoaderTest, ACancelledLoadInstallsNothing)
{
    vyr::AsyncProgramLoader* loader = Start(product, programFile);
    // The cancel comes before any message is pumped. Even if the worker has already read the file,
    // the result must be dropped and not installed.
    loader->GetProgress().Cancel();
    ASSERT_TRUE(Finished(product));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), nullptr);
}

TEST_F(AsyncProgramLoaderTest, APartThatWentMeanwhileTakesNothingAndThePluginsEndStopsItsLoaders)
{
    {
        // A second plug-in of its own, so that it can be destroyed in the middle of a load while
        // the fixture's product goes on.
        auto other = std::make_unique<Tessorin>();
        Start(*other, programFile);
        const vyr::EngineProxy* proxy = other->GetEngineProxy();
        EXPECT_EQ(vyr::AsyncProgramLoader::GetRunningCount(*proxy), 1u);
        other.reset(); // the plug-in goes with its load running: cancelled, joined, deleted
    }
    // The condition is never true, so this pumps for the full 100 ms. Messages the destroyed
    // plug-in's loader may have left behind are delivered now and must not touch what is gone.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));

    auto* loader = new vyr::AsyncProgramLoader(*product.GetEngineProxy(), "Loading Program", nullptr);
    loader->LoadInto(vyr::String("/vyr/No Such Part"), PathOf(programFile), false);
    ASSERT_TRUE(Finished(product));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), nullptr);
}
TEST_F(AsyncProgramLoaderTest, PreviousAndNextSkipHiddenFiles)
{
    const juce::File walk = folder.getChildFile("walk");
    ASSERT_TRUE(walk.createDirectory());
    // The same program is copied under three names, so the file name is what tells the results
    // apart. The name with the leading dot sorts between the other two and would be the neighbour
    // if hidden files counted.
    for (const char* name : {"a.vyrp", ".b.vyrp", "c.vyrp"})
        ASSERT_TRUE(programFile.copyFileTo(walk.getChildFile(name)));
    const vyr::Path root = PathOf(walk);
    vyr::Path found;
    // The third argument is true for the next file and false for the previous one. After c.vyrp
    // there is no next file, and the search returns false instead of starting over at a.vyrp.
    ASSERT_TRUE(
        vyr::AsyncProgramLoader::FindNeighbourFile(PathOf(walk.getChildFile("a.vyrp")), root, true, found));
    EXPECT_EQ(found.GetFileName(), vyr::String("c.vyrp"));
    ASSERT_TRUE(
        vyr::AsyncProgramLoader::FindNeighbourFile(PathOf(walk.getChildFile("c.vyrp")), root, false, found));
    EXPECT_EQ(found.GetFileName(), vyr::String("a.vyrp"));
    EXPECT_FALSE(
        vyr::AsyncProgramLoader::FindNeighbourFile(PathOf(walk.getChildFile("c.vyrp")), root, true, found));

    // LoadNext is given no file: it starts from the path of the program already in the part, so
    // a.vyrp has to be installed first.
    Start(product, walk.getChildFile("a.vyrp"));
    ASSERT_TRUE(Finished(product));
    auto* loader = new vyr::AsyncProgramLoader(*product.GetEngineProxy(), "Loading Program", nullptr);
    loader->LoadNext(vyr::String(kLoaderPartPath));
    ASSERT_TRUE(Finished(product));
    ASSERT_NE(EditorFirstPart(product).GetProgram(), nullptr);
    EXPECT_EQ(EditorFirstPart(product).GetProgram()->GetProgramPath().GetFileName(), vyr::String("c.vyrp"));
}
TEST_F(AsyncProgramLoaderTest, DirectLoadsProgramPathsAndResets)
{
    vyr::EngineProxy& proxy = *product.GetEngineProxy();
    vyr::Path current;
    EXPECT_FALSE(proxy.GetPartProgramPath(vyr::String(kLoaderPartPath), current));
    EXPECT_FALSE(proxy.LoadFileInto(vyr::String("/vyr/No Such Part"), PathOf(programFile), false));
    // A failed read must leave the empty part empty, so no half-read program may show up in the
    // check below.
    EXPECT_FALSE(proxy.LoadFileInto(vyr::String(kLoaderPartPath), PathOf(brokenFile), false));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), nullptr);

    ASSERT_TRUE(proxy.LoadFileInto(vyr::String(kLoaderPartPath), PathOf(programFile), false));
    ASSERT_NE(EditorFirstPart(product).GetProgram(), nullptr);
    EXPECT_FALSE(EditorFirstPart(product).GetProgram()->IsModified());
    ASSERT_TRUE(proxy.GetPartProgramPath(vyr::String(kLoaderPartPath), current));
    EXPECT_EQ(current.GetFileName(), vyr::String("Loaded.vyrp"));

    // A cancel raised before the read ends discards what was read.
    const std::atomic<bool> canceled{true};
    vyr::Program* before = EditorFirstPart(product).GetProgram();
    // The flag is already set when the call starts, so the load reports failure and the program
    // installed earlier stays in place.
    EXPECT_FALSE(
        proxy.LoadFileInto(vyr::String(kLoaderPartPath), PathOf(programFile), false, nullptr, &canceled));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), before);

    proxy.ResetElement(vyr::String("/vyr/No Such Part"));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), before);
    // Resetting the part removes its program, and with it the program path, so the query fails
    // again as it did at the start. The reset of an unknown path before it changes nothing.
    proxy.ResetElement(vyr::String(kLoaderPartPath));
    EXPECT_EQ(EditorFirstPart(product).GetProgram(), nullptr);
    EXPECT_FALSE(proxy.GetPartProgramPath(vyr::String(kLoaderPartPath), current));
}

TEST_F(AsyncProgramLoaderTest, WithTheEditorBuiltNativeDisksStillGivePrograms)
{
    // The editor sets the rule for the rest of the process; this test sets it as the editor does.
    const bool before = vyr::gSamplesOnlyFromNativeDisks.exchange(true);
    {
        Start(product, programFile);
        ASSERT_TRUE(Finished(product));
        ASSERT_NE(EditorFirstPart(product).GetProgram(), nullptr);
        EXPECT_EQ(EditorFirstPart(product).GetProgram()->GetLayers().size(), 1u);
        vyr::EngineProxy& proxy = *product.GetEngineProxy();
        // The reset empties the part between the two loads, so the direct load cannot pass on what
        // the worker's load left there.
        proxy.ResetElement(vyr::String(kLoaderPartPath));
        ASSERT_TRUE(proxy.LoadFileInto(vyr::String(kLoaderPartPath), PathOf(programFile), false));

        vyr::Program* kept = EditorFirstPart(product).GetProgram();
        for (const juce::File& file : {brokenFile, layerFile})
        {
            // The layer file gives null as well, although it is a readable document: the reader
            // accepts programs and nothing else here.
            EXPECT_EQ(vyr::EngineProxy::ReadElementFromFile(PathOf(file), false, nullptr, nullptr), nullptr);
            EXPECT_FALSE(proxy.LoadFileInto(vyr::String(kLoaderPartPath), PathOf(file), false));
            EXPECT_EQ(EditorFirstPart(product).GetProgram(), kept) << file.getFileName();
        }
    }
    vyr::gSamplesOnlyFromNativeDisks.store(before);
}
} // namespace
} // namespace tzr
