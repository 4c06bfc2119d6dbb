// End to end: a program whose script shows a wave view of a WAV written here, opened in the bundle's editor by
// the headless host; the screenshot of the single page shows the waveform in the script's colour.
#include "EditorTestSupport.h"
#include "HeadlessHostRun.h"
#include "support/Screenshots.h"
#include "support/WavBytes.h"

#include "Tessorin/Tessorin.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tzr
{
namespace
{
/** The header's "Single" button: after the title, 8 pixels in. */
const juce::String kWaveViewSingleButton = "180,20";

// Solid #ff00ff passes, and so does a lightly blended edge; an even blend with black gives red 127
// and one with white gives green 127, so both fail and only nearly pure pixels count.
bool WaveViewMagenta(juce::Colour colour)
{
    return colour.getRed() > 200 && colour.getBlue() > 200 && colour.getGreen() < 60;
}
} // namespace

TEST(HostEditorWaveViewTest, AScriptWaveViewOfAFileShowsItsWaveformInTheEditor)
{
    // createTempFile only picks an unused name, so the directory has to be created before anything
    // is written into it.
    const juce::File folder = juce::File::createTempFile("host-wave-view");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File wav = folder.getChildFile("Shown.wav");
    // One second of mono at 48 kHz: a 6 Hz sine takes 8000 frames a period, and its peak of 30000
    // out of 32767 nearly fills the view's height.
    const std::string bytes = vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(48000, [](int f) { return 30000.0 * std::sin(2.0 * M_PI * 6.0 * f / 48000.0); }));
    ASSERT_TRUE(wav.replaceWithData(bytes.data(), bytes.size()));
    // Both wave colours are the same magenta, so the count below does not depend on which of them
    // paints a given pixel.
    const std::string script = "local wave = WaveView('Wave')\n"
                               "wave.size = {400, 150}\n"
                               "wave.hiWaveColour = '#ff00ff'\n"
                               "wave.lowWaveColour = '#ff00ff'\n"
                               "wave.sample = '" + wav.getFullPathName().toStdString() + "'\n"
                               "setSize(500, 200)\n"
                               "makePerformanceView()\n";
    juce::MemoryBlock session;
    {
        // The inner block ends the product's life before the host starts; only the bytes in
        // session carry the program over.
        Tessorin::RegisterTypesOnce();
        Tessorin product;
        auto* program = new vyr::Program();
        program->AddLayer(new vyr::Layer(vyr::String("Layer 1")));
        auto* processor = new vyr::ScriptProcessor();
        processor->SetScriptSource(vyr::String(script.c_str()));
        program->AddEventProcessor(processor);
        test::EditorFirstPart(product).SetProgram(program);
        product.getStateInformation(session);
    }
    const juce::File state = folder.getChildFile("state.bin");
    ASSERT_TRUE(state.replaceWithData(session.getData(), session.getSize()));
    const juce::File picture = folder.getChildFile("wave.png");
    const test::HeadlessHostRun host = test::RunHeadlessHost(
        {VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--wait", "500", "--state-in",
         state.getFullPathName(), "--click", kWaveViewSingleButton});
    ASSERT_EQ(host.status, 0) << host.output;
    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << host.output;
    vyr::test::KeepTestScreenshot(shot, "HostEditorWaveView");
    int magenta = 0;
    // The two rows start crossed, so a picture without magenta gives 0 minus its height, a
    // negative span that fails the check below.
    int topRow = shot.getHeight();
    int bottomRow = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (WaveViewMagenta(shot.getPixelAt(x, y)))
            {
                ++magenta;
                topRow = std::min(topRow, y);
                bottomRow = std::max(bottomRow, y);
            }
    EXPECT_GT(magenta, 400) << "the waveform is drawn";
    // A flat line could pass the pixel count alone; the span between the highest and lowest
    // magenta rows shows that the samples were read.
    EXPECT_GT(bottomRow - topRow, 60) << "six periods swing across most of the view's height";
    folder.deleteRecursively();
}
} // namespace tzr
