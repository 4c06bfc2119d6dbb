#pragma once

// The built bundle, loaded once per test suite through the VST3 interfaces, and fresh instances of it.

#include "Vst3Plugin.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
/** The rate every bundle test runs at, and the host block most of them use. */
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;
/** A block of 10 ms, so that beats and LFO cycles fall on block edges. */
inline constexpr int kTenMsBlockSize = 480;

/** Replaces the first `from` after `after` by `to`. */
inline void ReplaceFirstAfter(std::string& xml, const std::string& after, const std::string& from, const std::string& to)
{
    const std::size_t place = xml.find(from, xml.find(after));
    ASSERT_NE(place, std::string::npos) << from;
    xml.replace(place, from.size(), to);
}

/** Puts the keygroup's Gain of the demo state (or one made from it) on a macro at `value` that host parameter
    1 drives. */
inline void AddHostDrivenGainMacro(std::string& xml, float value)
{
    ReplaceFirstAfter(
        xml, "<Connections>", "<SignalConnection",
        "<SignalConnection Name=\"MacroMod\" Bypass=\"0\" Source=\"Macro 1\" Ratio=\"1\" Mapper=\"\" "
        "Inverted=\"0\" Offset=\"0\" Mode=\"Modulation\" Destination=\"Gain\"/><SignalConnection");
    ReplaceFirstAfter(xml, "<ControlSignalSources>", "<DAHDSR",
                      "<ConstantModulation Name=\"Macro 1\" Bypass=\"0\" DisplayName=\"Level\" Bipolar=\"0\" "
                      "Style=\"0\" Value=\"" +
                          std::to_string(value) + "\"/><DAHDSR");
    ReplaceFirstAfter(
        xml, "<Engine", "</VYR4>",
        "<HostAutomation><Binding index=\"0\" path=\"/vyr/Part 0/Program/Layer 1/Keygroup 1/Macro 1\" "
        "parameter=\"Value\"/></HostAutomation></VYR4>");
}

/** The demo state with its noise oscillator replaced by `element`, an oscillator's whole XML element. */
inline std::vector<std::uint8_t> DemoStateWithOscillator(const std::string& element)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    if (begin == std::string::npos)
        return {};
    const std::size_t end = xml.find("/>", begin);
    xml.replace(begin, end + 2 - begin, element);
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** The demo state with its noise oscillator replaced by an Analog oscillator with these attributes. */
inline std::vector<std::uint8_t> DemoStateWithAnalogOscillator(const std::string& attributes)
{
    return DemoStateWithOscillator("<MinBlepGenerator Name=\"Analog\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" " +
                                   attributes + "/>");
}

class BundleTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::string error;
        module = Vst3Module::Load(VYR_PLUGIN_BUNDLE, error).release();
        ASSERT_NE(module, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    void SetUp() override { ASSERT_NE(module, nullptr); }

    std::unique_ptr<Vst3Instance> MakeInstance()
    {
        std::string error;
        std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(*module, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    /** Channel 0 of `blocks` host blocks of kBlockSize, with a note-on of `key` at the start of block
        `noteBlock`. */
    static std::vector<float> RenderNoteAtBlock(Vst3Instance& instance, int blocks, int noteBlock,
                                                const Transport& transport, int key = 60, int velocity = 127)
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(blocks) * kBlockSize);
        for (int block = 0; block < blocks; ++block)
        {
            std::vector<MidiMessage> midi;
            if (block == noteBlock)
                midi.push_back(
                    MidiMessage{0, 0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
            EXPECT_TRUE(instance.Process(kBlockSize, midi, transport));
            const float* samples = instance.GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kBlockSize);
        }
        return out;
    }

    static inline Vst3Module* module = nullptr;
};

/** A bundle test with a temporary folder of its own for the files it writes. */
class BundleFolderTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("vyr-bundle-test");
};
} // namespace vyr::host
