// A program's key switches through the whole product: host MIDI into the plug-in, the engine, a part, the
// program's layer rules, and two layers panned hard apart; the side that sounds tells which layer plays.
// The program goes through its saved document first, so the rules are read back as a file gives them.
#include "Tessorin/Tessorin.h"
#include "Tessorin/TessorinTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tzr
{
namespace
{
using test::FirstPart;
using test::kBlock;
using test::kRate;

vyr::Layer* KeySwitchPannedNoiseLayer(const char* name, float pan)
{
    vyr::Layer* layer = test::NoiseLayer(name, 0.02f);
    layer->SetParameter(vyr::BasicSynthElement::GetPanId(), pan);
    return layer;
}

/** Layers "Left" and "Right"; key 24 selects the left one, key 25 the right one. Saved and read back. */
vyr::ElementPtr KeySwitchProgramFromDocument()
{
    Tessorin::RegisterTypesOnce();
    auto program = std::make_shared<vyr::Program>();
    program->AddLayer(KeySwitchPannedNoiseLayer("Left", -1.0f));
    program->AddLayer(KeySwitchPannedNoiseLayer("Right", 1.0f));
    auto* rule = new vyr::Dimension();
    rule->GetRoot().SetType(vyr::DimensionNode::kKeySwitch);
    for (const auto& [key, target] : {std::pair{24, "Left"}, std::pair{25, "Right"}})
    {
        auto child = std::make_shared<vyr::DimensionNode>();
        rule->GetRoot().AddChild(child);
        auto properties = std::make_unique<vyr::KeySwitchDimensionProperties>();
        properties->key = key;
        child->SetProperties(properties.release());
        child->AddTarget(vyr::DimensionTarget{vyr::String(target), nullptr});
    }
    program->AddEventProcessor(rule);

    std::vector<char> document;
    vyr::ElementIOContext saving;
    vyr::SaveElementDocument(*program, document, saving);
    vyr::ElementPtr loaded = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
    if (loaded == nullptr || !vyr::LoadElementDocument(*loaded, document, vyr::ElementLoadContext()))
        return nullptr;
    return loaded;
}

class TessorinKeySwitchTest : public ::testing::Test
{
  protected:
    /** The peaks of the main output's left and right channels over one block of the given MIDI. */
    std::pair<float, float> Block(const std::vector<std::pair<juce::MidiMessage, int>>& messages = {})
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [message, frame] : messages)
            midi.addEvent(message, frame);
        product.processBlock(buffer, midi);
        return {buffer.getMagnitude(0, 0, kBlock), buffer.getMagnitude(1, 0, kBlock)};
    }

    /** Plays key 60 after an optional key switch, holds it a few blocks and lets it ring out; the louder
        side's peak and the other's. */
    std::pair<float, float> PlayAfterKeySwitch(int keySwitch)
    {
        std::vector<std::pair<juce::MidiMessage, int>> start;
        if (keySwitch > 0)
            start = {{juce::MidiMessage::noteOn(1, keySwitch, static_cast<juce::uint8>(100)), 0},
                     {juce::MidiMessage::noteOff(1, keySwitch), 20}};
        start.emplace_back(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 100);
        std::pair<float, float> peak = Block(start);
        for (int b = 0; b < 3; ++b)
        {
            const auto [left, right] = Block();
            peak = {std::max(peak.first, left), std::max(peak.second, right)};
        }
        Block({{juce::MidiMessage::noteOff(1, 60), 0}});
        for (int b = 0; b < 8; ++b)
            Block();
        return peak;
    }

    Tessorin product;
};

TEST_F(TessorinKeySwitchTest, AKeySwitchPlayedBeforeANoteSelectsItsLayer)
{
    vyr::ElementPtr program = KeySwitchProgramFromDocument();
    ASSERT_NE(program, nullptr);
    FirstPart(product).SetProgram(dynamic_cast<vyr::Program*>(program.get()));
    product.prepareToPlay(kRate, kBlock);
    for (int b = 0; b < 4; ++b)
        Block();

    const auto [firstLeft, firstRight] = PlayAfterKeySwitch(0);
    EXPECT_GT(firstLeft, 0.01f) << "the lowest key switch's layer plays after loading";
    EXPECT_LT(firstRight, firstLeft * 1e-3f);

    const auto [rightLeft, rightRight] = PlayAfterKeySwitch(25);
    EXPECT_GT(rightRight, 0.01f) << "key 25 selects the right layer";
    EXPECT_LT(rightLeft, rightRight * 1e-3f) << "and nothing of the left one plays";

    const auto [backLeft, backRight] = PlayAfterKeySwitch(24);
    EXPECT_GT(backLeft, 0.01f);
    EXPECT_LT(backRight, backLeft * 1e-3f);
}

TEST_F(TessorinKeySwitchTest, KeySwitchingOnTheAudioThreadAllocatesNothing)
{
    vyr::ElementPtr program = KeySwitchProgramFromDocument();
    ASSERT_NE(program, nullptr);
    FirstPart(product).SetProgram(dynamic_cast<vyr::Program*>(program.get()));
    product.prepareToPlay(kRate, kBlock);
    for (int round = 0; round < 2; ++round)
    {
        PlayAfterKeySwitch(25);
        PlayAfterKeySwitch(24);
    }
    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 25, static_cast<juce::uint8>(100)), 0);
    midi.addEvent(juce::MidiMessage::noteOff(1, 25), 20);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 100);
    {
        vyr::test::ScopedAllocationCheck check;
        product.processBlock(buffer, midi);
    }
    const std::pair<float, float> peak{buffer.getMagnitude(0, 0, kBlock), buffer.getMagnitude(1, 0, kBlock)};
    EXPECT_GT(peak.second, 0.0f) << "the note after the key switch plays on the right";
    EXPECT_LT(peak.first, peak.second * 1e-3f);
}
TEST(TessorinKeySwitchStateTest, TheSynthsKeySwitchesTravelWithThePluginState)
{
    Tessorin product;
    product.prepareToPlay(kRate, kBlock);
    vyr::Synth& synth = test::SynthOf(product);
    vyr::BasicSynthElement* keyed = synth.GetParts()[2];
    {
        vyr::ScopedRecursiveLock guard(synth.GetLock());
        auto* rule = new vyr::Dimension();
        rule->GetRoot().SetType(vyr::DimensionNode::kKeySwitch);
        auto child = std::make_shared<vyr::DimensionNode>();
        rule->GetRoot().AddChild(child);
        auto properties = std::make_unique<vyr::KeySwitchDimensionProperties>();
        properties->key = 30;
        child->SetProperties(properties.release());
        child->AddTarget(vyr::DimensionTarget{vyr::String(keyed->GetName()), keyed});
        synth.AddEventProcessor(rule);
    }
    juce::MemoryBlock state;
    product.getStateInformation(state);

    Tessorin restored;
    restored.prepareToPlay(kRate, kBlock);
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(restored.GetLastStateError().IsEmpty()) << restored.GetLastStateError().CStr();
    vyr::Synth& restoredSynth = test::SynthOf(restored);
    vyr::Dimension* rule = vyr::FindKeySwitchDimension(&restoredSynth);
    ASSERT_NE(rule, nullptr);
    vyr::DimensionNode* node = vyr::FindKeySwitchNode(rule, restoredSynth.GetParts()[2]);
    ASSERT_NE(node, nullptr) << "the target is found again by the part's name";
    EXPECT_EQ(static_cast<vyr::KeySwitchDimensionProperties*>(node->GetProperties())->key, 30);
}
} // namespace
} // namespace tzr
