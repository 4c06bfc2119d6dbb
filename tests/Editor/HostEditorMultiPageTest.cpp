// End to end: the headless host opens the bundle's editor, which starts in its "Multi" view, and the
// screenshot shows the multi page: the panel's strip under the header and the effects area's tab band.
#include "Editor/HeadlessHostRun.h"
#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "support/Screenshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tzr
{
namespace
{
bool HostMultiPageColourNear(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
           std::abs(a.getBlue() - b.getBlue()) <= 2;
}

/** Runs the host with a preferences folder of its own, where no earlier choice of page lies. */
juce::String RunHostMultiPage(const juce::File& folder, const juce::File& picture, int& exitCode)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    const juce::File config = folder.getChildFile("config");
    config.createDirectory();
    ::setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    const test::HeadlessHostRun host =
        test::RunHeadlessHost(juce::StringArray{VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE,
                                                picture.getFullPathName(), "--note", "60", "--wait", "700"});
    const juce::String output = host.output;
    exitCode = host.status;
    if (saved.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    return output;
}

TEST(HostEditorMultiPageTest, TheEditorOpensOnTheMultiPage)
{
    const juce::File folder = juce::File::createTempFile("multi-shot");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File picture = folder.getChildFile("multi.png");
    int exitCode = -1;
    const juce::String output = RunHostMultiPage(folder, picture, exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << output;
    vyr::test::KeepTestScreenshot(shot, "editor-multi-page");
    ASSERT_EQ(shot.getWidth(), TessorinUI::kDefaultContentWidth);
    ASSERT_EQ(shot.getHeight(), TessorinUI::kDefaultContentHeight);

    // The page fills the main area: the effects area takes the lower half below the panel's strip.
    const int mainTop = TessorinHeader::kHeight;
    const int mainHeight = TessorinUI::kDefaultContentHeight - TessorinHeader::kHeight - TessorinUI::kKeyboardStripHeight;
    const int below = mainHeight - MultiModeView::kHeaderHeight;
    const int effectsTop = mainTop + MultiModeView::kHeaderHeight + (below - below / 2);
    const int x = shot.getWidth() - 6;
    EXPECT_TRUE(HostMultiPageColourNear(shot.getPixelAt(x, effectsTop + 10), juce::Colour(0xff212121)))
        << shot.getPixelAt(x, effectsTop + 10).toDisplayString(false);
    EXPECT_TRUE(HostMultiPageColourNear(shot.getPixelAt(x, effectsTop + 28), juce::Colour(0xff3b3b3b)))
        << shot.getPixelAt(x, effectsTop + 28).toDisplayString(false);

    // The panel's strip holds the add button at its left and the two tabs about the middle.
    const juce::Colour stripBackground = shot.getPixelAt(x, mainTop + 15);
    int drawn = 0;
    for (int px = 8; px < 26; ++px)
        if (!HostMultiPageColourNear(shot.getPixelAt(px, mainTop + 14), stripBackground))
            ++drawn;
    EXPECT_GT(drawn, 4) << "the add button is drawn";
    drawn = 0;
    for (int px = shot.getWidth() / 2 - 80; px < shot.getWidth() / 2 + 80; ++px)
        if (!HostMultiPageColourNear(shot.getPixelAt(px, mainTop + 20), stripBackground))
            ++drawn;
    EXPECT_GT(drawn, 100) << "the tabs are drawn";
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
