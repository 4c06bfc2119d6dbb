// The header's transport bar against the engine root: tap tempo, stop, host sync and play, its layout, and
// the header that holds it.
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/UI/TransportBarView.h"
#include "Vyr/Engine/Runtime/Engine.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetTestWindow;
using vyr::Engine;

// Prepares a product without opening its editor. Tests act on a bar built over the product's proxy
// and read tempo and playing state back from the engine, so they check what reached the engine and
// not just what the widget shows.
class TransportBarTest : public ::testing::Test
{
  protected:
    TransportBarTest() { product.prepareToPlay(test::kEditorRate, test::kEditorBlock); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    Engine& engine() { return *product.GetEngine(); }
    float Tempo() { return engine().GetParameter<float>(Engine::GetTempoId()); }
    bool Playing() { return engine().GetParameter<bool>(Engine::GetPlayingId()); }

    Tessorin product;
};

TEST_F(TransportBarTest, TapsAverageTheLastIntervals)
{
    TransportBarView bar(proxy());
    TapTempoButton& tap = bar.GetTapButton();
    // A made-up clock in milliseconds. Only the differences between taps count, so the test needs
    // no real waiting.
    std::int64_t now = 1000000;
    tap.Tap(now);
    EXPECT_FLOAT_EQ(Tempo(), 120.0f) << "the first tap changes nothing";
    // Each interval becomes a tempo, 60000 / ms, and the tempos are averaged, not the intervals:
    // 500 and 600 give (120 + 100) / 2 = 110, where averaging intervals would give 109.09. After
    // 400 it is (120 + 100 + 150) / 3 = 123.333. The last 500 pushes out the oldest 120 and adds
    // another, so the mean stays.
    for (const auto& [interval, tempo] :
         {std::pair{500, 120.0f}, std::pair{600, 110.0f}, std::pair{400, 123.333f}, std::pair{500, 123.333f}})
    {
        now += interval;
        tap.Tap(now);
        EXPECT_NEAR(Tempo(), tempo, 0.001f) << interval;
    }
    // Four intervals were tapped and three are kept.
    EXPECT_EQ(tap.GetHistory().size(), 3u);
}

TEST_F(TransportBarTest, ASixSecondPauseStartsAfreshAndBadIntervalsAreIgnored)
{
    TransportBarView bar(proxy());
    TapTempoButton& tap = bar.GetTapButton();
    std::int64_t now = 1000000;
    tap.Tap(now);
    tap.Tap(now += 400);
    EXPECT_NEAR(Tempo(), 150.0f, 1e-3f);
    // The tap that ends a long pause empties the history but still counts as a new first tap, so
    // the next one, 500 ms later, already gives an interval.
    tap.Tap(now += 6000);
    EXPECT_TRUE(tap.GetHistory().empty()) << "6000 ms: reset";
    EXPECT_NEAR(Tempo(), 150.0f, 1e-3f) << "and the tempo stays";
    tap.Tap(now += 500);
    tap.Tap(now += 5999);
    EXPECT_EQ(tap.GetHistory().size(), 2u) << "5999 ms still counts";
    // 500 ms is 120 and 5999 ms about 10.0, so the mean is about 65.0. The 150 from before the
    // pause must not be part of it.
    EXPECT_NEAR(Tempo(), (120.0f + 60000.0f / 5999.0f) / 2.0f, 1e-3f);

    const float before = Tempo();
    // The same moment again gives an interval of 0, which can't be divided by; the next line goes
    // 300 ms back in time.
    tap.Tap(now);
    tap.Tap(now - 300);
    EXPECT_EQ(tap.GetHistory().size(), 2u) << "zero and negative intervals are ignored, the history kept";
    EXPECT_FLOAT_EQ(Tempo(), before);
    // A 1 ms interval stands for 60000 beats a minute, so the average has to be limited before it
    // reaches the tempo.
    tap.Tap(now += 1);
    EXPECT_LE(Tempo(), 999.0f) << "never above the parameter's range";
}

TEST_F(TransportBarTest, StopSetsPlayingFalseAndLocatesToBeatZero)
{
    TransportBarView bar(proxy());
    // Playing is switched on and the position moved to beat 8 first, so both effects of the stop
    // button are visible.
    engine().SetParameterDeferred(Engine::GetPlayingId(), true, false);
    product.GetRenderContext().beatPosition = 8.0;
    WidgetTestWindow window;
    window.Add(bar, bar.getBounds());
    window.Click(bar.GetStopButton(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    // Read before a block is rendered: the stop must take effect without the audio side running.
    EXPECT_FALSE(Playing()) << "at once, from the message thread";
    test::RenderEditorBlock(product);
    // The new position is checked after a block has been rendered. The bound leaves room for a
    // position slightly past zero, but the old 8.0 would fail.
    EXPECT_LT(product.GetRenderContext().beatPosition, 1.0);
}

TEST_F(TransportBarTest, LayoutSyncAndPlay)
{
    // Set before the bar exists, so the disabled tempo display shows that the bar reads the
    // engine's state when it is built.
    engine().SetParameterDeferred(vyr::ProcessingElement::GetSyncToHostId(), true, false);
    TransportBarView bar(proxy());
    EXPECT_EQ(bar.getName(), "TransportSection");
    EXPECT_EQ(bar.getWidth(), TransportBarView::kWidth);
    EXPECT_EQ(bar.getHeight(), TransportBarView::kHeight);
    // The three buttons sit 17 pixels apart: 79, 96 and 113.
    EXPECT_EQ(bar.GetAutoPlayButton().getX(), 79);
    EXPECT_EQ(bar.GetStopButton().getX(), 96);
    EXPECT_EQ(bar.GetPlayButton().getX(), 113);
    EXPECT_FALSE(bar.GetTempoDisplay().isEnabled()) << "synced to the host";

    WidgetTestWindow window;
    window.Add(bar, bar.getBounds());
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // The first click releases the sync and makes the tempo editable; the second brings both back.
    // The display has to follow within the click, as nothing is pumped here on the test's behalf.
    window.Click(bar.GetSyncButton(), left);
    EXPECT_FALSE(engine().GetParameter<bool>(vyr::ProcessingElement::GetSyncToHostId()));
    EXPECT_TRUE(bar.GetTempoDisplay().isEnabled());
    window.Click(bar.GetSyncButton(), left);
    EXPECT_FALSE(bar.GetTempoDisplay().isEnabled());

    EXPECT_TRUE(bar.GetPlayButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::spaceKey)));
    // triggerClick posts its click as a message, so the state changes only once messages are
    // pumped.
    bar.GetPlayButton().triggerClick();
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return Playing(); }))
        << "the space bar's click starts the transport";
    // Play works as a toggle: a click while the transport runs stops it.
    window.Click(bar.GetPlayButton(), left);
    EXPECT_FALSE(Playing());
}

TEST_F(TransportBarTest, TheHeaderShowsTheBarInItsSlot)
{
    // The caller owns the editor. `ui` and `bar` merely point into it and are valid until the
    // reset at the end.
    std::unique_ptr<juce::AudioProcessorEditor> editor(product.createEditorIfNeeded());
    auto* ui = dynamic_cast<TessorinUI*>(editor.get());
    ASSERT_NE(ui, nullptr);
    TransportBarView* bar = ui->GetHeader().GetTransportBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // The bar has to lie within its slot, which may be larger than the bar.
    EXPECT_TRUE(ui->GetHeader().GetTransportSlot().contains(bar->getBounds()));
    EXPECT_TRUE(bar->GetTempoDisplay().GetValueLabel()->getText().startsWith("120"));
    bar->GetPlayButton().triggerClick();
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return Playing(); }));

    // The header's toggle hides the bar, giving its slot back, and shows it again.
    juce::Button& toggle = ui->GetHeader().GetTransportToggle();
    EXPECT_EQ(toggle.getTooltip(), juce::String("Show / Hide Transport bar"));
    EXPECT_TRUE(toggle.isVisible());
    EXPECT_TRUE(toggle.getToggleState());
    // Another posted click, so the visibility is waited for; the slot's bounds are read after the
    // bar has gone.
    toggle.triggerClick();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return !bar->isVisible(); }));
    EXPECT_TRUE(ui->GetHeader().GetTransportSlot().isEmpty());
    // The toggle must stay reachable while the bar is hidden, or it could not be shown again.
    EXPECT_TRUE(ui->GetHeader().getLocalBounds().contains(toggle.getBounds()));
    toggle.triggerClick();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(ui->GetHeader().GetTransportSlot().contains(bar->getBounds()));
    EXPECT_FALSE(toggle.getBounds().intersects(bar->getBounds()));
    // Closes the editor while the product is still alive, as JUCE requires of a processor and its
    // editor.
    editor.reset();
}
} // namespace
} // namespace tzr
