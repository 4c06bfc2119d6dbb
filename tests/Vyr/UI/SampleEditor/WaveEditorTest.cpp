// The wave editor bound by path to a real sample player in an engine: its menu, commands, keys, zoom,
// playback points and the notification that may come from a loading thread. Headless: the editor is never
// put on the desktop, and menus are checked as built.
#include "Vyr/Oscillators/SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/WaveEditor.h"
#include "Vyr/UI/Wave/MarkerItem.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/WaveView.h"

#include "Vyr/UI/Binding/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::SampleEditor;
using vyr::WaveEditor;

/** An effect the factory makes under a type name of the tests' own: it halves what it is given. */
class WaveEditorHalvingEffect final : public vyr::ProcessingElement
{
  public:
    WaveEditorHalvingEffect() : ProcessingElement(vyr::String("WaveEditorHalving"), vyr::String("Halving")) {}
    // Scales output bus 0 in place, so the signal to be halved has to be on that bus already when
    // this is called.
    void Process(vyr::RenderContext&, std::uint32_t frames) override
    {
        vyr::Bus& bus = *GetOutputBus(0);
        float* const* channels = bus.GetWritePointers();
        for (int c = 0; c < bus.GetNumChannels(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] *= 0.5f;
    }
    // Adds the type to the factory shared by the whole process, and nothing here takes it out
    // again. It has to run before the menu is built if the effect is to appear there. The maker
    // ignores the name it is passed and returns a new instance each time.
    static void Register()
    {
        vyr::ElementFactory::Instance().Register(vyr::ElementTypeInfo(
            vyr::String("WaveEditorHalving"), vyr::String("Halving"),
            [](const vyr::String&) { return std::make_shared<WaveEditorHalvingEffect>(); }, vyr::ElementKind::Effect, 0, false));
    }
};

/** A player in an engine holding a mono WAV of 44,100 frames, and an editor bound to it by path. */
class WaveEditorTest : public ::testing::Test
{
  protected:
    WaveEditorTest()
    {
        // JUCE makes the thread that creates the message manager its message thread. The test body
        // therefore runs on the message thread, and a std::thread in a test stands for a loading
        // thread.
        juce::MessageManager::getInstance();
        std::vector<std::int16_t> values(kFrames);
        // A sine with a peak of 8,000 out of 32,768, about 0.24 of full scale, which leaves
        // Normalize something to do. Frame 100 holds 8,000 * sin(1), about 6,731, far enough from
        // zero for the halving test.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.01 * static_cast<double>(i)));
        rig.LoadWav("tone.wav", 44100, values);
        proxy = std::make_unique<vyr::EngineProxy>(nullptr, rig.rig.engine.get(), false);
        editor = MakeEditor();
        // The clipboard is shared by all tests in the process; a sample left there would enable
        // Paste and break the expected menu.
        vyr::SampleClipboard().reset();
    }
    // Takes things down in reverse order: the editor was built on a reference to the proxy, and
    // the proxy was given a raw pointer to the engine in rig. The clipboard is emptied because it
    // outlives the fixture.
    ~WaveEditorTest() override
    {
        editor.reset();
        vyr::SampleClipboard().reset();
        proxy.reset();
    }

    // The width of 441 pixels fits the whole sample at exactly 100 frames per pixel, the figure
    // the zoom and cursor tests count on. The export folder is passed by address, so the fixture
    // has to outlive the editor.
    std::unique_ptr<WaveEditor> MakeEditor()
    {
        auto made = std::make_unique<WaveEditor>(*proxy);
        made->SetExportFolder(&exports);
        made->setSize(441, 200);
        made->oscillatorPath = rig.player->GetPath();
        made->Bind(made->oscillatorPath);
        return made;
    }

    // Dereferences without a check, so a sample has to be loaded. It asks the editor on each call,
    // so a test reads the sample shown at that moment.
    vyr::SampleRef& Sample() const { return *editor->GetLoadedSample(); }
    const vyr::SamplePlaybackOptions& Options() const { return rig.player->GetPlaybackOptions(); }
    // Invokes the command synchronously (the false), so its effect can be checked on the next line
    // without pumping messages.
    void Run(juce::CommandID id) { editor->invoke(juce::ApplicationCommandTarget::InvocationInfo(id), false); }

    /** The menu's top level: item texts, "-" for separators, "[x]" after a disabled item, "name>" for
        submenus. */
    static std::vector<std::string> Texts(const juce::PopupMenu& menu)
    {
        std::vector<std::string> texts;
        // Without the recursion flag the iterator stays on the top level, and a submenu counts as
        // one entry. Both marks can apply to one item, as in "Create Loop>[x]".
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.isSeparator)
                texts.emplace_back("-");
            else
                texts.push_back(item.text.toStdString() + (item.subMenu != nullptr ? ">" : "") +
                                (item.isEnabled ? "" : "[x]"));
        }
        return texts;
    }
    // Searches submenus too and returns the first item whose text matches exactly, so "Undo" does
    // not find "Undo Cut"; nullptr if there is none. The pointer leads into the menu's own items:
    // with a temporary menu it may be used only within the same expression.
    static const juce::PopupMenu::Item* Find(const juce::PopupMenu& menu, const std::string& text)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().text.toStdString() == text)
                return &it.getItem();
        return nullptr;
    }

    static constexpr std::uint32_t kFrames = 44100;
    // Declared first and so destroyed last: the engine and the player outlive the proxy and the
    // editor.
    vyr::test::sampler::SamplerRig rig;
    vyr::LoopExportFolder exports;
    std::unique_ptr<vyr::EngineProxy> proxy;
    std::unique_ptr<WaveEditor> editor;
};
} // namespace

TEST_F(WaveEditorTest, ALoadedLocalSampleShowsTheMenuInItsOrder)
{
    ASSERT_NE(editor->GetLoadedSample(), nullptr);
    // The state before any edit: the history is empty, so Undo and Redo carry no command name;
    // nothing is selected, which turns off Cut, Copy and Create Loop; the empty clipboard turns
    // off Paste.
    const std::vector<std::string> expected{
        "Show in File Manager", "-", "Undo[x]", "Redo[x]", "-", "Cut[x]", "Copy[x]", "Paste[x]", "-", "Select All",
        "Deselect All", "-", "Crop", "Delete", "Normalize", "Silence", "Reverse", "Fade In", "Fade Out", "Zoom>",
        "Apply FX>", "-", "Change Playing Direction to Reverse", "Snap selection to nearest zero-crossing",
        "Set start marker using current position", "Set end marker using current position", "Set as One Shot",
        "Create Loop>[x]"};
    EXPECT_EQ(Texts(editor->BuildContextMenu()), expected);
}

TEST_F(WaveEditorTest, UndoAndRedoCarryTheCommandNameAndSelectItsRangeAgain)
{
    editor->GetView().SetSelection(1000, 2000);
    Run(WaveEditor::kCut);
    // The selection's end is exclusive: 1000 to 2000 takes out 1,000 frames and leaves 43,100.
    EXPECT_EQ(Sample().GetInfo().frames, kFrames - 1000);
    ASSERT_NE(vyr::SampleClipboard(), nullptr);
    EXPECT_EQ(vyr::SampleClipboard()->GetInfo().frames, 1000u);
    unsigned start = 0;
    unsigned end = 0;
    editor->GetView().GetSelection(start, end, false);
    EXPECT_EQ(start, 1000u);
    EXPECT_EQ(end, 1000u);
    juce::PopupMenu menu = editor->BuildContextMenu();
    EXPECT_NE(Find(menu, "Undo Cut"), nullptr);
    // Paste depends on the clipboard, which the cut has just filled, and not on the selection,
    // which is now empty.
    EXPECT_TRUE(Find(menu, "Paste")->isEnabled);

    Run(WaveEditor::kUndo);
    EXPECT_EQ(Sample().GetInfo().frames, kFrames);
    editor->GetView().GetSelection(start, end, false);
    EXPECT_EQ(start, 1000u);
    EXPECT_EQ(end, 2000u);
    menu = editor->BuildContextMenu();
    EXPECT_NE(Find(menu, "Redo Cut"), nullptr);
    EXPECT_TRUE(Find(menu, "Redo Cut")->isEnabled);
    // The cut was the only command in the history, so after its undo the item is plain "Undo"
    // again and disabled.
    EXPECT_FALSE(Find(menu, "Undo")->isEnabled);
}

TEST_F(WaveEditorTest, RedoIsShiftCommandXAndCutIsCommandX)
{
    const auto key = [this](juce::CommandID id) { return editor->FindCommand(id)->defaultKeypresses[0]; };
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    EXPECT_EQ(key(WaveEditor::kRedo),
              juce::KeyPress('x', juce::ModifierKeys(juce::ModifierKeys::shiftModifier | command.getRawFlags()), 'x'));
    EXPECT_EQ(key(WaveEditor::kCut), juce::KeyPress('x', command, 'x'));
    EXPECT_EQ(key(WaveEditor::kUndo), juce::KeyPress('z', command, 'z'));
    // JUCE maps commandModifier to Ctrl except on Apple systems, where this check would not hold.
    EXPECT_EQ(command.getRawFlags(), juce::ModifierKeys::ctrlModifier) << "Command is Ctrl on Linux";
    EXPECT_EQ(editor->FindCommand(WaveEditor::kPlaySelection)->defaultKeypresses[0],
              juce::KeyPress(32, juce::ModifierKeys::altModifier, 0));
}

TEST_F(WaveEditorTest, EditsWithAnEmptySelectionActOnTheWholeSample)
{
    // Edit commands are numbered from kFirstEditCommand by their SampleEditor operation. Nothing
    // is selected here, so the peak is looked for over all frames and not just a part.
    Run(WaveEditor::kFirstEditCommand + SampleEditor::Normalize);
    float peak = 0.0f;
    for (std::uint32_t f = 0; f < kFrames; ++f)
    {
        float value = 0.0f;
        Sample().GetMemorySample()->GetValue(f, 0, value);
        peak = std::max(peak, std::abs(value));
    }
    EXPECT_NEAR(peak, 1.0f, 1e-3f);
    // Set explicitly so that the result does not depend on what Normalize left selected. Crop to
    // the whole sample keeps every frame, while Delete removes them all.
    editor->GetView().SetSelection(0, 0);
    Run(WaveEditor::kFirstEditCommand + SampleEditor::Crop);
    EXPECT_EQ(Sample().GetInfo().frames, kFrames);
    Run(WaveEditor::kFirstEditCommand + SampleEditor::Delete);
    EXPECT_EQ(Sample().GetInfo().frames, 0u);
    unsigned start = 1;
    unsigned end = 1;
    editor->GetView().GetSelection(start, end, false);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    // Cut and Copy do nothing without a selection.
    Run(WaveEditor::kCopy);
    // Still empty from the fixture: Delete, unlike Cut, puts nothing on the clipboard.
    EXPECT_EQ(vyr::SampleClipboard(), nullptr);
    // A sample of no frames: every command, the menu, the zoom and the layout leave it as it is.
    for (int id : {WaveEditor::kFirstEditCommand + SampleEditor::Normalize, WaveEditor::kFirstEditCommand + SampleEditor::FadeIn,
                   WaveEditor::kFirstEditCommand + SampleEditor::Reverse, static_cast<int>(WaveEditor::kSelectAll),
                   static_cast<int>(WaveEditor::kCreateForwardLoop), static_cast<int>(WaveEditor::kEnableXfade),
                   static_cast<int>(WaveEditor::kOneShot), static_cast<int>(WaveEditor::kSnapSelection)})
        Run(id);
    for (int item : {WaveEditor::kZoomToStart, WaveEditor::kZoomToEnd, WaveEditor::kZoomDisplayAll})
        editor->HandleMenuResult(item);
    EXPECT_FALSE(Texts(editor->BuildContextMenu()).empty());
    editor->setSize(300, 100);
    EXPECT_EQ(Sample().GetInfo().frames, 0u);
    EXPECT_TRUE(editor->WriteSelectionFile().has_value()) << "a file of no frames";
}

TEST_F(WaveEditorTest, OneShotReplacesTheLoopAndIsTakenOffAgain)
{
    editor->GetView().SetSelection(1000, 1500);
    Run(WaveEditor::kCreateForwardLoop);
    ASSERT_TRUE(Options().loopEnabled);
    EXPECT_FALSE(rig.player->OptionsFollowSample()) << "the options are saved with the program";
    Run(WaveEditor::kOneShot);
    // A one-shot is stored as a loop of its own type with both points at 0, so loopEnabled stays
    // true. Code that asks whether a sample repeats has to look at the type too.
    EXPECT_TRUE(Options().loopEnabled);
    EXPECT_EQ(Options().loop.type, vyr::SampleLoop::OneShot);
    EXPECT_EQ(Options().loop.start, 0u);
    EXPECT_EQ(Options().loop.end, 0u);
    const juce::PopupMenu menu = editor->BuildContextMenu();
    EXPECT_NE(Find(menu, "Disable One Shot"), nullptr);
    EXPECT_FALSE(Find(menu, "To loop start")->isEnabled);
    // The same command switches back, but to no loop at all: the forward loop from 1000 to 1500
    // does not return.
    Run(WaveEditor::kOneShot);
    EXPECT_FALSE(Options().loopEnabled);
}

TEST_F(WaveEditorTest, EnableXfadeStartsAtTheShortestOfLoopStartLoopLengthAndATenthOfASecond)
{
    // Each row lets another limit win: the loop length in min(1000, 500, 4410), the loop start in
    // min(200, 4800, 4410), and a tenth of a second at 44,100 Hz in min(10000, 20000, 4410).
    const struct
    {
        unsigned start, end, expected;
    } cases[] = {{1000, 1500, 500}, {200, 5000, 200}, {10000, 30000, 4410}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        Run(WaveEditor::kDeleteLoop);
        editor->GetView().SetSelection(c.start, c.end);
        Run(WaveEditor::kCreateForwardLoop);
        Run(WaveEditor::kEnableXfade);
        EXPECT_TRUE(Options().loop.crossfadeEnabled);
        EXPECT_EQ(Options().loop.crossfadeLength, c.expected);
        std::vector<vyr::MarkerItem*> crossfades;
        editor->GetView().GetMarkerView().GetMarkersOfKind(8, crossfades);
        // Exactly one in the later rounds as well, so the markers of earlier loops have not piled
        // up.
        EXPECT_EQ(crossfades.size(), 1u);
        EXPECT_NE(Find(editor->BuildContextMenu(), "Print CrossFade"), nullptr);
        Run(WaveEditor::kDisableXfade);
        EXPECT_FALSE(Options().loop.crossfadeEnabled);
    }
}

TEST_F(WaveEditorTest, CreateLoopWaitsForASelection)
{
    const juce::PopupMenu menu = editor->BuildContextMenu();
    ASSERT_NE(Find(menu, "Create Loop"), nullptr);
    EXPECT_FALSE(Find(menu, "Create Loop")->isEnabled);
    editor->GetView().SetSelection(10, 20);
    // A built menu is a snapshot, so a new one is needed to see the effect of the selection.
    EXPECT_TRUE(Find(editor->BuildContextMenu(), "Create Loop")->isEnabled);
}

TEST_F(WaveEditorTest, ZoomToStartAndToEndShowTwentyFramesWithinTheSample)
{
    // With 20 frames over 441 pixels, frame 5 lies about 110 pixels in. A view position of 0
    // therefore shows that the view begins at frame 0 and not at the start point.
    rig.player->EditPlaybackOptions().start = 5;
    rig.player->EditPlaybackOptions().stop = static_cast<std::int32_t>(kFrames);
    editor->HandleMenuResult(WaveEditor::kZoomToStart);
    vyr::WaveView& view = editor->GetView();
    EXPECT_NEAR(view.GetFramesPerPixel(), 20.0 / 441.0, 1e-6);
    EXPECT_EQ(editor->GetViewport().getViewPositionX(), 0);
    editor->HandleMenuResult(WaveEditor::kZoomToEnd);
    EXPECT_NEAR(view.GetFramesPerPixel(), 20.0 / 441.0, 1e-6);
    // Turns the scroll position back into a frame: the last 20 frames begin at 44,080. The
    // tolerance of 0.1 frame is about two pixels at this zoom.
    const double firstFrame = editor->GetViewport().getViewPositionX() * view.GetFramesPerPixel();
    EXPECT_NEAR(firstFrame, kFrames - 20.0, 0.1);
}

TEST_F(WaveEditorTest, CommandWheelZoomsAboutTheMouseWithinTheWholeSampleAndShiftZoomsAmplitudeTo100)
{
    vyr::WaveView& view = editor->GetView();
    ASSERT_NEAR(view.GetFramesPerPixel(), 100.0, 1e-6) << "fitted: 44,100 frames over 441 pixels";
    // Hands the editor a wheel event directly, so no window is needed. The other wheel details are
    // zeroed, which leaves only deltaY to act.
    auto wheel = [this](float delta, juce::ModifierKeys mods, float x)
    {
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {x, 50.0f}, mods, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time(), {x, 50.0f},
                                     juce::Time(), 1, false);
        juce::MouseWheelDetails details{};
        details.deltaY = delta;
        editor->mouseWheelMove(event, details);
    };
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    wheel(1.0f, command, 200.0f);
    // One step divides the frames per pixel by 1.2, giving 83.33. Frame 20,000, under x = 200
    // before, is now 240 pixels in, so the view has to scroll by 40. Scroll positions are whole
    // pixels, hence the tolerance of one pixel's frames below.
    EXPECT_NEAR(view.GetFramesPerPixel(), 100.0 / 1.2, 1e-3);
    const double frameUnderMouse = (200.0 + editor->GetViewport().getViewPositionX()) * view.GetFramesPerPixel();
    EXPECT_NEAR(frameUnderMouse, 20000.0, view.GetFramesPerPixel());
    for (int i = 0; i < 5; ++i)
        wheel(-1.0f, command, 200.0f);
    // The first step back already reaches 100; the other four would go on to about 207 if the zoom
    // were not limited.
    EXPECT_NEAR(view.GetFramesPerPixel(), 100.0, 1e-6) << "never wider than the whole sample";
    for (int i = 0; i < 40; ++i)
        wheel(1.0f, juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 200.0f);
    EXPECT_DOUBLE_EQ(view.GetAmplitudeZoom(), 100.0);
    editor->wheelZoomEnabled = false;
    wheel(1.0f, command, 200.0f);
    EXPECT_NEAR(view.GetFramesPerPixel(), 100.0, 1e-6);
}

TEST_F(WaveEditorTest, NamesBeyondLatinTakeTheDefaultFont)
{
    EXPECT_TRUE(WaveEditor::NeedsFallbackFont(juce::CharPointer_UTF8("\xd0\x91\xd0\xb0\xd1\x81.wav")));
    EXPECT_TRUE(WaveEditor::NeedsFallbackFont(juce::CharPointer_UTF8("\xe9\x9f\xb3.wav")));
    // This name holds bytes beyond ASCII as well, so the choice of font cannot rest on finding
    // such bytes.
    EXPECT_FALSE(WaveEditor::NeedsFallbackFont(juce::CharPointer_UTF8("Bass-Lick \xe2\x82\xac\xc5\x93.wav")));
}

TEST_F(WaveEditorTest, AnEditorDeletedWithANotificationInFlightIgnoresIt)
{
    // The thread is joined before the editor goes, so the call itself has ended by then. What may
    // still be under way is its message to the message thread.
    std::thread loader([this] { editor->OnSampleChanged(rig.player, rig.player->GetSample()); });
    loader.join();
    editor.reset();
    // Gives a late message time to arrive after the editor is gone. There is no value to check:
    // the test passes if the process survives it.
    vyr::test::PumpMessagesFor(std::chrono::milliseconds(50));
    SUCCEED();
}

TEST_F(WaveEditorTest, ANotificationFromALoadingThreadShowsTheNewSampleOnTheMessageThread)
{
    rig.LoadWav("second.wav", 44100, std::vector<std::int16_t>(500, 100));
    std::thread loader([this] { editor->OnSampleChanged(rig.player, rig.player->GetSample()); });
    loader.join();
    EXPECT_TRUE(vyr::test::PumpMessagesUntil(
        [this] { return editor->GetSamplePath().GetFileName() == vyr::String("second.wav"); }));
}

TEST_F(WaveEditorTest, ApplyFxRendersOnlyOnOkAndDragOutWritesThePrivateFolder)
{
    WaveEditorHalvingEffect::Register();
    int asked = 0;
    // Takes the place of the parameter prompt and answers at once: 0, a cancel, on the first call
    // and 1, an OK, from the second on.
    editor->askEffectParameters = [&asked](vyr::Element&, std::function<void(int)> done)
    {
        ++asked;
        done(asked == 1 ? 0 : 1);
    };
    // Built before the list of types is read, because an item's id is kFirstEffect plus the index
    // of its type in the menu's list.
    const juce::PopupMenu menu = editor->BuildContextMenu();
    const std::vector<vyr::String>& types = editor->GetMenuEffectTypes();
    const auto halving = std::find(types.begin(), types.end(), vyr::String("WaveEditorHalving"));
    ASSERT_NE(halving, types.end());
    const int item = WaveEditor::kFirstEffect + static_cast<int>(halving - types.begin());
    ASSERT_NE(Find(menu, "Halving"), nullptr);
    EXPECT_EQ(Find(menu, "Halving")->itemID, item);
    float before = 0.0f;
    Sample().GetMemorySample()->GetValue(100, 0, before);
    editor->HandleMenuResult(item);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(SampleEditor::GetInstance().CanUndo(Sample())) << "cancelled";
    editor->HandleMenuResult(item);
    ASSERT_TRUE(SampleEditor::GetInstance().CanUndo(Sample()));
    EXPECT_EQ(Sample().GetInfo().frames, kFrames);
    float after = 0.0f;
    Sample().GetMemorySample()->GetValue(100, 0, after);
    EXPECT_NEAR(after, 0.5f * before, 1.0f / 32768.0f) << "the sample is 16-bit";
    editor->ApplyEffect(vyr::String("No Such Effect"));
    editor->GetView().SetSelection(100, 300);
    const std::optional<juce::File> file = editor->WriteSelectionFile();
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->isAChildOf(exports.GetFolder()));
    // Read back through a new SampleRef, so the length, 300 - 100 = 200 frames, comes from the
    // file and not from the editor's sample.
    vyr::SampleRef written{vyr::Path(vyr::String(file->getFullPathName().toRawUTF8()))};
    ASSERT_TRUE(written.Load(vyr::SampleRef::kInMemory));
    EXPECT_EQ(written.GetInfo().frames, 200u);
}

TEST_F(WaveEditorTest, ThePlayCursorTickMovesOnlyTheCursor)
{
    vyr::MarkerItem* cursor = editor->GetPlayCursor();
    ASSERT_NE(cursor, nullptr);
    const juce::Rectangle<int> before = cursor->getBounds();
    // Called by hand in place of the timer. No note has been played, so the position is unchanged.
    editor->timerCallback();
    EXPECT_EQ(cursor->getBounds(), before) << "no move without a new position";
    EXPECT_EQ(editor->GetView().GetMarkerView().GetMarkers().size(), 3u) << "cursor, start and end";
}

TEST_F(WaveEditorTest, ThePlayCursorFollowsTheVoiceAndOnlyItsBoundsChange)
{
    vyr::MarkerItem* cursor = editor->GetPlayCursor();
    ASSERT_NE(cursor, nullptr);
    // Collected in list order, because the loop after the tick pairs the markers by index.
    std::vector<juce::Rectangle<int>> others;
    for (const auto& marker : editor->GetView().GetMarkerView().GetMarkers())
        if (marker.get() != cursor)
            others.push_back(marker->getBounds());
    const juce::Rectangle<int> viewBounds = editor->GetView().getBounds();
    rig.Play(60, 0.1);
    // 1,000 frames are 10 pixels at this zoom; the cursor has to be past that for its left edge to
    // leave 0, as checked below.
    ASSERT_GT(rig.player->GetPlayPosition(), 1000.0);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ(cursor->GetPosition(), rig.player->GetPlayPosition());
    EXPECT_GT(cursor->getX(), 0);
    EXPECT_LE(cursor->getWidth(), editor->GetView().GetMarkerView().markerWidth)
        << "the area moved is the cursor's own";
    std::size_t i = 0;
    for (const auto& marker : editor->GetView().GetMarkerView().GetMarkers())
        if (marker.get() != cursor)
            EXPECT_EQ(marker->getBounds(), others[i++]);
    EXPECT_EQ(editor->GetView().getBounds(), viewBounds);
}

TEST_F(WaveEditorTest, DraggedMarkersSetThePlaybackPointsAndKeepTheCrossfadeInsideTheLoop)
{
    editor->GetView().SetSelection(10000, 12000);
    Run(WaveEditor::kCreateForwardLoop);
    Run(WaveEditor::kEnableXfade);
    ASSERT_EQ(Options().loop.crossfadeLength, 2000u);
    // Looks the marker up afresh for each use. The editor may rebuild its markers when one has
    // moved, so a pointer fetched before OnMarkerMoved should not be relied on after it.
    auto first = [this](int kind)
    {
        std::vector<vyr::MarkerItem*> found;
        editor->GetView().GetMarkerView().GetMarkersOfKind(kind, found);
        return found.empty() ? nullptr : found.front();
    };
    vyr::MarkerItem* start = first(1);
    ASSERT_NE(start, nullptr);
    start->SetPosition(250.7);
    // Stands for the signal the view sends when a drag ends. The position is cut down, not
    // rounded: 250.7 becomes 250.
    editor->OnMarkerMoved(start);
    EXPECT_EQ(Options().start, 250u);
    // The loop end moved 1,500 frames in: the crossfade shrinks to the loop's new length and its marker follows.
    vyr::MarkerItem* loopEnd = first(4);
    ASSERT_NE(loopEnd, nullptr);
    loopEnd->SetPosition(10500.0);
    editor->OnMarkerMoved(loopEnd);
    EXPECT_EQ(Options().loop.end, 10500u);
    EXPECT_EQ(Options().loop.crossfadeLength, 500u);
    ASSERT_NE(first(8), nullptr);
    // The marker stands at the loop end less the crossfade: 10500 - 500.
    EXPECT_DOUBLE_EQ(first(8)->GetPosition(), 10000.0);
    // The crossfade marker dragged 300 frames before the loop end gives a crossfade of 300 frames.
    vyr::MarkerItem* crossfade = first(8);
    crossfade->SetPosition(10200.0);
    editor->OnMarkerMoved(crossfade);
    EXPECT_EQ(Options().loop.crossfadeLength, 300u);
}
