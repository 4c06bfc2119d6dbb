// Script images and SVG drawings in their views: an image takes the natural size of the first picture that
// loads (its pixels over the high-density scale) unless the script sized it first, and keeps it afterwards;
// a missing picture gives 0 x 0 and a log line; an SVG fits the widget's bounds, and one that does not parse
// or is missing leaves the page working.
#include "Editor/ScriptWidgetViewRig.h"

#include "Vyr/Script/ScriptUI/Picture.h"
#include "Vyr/UI/Editors/ImageDisplay.h"

#include <gtest/gtest.h>

namespace
{
using vyr::String;
using vyr::ScriptUI::Image;
using vyr::ScriptUI::SVG;
using vyr::ScriptUI::WidgetWrapper;

// Three images cover the three outcomes: one sized by its picture, one sized by the script, and
// one whose picture is not found. The scale is 1 for these files, so 40 x 30 pixels give a widget
// of 40 x 30.
TEST(ScriptPictureTest, AnImageTakesItsPicturesSizeUntilItsSizeFirstChanges)
{
    tzr::test::ScriptWidgetViewRig rig;
    const String small = rig.WritePng("small.png", 40, 30), large = rig.WritePng("large.png", 90, 70);
    auto* automatic = rig.Add<Image>(String("auto"));
    automatic->SetImage(small);
    auto* sized = rig.Add<Image>(String("sized"));
    // The size is set before the picture. That first change ends the auto-sizing, so the 40 x 30
    // picture that follows cannot replace 64 x 16.
    sized->SetSize(64, 16);
    sized->SetImage(small);
    auto* missing = rig.Add<Image>(String("missing"));
    missing->SetImage(String("no-such-picture.png"));
    rig.Show();
    rig.content->ProcessWidgetUpdates();

    EXPECT_EQ(automatic->GetWidth(), 40);
    EXPECT_EQ(automatic->GetHeight(), 30);
    // The view must follow the widget: the size taken from the picture has to reach the wrapper
    // too, not just the script's fields.
    EXPECT_EQ(rig.View<WidgetWrapper>(automatic).getWidth(), 40);
    auto* display = dynamic_cast<vyr::ImageDisplay*>(rig.View<WidgetWrapper>(automatic).GetContent());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetImage().getWidth(), 40);
    EXPECT_EQ(display->placement, 292);
    EXPECT_EQ(sized->GetWidth(), 64) << "the script's size holds";
    EXPECT_EQ(sized->GetHeight(), 16);
    EXPECT_EQ(missing->GetWidth(), 0);
    EXPECT_EQ(missing->GetHeight(), 0);
    EXPECT_TRUE(rig.logs.Text().contains("Cannot find image: no-such-picture.png\n"));

    // The second picture is shown through the same display object, whose pointer was fetched
    // earlier, while the widget stays 40 wide. Picture and widget size therefore part ways from
    // here on: 90 against 40.
    automatic->SetImage(large);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(automatic->GetWidth(), 40) << "the first natural size ended the auto-sizing";
    EXPECT_EQ(display->GetImage().getWidth(), 90);
}

TEST(ScriptPictureTest, AnSvgFitsItsBoundsAndABrokenOrMissingOneLeavesThePageWorking)
{
    tzr::test::ScriptWidgetViewRig rig;
    const juce::File good = rig.images.getChildFile("box.svg");
    // The write is asserted because a file that was not written would turn this into the
    // missing-file case.
    ASSERT_TRUE(good.replaceWithText(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                     R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)"));
    const juce::File broken = rig.images.getChildFile("broken.svg");
    ASSERT_TRUE(broken.replaceWithText("<svg <<< not xml"));
    auto* drawing = rig.Add<SVG>(String("drawing"));
    drawing->SetSvg(String(good.getFullPathName()));
    drawing->SetSize(100, 50);
    // A 10 x 10 drawing in a 100 x 50 box is scaled by 10 across and by 5 down. Keeping its
    // proportions would give a width of only 50.
    drawing->SetRectanglePlacement(64); // stretched
    auto* bad = rig.Add<SVG>(String("bad"));
    bad->SetSvg(String(broken.getFullPathName()));
    bad->SetSize(20, 20);
    auto* absent = rig.Add<SVG>(String("absent"));
    absent->SetSvg(String("nowhere.svg"));
    auto* after = rig.Add<Image>(String("after"));
    after->SetImage(rig.WritePng("after.png", 12, 8));
    rig.Show();
    rig.content->ProcessWidgetUpdates();

    auto& wrapper = rig.View<WidgetWrapper>(drawing);
    auto* drawable = dynamic_cast<juce::Drawable*>(wrapper.GetContent());
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(wrapper.getWidth(), 100);
    // The drawable reports its bounds in its own coordinates. Its fit lies in its transform, so
    // the transform has to be applied before comparing with the widget's size.
    const juce::Rectangle<float> fitted = drawable->getDrawableBounds().transformedBy(drawable->getTransform());
    EXPECT_NEAR(fitted.getWidth(), 100.0f, 0.5f);
    EXPECT_NEAR(fitted.getHeight(), 50.0f, 0.5f);
    // A drawing that is not found leaves its wrapper without content, so users of GetContent must
    // allow for null.
    EXPECT_EQ(rig.View<WidgetWrapper>(absent).GetContent(), nullptr);
    EXPECT_TRUE(rig.logs.Text().contains("Cannot find SVG: nowhere.svg\n"));
    (void)rig.View<WidgetWrapper>(bad);
    EXPECT_EQ(after->GetWidth(), 12) << "the widgets after them still work";
    // The snapshot paints the whole page, including the wrappers of the broken and the absent
    // drawing, so a paint routine that relied on their content would fail here.
    const juce::Image snapshot = rig.content->createComponentSnapshot(rig.content->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(snapshot.isValid());
}
} // namespace
