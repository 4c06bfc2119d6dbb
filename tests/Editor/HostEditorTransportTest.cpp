// End to end: the headless host opens the bundle's editor, clicks the transport bar's play button as a user
// would (the X server's test extension) and keeps the screenshot (build/test-artifacts) for CI: the header
// shows the bar, and the play button shows the transport running.
#include "Editor/HeadlessHostRun.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/UI/TransportBarView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
/** The play button's picture is drawn in this colour while the transport runs, in grey while it stops. */
const juce::Colour kHostTransportPlayingColour(0xff4fc3f7);

juce::Image HostTransportShot(const juce::File& picture, const juce::StringArray& extra)
{
    juce::StringArray args{VYR_HEADLESS_HOST,         "editor", VYR_PLUGIN_BUNDLE,
                           picture.getFullPathName(), "--wait", "500"};
    args.addArray(extra);
    const test::HeadlessHostRun host = test::RunHeadlessHost(args);
    if (host.status != 0)
    {
        ADD_FAILURE() << "exit " << host.status << "\n" << host.output;
        return {};
    }
    return juce::ImageFileFormat::loadFrom(picture);
}

bool HostTransportNear(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 8 && std::abs(a.getGreen() - b.getGreen()) <= 8 &&
           std::abs(a.getBlue() - b.getBlue()) <= 8;
}

TEST(HostEditorTransportTest, ClickingPlayInTheHostsEditorStartsTheTransport)
{
    const juce::File artifacts(VYR_TEST_ARTIFACT_DIR);
    ASSERT_TRUE(artifacts.createDirectory());
    // The bar sits right-aligned in the header's slot: margins of 8 and 4, the play button last.
    const int barX = TessorinUI::kDefaultContentWidth - 8 - TransportBarView::kWidth;
    const int barY = TessorinHeader::kHeight / 2 - TransportBarView::kHeight / 2;
    const juce::Point<int> play(barX + 113 + 8, barY + 12);

    const juce::Image before = HostTransportShot(artifacts.getChildFile("editor-transport-stopped.png"), {});
    ASSERT_TRUE(before.isValid());
    EXPECT_FALSE(HostTransportNear(before.getPixelAt(play.x, play.y), kHostTransportPlayingColour))
        << before.getPixelAt(play.x, play.y).toDisplayString(false);
    EXPECT_GT(before.getPixelAt(play.x, play.y).getBrightness(), 0.5f) << "the bar is drawn";

    const juce::String click = juce::String(play.x) + "," + juce::String(play.y);
    const juce::Image after =
        HostTransportShot(artifacts.getChildFile("editor-transport-playing.png"), {"--click", click});
    ASSERT_TRUE(after.isValid());
    EXPECT_TRUE(HostTransportNear(after.getPixelAt(play.x, play.y), kHostTransportPlayingColour))
        << after.getPixelAt(play.x, play.y).toDisplayString(false);
}
} // namespace
} // namespace tzr
