// End to end through the headless host: the editor opens on the multi page while the host's audio thread
// renders in real time with a key held on each of the four parts' channels. Every row's meter and MIDI
// light are lit in the window's picture, which is kept as a test artifact.
#include "Editor/EditorTestSupport.h"
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/HeadlessHostRun.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/Multi/PartsListView.h"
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
constexpr int kMultiPlayingParts = 4;

/** The plug-in's state: the default multi (part i on channel i + 1) with a held noise in every part. */
juce::File WriteMultiPlayingState(const juce::File& folder)
{
    Tessorin::RegisterTypesOnce();
    Tessorin product;
    // One block applies the deferred channel settings before the state is taken.
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    EXPECT_EQ(static_cast<int>(synth->GetParts().size()), kMultiPlayingParts);
    test::InstallNoiseProgramPerChannel(product, kMultiPlayingParts);
    test::RenderEditorBlock(product);
    juce::MemoryBlock state;
    product.getStateInformation(state);
    const juce::File file = folder.getChildFile("four-parts.state");
    EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
    return file;
}

/** Runs the host with a preferences folder of its own, where no earlier choice of page lies. */
juce::Image RunMultiPlayingHost(const juce::File& folder, const juce::File& state, juce::String& output)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    const juce::File config = folder.getChildFile("config");
    config.createDirectory();
    ::setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    const juce::File picture = folder.getChildFile("multi-playing.png");
    picture.deleteFile();
    juce::StringArray args{VYR_HEADLESS_HOST, "editor",
                           VYR_PLUGIN_BUNDLE, picture.getFullPathName(),
                           "--state-in",      state.getFullPathName(),
                           "--wait",          "500"};
    for (int part = 0; part < kMultiPlayingParts; ++part)
        args.addArray({"--play", juce::String(part + 1) + "," + juce::String(60 + 2 * part)});
    const test::HeadlessHostRun run = test::RunHeadlessHost(args);
    output = run.output;
    const int exitCode = run.status;
    if (saved.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(exitCode, 0) << output;
    return juce::ImageFileFormat::loadFrom(picture);
}

/** Pixels in the area whose green stands well above red and blue: a lit light or a meter's lower zone. */
int MultiPlayingGreenPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int green = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            if (pixel.getGreen() > pixel.getRed() + 50 && pixel.getGreen() > pixel.getBlue() + 50)
                ++green;
        }
    return green;
}

/** The rows whose MIDI light (the first column) and meter (the second) are both lit. */
int MultiPlayingLitRows(const juce::Image& shot, std::string& report)
{
    const int firstRowTop =
        TessorinHeader::kHeight + MultiModeView::kHeaderHeight + PartsListView::kHeaderHeight;
    int lit = 0;
    for (int row = 0; row < kMultiPlayingParts; ++row)
    {
        const int top = firstRowTop + row * PartsListView::kRowHeight;
        const int light = MultiPlayingGreenPixels(shot, {0, top, 20, PartsListView::kRowHeight});
        const int meter = MultiPlayingGreenPixels(shot, {20, top, 40, PartsListView::kRowHeight});
        report += "row " + std::to_string(row) + ": light " + std::to_string(light) + ", meter " +
                  std::to_string(meter) + " green pixels; ";
        // The light's lit square is 9 x 8; a meter of a sounding noise fills several pixels of its bar.
        if (light >= 40 && meter >= 10)
            ++lit;
    }
    return lit;
}

TEST(HostEditorMultiPlayingTest, FourRowsShowLitMetersAndMidiLightsWhileTheHostPlays)
{
    const juce::File folder = juce::File::createTempFile("multi-playing");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File state = WriteMultiPlayingState(folder);

    // A loaded machine may stall the host's audio thread past a light's time at the moment of the
    // picture: a few runs, the first with every row lit counting.
    juce::Image shot;
    juce::String output;
    std::string report;
    int lit = 0;
    for (int attempt = 0; attempt < 3 && lit < kMultiPlayingParts; ++attempt)
    {
        shot = RunMultiPlayingHost(folder, state, output);
        ASSERT_TRUE(shot.isValid()) << output;
        report.clear();
        lit = MultiPlayingLitRows(shot, report);
    }
    vyr::test::KeepTestScreenshot(shot, "editor-multi-playing");
    EXPECT_EQ(lit, kMultiPlayingParts) << report << "\n" << output;
    EXPECT_TRUE(output.contains("Rendered in real time: ")) << output;
    EXPECT_FALSE(output.contains("gave no sound")) << output;
    folder.deleteRecursively();
}
TEST(HostEditorMultiPlayingTest, AHeldKeyOutsideTheChannelsOrKeysIsRefusedBeforeTheEditorOpens)
{
    const juce::File picture = juce::File::createTempFile("refused-play.png");
    for (const char* held : {"0,60", "17,60", "1,128", "1,-1", "1", "a,60"})
    {
        const test::HeadlessHostRun run = test::RunHeadlessHost(
            {VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--play", held});
        EXPECT_EQ(run.status, 2) << held << ": " << run.output;
        EXPECT_TRUE(run.output.contains("--play channel,key")) << run.output;
        EXPECT_FALSE(picture.existsAsFile()) << held;
    }
}
} // namespace
} // namespace tzr
