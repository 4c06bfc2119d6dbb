// A script's own interface in the editor: a real script processor loaded by the runtime, widgets made through
// its widget manager, shown by the content component on the message thread (the test thread), drained from
// the update ring, rebuilt on reloads (also from another thread) and framed in red while the script fails.

#include "EditorTestSupport.h"

#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using vyr::String;
using vyr::ScriptUI::Panel;
using vyr::ScriptUI::ScriptUIContent;
using vyr::ScriptUI::Viewport;
using vyr::ScriptUI::Widget;
using vyr::ScriptUI::WidgetManager;
using vyr::ScriptUI::WidgetWrapper;

/** A panel that records the events its component reports. */
class ScriptViewRecordingPanel : public Panel
{
  public:
    explicit ScriptViewRecordingPanel(const String& name) : Panel(name) {}
    void HandleComponentEvent(const vyr::ScriptUI::ComponentMessage& message) override
    {
        // Events arrive when the widget manager processes its pending messages, not when they are
        // posted, so this vector holds them in delivery order.
        events.push_back(message.value);
    }
    std::vector<int> events;
};

/** A loaded script processor in an engine, and the engine proxy a view follows it through. */
struct ScriptViewRig
{
    // An EXPECT is used because an ASSERT cannot return from a constructor. If the load fails, the
    // test is marked as failed and its body still runs.
    ScriptViewRig() { EXPECT_TRUE(script.LoadSource(vyr::test::script::kPassThrough)); }

    // Looked up again on each call, so after a reload a test gets the manager and main panel the
    // script has now, not ones held from before. Neither this nor Main() checks for null, so a
    // script must be present.
    WidgetManager& Widgets() { return *script.script->GetWidgetManager(); }
    Panel& Main() { return *Widgets().GetMainPanel(); }
    std::unique_ptr<ScriptUIContent> Show(bool limitToDefaultSize = false)
    {
        // The view finds its script by path through the proxy. It refers to objects in this rig,
        // so the content has to be destroyed first; the tests ensure that by declaring it after
        // the rig.
        return std::make_unique<ScriptUIContent>(proxy, script.script->GetPath(), limitToDefaultSize);
    }
    // Makes a child panel that is sized and coloured before it joins its parent. Each one is named
    // "Panel", so tests tell them apart by pointer. The caller does not delete the result, and
    // must not use it after a reload has thrown the old widgets away.
    Panel* AddPanel(Panel& parent, int w, int h, const char* colour = nullptr)
    {
        auto* panel = Widgets().CreateWidget<Panel>(String("Panel"));
        panel->SetSize(w, h);
        if (colour != nullptr)
            panel->SetColour(Panel::kBackgroundColourId, String(colour));
        parent.AddChild(panel);
        return panel;
    }

    vyr::test::script::LogFolder logs;
    vyr::test::script::ScriptRig script;
    // Declared after script because it is built from script.engine. Destruction runs the other
    // way, so the proxy goes before the engine it points to.
    vyr::EngineProxy proxy{nullptr, script.engine.get(), false};
};

juce::uint32 ScriptViewPixel(juce::Component& component, int x, int y)
{
    // A scale of 1 makes image pixels match the component's own coordinates. Each call paints the
    // whole component afresh, so the pixel shows the state at the time of the call.
    const juce::Image snapshot = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    return snapshot.getPixelAt(x, y).getARGB();
}
} // namespace

// An unset width becomes 720 and a small one is raised, 50 to 120. An unset height follows the
// children: 195 gives 205, ten more than the child, and no child gives 55. The limit cuts the
// result to 720 x 480, both for a script's own 1000 x 600 and for a height derived from a 600
// pixel child. Without the limit 1000 x 600 stays.
TEST(ScriptUIContentTest, TheContentTakesTheScriptsSizeWithinItsLimits)
{
    struct Case
    {
        int width, height;
        bool limit;
        int childHeight; // 0: no child
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {0, 0, false, 0, 720, 55},        {50, 100, false, 0, 120, 100}, {1000, 600, true, 0, 720, 480},
        {1000, 600, false, 0, 1000, 600}, {0, 0, false, 195, 720, 205},  {0, 0, true, 600, 720, 480},
    };
    for (const Case& c : cases)
    {
        ScriptViewRig rig;
        if (c.childHeight > 0)
            rig.AddPanel(rig.Main(), 100, c.childHeight);
        // Set before Show, since the content works out its size from the main panel while it is
        // being built.
        rig.Main().SetSize(c.width, c.height);
        const auto content = rig.Show(c.limit);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(content->getWidth(), c.expectedWidth) << what;
        EXPECT_EQ(content->getHeight(), c.expectedHeight) << what;
        // The resolved size is also written back to the script's panel, so a script that asked for
        // 50 x 100 reads 120 x 100 afterwards.
        EXPECT_EQ(rig.Main().GetWidth(), c.expectedWidth) << what;
        EXPECT_EQ(rig.Main().GetHeight(), c.expectedHeight) << what;
        EXPECT_EQ(content->GetScriptWidth(), c.expectedWidth) << what;
        const auto mainComponent = content->FindComponent(&rig.Main());
        ASSERT_NE(mainComponent, nullptr);
        EXPECT_EQ(mainComponent->getBounds(), content->getLocalBounds()) << what;
        // The view wrote the sizes itself: nothing of its own sits in the script's ring.
        EXPECT_EQ(rig.Widgets().GetUIManager()->GetQueuedCount(), 0u) << what;
    }
}

TEST(ScriptUIContentTest, WithoutAScriptTheDefaultSizeIsAnswered)
{
    ScriptViewRig rig;
    // No script has this path, so there is no main panel to measure. The answer is the full 720 x
    // 480, unlike the 720 x 55 of a script whose panel is empty and unsized.
    ScriptUIContent content(rig.proxy, String("/nowhere"), false);
    EXPECT_EQ(content.GetScriptWidth(), 720);
    EXPECT_EQ(content.GetScriptHeight(), 480);
    EXPECT_EQ(content.GetComponentCount(), 0u);
}

TEST(ScriptUIContentTest, TheWrapperLabelTakesTheTop)
{
    // The wrapper is laid out by hand here, without a script or a parent. With the label shown, 20
    // pixels go to the name and 5 to a gap, so the content starts at 25 and keeps 75 of the 100.
    WidgetWrapper wrapper("Name", std::make_shared<juce::Component>());
    wrapper.setSize(100, 100);
    wrapper.SetLabelVisible(true);
    wrapper.resized();
    EXPECT_EQ(wrapper.GetNameLabel().getBounds(), juce::Rectangle<int>(0, 0, 100, 20));
    EXPECT_EQ(wrapper.GetContent()->getBounds(), juce::Rectangle<int>(0, 25, 100, 75));
    wrapper.SetLabelVisible(false);
    wrapper.resized();
    EXPECT_EQ(wrapper.GetContent()->getBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail. The wrapper lets clicks through to its content and takes none itself.
    bool self = true;
    bool children = false;
    wrapper.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
}

TEST(ScriptUIContentTest, PanelsViewportsAndColoursShowAndTheErrorFrameAppears)
{
    ScriptViewRig rig;
    rig.Main().SetSize(400, 300);
    // Six digits without alpha give an opaque colour, read back below as 0xffff0000.
    Panel* red = rig.AddPanel(rig.Main(), 100, 60, "#ff0000");
    auto* viewport = rig.Widgets().CreateWidget<Viewport>(String("View"));
    viewport->SetSize(200, 100);
    rig.Main().AddChild(viewport);
    auto* inner = rig.Widgets().CreateWidget<Panel>(String("Inner"));
    inner->SetSize(600, 400);
    // The inner panel, 600 x 400, is larger than the 200 x 100 viewport that shows it.
    viewport->SetContent(inner);
    Panel* innerChild = rig.AddPanel(*inner, 50, 20, "00ff00");

    const auto content = rig.Show();
    // The main panel, the red panel, the viewport, its inner panel and that panel's child: nested
    // widgets count as well.
    EXPECT_EQ(content->GetComponentCount(), 5u);
    // The viewport's content panel is its viewed component; the child sits inside that panel's view.
    const auto viewportComponent = content->FindComponent(viewport);
    auto* view = dynamic_cast<juce::Viewport*>(viewportComponent->GetContent());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewedComponent(), content->FindComponent(inner).get());
    // Children hang on the wrapper's content component, not on the wrapper. The viewport differs:
    // it views the inner panel's whole wrapper.
    EXPECT_EQ(content->FindComponent(innerChild)->getParentComponent(),
              content->FindComponent(inner)->GetContent());

    // These bounds are relative to the main panel's content, which fills the view from its origin,
    // so they serve as view coordinates too.
    const juce::Point<int> centre = content->FindComponent(red)->getBounds().getCentre();
    EXPECT_EQ(ScriptViewPixel(*content, centre.x, centre.y), 0xffff0000u);
    EXPECT_NE(ScriptViewPixel(*content, 1, 1), 0xff8b0000u);

    // The frame follows through the message loop, hence the pumping. Pixel (1, 1) lies within the
    // frame, whose dark red 0xff8b0000 differs from the red panel's 0xffff0000, so the two cannot
    // be confused.
    rig.script.script->SetHasError(true);
    ASSERT_TRUE(
        tzr::test::PumpEditorMessagesUntil([&] { return ScriptViewPixel(*content, 1, 1) == 0xff8b0000u; }));
    EXPECT_EQ(ScriptViewPixel(*content, centre.x, centre.y), 0xffff0000u);
    rig.script.script->SetHasError(false);
    ASSERT_TRUE(
        tzr::test::PumpEditorMessagesUntil([&] { return ScriptViewPixel(*content, 1, 1) != 0xff8b0000u; }));
}

TEST(ScriptUIContentTest, TheDrainAppliesWhatTheScriptChanged)
{
    ScriptViewRig rig;
    Panel* child = rig.AddPanel(rig.Main(), 100, 60);
    const auto content = rig.Show();
    const auto component = content->FindComponent(child);
    ASSERT_NE(component, nullptr);

    child->SetX(40);
    // Three changes of one flag share a single queued update, and the drain applies the value the
    // widget holds by then: disabled.
    child->SetEnabled(false);
    child->SetEnabled(true);
    child->SetEnabled(false);
    child->SetColour(Panel::kBackgroundColourId, String("#123456"));
    child->SetAlpha(0.5f);
    EXPECT_EQ(rig.Widgets().GetUIManager()->GetQueuedCount(), 4u); // position, one full update, colour, alpha
    content->ProcessWidgetUpdates();
    EXPECT_EQ(component->getX(), 40);
    EXPECT_FALSE(component->isEnabled());
    // JUCE stores a component's alpha in eight bits, so 0.5 comes back slightly off.
    EXPECT_NEAR(component->getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ(component->GetContent()->findColour(Panel::kBackgroundColourId).getARGB(), 0xff123456u);
}

// Every SetY brings a new value, so the 40000 changes fill the ring and the later ones find no
// room. The drain must therefore take the position from the widget itself: replaying the queued
// entries alone would stop at an older Y.
TEST(ScriptUIContentTest, AnOverflowingRingIsAppliedInFullAtTheNextDrain)
{
    ScriptViewRig rig;
    Panel* child = rig.AddPanel(rig.Main(), 100, 60);
    const auto content = rig.Show();
    for (int i = 1; i <= 40000; ++i)
        child->SetY(i);
    EXPECT_EQ(rig.Widgets().GetUIManager()->GetQueuedCount(), vyr::ScriptUI::UIManager::kUpdateCapacity);
    content->ProcessWidgetUpdates();
    EXPECT_EQ(content->FindComponent(child)->getY(), 40000);
    EXPECT_EQ(rig.Widgets().GetUIManager()->GetQueuedCount(), 0u);
}

TEST(ScriptUIContentTest, MessagesOfReplacedComponentsAreDropped)
{
    ScriptViewRig rig;
    auto* button = rig.Widgets().CreateWidget<ScriptViewRecordingPanel>(String("Button"));
    button->SetSize(50, 20);
    rig.Main().AddChild(button);
    const auto content = rig.Show();
    // Holding the old wrapper keeps it alive through the rebuild, so it can still post. It also
    // keeps its address in use, which makes the comparison with the new wrapper below meaningful.
    const std::shared_ptr<WidgetWrapper> old = content->FindComponent(button);
    for (int click = 1; click <= 3; ++click)
        EXPECT_TRUE(old->PostMessage(vyr::ScriptUI::kEventMessage, click));
    // Posting only queues. The handler runs here, on the test thread, and all three clicks arrive
    // in order instead of being merged into the last.
    rig.Widgets().ProcessPendingMessages(nullptr);
    EXPECT_EQ(button->events, (std::vector<int>{1, 2, 3}));

    content->SetPath(rig.script.script->GetPath()); // a rebuild replaces every component
    ASSERT_NE(content->FindComponent(button), old);
    // The widget still exists, but this wrapper no longer stands for it, so the 9 must not reach
    // it. The 4 is posted from the new content component, which has to find its own wrapper first,
    // and is the one that arrives.
    old->PostMessage(vyr::ScriptUI::kEventMessage, 9);
    EXPECT_TRUE(WidgetWrapper::PostEventFromChild(*content->FindComponent(button)->GetContent(), 4));
    rig.Widgets().ProcessPendingMessages(nullptr);
    EXPECT_EQ(button->events, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ScriptUIContentTest, AReloadOnTheMessageThreadClearsAndRebuilds)
{
    ScriptViewRig rig;
    Panel* child = rig.AddPanel(rig.Main(), 100, 60);
    const auto content = rig.Show();
    // A weak pointer, so that the test does not itself keep the component alive when it checks
    // that the reload released it.
    const std::weak_ptr<WidgetWrapper> old = content->FindComponent(child);
    child->SetX(70); // queued, then dropped with the old state
    // On the message thread the view is cleared and rebuilt before this call returns, so no
    // pumping is needed. From here on child points to a widget of the old state and must not be
    // used.
    rig.script.script->LoadScript();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(content->GetComponentCount(), 1u);
    EXPECT_NE(content->FindComponent(&rig.Main()), nullptr);
    // A drain after the reload must not bring back the old child or apply its queued position.
    content->ProcessWidgetUpdates();
    EXPECT_EQ(content->GetComponentCount(), 1u);
}

// After a failed load there is not even a main panel, so the count is 0, not the 1 of a good
// reload. A later drain has nothing to rebuild from and must leave it so.
TEST(ScriptUIContentTest, AFailingReloadLeavesTheContentEmptyAndFramed)
{
    ScriptViewRig rig;
    rig.AddPanel(rig.Main(), 100, 60);
    const auto content = rig.Show();
    rig.script.script->SetScriptSource(String("this is not lua ("));
    rig.script.script->LoadScript();
    EXPECT_TRUE(rig.script.script->HasError());
    EXPECT_EQ(content->GetComponentCount(), 0u);
    ASSERT_TRUE(
        tzr::test::PumpEditorMessagesUntil([&] { return ScriptViewPixel(*content, 1, 1) == 0xff8b0000u; }));
    content->ProcessWidgetUpdates();
    EXPECT_EQ(content->GetComponentCount(), 0u);
}

TEST(ScriptUIContentTest, AReloadOnAnotherThreadHandsTheViewOverToTheMessageThread)
{
    ScriptViewRig rig;
    for (int i = 0; i < 8; ++i)
        rig.AddPanel(rig.Main(), 100, 20);
    const auto content = rig.Show();
    ASSERT_EQ(content->GetComponentCount(), 9u);
    std::atomic<bool> done{false};
    // Until the join below no ASSERT may stand in this test: returning early would destroy a
    // joinable thread, which ends the process.
    std::thread loader(
        [&]
        {
            rig.script.script->LoadScript();
            done = true;
        });
    // The message thread keeps draining while the old state dies on the loader.
    while (!done)
        content->ProcessWidgetUpdates();
    loader.join();
    // The loader may finish before the message thread has rebuilt the view, so the single main
    // panel is awaited by pumping, not expected at once.
    ASSERT_TRUE(tzr::test::PumpEditorMessagesUntil([&] { return content->GetComponentCount() == 1u; }));
    EXPECT_NE(content->FindComponent(&rig.Main()), nullptr);
    EXPECT_FALSE(rig.script.script->HasError());
}

TEST(ScriptUIContentTest, ScriptChangesWhileTheViewDrainsAndRebuildsLoseNoFinalValue)
{
    ScriptViewRig rig;
    std::vector<Panel*> children;
    for (int i = 0; i < 6; ++i)
        children.push_back(rig.AddPanel(rig.Main(), 100, 20));
    const auto content = rig.Show();
    std::atomic<bool> done{false};
    constexpr int kRounds = 20000;
    std::thread scriptThread(
        [&]
        {
            for (int round = 1; round <= kRounds; ++round)
                for (std::size_t i = 0; i < children.size(); ++i)
                {
                    // Adding the index gives each child its own final X, 20000 to 20005, so a
                    // value applied to the wrong component shows.
                    children[i]->SetX(round + static_cast<int>(i));
                    // The flag alternates every 64 rounds: disabled at 64, enabled at 128. The
                    // last multiple of 64 within 20000 is 312 x 64 = 19968, which 128 divides too.
                    if (round % 64 == 0)
                        children[i]->SetEnabled(round % 128 == 0);
                    // Odd multiples of 97 give red and even ones blue. The last is 206 x 97 =
                    // 19982.
                    if (round % 97 == 0)
                        children[i]->SetColour(Panel::kBackgroundColourId,
                                               String(round % 2 ? "red" : "blue"));
                }
            done = true;
        });
    int pass = 0;
    while (!done)
    {
        content->ProcessWidgetUpdates();
        // Setting the same path rebuilds the components while the other thread keeps changing the
        // widgets. The widgets themselves stay, so the pointers in children remain valid.
        if (++pass % 50 == 0)
            content->SetPath(rig.script.script->GetPath());
    }
    scriptThread.join();
    // Changes made after the loop's last drain are still waiting, so one more is needed once the
    // thread has ended.
    content->ProcessWidgetUpdates();
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        const auto component = content->FindComponent(children[i]);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getX(), kRounds + static_cast<int>(i));
        // The last enabled change (round 19968) enabled it; the last colour (round 19982) was blue.
        EXPECT_TRUE(component->isEnabled());
        EXPECT_EQ(component->GetContent()->findColour(Panel::kBackgroundColourId).getARGB(), 0xff0000ffu);
    }
}

TEST(ScriptUIContentTest, PathDragsSetTheDragFlag)
{
    ScriptViewRig rig;
    const auto content = rig.Show();
    vyr::PathDragAndDropTarget& target = *content;
    const std::vector<vyr::Path> paths{vyr::Path("/tmp/a.wav")};
    EXPECT_TRUE(target.IsInterestedInPaths(paths));
    target.PathDragEnter(paths, 1, 1);
    EXPECT_TRUE(rig.Widgets().pathDragActive);
    target.PathDragExit(paths);
    EXPECT_FALSE(rig.Widgets().pathDragActive);
    // Entering again raises the flag once more. Without it the check after the drop would pass on
    // the state the exit left.
    target.PathDragEnter(paths, 1, 1);
    target.PathDropped(paths, 1, 1);
    EXPECT_FALSE(rig.Widgets().pathDragActive);
}

TEST(ScriptUIContentTest, AMissingImageIsReportedOnceWithItsFivePlaces)
{
    ScriptViewRig rig;
    EXPECT_FALSE(rig.Widgets().LoadImage(String("")).isValid());
    // An empty name counts as no image and is not reported. This is checked before the failing
    // load below, which writes to the same log.
    EXPECT_TRUE(rig.logs.Text().isEmpty());

    EXPECT_FALSE(rig.Widgets().LoadImage(String("missing-knob.png")).isValid());
    // The trailing newline is cut first, as it could add an empty line to the count. Six lines are
    // one message and the five places searched, the first being the name as given.
    const juce::StringArray lines = juce::StringArray::fromLines(rig.logs.Text().trimEnd());
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].endsWith(": Cannot find image: missing-knob.png")) << lines[0];
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(lines[i].contains(": in:")) << lines[i];
    EXPECT_TRUE(lines[1].endsWith(": in: missing-knob.png")) << lines[1];
    // The script's own logger carries the report as well; it is flushed so that pending lines are
    // in its text.
    rig.script.script->GetLogger().Flush();
    EXPECT_TRUE(rig.script.script->GetLogger().GetText().contains("Cannot find image: missing-knob.png\n"));
}

TEST(ScriptUIContentTest, TheBackgroundIsTheGradientAtEverySizeAndPixelScale)
{
    ScriptViewRig rig;
    // Eight digits include the alpha, here zero, so the main panel is transparent and the
    // content's background shows through.
    rig.Main().SetColour(Panel::kBackgroundColourId, String("00000000"));
    const auto content = rig.Show();
    // One content goes through all three cases, so a background kept from an earlier size or scale
    // would show. At 300 x 200 and scale 2 the image is 600 x 400, and the gradient must run over
    // all 400 rows.
    for (const auto& [width, height, scale] : {std::tuple{720, 480, 1.0f}, {300, 200, 1.0f}, {300, 200, 2.0f}})
    {
        content->setSize(width, height);
        const juce::Image shot = content->createComponentSnapshot(content->getLocalBounds(), true, scale);
        ASSERT_EQ(shot.getHeight(), juce::roundToInt(static_cast<float>(height) * scale));
        // What a direct fill of the gradient over the same pixels gives.
        juce::Image expected(juce::Image::RGB, shot.getWidth(), shot.getHeight(), false);
        {
            // The drawing context ends with this block, so the fill is complete before the pixels
            // are read.
            juce::Graphics g(expected);
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff464343), 0.0f, 0.0f, juce::Colour(0xff201f1f), 0.0f,
                                                   static_cast<float>(shot.getHeight()), false));
            g.fillAll();
        }
        // The top, a third of the way down and the bottom row are compared in the rightmost
        // column, which also shows that the fill reaches the full width. One step of difference is
        // allowed for rounding.
        for (const int y : {0, shot.getHeight() / 3, shot.getHeight() - 1})
        {
            const juce::Colour got = shot.getPixelAt(shot.getWidth() - 1, y);
            const juce::Colour want = expected.getPixelAt(shot.getWidth() - 1, y);
            EXPECT_LE(std::abs(got.getRed() - want.getRed()), 1) << width << "x" << height << "@" << scale << " y " << y;
            EXPECT_LE(std::abs(got.getGreen() - want.getGreen()), 1);
        }
        EXPECT_GT(shot.getPixelAt(2, 1).getBrightness(), shot.getPixelAt(2, shot.getHeight() - 2).getBrightness());
    }
}
