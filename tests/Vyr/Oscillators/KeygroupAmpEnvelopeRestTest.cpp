// A voice whose "Amp. Env" holds at its sustain point (or has finished) is not rendered again block after
// block: its gain keeps the value it rests at. What a voice plays must be the same, sample for sample, as
// when its envelope is rendered every block; an envelope with an Edition connection never rests, so it is the
// reference. Blocks are split by notes at odd times, so that voices render from slots past the first too.
#include "support/AmpEnvelope.h"
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using vyr::DAHDSR;
using vyr::Event;
using vyr::Keygroup;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

/** A keygroup of a constant oscillator shaped by its "Amp. Env" (10 ms attack, 50 ms decay to 0.5, 20 ms
    release). With `neverRests` the envelope also edits a spare envelope's parameter (an Edition connection
    that nothing hears), which keeps it rendered every block. */
struct AmpEnvelopeRig
{
    explicit AmpEnvelopeRig(bool neverRests)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::LevelOscillator>(0.25f));
        envelope = &vyr::test::AddAmpEnvelope(
            *keygroup, {.attack = 0.01f, .decay = 0.05f, .sustain = 0.5f, .release = 0.02f});
        if (neverRests)
            vyr::test::RenderEveryBlock(*keygroup, {"../Amp. Env"});
    }

    /** The voices whose envelope state was not rendered in the block just played. */
    int VoicesAtRest() const
    {
        int resting = 0;
        for (const vyr::VoiceContext* voice : rig.Voices())
        {
            const auto* state =
                static_cast<const vyr::ControlSignalSourceState*>(voice->FindElementState(*envelope));
            if (state != nullptr &&
                state->GetLastRenderedBlock() != static_cast<std::int64_t>(rig.context.GetBlockCounter()) - 1)
                ++resting;
        }
        return resting;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
    DAHDSR* envelope = nullptr;
};

/** One block: its events and length, and what happens before it. */
struct Block
{
    std::vector<Event> events;
    std::uint32_t frames = 512;
    std::function<void(AmpEnvelopeRig&)> before;
};

/** The left channel of every block, one after the other; the voices at rest after each block. */
struct Played
{
    std::vector<float> samples;
    std::vector<int> resting;
};

Played Play(AmpEnvelopeRig& rig, const std::vector<Block>& blocks)
{
    Played played;
    for (const Block& block : blocks)
    {
        if (block.before)
            block.before(rig);
        rig.rig.Render(block.events, block.frames);
        for (std::uint32_t n = 0; n < block.frames; ++n)
            played.samples.push_back(rig.rig.Out(static_cast<int>(n)));
        played.resting.push_back(rig.VoicesAtRest());
    }
    return played;
}

/** `count` blocks of `frames` without events. */
std::vector<Block> Quiet(int count, std::uint32_t frames = 512)
{
    return std::vector<Block>(static_cast<std::size_t>(count), Block{{}, frames, nullptr});
}

std::vector<Block> operator+(std::vector<Block> first, const std::vector<Block>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(KeygroupAmpEnvelopeRest, VoicesPlayAsWhenTheirEnvelopeRendersEveryBlock)
{
    // Two voices reach their sustain.
    const std::vector<Block> held =
        std::vector<Block>{{{NoteOn(0, 60, 127)}, 512, nullptr}, {{NoteOn(7, 64, 90)}, 512, nullptr}} +
        Quiet(8);
    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        /** Some voice rests after the case's last block. */
        bool restsAtTheEnd;
    };
    const Case cases[] = {
        {"held through blocks of every length",
         held + Quiet(3, 100) + Quiet(2, 37) + Quiet(2, 1) + Quiet(3, 64), true},
        {"held while other notes split the blocks at odd times",
         held +
             std::vector<Block>{{{NoteOn(45, 67, 70)}, 512, nullptr},
                                {{NoteOff(130, 67)}, 300, nullptr},
                                {{NoteOn(33, 69, 100), NoteOff(200, 69)}, 512, nullptr}} +
             Quiet(6),
         true},
        {"released after resting, mid-block, then played again",
         held + std::vector<Block>{{{NoteOff(77, 60)}, 512, nullptr}} + Quiet(4) +
             std::vector<Block>{{{NoteOn(90, 60, 110)}, 512, nullptr}} + Quiet(8),
         true},
        {"the sustain level edited while the voices rest",
         held +
             std::vector<Block>{{{},
                                 512,
                                 [](AmpEnvelopeRig& rig) {
                                     rig.envelope->SetParameter(DAHDSR::GetParameterIds().sustainLevel, 0.3f);
                                 }}} +
             Quiet(8),
         true},
        {"every voice released and ended",
         held + std::vector<Block>{{{NoteOff(0, 60), NoteOff(300, 64)}, 512, nullptr}} + Quiet(6), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmpEnvelopeRig resting(false);
        AmpEnvelopeRig rendered(true);
        const Played played = Play(resting, c.blocks);
        const Played reference = Play(rendered, c.blocks);
        ASSERT_EQ(played.samples.size(), reference.samples.size());
        for (std::size_t n = 0; n < played.samples.size(); ++n)
            ASSERT_EQ(std::memcmp(&played.samples[n], &reference.samples[n], sizeof(float)), 0)
                << "sample " << n << ": " << played.samples[n] << " against " << reference.samples[n];
        for (const int count : reference.resting)
            ASSERT_EQ(count, 0) << "an envelope with an Edition connection renders every block";
        bool rested = false;
        for (const int count : played.resting)
            rested = rested || count > 0;
        EXPECT_TRUE(rested) << "a voice held at its sustain rests";
        EXPECT_EQ(played.resting.back() > 0, c.restsAtTheEnd);
    }
}

TEST(KeygroupAmpEnvelopeRest, TheShownVoiceRestsUntilSomethingWatchesItsPosition)
{
    // One voice a keygroup, as in an instrument of one keygroup a key: that voice is always the one shown.
    const std::vector<Block> held = std::vector<Block>{{{NoteOn(0, 60, 127)}, 512, nullptr}} + Quiet(8);
    AmpEnvelopeRig unwatched(false);
    const Played alone = Play(unwatched, held);
    EXPECT_EQ(alone.resting.back(), 1) << "nothing shows its position: the lone voice rests at its sustain";

    struct Watcher : vyr::Trackable
    {
        void OnPosition(const vyr::MultiPointEnvelope*, vyr::CheckedValue<double>) {}
    } watcher;
    AmpEnvelopeRig watched(false);
    watched.envelope->PositionChanged.Connect(&watcher, &Watcher::OnPosition);
    const Played shown = Play(watched, held);
    for (const int count : shown.resting)
        ASSERT_EQ(count, 0) << "a watched position is rendered every block";
    ASSERT_EQ(alone.samples.size(), shown.samples.size());
    for (std::size_t n = 0; n < alone.samples.size(); ++n)
        ASSERT_EQ(std::memcmp(&alone.samples[n], &shown.samples[n], sizeof(float)), 0) << "sample " << n;
    watched.envelope->PositionChanged.Disconnect(&watcher, &Watcher::OnPosition);
}
} // namespace
