// End to end: files dropped on the plug-in's editor as a file manager drops them, through the headless host's
// XDND source, reach the page's drop target in the plug-in's own window. A ".tzr" multi dropped on the multi
// page replaces the multi. A native WAV dropped on the single page passes the page's native-disk rule as a
// sample and becomes the part's program, named after the file: the page shows its loop view with the
// sample's waveform, and the drag's shading is gone.
// The host runs with a configuration folder of its own, so that the page it remembers reaches no other run.
#include "Editor/HeadlessHostRun.h"
#include "Editor/SinglePageTestSupport.h"

#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/Multi/MultiPanel.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Plugin/PluginStateCodec.h"
#include "support/ScopedEnvironment.h"
#include "support/Screenshots.h"
#include "support/WavBytes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
/** Every element of the document with the tag, depth first. */
std::vector<const juce::XmlElement*> HostDropElements(const juce::XmlElement& root, const juce::String& tag)
{
    std::vector<const juce::XmlElement*> found;
    std::function<void(const juce::XmlElement&)> visit = [&](const juce::XmlElement& element)
    {
        if (element.hasTagName(tag))
            found.push_back(&element);
        for (const juce::XmlElement* child : element.getChildIterator())
            visit(*child);
    };
    visit(root);
    return found;
}

class HostEditorDropTest : public ::testing::Test
{
  protected:
    // A name with a space, a comma and a non-ASCII letter: the file list escapes them in its URIs.
    HostEditorDropTest()
        : folder(juce::File::createTempFile(juce::String::fromUTF8(" drop, \xc3\xa9t\xc3\xa9")))
    {
        EXPECT_TRUE(folder.createDirectory());
        EXPECT_TRUE(folder.getChildFile("config").createDirectory());
    }
    ~HostEditorDropTest() override { folder.deleteRecursively(); }

    /** Runs the host's editor command; the screenshot, or an invalid image with a failure. */
    juce::Image Run(const juce::StringArray& actions, const juce::File& stateOut,
                    const juce::File& stateIn = {})
    {
        vyr::test::ScopedEnvironmentVariable config(
            "XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName().toStdString());
        const juce::File picture = folder.getChildFile("drop.png");
        juce::StringArray args{VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(),
                               "--wait",          "300",    "--state-out",     stateOut.getFullPathName()};
        if (stateIn != juce::File())
            args.addArray({"--state-in", stateIn.getFullPathName()});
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

    /** The plug-in's saved state as a document; null with a failure when it does not read. */
    std::unique_ptr<juce::XmlElement> ReadState(const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
        {
            ADD_FAILURE() << "no saved state\n" << output;
            return nullptr;
        }
        std::string decoded;
        vyr::String error;
        if (!vyr::PluginStateCodec::Decode(bytes.getData(), bytes.getSize(), decoded, error))
        {
            ADD_FAILURE() << error.CStr();
            return nullptr;
        }
        std::unique_ptr<juce::XmlElement> document = juce::parseXML(juce::String::fromUTF8(decoded.c_str()));
        if (document == nullptr)
            ADD_FAILURE() << decoded;
        return document;
    }

    static juce::String DropArgument(int x, int y, const juce::File& file)
    {
        return juce::String(x) + "," + juce::String(y) + "," + file.getFullPathName();
    }

    juce::File folder;
    juce::String output;
};

TEST_F(HostEditorDropTest, AMultiFileDroppedOnTheMultiPageReplacesTheMulti)
{
    // Six parts, where the plug-in starts with fewer.
    const juce::File multi = folder.getChildFile("Big Setup.tzr");
    {
        Tessorin product;
        std::shared_ptr<vyr::Engine> engine = product.CreateDefaultMulti();
        auto* synth = dynamic_cast<vyr::Synth*>(engine->FindElement(vyr::String("/vyr")));
        ASSERT_NE(synth, nullptr);
        ASSERT_LT(synth->GetParts().size(), 6u);
        while (synth->GetParts().size() < 6u)
        {
            const vyr::ElementPtr part = Tessorin::CreatePart();
            synth->AddPart(static_cast<vyr::Part*>(part.get()));
        }
        vyr::ElementIOContext context;
        ASSERT_TRUE(vyr::SaveElementToFile(*engine, vyr::Path(multi.getFullPathName().toRawUTF8()), context));
    }
    const juce::File saved = folder.getChildFile("saved.xml");
    // The multi panel is the strip under the header; right of the tabs it is bare.
    const int stripY = TessorinHeader::kHeight + MultiModeView::kHeaderHeight / 2;
    const juce::Image shot =
        Run({"--drop", DropArgument(TessorinUI::kDefaultContentWidth - 120, stripY, multi), "--pause", "300"},
            saved);
    ASSERT_TRUE(shot.isValid()) << output;
    EXPECT_TRUE(output.contains("Dropped " + multi.getFullPathName())) << output;

    const std::unique_ptr<juce::XmlElement> state = ReadState(saved);
    ASSERT_NE(state, nullptr);
    const juce::String text = state->toString();
    const std::vector<const juce::XmlElement*> engines = HostDropElements(*state, "Engine");
    ASSERT_EQ(engines.size(), 1u) << text;
    const juce::XmlElement* properties = engines.front()->getChildByName("Properties");
    ASSERT_NE(properties, nullptr) << "the multi remembers its file\n" << text;
    EXPECT_EQ(properties->getStringAttribute(MultiPanel::kMultiPathProperty), multi.getFullPathName());
    EXPECT_EQ(HostDropElements(*state, "Part").size(), 6u) << "the dropped multi's parts\n" << text;
}

TEST_F(HostEditorDropTest, ASampleDroppedOnTheSinglePageBecomesThePartsProgram)
{
    const juce::File state = folder.getChildFile("state.xml");
    {
        Tessorin product;
        ASSERT_TRUE(test::LoadSinglePageProgram(*product.GetEngineProxy(), folder, "Macros.vyrp",
                                                test::SinglePageProgramXml(2, {}, 0.25f)));
        juce::MemoryBlock bytes;
        product.getStateInformation(bytes);
        ASSERT_TRUE(state.replaceWithData(bytes.getData(), bytes.getSize()));
    }
    // Half a second of a 440 Hz sine: a sample every reader takes.
    const juce::File wav = folder.getChildFile("Sine 440.wav");
    {
        std::vector<float> frames(24000);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] =
                0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0));
        const std::string bytes = vyr::test::Float32MonoWavBytes(48000, frames);
        ASSERT_TRUE(wav.replaceWithData(bytes.data(), bytes.size()));
    }
    const juce::File saved = folder.getChildFile("saved.xml");
    // "Single" in the header, then the drop in the middle of the program's page.
    const juce::Image shot =
        Run({"--click", "180,20", "--pause", "600", "--drop", DropArgument(360, 150, wav), "--pause", "300"},
            saved, state);
    ASSERT_TRUE(shot.isValid()) << output;
    vyr::test::KeepTestScreenshot(shot, "editor-single-page-drop");
    EXPECT_TRUE(output.contains("Dropped " + wav.getFullPathName())) << output;
    EXPECT_EQ(shot.getWidth(), 720) << "the single page is shown";
    // The new program is a loop program: the page shows its loop view, the dropped sine's waveform filling
    // the middle of the wave display. Its background is in its own colour, not shaded: the drop ended the
    // drag over the panel.
    const juce::Colour background = shot.getPixelAt(3, TessorinHeader::kHeight + 5);
    EXPECT_EQ(background.getARGB(), 0xff101010u) << background.toDisplayString(false);
    const juce::Colour wave = shot.getPixelAt(360, 150);
    EXPECT_GT(static_cast<int>(wave.getBlue()), static_cast<int>(wave.getRed()) + 100)
        << wave.toDisplayString(false);

    const std::unique_ptr<juce::XmlElement> document = ReadState(saved);
    ASSERT_NE(document, nullptr);
    const juce::String text = document->toString();
    EXPECT_FALSE(text.contains("Macros.vyrp")) << "the dropped sample replaced the program\n" << text;
    EXPECT_TRUE(HostDropElements(*document, "ConstantModulation").empty()) << "the old program's macros\n"
                                                                           << text;
    const std::vector<const juce::XmlElement*> programs = HostDropElements(*document, "Program");
    ASSERT_EQ(programs.size(), 1u) << text;
    EXPECT_EQ(programs.front()->getStringAttribute("DisplayName"), "Sine 440.wav") << text;
    EXPECT_EQ(programs.front()->getStringAttribute("ProgramPath"), wav.getFullPathName()) << text;
    const std::vector<const juce::XmlElement*> players =
        HostDropElements(*programs.front(), "OmegaOscillator");
    ASSERT_EQ(players.size(), 1u) << "a plain sample plays through the stretching oscillator\n" << text;
    EXPECT_EQ(players.front()->getStringAttribute("SamplePath"), wav.getFullPathName()) << text;
}
} // namespace
} // namespace tzr
