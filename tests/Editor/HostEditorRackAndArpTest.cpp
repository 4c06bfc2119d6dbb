// End to end through the headless host's editor, on the multi page: the rack shows the selected part's
// insert effect, and the parts table's arpeggiator button opens the part's arpeggiator page over the editor.
#include "Editor/EditorTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "support/Screenshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tzr
{
namespace
{
/** The arpeggiator button of the first row, in the editor at its default size, and the page's enable button
    once the call-out is open. */
const char* const kRackArpButton = "321,100";
const char* const kRackArpEnableButton = "197,119";

class HostEditorRackAndArpTest : public ::testing::Test
{
  protected:
    HostEditorRackAndArpTest() { EXPECT_TRUE(folder.createDirectory()); }
    ~HostEditorRackAndArpTest() override { folder.deleteRecursively(); }

    /** The plug-in's state with a tremolo in the first part's insert chain. */
    juce::File WriteStateWithEffect()
    {
        Tessorin::RegisterTypesOnce();
        Tessorin product;
        const vyr::ElementPtr effect = vyr::ElementFactory::Instance().Create(vyr::String("Tremolo"));
        auto* processing = dynamic_cast<vyr::ProcessingElement*>(effect.get());
        EXPECT_NE(processing, nullptr);
        if (processing != nullptr)
            test::EditorFirstPart(product).AddInsertEffect(processing);
        juce::MemoryBlock state;
        product.getStateInformation(state);
        const juce::File file = folder.getChildFile("state.xml");
        EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
        return file;
    }

    /** Runs the host with a config folder of its own, so the editor opens on its default (multi) page. */
    juce::Image Run(const juce::File& state, const juce::StringArray& actions, const char* name)
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        const std::string saved = previous != nullptr ? previous : "";
        const juce::File config = folder.getChildFile("config");
        config.createDirectory();
        ::setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        const juce::File picture = folder.getChildFile(juce::String(name) + ".png");
        juce::StringArray args{VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(),
                               "--state-in", state.getFullPathName()};
        args.addArray(actions);
        const test::HeadlessHostRun host = test::RunHeadlessHost(args);
        const juce::String output = host.output;
        const int exitCode = host.status;
        if (saved.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        EXPECT_EQ(exitCode, 0) << output;
        const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
        EXPECT_TRUE(shot.isValid()) << output;
        if (shot.isValid())
            vyr::test::KeepTestScreenshot(shot, name);
        return shot;
    }

    /** Pixels of the area that differ from its top-left pixel: how much is drawn there. */
    static int DrawnPixels(const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Colour background = image.getPixelAt(area.getX(), area.getY());
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y) != background)
                    ++drawn;
        return drawn;
    }

    juce::File folder = juce::File::createTempFile("rack-and-arp");
};

TEST_F(HostEditorRackAndArpTest, TheRackShowsThePartsEffectAndTheArpeggiatorOpensOverTheEditor)
{
    const juce::File state = WriteStateWithEffect();
    const juce::Image rack = Run(state, {"--pause", "1500"}, "editor-rack-with-effect");
    const juce::Image arp = Run(state, {"--pause", "1500", "--click", kRackArpButton, "--pause", "1500"},
                                "editor-arpeggiator-page");
    const juce::Image enabled =
        Run(state,
            {"--pause", "1500", "--click", kRackArpButton, "--pause", "1500", "--click", kRackArpEnableButton, "--pause",
             "1500"},
            "editor-arpeggiator-enabled");
    ASSERT_TRUE(rack.isValid() && arp.isValid() && enabled.isValid());

    // The rack's chain area (below its tab strip) holds the tremolo's row, which an empty chain does not.
    const juce::Rectangle<int> chainArea(40, 360, 600, 60);
    EXPECT_GT(DrawnPixels(rack, chainArea), 500) << "the effect's row is drawn in the rack";

    // The call-out covers the middle of the editor, where the table's empty rows were.
    const juce::Rectangle<int> middle(200, 200, 400, 100);
    int changed = 0;
    for (int y = middle.getY(); y < middle.getBottom(); ++y)
        for (int x = middle.getX(); x < middle.getRight(); ++x)
            if (rack.getPixelAt(x, y) != arp.getPixelAt(x, y))
                ++changed;
    EXPECT_GT(changed, middle.getWidth() * middle.getHeight() / 4) << "the arpeggiator page lies over the editor";

    // Enabled, the page shows the arpeggiator's editor with its step lanes below the buttons.
    const juce::Rectangle<int> page(160, 160, 640, 380);
    EXPECT_GT(DrawnPixels(enabled, page), DrawnPixels(arp, page) + 5000) << "the arpeggiator's editor is shown";
}
} // namespace
} // namespace tzr
