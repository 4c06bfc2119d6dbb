// LFOs and voice sources through the product's whole road: host MIDI into the plug-in, the engine, a part,
// its program, a layer and a keygroup whose Gain a source modulates; the keygroup's oscillator writes a
// constant, so the host bus shows the modulated gain itself.
#include "Tessorin/Tessorin.h"
#include "Tessorin/TessorinTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace tzr
{
namespace
{
using test::FirstPart;
using test::kBlock;
using test::kRate;
using test::SynthOf;

/** Writes 0.5 into every frame it renders: what comes out is the voice's gain. */
class ConstantOscillator : public vyr::Oscillator
{
  public:
    ConstantOscillator() : Oscillator("ConstantOscillator", "Constant") {}

    std::uint32_t Render(vyr::RenderContext&, vyr::OscillatorState&, std::uint32_t frames,
                         float* const* channels) override
    {
        for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
            std::fill(channels[c], channels[c] + frames, 0.5f);
        return frames;
    }
};

class TessorinModulationSourcesTest : public ::testing::Test
{
  protected:
    TessorinModulationSourcesTest()
    {
        Tessorin::RegisterTypesOnce();
        program = new vyr::Program();
        layer = new vyr::Layer(vyr::String("Layer 1"));
        program->AddLayer(layer);
        keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<ConstantOscillator>());
        // Full level from the start, deaf to velocity, 10 ms of release so that voices end.
        std::unique_ptr<vyr::DAHDSR> envelope = vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env"));
        const auto& ids = vyr::DAHDSR::GetParameterIds();
        envelope->SetParameter(ids.attackTime, 0.0f);
        envelope->SetParameter(ids.sustainLevel, 1.0f);
        envelope->SetParameter(ids.releaseTime, 0.01f);
        envelope->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().velocityAmount, 0.0f);
        keygroup->AddControlSignalSource(envelope.release());
        vyr::ModulationRequest request;
        request.name = "AmpEnvMod";
        request.parameterId = vyr::Keygroup::GetGainId();
        request.source = "Amp. Env";
        keygroup->AddConnection(request, true);
        FirstPart(product).SetProgram(program);
    }

    /** A connection from the source (a name, or the path of one of the keygroup's sources) to Gain. */
    void ConnectGain(const char* source)
    {
        vyr::ModulationRequest request;
        request.name = vyr::String("GainMod %1").Arg(++connections);
        request.parameterId = vyr::Keygroup::GetGainId();
        request.source = source;
        keygroup->AddConnection(request, true);
    }

    /** One block of the main output's left channel, with the events given (frame, status, key, velocity). */
    std::vector<float> Block(std::initializer_list<std::array<int, 4>> events = {})
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent(juce::MidiMessage(e[1], e[2], e[3]), e[0]);
        product.processBlock(buffer, midi);
        return std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }

    Tessorin product;
    vyr::Program* program = nullptr;
    vyr::Layer* layer = nullptr;
    vyr::Keygroup* keygroup = nullptr;
    int connections = 0;
};

/** Mean interval between upward crossings of the middle of the range, in samples. */
double Period(const std::vector<float>& signal)
{
    const auto [low, high] = std::minmax_element(signal.begin(), signal.end());
    const float middle = 0.5f * (*low + *high);
    std::vector<std::size_t> ups;
    for (std::size_t i = 1; i < signal.size(); ++i)
        if (signal[i - 1] < middle && signal[i] >= middle)
            ups.push_back(i);
    if (ups.size() < 2)
        return 0.0;
    return static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
}
} // namespace

TEST_F(TessorinModulationSourcesTest, AnLfoOnGainSwingsTheVoiceAtItsRate)
{
    auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
    const auto& ids = vyr::LFO::GetParameterIds();
    lfo->SetParameter(ids.freq, 4.0f);
    lfo->SetParameter(ids.bipolar, false);
    keygroup->AddControlSignalSource(lfo);
    ConnectGain("LFO 1");
    product.prepareToPlay(kRate, kBlock);

    std::vector<float> out = Block({{{0, 0x90, 60, 127}}});
    for (int b = 0; b < 120; ++b)
    {
        const std::vector<float> block = Block();
        out.insert(out.end(), block.begin(), block.end());
    }
    EXPECT_NEAR(Period(out), kRate / 4.0, kRate / 4.0 * 0.01);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);
}

TEST_F(TessorinModulationSourcesTest, ASongModeLfoInAKeygroupMovesWithinEveryBlock)
{
    // Resynchronised at every render from the song position of the render's first frame: the host gives
    // position 0 at every block start, so each block plays the first 10 ms of the cycle, moving.
    auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
    const auto& ids = vyr::LFO::GetParameterIds();
    lfo->SetParameter(ids.freq, 4.0f);
    lfo->SetParameter(ids.bipolar, false);
    lfo->SetParameter(ids.retrigger, static_cast<std::int32_t>(vyr::LfoTriggerMode::Song));
    keygroup->AddControlSignalSource(lfo);
    ConnectGain("LFO 1");
    product.prepareToPlay(kRate, kBlock);
    Block({{{0, 0x90, 60, 127}}});
    const std::vector<float> out = Block();
    const auto expected = [](int frame) { return 0.5 * (std::sin(2.0 * M_PI * 4.0 * frame / kRate) + 1.0); };
    EXPECT_NEAR(out[480] / out[0], expected(480) / expected(0), 0.02) << "the phase moved within the block";
    EXPECT_NEAR(out[256] / out[0], expected(256) / expected(0), 0.02);
}

TEST_F(TessorinModulationSourcesTest, UnipolarRandomGivesEveryNoteItsOwnLevelNeverAboveFull)
{
    product.prepareToPlay(kRate, kBlock);
    Block({{{0, 0x90, 60, 127}}});
    const float full = std::fabs(Block()[100]);
    Block({{{0, 0x80, 60, 0}}});
    for (int b = 0; b < 8; ++b)
        Block();
    ASSERT_GT(full, 0.0f);

    ConnectGain("@UnipolarRandom");
    std::set<float> levels;
    for (int note = 0; note < 8; ++note)
    {
        Block({{{0, 0x90, 60, 127}}});
        const float level = std::fabs(Block()[100]);
        EXPECT_LE(level, full * 1.0001f);
        levels.insert(level);
        Block({{{0, 0x80, 60, 0}}});
        for (int b = 0; b < 8; ++b)
            Block();
    }
    EXPECT_EQ(levels.size(), 8u) << "eight notes, eight levels";
}

TEST_F(TessorinModulationSourcesTest, VelocityOnGainHalvesTheLevelAtHalfVelocity)
{
    ConnectGain("@VoiceParam Velocity");
    product.prepareToPlay(kRate, kBlock);
    const auto levelAt = [&](int velocity)
    {
        Block({{{0, 0x90, 60, velocity}}});
        const float level = std::fabs(Block()[100]);
        Block({{{0, 0x80, 60, 0}}});
        for (int b = 0; b < 8; ++b)
            Block();
        return level;
    };
    const float loud = levelAt(127);
    ASSERT_GT(loud, 0.0f);
    EXPECT_NEAR(levelAt(64) / loud, 0.5f, 1e-4);
}

TEST_F(TessorinModulationSourcesTest, EveryOfferedVoiceSourceBindsAndNoneIsSaved)
{
    std::vector<vyr::String> names;
    keygroup->GetControlSignalSourceNames(names);
    for (const vyr::String& name : names)
    {
        // The MIDI family's maker comes with the program loaders.
        if (name.StartsWith(vyr::String("@MIDI")) || name == "@PitchBend" || name == "@PolyAfterTouch" ||
            name == "@ChanAfterTouch")
            continue;
        EXPECT_NE(keygroup->FindControlSignalSource(name, true), nullptr) << name.CStr();
    }
    EXPECT_EQ(keygroup->FindControlSignalSource(vyr::String("@VoiceParam velocity"), true), nullptr);

    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    program->SaveState(&document, io);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    EXPECT_EQ(std::string(printer.CStr()).find("@"), std::string::npos) << printer.CStr();
}

TEST_F(TessorinModulationSourcesTest, SeveralMultiLfosPerVoiceFitTheVoiceArenaAtFullPolyphony)
{
    for (int k = 0; k < 6; ++k)
    {
        const vyr::String name = vyr::String("Multi LFO %1").Arg(k + 1);
        auto* lfo = new vyr::MultiLFO(name);
        lfo->SetParameter(vyr::MultiLFO::GetParameterIds().noiseDepth, 0.5f);
        keygroup->AddControlSignalSource(lfo);
        ConnectGain(name.CStr());
    }
    product.prepareToPlay(kRate, kBlock);
    for (int k = 0; k < 16; ++k)
        Block({{{k, 0x90, 40 + k, 100}}});
    ASSERT_EQ(layer->GetVoiceCount(), 16u);
    for (const auto& node : layer->GetVoices().InOrder())
        EXPECT_EQ(node.voice->GetArena().GetNumBlocks(), 1u) << "the voice's arena kept its first block";
}

TEST_F(TessorinModulationSourcesTest, VoicesWithAnLfoOnGainAllocateNothingOnceWarm)
{
    auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
    lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 3.0f);
    keygroup->AddControlSignalSource(lfo);
    ConnectGain("LFO 1");
    ConnectGain("@Random");
    product.prepareToPlay(kRate, kBlock);
    const auto play = [&]
    {
        for (int k = 0; k < 8; ++k)
            Block({{{k, 0x90, 50 + k, 100}}});
        for (int k = 0; k < 8; ++k)
            Block({{{k, 0x80, 50 + k, 0}}});
        for (int b = 0; b < 4; ++b)
            Block();
    };
    play();
    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 70, static_cast<juce::uint8>(90)), 10);
    vyr::test::ScopedAllocationCheck check;
    product.processBlock(buffer, midi);
}
} // namespace tzr
