// End to end: the headless host opens the bundle's editor with a state whose selected part holds a program
// with macros and a description, switches to the single page as a user would (a click on "Single"), and
// keeps the screenshot for CI. Through the same editor, a right-click on the macro's knob opens its MIDI
// panel; a controller sent through the host while it is open is learnt (an "@MIDI CC n" connection), closes
// the panel, and then moves the macro, which the saved state shows.
// The host runs with a configuration folder of its own, so that the page it remembers reaches no other run.
#include "Editor/HeadlessHostRun.h"
#include "Editor/SinglePageTestSupport.h"

#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Plugin/PluginStateCodec.h"
#include "support/ScopedEnvironment.h"
#include "support/Screenshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace tzr
{
namespace
{
class HostEditorSinglePageTest : public ::testing::Test
{
  protected:
    HostEditorSinglePageTest() : folder(juce::File::createTempFile("host-single-page"))
    {
        EXPECT_TRUE(folder.createDirectory());
        EXPECT_TRUE(folder.getChildFile("config").createDirectory());
    }
    ~HostEditorSinglePageTest() override { folder.deleteRecursively(); }

    /** The plug-in's own state with the program loaded into its first part. */
    juce::File WriteState(const std::string& programXml)
    {
        Tessorin product;
        EXPECT_TRUE(
            test::LoadSinglePageProgram(*product.GetEngineProxy(), folder, "Macros.vyrp", programXml));
        juce::MemoryBlock state;
        product.getStateInformation(state);
        const juce::File file = folder.getChildFile("state.xml");
        EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
        return file;
    }

    /** Runs the host's editor command; the screenshot, or an invalid image with a failure. */
    juce::Image Run(const juce::File& state, const juce::StringArray& actions, const juce::File& stateOut)
    {
        vyr::test::ScopedEnvironmentVariable config(
            "XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName().toStdString());
        const juce::File picture = folder.getChildFile("single.png");
        juce::StringArray args{VYR_HEADLESS_HOST, "editor",
                               VYR_PLUGIN_BUNDLE, picture.getFullPathName(),
                               "--wait",          "300",
                               "--state-in",      state.getFullPathName(),
                               "--state-out",     stateOut.getFullPathName()};
        args.addArray(actions);
        const test::HeadlessHostRun host = test::RunHeadlessHost(args);
        output = host.output;
        if (host.status != 0)
        {
            ADD_FAILURE() << "exit " << host.status << "\n" << output;
            return {};
        }
        return juce::ImageFileFormat::loadFrom(picture);
    }

    juce::File folder;
    juce::String output;
};

/** The header's "Single" button: after the title, 8 pixels in. */
const juce::String kHostSinglePageButton = "180,20";

TEST_F(HostEditorSinglePageTest, TheEditorShowsTheSinglePageAndAControllerLearntOnAMacroMovesIt)
{
    const juce::File state = WriteState(test::SinglePageProgramXml(
        2, "description=\"A program of two macros.&#10;The first one opens both keygroups.\"", 0.25f));
    const juce::File saved = folder.getChildFile("saved.xml");
    // At 720 x 480 the main area runs from 40 to 408; the macro strip takes its bottom 90 pixels, and the
    // first cell's knob is centred 22 pixels inside its (13, 12, 45, 45).
    const juce::String knob = "44,352";
    const juce::Image shot = Run(state, {"--click", kHostSinglePageButton,
                                         "--pause", "600",
                                         "--click", knob + ",right",
                                         "--pause", "300",
                                         "--cc",    "20,64",
                                         "--pause", "400",
                                         "--cc",    "20,127",
                                         "--cc",    "20,127",
                                         "--cc",    "20,127",
                                         "--pause", "300",
                                         "--click", "100,200"},
                                 saved);
    ASSERT_TRUE(shot.isValid()) << output;
    vyr::test::KeepTestScreenshot(shot, "editor-single-page");
    EXPECT_EQ(shot.getWidth(), 720) << "the single page asks for its reference size";
    EXPECT_EQ(shot.getHeight(), 480);
    // The strip's gradient under the cells, and the page's pattern above it.
    const juce::Colour strip = shot.getPixelAt(360, 408 - 45);
    EXPECT_NEAR(strip.getRed(), 0x30, 6) << strip.toDisplayString(false);
    const juce::Colour text = shot.getPixelAt(30, 60);
    EXPECT_LT(text.getBrightness(), 0.35f) << "the description's dark field";
    // The panel (centred, 400 x 150, black at 70 %) would darken the page between text and picture.
    EXPECT_GT(shot.getPixelAt(400, 200).getBrightness(), 0.12f) << "the panel closed once it learnt";

    juce::MemoryBlock bytes;
    ASSERT_TRUE(saved.loadFileAsData(bytes)) << output;
    std::string decoded;
    vyr::String error;
    ASSERT_TRUE(vyr::PluginStateCodec::Decode(bytes.getData(), bytes.getSize(), decoded, error))
        << error.CStr();
    const juce::String xml = juce::String::fromUTF8(decoded.c_str());
    EXPECT_TRUE(xml.contains("@MIDI CC 20")) << "learnt while the panel was open\n" << output;
    std::unique_ptr<juce::XmlElement> document = juce::parseXML(xml);
    ASSERT_NE(document, nullptr);
    const juce::XmlElement* macro = nullptr;
    std::function<void(const juce::XmlElement&)> find = [&](const juce::XmlElement& element)
    {
        if (element.getStringAttribute("Name") == "MacroKnob 1" && element.hasTagName("ConstantModulation"))
            macro = &element;
        for (const juce::XmlElement* child : element.getChildIterator())
            find(*child);
    };
    find(*document);
    ASSERT_NE(macro, nullptr) << xml;
    EXPECT_GT(macro->getDoubleAttribute("Value"), 0.9) << "controller 20 at 127 moved the macro from 0.25";
}

TEST_F(HostEditorSinglePageTest, AHostParameterBoundInAMacrosPanelMovesTheMacro)
{
    const juce::File state = WriteState(test::SinglePageProgramXml(2, {}, 0.25f));
    const juce::File saved = folder.getChildFile("saved.xml");
    // The panel (400 x 150) is centred in the 720 x 480 editor; its host-automation box is 140 x 20 at
    // (230, 80) inside it, and its drop-down list opens over the box with items 20 high: "None" on the box,
    // then "Host Automation 1". Its "Close" button is centred 30 pixels above its bottom edge.
    const juce::Image shot = Run(state, {"--click",       kHostSinglePageButton,
                                         "--pause",       "600",
                                         "--click",       "44,352,right",
                                         "--pause",       "300",
                                         "--click-popup", "460,255",
                                         "--click",       "460,275",
                                         "--pause",       "300",
                                         "--click",       "360,295",
                                         "--pause",       "200",
                                         "--param",       "0,0.75",
                                         "--param",       "0,0.75",
                                         "--param",       "0,0.75",
                                         "--pause",       "300"},
                                 saved);
    ASSERT_TRUE(shot.isValid()) << output;
    vyr::test::KeepTestScreenshot(shot, "editor-single-page-host-parameter");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(saved.loadFileAsData(bytes)) << output;
    std::string decoded;
    vyr::String error;
    ASSERT_TRUE(vyr::PluginStateCodec::Decode(bytes.getData(), bytes.getSize(), decoded, error))
        << error.CStr();
    std::unique_ptr<juce::XmlElement> document = juce::parseXML(juce::String::fromUTF8(decoded.c_str()));
    ASSERT_NE(document, nullptr);
    const juce::XmlElement* macro = nullptr;
    const juce::XmlElement* binding = nullptr;
    std::function<void(const juce::XmlElement&)> find = [&](const juce::XmlElement& element)
    {
        if (element.getStringAttribute("Name") == "MacroKnob 1" && element.hasTagName("ConstantModulation"))
            macro = &element;
        if (element.hasTagName("Binding") && element.getStringAttribute("path").endsWith("/MacroKnob 1"))
            binding = &element;
        for (const juce::XmlElement* child : element.getChildIterator())
            find(*child);
    };
    find(*document);
    ASSERT_NE(binding, nullptr) << "the panel bound a host parameter\n" << decoded << output;
    EXPECT_EQ(binding->getIntAttribute("index", -1), 0);
    ASSERT_NE(macro, nullptr);
    EXPECT_NEAR(macro->getDoubleAttribute("Value"), 0.75, 0.01) << "the host parameter moved the macro";
}
} // namespace
} // namespace tzr
