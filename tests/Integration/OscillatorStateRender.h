#pragma once

// The end-to-end fixture of the synthesis and sample oscillators: the demo state with its noise oscillator
// replaced by the oscillator under test, rendered by the headless host with one note held, and the state the
// host saved, rendered again.

#include "BundleTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
/** The note of HeldNoteMidi starts at tick 20 (480 per quarter, 120 beats per minute): frame 1000. */
inline constexpr std::size_t kHeldNoteFrame = 1000;

class OscillatorStateRenderTest : public BundleFolderTest
{
  protected:
    /** The demo state with its noise oscillator replaced by `oscillator` (an element's XML); without its
        amplitude envelope's connection too when `plainGain`, so that the oscillator's own level reaches the
        output. */
    static std::string StateWith(const std::string& oscillator, bool plainGain = false)
    {
        std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t begin = xml.find("<NoiseOscillator ");
        EXPECT_NE(begin, std::string::npos);
        if (begin != std::string::npos)
            xml.replace(begin, xml.find("/>", begin) + 2 - begin, oscillator);
        const std::size_t envelope = plainGain ? xml.find("<SignalConnection Name=\"AmpEnvMod\"") : std::string::npos;
        if (envelope != std::string::npos)
            xml.erase(envelope, xml.find("/>", envelope) + 2 - envelope);
        return xml;
    }

    /** The main output's left channel of the headless host rendering the state with `key` held; the state the
        host saved goes to `stateOut` when given. */
    std::vector<float> Render(const std::string& state, int key, const juce::File* stateOut = nullptr)
    {
        const juce::File stateFile = folder.getChildFile("state" + juce::String(runs) + ".xml");
        EXPECT_TRUE(stateFile.replaceWithData(state.data(), state.size()));
        return RenderFile(stateFile, key, stateOut);
    }

    /** The same from a state file (the host's own saved form). */
    std::vector<float> RenderFile(const juce::File& stateFile, int key, const juce::File* stateOut = nullptr)
    {
        const juce::File midi = folder.getChildFile("note.mid");
        const std::string midiBytes = HeldNoteMidi(key);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File output = folder.getChildFile("out" + juce::String(runs++));
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(),
                               output.getFullPathName(), "--block", juce::String(hostBlock), "--tail",
                               tailSeconds, "--state-in", stateFile.getFullPathName()};
        if (stateOut != nullptr)
            args.addArray(juce::StringArray{"--state-out", stateOut->getFullPathName()});
        const tzr::test::HeadlessHostRun host = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(host.status, 0) << host.output;
        EXPECT_FALSE(host.output.contains("Sample Not Found")) << host.output;
        return ReadMainOutLeft(output.getFullPathName().toStdString());
    }

    int runs = 0;
    int hostBlock = 512;
    juce::String tailSeconds = "0.5";
};
} // namespace vyr::host
