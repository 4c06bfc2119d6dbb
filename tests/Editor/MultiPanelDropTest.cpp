// A multi file dropped on the multi panel of the open editor: it becomes the plug-in's multi while an audio
// thread goes on rendering every block, and a file that is no multi changes nothing and is reported.
#include "Editor/EditorTestSupport.h"
#include "Editor/StrikingAudioThread.h"
#include "Tessorin/TessorinTestSupport.h"

#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/Multi/MultiPanel.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

/** Frames per block of the drop's audio thread: short blocks make a held lock show at once. */
constexpr int kMultiDropBlock = 64;

/** One layer, one keygroup: white noise at once, held by the amplitude envelope while the key is down. */
vyr::Program* MakeMultiDropNoiseProgram()
{
    // The caller takes the raw pointer over: MultiDropPlayNoise hands it to a part, and the test
    // of unusable files wraps it in a unique_ptr.
    auto* program = new vyr::Program();
    program->AddLayer(test::NoiseLayer("Layer 1"));
    return program;
}

vyr::Synth& MultiDropSynth(vyr::Engine& engine)
{
    // The cast result is dereferenced at once, so the engine must already hold a synth at "/vyr".
    // An engine made with the bare constructor, as in the "No Synth.tzr" case, must not be passed
    // here.
    return *dynamic_cast<vyr::Synth*>(engine.FindElement(vyr::String("/vyr")));
}

void MultiDropPlayNoise(vyr::Engine& engine)
{
    for (vyr::BasicSynthElement* element : MultiDropSynth(engine).GetParts())
    {
        auto* part = dynamic_cast<vyr::Part*>(element);
        // The guard lives for one pass of the loop, so a part is locked only while its own program
        // changes and no two part locks taken here overlap.
        vyr::ScopedRecursiveLock guard(part->GetLock());
        part->SetProgram(MakeMultiDropNoiseProgram());
    }
}

/** A multi of `parts` noise parts, saved as a document. */
juce::File WriteMultiDropFile(Tessorin& product, const juce::File& file, int parts)
{
    std::shared_ptr<vyr::Engine> engine = product.CreateDefaultMulti();
    vyr::Synth& synth = MultiDropSynth(*engine);
    // The default multi is topped up to the wanted count. If it already has `parts` parts or more,
    // the loop adds nothing and the file keeps the default's count.
    while (static_cast<int>(synth.GetParts().size()) < parts)
    {
        const vyr::ElementPtr part = Tessorin::CreatePart();
        synth.AddPart(static_cast<vyr::Part*>(part.get()));
    }
    // This comes after the loop, so that the added parts get a program too and not only the ones
    // of the default multi.
    MultiDropPlayNoise(*engine);
    vyr::ElementIOContext context;
    // An ASSERT cannot stand here because the function returns a value. A failed save is recorded,
    // and the caller still gets the file.
    EXPECT_TRUE(vyr::SaveElementToFile(*engine, vyr::Path(file.getFullPathName().toRawUTF8()), context));
    return file;
}

struct MultiDropErrors : vyr::ErrorListener
{
    // Keeps the text rather than the error pointer, so the list can be read long after the call
    // has ended.
    void ErrorReported(vyr::Error* error) override { details.push_back(error->GetDetail().ToStdString()); }
    std::vector<std::string> details;
};

class MultiPanelDropTest : public ::testing::Test
{
  protected:
    MultiPanelDropTest()
    {
        // An EXPECT, since googletest's fatal assertions return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(folder.createDirectory());
        product.prepareToPlay(test::kEditorRate, kMultiDropBlock);
        editor.reset(dynamic_cast<TessorinUI*>(product.createEditorIfNeeded()));
        editor->SwitchView("Multi");
        // The view must be switched first, as the cast gives null for any other main view. Tests
        // therefore assert `page` before they call Panel(), which dereferences it. The pointer is
        // borrowed from the editor and ends with it.
        page = dynamic_cast<MultiModeView*>(editor->GetMainView());
    }
    ~MultiPanelDropTest() override
    {
        // The editor has to go before the processor it belongs to. `product` is a member and
        // outlives this body, so resetting here keeps that order and also closes the editor before
        // its files are deleted.
        editor.reset();
        folder.deleteRecursively();
    }

    MultiPanel& Panel() { return page->GetHeader().GetPanel(); }

    const juce::File folder = juce::File::createTempFile("multi-drop");
    Tessorin product;
    std::unique_ptr<TessorinUI> editor;
    MultiModeView* page = nullptr;
};

TEST_F(MultiPanelDropTest, OnlyAMultiFileIsTaken)
{
    ASSERT_NE(page, nullptr);
    const juce::String tzr = folder.getChildFile("Setup.tzr").getFullPathName();
    // None of these files is created, so the answer can come from the names alone. The first name
    // decides: a .tzr followed by a .wav is taken, while a .vyrp followed by the same .tzr is
    // refused.
    EXPECT_TRUE(Panel().isInterestedInFileDrag(juce::StringArray{tzr}));
    EXPECT_TRUE(Panel().isInterestedInFileDrag(juce::StringArray{tzr, folder.getChildFile("a.wav").getFullPathName()}));
    EXPECT_FALSE(Panel().isInterestedInFileDrag(juce::StringArray{folder.getChildFile("Setup.TZR").getFullPathName()}))
        << "the extension's letter case counts";
    EXPECT_FALSE(Panel().isInterestedInFileDrag(juce::StringArray{folder.getChildFile("Lead.vyrp").getFullPathName(), tzr}));
    EXPECT_FALSE(Panel().IsInterestedInPaths({}));
}

TEST_F(MultiPanelDropTest, ADroppedMultiReplacesTheMultiWhileEveryBlockRenders)
{
    ASSERT_NE(page, nullptr);
    // Holding the old engine keeps its address in use, so the later comparison with the new one
    // cannot be fooled by a reused address.
    const std::shared_ptr<vyr::Engine> before = product.GetEngine();
    // The multi that is replaced must sound as well. Otherwise its own blocks would count as
    // silent, and the zero expected below would say nothing about the swap.
    MultiDropPlayNoise(*before);
    // A large multi, so that its reading spans many of the audio thread's blocks.
    const juce::File file = WriteMultiDropFile(product, folder.getChildFile("Large Setup.tzr"), 96);

    // About the pace of a real device's blocks.
    test::StrikingAudioThread audio(product, kMultiDropBlock, std::chrono::microseconds(1300));
    // `count` is a total since the thread started, not a number of further blocks. Messages are
    // pumped meanwhile, and the result is false if the total is not reached within 20 seconds.
    const auto renderedAtLeast = [&](int count)
    { return PumpEditorMessagesUntil([&] { return audio.rendered.load() >= count; }, std::chrono::seconds(20)); };
    ASSERT_TRUE(renderedAtLeast(20));
    const int atDrop = audio.rendered.load();
    Panel().filesDropped(juce::StringArray{file.getFullPathName()}, 10, 10);
    // Both readings enclose nothing but the filesDropped call, so the difference is the number of
    // blocks rendered while the message thread was busy loading.
    const int duringDrop = audio.rendered.load() - atDrop;
    // Twenty more blocks are awaited so that the new multi is rendered too and a gap just after
    // the swap would still be counted.
    const bool after = renderedAtLeast(audio.rendered.load() + 20);
    // The thread is stopped before its silence counters are read, so they are final.
    audio.Stop();

    EXPECT_TRUE(after);
    // Reading the multi under the engine's lock silenced every block of the read (dozens here), and the
    // swap under the plug-in's lock could silence one more; the audio thread now takes the new multi at
    // its next block without a lock.
    EXPECT_GE(duringDrop, 10) << "the audio thread rendered while the multi was read";
    EXPECT_EQ(audio.silent.load(), 0) << "blocks rendered during the drop: " << duringDrop;
    EXPECT_EQ(audio.longestSilentRun.load(), 0);
    const std::shared_ptr<vyr::Engine> now = product.GetEngine();
    ASSERT_NE(now, before);
    EXPECT_EQ(MultiDropSynth(*now).GetParts().size(), 96u);
    EXPECT_EQ(now->GetProperty(vyr::String(MultiPanel::kMultiPathProperty)).GetString(vyr::String()),
              vyr::String(file.getFullPathName().toRawUTF8()));
    EXPECT_TRUE(now->GetProperty(vyr::String(MultiPanel::kMultiPathProperty)).IsPersistent());
    EXPECT_EQ(MultiDropSynth(*now).GetSelectedPart(), MultiDropSynth(*now).GetParts().front());
    EXPECT_NE(now->FindOwnedChildByName(vyr::String("BrowserPreview")), nullptr) << "the audition is there again";
    EXPECT_EQ(product.GetEngineProxy()->GetRootElement(), now.get()) << "the editor follows the new multi";
    EXPECT_EQ(dynamic_cast<MultiModeView*>(editor->GetMainView()), page) << "the page stays";
}

TEST_F(MultiPanelDropTest, AFileThatIsNoMultiChangesNothingAndIsReported)
{
    ASSERT_NE(page, nullptr);
    // The five files fail for different reasons: text that does not parse, no content, a valid
    // document whose root is a program, an engine without a synth, and a path where no file
    // exists.
    const juce::File garbage = folder.getChildFile("Garbage.tzr");
    ASSERT_TRUE(garbage.replaceWithText("this is not a document <<<"));
    const juce::File empty = folder.getChildFile("Empty.tzr");
    ASSERT_TRUE(empty.create());
    const juce::File foreign = folder.getChildFile("Program.tzr");
    {
        std::unique_ptr<vyr::Program> program(MakeMultiDropNoiseProgram());
        vyr::ElementIOContext context;
        ASSERT_TRUE(vyr::SaveElementToFile(*program, vyr::Path(foreign.getFullPathName().toRawUTF8()), context));
    }
    const juce::File bare = folder.getChildFile("No Synth.tzr");
    {
        vyr::Engine engine;
        vyr::ElementIOContext context;
        ASSERT_TRUE(vyr::SaveElementToFile(engine, vyr::Path(bare.getFullPathName().toRawUTF8()), context));
    }
    const juce::File missing = folder.getChildFile("Missing.tzr");

    MultiDropErrors errors;
    product.GetEngineProxy()->AddErrorListener(&errors);
    const std::shared_ptr<vyr::Engine> before = product.GetEngine();
    // Selects the second part instead of the first, so that a failed load which reset the
    // selection would show up in the check against GetParts()[1].
    MultiDropSynth(*before).AddChildAlias(vyr::String(vyr::Synth::kSelectedPartAlias), vyr::String("Part 1"));
    for (const juce::File& file : {garbage, empty, foreign, bare, missing})
    {
        // The list grows over all five files, so each pass compares with its own starting count.
        // LoadMulti and the drop both run before the check, which asks for at least one new report
        // from the two.
        const std::size_t reported = errors.details.size();
        EXPECT_FALSE(Panel().LoadMulti(vyr::Path(file.getFullPathName().toRawUTF8()))) << file.getFileName();
        Panel().filesDropped(juce::StringArray{file.getFullPathName()}, 0, 0);
        EXPECT_EQ(product.GetEngine(), before) << file.getFileName();
        EXPECT_EQ(MultiDropSynth(*before).GetParts().size(), 4u);
        EXPECT_EQ(MultiDropSynth(*before).GetSelectedPart(), MultiDropSynth(*before).GetParts()[1]);
        EXPECT_FALSE(before->HasProperty(vyr::String(MultiPanel::kMultiPathProperty)));
        EXPECT_GT(errors.details.size(), reported) << file.getFileName() << " is reported";
    }
    // The listener is a local variable, so the proxy must let go of it before the test returns.
    product.GetEngineProxy()->RemoveErrorListener(&errors);
}
} // namespace
} // namespace tzr
