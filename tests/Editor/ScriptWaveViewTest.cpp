// The script wave view's component: the read-only wave editor, showing a file named by path or a bound
// oscillator's sample with only its play cursor, with no ruler, selection, menu or marker drags.
#include "ScriptWidgetViewRig.h"

#include "Vyr/Oscillators/SamplePlayerTestSupport.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Script/ScriptUI/WaveView.h"
#include "Vyr/Script/ScriptUI/WaveViewComponent.h"
#include "Vyr/UI/Wave/MarkerItem.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/WaveView.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vyr::String;
using vyr::ScriptUI::WaveViewComponent;

// Hands a made-up event straight to the component's mouseDown, so the component needs no window on
// screen, and no hit test can send the click to a child instead.
void RightClick(juce::Component& component)
{
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {20.0f, 20.0f},
                                 juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &component, &component, juce::Time(), {20.0f, 20.0f}, juce::Time(), 1, false);
    component.mouseDown(event);
}

// Both tests end their setup with this check, so a view made for a script widget and one built
// directly are held to the same rules.
void ExpectReadOnly(WaveViewComponent& view)
{
    EXPECT_FALSE(view.editingEnabled);
    EXPECT_FALSE(view.wheelZoomEnabled);
    EXPECT_EQ(view.GetView().GetTimeViewHeight(), 0);
    EXPECT_FALSE(view.GetView().selectable);
    EXPECT_FALSE(view.GetView().GetMarkerView().editable);
    EXPECT_FALSE(view.getWantsKeyboardFocus()) << "the edit keys never reach it";
    RightClick(view);
    // dismissAllActiveMenus answers true when at least one menu was open, so this call both checks
    // that the right click opened nothing and closes a menu if one did appear.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu";
}
} // namespace

TEST(ScriptWaveViewTest, ASamplePathShowsThatFileReadOnlyWithoutMarkers)
{
    tzr::test::ScriptWidgetViewRig rig;
    vyr::test::sampler::SamplerFiles files;
    std::vector<std::int16_t> values(20000);
    // The phase moves 0.002 radians per frame, so 20000 frames cover 40 radians, a little over six
    // full cycles, with crests of 20000 in the 16-bit range.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(20000.0 * std::sin(0.002 * static_cast<double>(i)));
    vyr::test::sampler::WriteSamplerWav(files.File("shown.wav"), 1, 44100, values);
    auto* widget = rig.Add<vyr::ScriptUI::WaveView>(String("Wave"));
    widget->SetSample(String(files.File("shown.wav").c_str()));
    rig.Show();
    // FindComponent gives the wrapper around the widget's view; the wave component is the
    // wrapper's content. The cast gives null if the widget was given another kind of view.
    auto* view = dynamic_cast<WaveViewComponent*>(rig.content->FindComponent(widget)->GetContent());
    ASSERT_NE(view, nullptr);
    rig.content->FindComponent(widget)->setSize(350, 95);
    // The picture is taken of the inner view, so this size, 350 x 70, is the one the pixel count
    // works with.
    view->setSize(350, 70);
    EXPECT_EQ(std::string(view->GetSamplePath().ToString().CStr()), files.File("shown.wav"));
    ASSERT_NE(view->GetLoadedSample(), nullptr);
    EXPECT_EQ(view->GetLoadedSample()->GetInfo().frames, 20000u);
    EXPECT_TRUE(view->GetView().GetMarkerView().GetMarkers().empty()) << "no oscillator, no cursor";
    ExpectReadOnly(*view);
    const juce::Image picture = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
    vyr::test::KeepTestScreenshot(picture, "ScriptWaveViewSample");
    // The waveform reaches near the top of the view at its crest: some row near the top holds wave pixels.
    const juce::Colour background = picture.getPixelAt(2, picture.getHeight() - 2);
    // Counts the pixels that differ from one taken near the lower left corner. The limit is 350 *
    // 4 = 1400 of 24500 pixels, so a flat line up to four pixels thick across the view would not
    // pass.
    int changed = 0;
    for (int x = 0; x < picture.getWidth(); ++x)
        for (int y = 0; y < picture.getHeight(); ++y)
            changed += picture.getPixelAt(x, y) != background ? 1 : 0;
    EXPECT_GT(changed, picture.getWidth() * 4) << "the waveform is drawn";
}

TEST(ScriptWaveViewTest, ABoundOscillatorShowsItsSampleWithOnlyThePlayCursor)
{
    vyr::test::sampler::SamplerRig rig;
    // The frames all hold the same value, which is enough here because the test looks at the
    // markers and not at the drawn wave.
    rig.LoadWav("bound.wav", 44100, std::vector<std::int16_t>(4000, 1000));
    vyr::EngineProxy proxy(nullptr, rig.rig.engine.get(), false);
    // Built directly on a proxy, with no script or widget, so the path is set and bound by hand
    // below. The view is declared after the proxy and the rig, and is therefore destroyed before
    // them.
    WaveViewComponent view(proxy);
    view.setSize(300, 80);
    view.oscillatorPath = rig.player->GetPath();
    view.Bind(view.oscillatorPath);
    ASSERT_NE(view.GetLoadedSample(), nullptr);
    const auto& markers = view.GetView().GetMarkerView().GetMarkers();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers.front()->GetKind(), 5);
    // Being the same object, and the list having one entry, the play cursor is the only marker
    // shown.
    EXPECT_EQ(view.GetPlayCursor(), markers.front().get());
    ExpectReadOnly(view);
}
