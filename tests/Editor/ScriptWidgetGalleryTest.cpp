// A page made by a running script with one widget of each kind the script interface offers, laid out on the
// 720 x 480 page: every widget gets its view, the page paints, and the picture is kept as a test artifact.
#include "Editor/EditorTestSupport.h"
#include "Editor/ScriptWidgetViewRig.h"

#include "support/Screenshots.h"

#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace
{
// The test writes the files the widgets name, splices their paths into the script text, loads it,
// and then compares the widgets the script made with the components that show them.
TEST(ScriptWidgetGalleryTest, APageWithOneWidgetOfEachKindShowsThemAll)
{
    tzr::test::ScriptWidgetViewRig rig;
    const std::string png = rig.WritePng("picture.png", 64, 48).ToStdString();
    const juce::File svg = rig.images.getChildFile("drawing.svg");
    ASSERT_TRUE(svg.replaceWithText(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                                    R"(<circle cx="10" cy="10" r="9" fill="#3080ff"/></svg>)"));
    const juce::File folder = rig.images.getChildFile("files");
    ASSERT_TRUE(folder.createDirectory());
    // The files hold a single letter each. The selector is given their folder and a name filter,
    // so the names matter here and not playable audio.
    for (const char* name : {"kick.wav", "snare.wav", "hat.wav"})
        folder.getChildFile(name).replaceWithText("x");
    // The raw string is closed and reopened around each path made at run time. Bounds are x, y,
    // width and height: the rightmost widgets end at 605 + 110 = 715 and the lowest row at 280 +
    // 90 = 370, inside the 720 x 480 page. The XY pad names the knob and the slider, which the
    // script makes before it.
    const std::string source = std::string(vyr::test::script::kPassThrough) + R"(
Button{'Push', bounds = {5, 5, 110, 25}}
OnOffButton{'Mute', true, bounds = {125, 5, 110, 25}}
Menu{'Mode', {'Soft', 'Hard', 'Fold'}, 2, bounds = {245, 5, 110, 50}}
MultiStateButton{'Range', {'Low', 'Mid', 'High'}, 1, bounds = {365, 5, 110, 50}}
Label{'Gallery', bounds = {485, 5, 110, 25}}
NumBox{'Steps', 8, 1, 16, true, bounds = {605, 5, 110, 25}}
Knob{'Cut', 0.7, 0, 1, bounds = {5, 40, 110, 80}}
Slider{'Level', 0.4, 0, 1, bounds = {125, 40, 110, 40}}
Image{')" + png + R"(', bounds = {245, 70, 64, 48}}
SVG{')" + svg.getFullPathName().toStdString() +
                               R"(', bounds = {365, 70, 80, 80}}
XY{'Cut', 'Level', bounds = {485, 40, 100, 100}}
AudioMeter{'Meter', nil, bounds = {605, 40, 30, 100}}
Table{'Curve', 8, 0.5, 0, 1, bounds = {5, 160, 230, 100}}
FileSelector{'Files', basepath = ')" + folder.getFullPathName().toStdString() +
                               R"(', filetype = '*.wav', bounds = {245, 160, 350, 95},
  backgroundColour = '#ff1e1e24', textColour = '#ffe0e0e0', highlightColour = '#ff4060a0'}
DnDArea{'Drop', bounds = {605, 160, 110, 95}, backgroundColour = '#ff606070'}
Panel{'Group', bounds = {5, 280, 230, 90}, backgroundColour = '#ff304050'}
Viewport{'Scroll', bounds = {245, 280, 230, 90}}
WaveView{'Wave', bounds = {485, 280, 230, 90}}
)";
    // The rig has already loaded a plain script in its constructor, and this loads another source
    // into the same processor. Show comes afterwards, so the content component is made when the
    // new widgets exist.
    ASSERT_TRUE(rig.script.LoadSource(source)) << rig.script.script->GetLogger().GetText();
    ASSERT_FALSE(rig.script.script->HasError()) << rig.script.script->GetLogger().GetText();
    rig.Show();
    rig.content->setSize(720, 480);
    rig.content->ProcessWidgetUpdates();
    // The file column lays itself out on the message loop's next turn.
    tzr::test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));

    std::set<std::string> kinds;
    vyr::ScriptUI::WidgetManager& widgets = rig.Widgets();
    // Counting starts at 1, so the widget at index 0 is left out of both checks. A widget without
    // a component is reported by name and the loop goes on, so one run lists them all.
    for (std::size_t i = 1; i < widgets.GetWidgetCount(); ++i)
    {
        const vyr::ScriptUI::Widget* widget = widgets.GetWidget(i);
        EXPECT_NE(rig.content->FindComponent(widget), nullptr) << widget->GetName().ToStdString();
        // typeid on the dereferenced pointer gives the widget's actual class and not the base. The
        // set drops repeats: if two of the 18 widgets shared a class, the count would be 17.
        kinds.insert(typeid(*widget).name());
    }
    EXPECT_EQ(kinds.size(), 18u) << "one of each kind";
    const juce::Image shot = rig.content->createComponentSnapshot(rig.content->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(vyr::test::KeepTestScreenshot(shot, "editor-script-widget-gallery"));
    std::set<juce::uint32> colours;
    // Every fourth pixel in both directions is read, 180 * 120 = 21600 samples of the 720 x 480
    // picture, which is enough to tell a painted page from one with a few flat colours.
    for (int y = 0; y < shot.getHeight(); y += 4)
        for (int x = 0; x < shot.getWidth(); x += 4)
            colours.insert(shot.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 50u) << "a drawn page, not a plain fill";
}
} // namespace
