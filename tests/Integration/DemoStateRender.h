#pragma once

// The headless host rendering the demo state with its noise oscillator replaced by an oscillator under test,
// one held note from a MIDI file written here, as the oscillators' end-to-end tests run it.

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
class DemoStateRenderTest : public BundleFolderTest
{
  protected:
    DemoStateRenderTest(int hostBlock, const char* tailSeconds) : block(hostBlock), tail(tailSeconds) {}

    /** The demo state with its noise oscillator replaced by `oscillator` (an element's XML). */
    static std::string StateWith(const std::string& oscillator)
    {
        std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t begin = xml.find("<NoiseOscillator ");
        EXPECT_NE(begin, std::string::npos);
        if (begin != std::string::npos)
            xml.replace(begin, xml.find("/>", begin) + 2 - begin, oscillator);
        return xml;
    }

    /** The main output's left channel of the host rendering the state with `key` held from frame 1000; the
        state the host saved goes to `stateOut` when given. */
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
                               output.getFullPathName(), "--block", juce::String(block), "--tail", tail,
                               "--state-in", stateFile.getFullPathName()};
        if (stateOut != nullptr)
            args.addArray(juce::StringArray{"--state-out", stateOut->getFullPathName()});
        const tzr::test::HeadlessHostRun host = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(host.status, 0) << host.output;
        EXPECT_FALSE(host.output.contains("Sample Not Found")) << host.output;
        return ReadMainOutLeft(output.getFullPathName().toStdString());
    }

    int block;
    juce::String tail;
    int runs = 0;
};
} // namespace vyr::host
