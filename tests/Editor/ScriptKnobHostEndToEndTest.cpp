// End to end through the headless host, programs whose scripts show widgets. A knob and a four-bar table, the
// knob setting every note's volume: saved with the knob at 0.25, its held note sounds 12 dB below the same
// state with the knob at 1, and the editor command's picture of the single page shows the knob and the bars.
// A Mute on-off button that stops the script's notes: the editor command clicks it where the page lays it out
// and saves the state, which then renders silence where the original renders the note.
// The host runs with a configuration folder of its own, so that the page it remembers reaches no other run.
#include "Editor/HeadlessHostRun.h"
#include "Editor/SinglePageTestSupport.h"

#include "Vyr/Plugin/PluginStateCodec.h"
#include "support/ScopedEnvironment.h"
#include "support/Screenshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
const char* const kKnobScript = R"(
local k = Knob('Level', 1, 0, 1)
local bars = Table('Bars', 4, 0.5, 0, 1)
bars:setValue(1, 0.25)
bars:setValue(3, 1)
moveControl(k, 1, 1)
moveControl(bars, 1, 3)
makePerformanceView()
function onNote(e)
  local id = postEvent(e)
  changeVolume(id, k.value, false, true)
end
)";

/** A sine at the played pitch held at full level, on every key. */
std::string KnobKeygroupXml()
{
    return "<Keygroup Name=\"Keygroup 1\" Bypass=\"0\" Gain=\"1\" Pan=\"0\" LowKey=\"0\" HighKey=\"127\" "
           "LowVelocity=\"1\" HighVelocity=\"127\"><Connections>"
           "<SignalConnection Name=\"AmpEnvMod\" Bypass=\"0\" Source=\"Amp. Env\" Ratio=\"1\" Mapper=\"\" "
           "Inverted=\"0\" Offset=\"0\" Mode=\"Modulation\" Destination=\"Gain\"/>"
           "</Connections><ControlSignalSources>"
           "<DAHDSR Name=\"Amp. Env\" Bypass=\"0\" DisplayName=\"Amp. Env\" VelocityAmount=\"0\" "
           "VelocitySens=\"0\" Retrigger=\"1\" NoteOffRetrigger=\"0\" DelayTime=\"0\" AttackTime=\"0\" "
           "AttackCurve=\"0.5\" HoldTime=\"0\" DecayTime=\"0.1\" DecayCurve=\"-0.97\" SustainLevel=\"1\" "
           "ReleaseTime=\"0.01\" ReleaseCurve=\"-0.97\"/></ControlSignalSources><Oscillators>"
           "<MinBlepGenerator Name=\"Sine\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" Waveform=\"4\"/>"
           "</Oscillators></Keygroup>";
}

// The button in its first grid cell, where the single page shows it (the picture the test keeps).
const char* const kMuteButtonCentre = "60,210";

const char* const kMuteScript = R"(
local mute = OnOffButton('Mute', false)
moveControl(mute, 1, 1)
makePerformanceView()
function onNote(e)
  if not mute.value then postEvent(e) end
end
)";

/** The program with the script; `parameter` is the saved attribute of its widget's parameter. */
std::string ScriptProgramXml(const char* script, const std::string& parameter)
{
    return std::string(
               "<VYR4><Program Name=\"Program\" Bypass=\"0\" Gain=\"1\" Pan=\"0\" DisplayName=\"Knob\" "
               "Polyphony=\"16\"><EventProcessors><ScriptProcessor Name=\"Script\" Bypass=\"0\" "
               "API_version=\"22\" ") +
           parameter + "><script><![CDATA[" + script +
           "]]></script></ScriptProcessor></EventProcessors><Layers><Layer Name=\"Layer 1\" Bypass=\"0\" "
           "Gain=\"1\" Pan=\"0\"><Keygroups>" +
           KnobKeygroupXml() + "</Keygroups></Layer></Layers></Program></VYR4>";
}

std::string KnobProgramXml(const char* knob)
{
    return ScriptProgramXml(kKnobScript, std::string("Level=\"") + knob + "\"");
}

/** The XML of a state the plug-in saved. */
juce::String DecodedState(const juce::File& file)
{
    juce::MemoryBlock state;
    EXPECT_TRUE(file.loadFileAsData(state));
    std::string decoded;
    vyr::String error;
    EXPECT_TRUE(vyr::PluginStateCodec::Decode(state.getData(), state.getSize(), decoded, error))
        << error.CStr();
    return juce::String::fromUTF8(decoded.c_str());
}

/** The first channel of the host's 32-bit float WAV file, and its rate; empty when it is not one. */
std::vector<float> FirstChannelOfFloatWav(const juce::File& file, double& rate)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 12)
        return {};
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto read32 = [data](std::size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, data + at, 4);
        return value;
    };
    std::uint16_t channels = 0;
    std::vector<float> first;
    for (std::size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const std::string id(data + at, 4);
        const std::uint32_t size = read32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.getSize())
            break;
        if (id == "fmt " && size >= 16)
        {
            std::memcpy(&channels, data + body + 2, 2);
            rate = static_cast<double>(read32(body + 4));
        }
        else if (id == "data" && channels > 0)
            for (std::size_t frame = 0; (frame + 1) * channels * 4 <= size; ++frame)
            {
                float sample = 0.0f;
                std::memcpy(&sample, data + body + frame * channels * 4, 4);
                first.push_back(sample);
            }
        at = body + size + (size & 1);
    }
    return first;
}

class ScriptKnobHostEndToEndTest : public ::testing::Test
{
  protected:
    ScriptKnobHostEndToEndTest() : folder(juce::File::createTempFile("script-knob-host"))
    {
        EXPECT_TRUE(folder.createDirectory());
        EXPECT_TRUE(folder.getChildFile("config").createDirectory());
        // Key 60 for one beat (0.5 s at the host's 120 beats a minute), 480 ticks a beat.
        const unsigned char midi[] = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,                //
            'M', 'T', 'r', 'k', 0, 0, 0, 13,                                      //
            0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00, //
        };
        EXPECT_TRUE(folder.getChildFile("key60.mid").replaceWithData(midi, sizeof(midi)));
    }
    ~ScriptKnobHostEndToEndTest() override { folder.deleteRecursively(); }

    /** The plug-in's state with the program in its first part, saved by the plug-in; the saved XML. */
    juce::File WriteState(const std::string& programXml, const char* name, juce::String& xml)
    {
        Tessorin product;
        EXPECT_TRUE(test::LoadSinglePageProgram(*product.GetEngineProxy(), folder, "Knob.vyrp", programXml));
        juce::MemoryBlock state;
        product.getStateInformation(state);
        const juce::File file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
        xml = DecodedState(file);
        return file;
    }

    /** The host renders the MIDI file with the state; the RMS level of the main output's first channel from
        0.2 s to 0.45 s, while the note is held. */
    double HeldLevel(const juce::File& state, const char* output)
    {
        const juce::File renders = folder.getChildFile(output);
        const test::HeadlessHostRun host = test::RunHeadlessHost(
            {VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, folder.getChildFile("key60.mid").getFullPathName(),
             renders.getFullPathName(), "--tail", "0.2", "--state-in", state.getFullPathName()});
        EXPECT_EQ(host.status, 0) << host.output;
        double rate = 0.0;
        const std::vector<float> samples =
            FirstChannelOfFloatWav(renders.getChildFile("01-Main_Out.wav"), rate);
        const auto from = static_cast<std::size_t>(0.2 * rate);
        const auto to = static_cast<std::size_t>(0.45 * rate);
        if (samples.size() < to || to == from)
        {
            ADD_FAILURE() << samples.size() << " samples\n" << host.output;
            return 0.0;
        }
        double sum = 0.0;
        for (std::size_t n = from; n < to; ++n)
            sum += static_cast<double>(samples[n]) * samples[n];
        return std::sqrt(sum / static_cast<double>(to - from));
    }

    juce::File folder;
};

TEST_F(ScriptKnobHostEndToEndTest, TheKnobSavedAtAQuarterPlaysTheNote12DecibelsLowerAndTheEditorShowsIt)
{
    vyr::test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME",
                                                folder.getChildFile("config").getFullPathName().toStdString());
    juce::String quarterXml;
    juce::String fullXml;
    const juce::File quarter = WriteState(KnobProgramXml("0.25"), "quarter.state", quarterXml);
    const juce::File full = WriteState(KnobProgramXml("1"), "full.state", fullXml);
    EXPECT_TRUE(quarterXml.contains("Level=\"0.25\"")) << quarterXml;
    EXPECT_TRUE(quarterXml.contains("Bars=")) << "the table's cells travel in the script's data";

    const double quiet = HeldLevel(quarter, "quarter");
    const double loud = HeldLevel(full, "full");
    ASSERT_GT(quiet, 1e-3) << "neither is silent";
    ASSERT_GT(loud, 1e-3);
    const double difference = 20.0 * std::log10(quiet / loud);
    RecordProperty("LevelDifferenceDb", juce::String(difference, 3).toStdString());
    EXPECT_NEAR(difference, -12.0, 0.2);

    // The single page shows the script's interface: the knob in the first row, the table below it.
    const juce::File picture = folder.getChildFile("knob.png");
    const test::HeadlessHostRun host = test::RunHeadlessHost(
        {VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--wait", "300",
         "--state-in", quarter.getFullPathName(), "--click", "180,20", "--pause", "600"});
    ASSERT_EQ(host.status, 0) << host.output;
    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << host.output;
    vyr::test::KeepTestScreenshot(shot, "editor-script-knob-and-table");
    // The table's bars in the script look's bar colour (gloss: near it in hue), and the knob's value ring in
    // its light blue, somewhere on the page.
    const juce::Colour bar(0xff4295b1);
    const juce::Colour ring(0xffb0d1f0);
    int barPixels = 0;
    int ringPixels = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const juce::Colour pixel = shot.getPixelAt(x, y);
            if (pixel.getSaturation() > 0.4f && std::abs(pixel.getHue() - bar.getHue()) < 0.03f)
                ++barPixels;
            if (std::abs(pixel.getRed() - ring.getRed()) < 12 && std::abs(pixel.getGreen() - ring.getGreen()) < 12 &&
                std::abs(pixel.getBlue() - ring.getBlue()) < 12)
                ++ringPixels;
        }
    EXPECT_GT(barPixels, 500) << "the four bars";
    EXPECT_GT(ringPixels, 5) << "the knob's quarter ring";
}

TEST_F(ScriptKnobHostEndToEndTest, TheMuteButtonClickedInTheEditorIsSavedAndTheSavedStateRendersSilence)
{
    vyr::test::ScopedEnvironmentVariable config(
        "XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName().toStdString());
    juce::String originalXml;
    const juce::File original =
        WriteState(ScriptProgramXml(kMuteScript, "Mute=\"0\""), "mute-off.state", originalXml);
    EXPECT_TRUE(originalXml.contains("Mute=\"0\"")) << originalXml;

    // The single page first, then the button on it.
    const juce::File clicked = folder.getChildFile("mute-on.state");
    const juce::File picture = folder.getChildFile("mute.png");
    const test::HeadlessHostRun host = test::RunHeadlessHost(
        {VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--wait", "300",
         "--state-in", original.getFullPathName(), "--click", "180,20", "--pause", "300", "--click",
         kMuteButtonCentre, "--pause", "600", "--state-out", clicked.getFullPathName()});
    ASSERT_EQ(host.status, 0) << host.output;
    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << host.output;
    vyr::test::KeepTestScreenshot(shot, "editor-script-mute-button");
    // Lit: the on state's blue beside the button's text.
    const juce::Colour lit = shot.getPixelAt(20, 210);
    EXPECT_GT(static_cast<int>(lit.getBlue()), static_cast<int>(lit.getRed()) + 60)
        << lit.toDisplayString(false);
    EXPECT_TRUE(DecodedState(clicked).contains("Mute=\"1\"")) << DecodedState(clicked);

    EXPECT_GT(HeldLevel(original, "mute-off"), 1e-3) << "the original plays the note";
    EXPECT_LT(HeldLevel(clicked, "mute-on"), 1e-6) << "the clicked state is silent";
}
} // namespace
} // namespace tzr
