// A steady sample voice whose blocks its oscillator reads and mixes straight into the layer's bus keeps, with
// its stamp, what the block that found it steady looked up and applied: the oscillator's and the gain
// holder's states in the voice, nothing waiting to be applied; the layer's voice loop renders such blocks by
// that record alone, asking the keygroup nothing. Whatever could make those stale (an edit raised or set
// between blocks, a bypass, a connection's bypass, a third note splitting the block, the voice's own note
// released, a level monitor, a change of the keygroup's plan: mute, tuning, the effects' order)
// must reach the voice's next block exactly as it reaches a voice on the general way: the same keygroup with
// a unity insert.
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace steady_mix_change
{
using vyr::Keygroup;
using vyr::Oscillator;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerRig;

constexpr std::uint32_t kSteadyMixFrames = 32;

struct SteadyMixChange
{
    const char* what;
    std::function<void(SamplerRig&)> change;
    std::vector<vyr::Event> events = {};
    /** Whether the output after the change differs from the unchanged run's. */
    bool heard = true;
    /** Whether the oscillator's kernel mixes none of the voice's blocks after the change. */
    bool kernelStops = false;
    /** Made before the note (what making it moves is long past at the change): the change itself. */
    std::function<std::function<void(SamplerRig&)>(SamplerRig&)> madeBefore = nullptr;
    /** Whether the layer's loop renders the voice by its record again after the change, or never again. */
    bool loopResumes = false;
    bool loopStops = false;
};

struct SteadyMixRun
{
    std::vector<float> left;
    std::vector<float> right;
    /** The first voice's blocks mixed by its oscillator's kernel before the change. */
    std::uint32_t mixedBefore = 0;
    /** The same at the end of the run. */
    std::uint32_t mixedAtEnd = 0;
    /** The first voice's blocks the layer's loop rendered by its record, before the change and at the end. */
    std::uint32_t loopBefore = 0;
    std::uint32_t loopAtEnd = 0;
};

vyr::SignalConnection& SteadyMixAmpConnection(SamplerRig& s)
{
    return *static_cast<vyr::SignalConnection*>(
        s.rig.keygroup->GetParameterModulation(Keygroup::GetGainId())->FindElement(vyr::String("AmpEnvMod")));
}

SteadyMixRun PlaySteadyMix(const SteadyMixChange* c, std::uint32_t channels, int changeBlock, bool general)
{
    SamplerRig s;
    LoadSteadySine(s, "steady.wav", channels, {15000.0, 8000.0}, {0.0613, 0.0337});
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    SteadyMixRun run;
    const std::function<void(SamplerRig&)> made = c != nullptr && c->madeBefore ? c->madeBefore(s) : nullptr;
    const int blocks = changeBlock + 40;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == changeBlock)
        {
            const auto& voices = s.rig.layer->GetVoices().InOrder();
            if (!voices.empty())
            {
                run.mixedBefore = s.rig.keygroup->GetOscillatorMixedBlocks(*voices.front().voice);
                run.loopBefore = s.rig.keygroup->GetStandingBlocks(*voices.front().voice);
            }
            if (c != nullptr && c->change)
                c->change(s);
            if (made)
                made(s);
        }
        std::vector<vyr::Event> events;
        // Two voices: a lone one's oscillator takes its block's own way (nothing held for the pass).
        if (b == 0)
            events = {KeyDown(62), KeyDown(65)};
        if (b == changeBlock && c != nullptr)
            events = c->events;
        s.rig.Block(events, kSteadyMixFrames);
        for (std::uint32_t n = 0; n < kSteadyMixFrames; ++n)
        {
            run.left.push_back(s.rig.LastBlock(0, n));
            run.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    const auto& voices = s.rig.layer->GetVoices().InOrder();
    if (!voices.empty())
    {
        run.mixedAtEnd = s.rig.keygroup->GetOscillatorMixedBlocks(*voices.front().voice);
        run.loopAtEnd = s.rig.keygroup->GetStandingBlocks(*voices.front().voice);
    }
    return run;
}

TEST(KeygroupSteadyMix, WhatReachesAVoiceItsOscillatorMixesIsHeardInItsNextBlock)
{
    const SteadyMixChange cases[] = {
        {"the oscillator bypassed at the next apply step",
         [](SamplerRig& s) { s.player->SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        // Set outside the apply step, the value leaves the playing voices' states as they are: the lane's too.
        {"the oscillator bypassed between blocks",
         [](SamplerRig& s) { s.player->SetParameter(vyr::Element::GetBypassId(), true); },
         {},
         false},
        {"the oscillator's gain edited",
         [](SamplerRig& s) { s.player->SetParameterDeferred(Oscillator::GetGainId(), 0.5f, true); }},
        {"the oscillator's fine tune set between blocks",
         [](SamplerRig& s) { s.player->SetParameter(Oscillator::GetFineTuneId(), std::int32_t{25}); }},
        {"the keygroup's gain edited",
         [](SamplerRig& s) { s.rig.keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.5f, true); },
         {},
         true,
         false,
         nullptr,
         true},
        {"the amplitude connection bypassed", [](SamplerRig& s)
         { SteadyMixAmpConnection(s).SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        {"the amplitude connection's ratio edited", [](SamplerRig& s)
         { SteadyMixAmpConnection(s).SetParameterDeferred(vyr::SignalConnection::GetRatioId(), 0.5f, true); }},
        // A third voice starts inside the block: the first one's block is split there, within the first
        // slot and past it.
        {"a third note inside the first slot", nullptr, {KeyDown(69, 12)}, true, false, nullptr, true},
        {"a third note past the first slot", nullptr, {KeyDown(69, 20)}},
        {"a level monitor asked for",
         [](SamplerRig& s) { s.rig.keygroup->GetMonitoringHelper(); },
         {},
         false,
         false,
         nullptr,
         false,
         true},
        // The voice's own events, at the block's start and inside it.
        {"the first note released", nullptr, {KeyUp(62)}},
        {"the first note released inside the block", nullptr, {KeyUp(62, 20)}},
        // What the keygroup's plan for its voices stands on: the voice leaves the lean way, or keeps it with
        // another tuning.
        {"the keygroup muted", [](SamplerRig& s) { s.rig.keygroup->SetMute(true); }},
        {"the keygroup's fine tune set", [](SamplerRig& s) { s.rig.keygroup->SetFineTune(30); }},
        {"the keygroup's coarse tune set", [](SamplerRig& s) { s.rig.keygroup->SetCoarseTune(2); }},
        {"the keygroup's effects put after its gain",
         [](SamplerRig& s) { s.rig.keygroup->SetFXPostGain(true); },
         {},
         false},
        // Its sources render before the oscillator, which the kernel's mix does not do.
        {"a source added to the oscillator",
         nullptr,
         {},
         false,
         true,
         [](SamplerRig&) -> std::function<void(SamplerRig&)>
         {
             vyr::ProcessingElement* source = vyr::DAHDSR::CreateDefault(vyr::String("Extra")).release();
             return [source](SamplerRig& s) { s.player->AddControlSignalSource(source); };
         }},
    };
    // Into the decay (the envelope's ramp moved on by the gain's lines) and into the sustain (held at rest).
    for (const int changeBlock : {40, 300})
        for (const std::uint32_t channels : {1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, changed before block " << changeBlock);
            const SteadyMixRun unchanged = PlaySteadyMix(nullptr, channels, changeBlock, false);
            for (const SteadyMixChange& c : cases)
            {
                SCOPED_TRACE(c.what);
                const SteadyMixRun lane = PlaySteadyMix(&c, channels, changeBlock, false);
                const SteadyMixRun general = PlaySteadyMix(&c, channels, changeBlock, true);
                EXPECT_GT(lane.mixedBefore, 10u) << "the voice's oscillator mixed its blocks before the change";
                EXPECT_EQ(general.mixedBefore, 0u);
                EXPECT_GT(lane.loopBefore, 10u) << "the layer's loop rendered the voice by its record";
                EXPECT_EQ(general.loopBefore, 0u);
                EXPECT_EQ(lane.left, general.left);
                EXPECT_EQ(lane.right, general.right);
                EXPECT_EQ(lane.left != unchanged.left || lane.right != unchanged.right, c.heard)
                    << "whether the change is heard";
                if (c.kernelStops)
                    EXPECT_EQ(lane.mixedAtEnd, lane.mixedBefore) << "the kernel mixed the voice after the change";
                if (c.loopStops)
                    EXPECT_EQ(lane.loopAtEnd, lane.loopBefore) << "the loop rendered the voice by its record";
                if (c.loopResumes)
                    EXPECT_GT(lane.loopAtEnd, lane.loopBefore + 10) << "the loop took the voice's record up again";
            }
        }
}
} // namespace steady_mix_change
