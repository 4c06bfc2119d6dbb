// A voice whose block repeats the last one's decisions (its gain held at its sustain, or its envelope's ramp
// moved on by the gain's lines, the same plan, no event) takes the keygroup's steady lane: only the ramp,
// the oscillator and the fused mix. Whatever could change a decision (an edit, an event, a stop, a steal, a
// mute, an insert) must reach its next block exactly as it reaches a voice that never takes the lane: the
// same keygroup with a unity insert, which leaves the samples as they are and keeps every voice on the
// general way.
#include "GlidingUnisonRig.h"
#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;
using vyr::Keygroup;
using vyr::SignalConnection;
using vyr::String;

/** How the voice reaches the recorded channel: a mono sine hard left (the other side silent: the mixer
    chooses the route each block), a mono sine half left (both sides sounding: a kernel planned once), or a
    stereo one at the centre. */
struct Voicing
{
    int channels;
    float pan;
};
constexpr Voicing kVoicings[] = {{1, -1.0f}, {1, -0.5f}, {2, 0.0f}};

/** A sine under "Amp. Env" (5 ms attack, 50 ms decay to 0.2, 0.1 s release); `general` keeps its voices off
    the lane. */
struct SteadyRig
{
    SteadyRig(bool general, const Voicing& voicing)
    {
        rig.AddSine(voicing.channels);
        envelope = &vyr::test::AddAmpEnvelope(
            *rig.keygroup, {.attack = 0.005f, .decay = 0.05f, .sustain = 0.2f, .release = 0.1f});
        rig.keygroup->SetParameter(Keygroup::GetPanId(), voicing.pan);
        if (general)
            rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    }

    /** Whether the first voice's next block takes the lane. */
    bool Steady() const
    {
        const auto& voices = rig.layer->GetVoices().InOrder();
        return !voices.empty() && rig.keygroup->IsVoiceSteady(*voices.front().voice);
    }

    SignalConnection& AmpConnection() const
    {
        return *static_cast<SignalConnection*>(
            rig.keygroup->GetParameterModulation(Keygroup::GetGainId())->FindElement(String("AmpEnvMod")));
    }

    Instrument rig;
    DAHDSR* envelope = nullptr;
};

/** Whether the first voice's envelope state marks its last render's output as one constant. */
bool EnvelopeOutputIsConstant(const SteadyRig& voice)
{
    const auto& voices = voice.rig.layer->GetVoices().InOrder();
    const auto* state = voices.empty() ? nullptr
                                       : static_cast<const vyr::ControlSignalSourceState*>(
                                             voices.front().voice->FindElementState(*voice.envelope));
    return state != nullptr && state->IsOutputConstant();
}

int BlocksIn(double seconds, std::uint32_t frames)
{
    return static_cast<int>(seconds * kSampleRate) / static_cast<int>(frames);
}

TEST(KeygroupSteadyLane, AWholeNoteSoundsAsTheGeneralWay)
{
    // Attack, decay, sustain, release to the voice's end: the lane takes the decay's and the release's ramps
    // in blocks of whole slots, and the sustain in any blocks; the blocks around them (a step's end, the
    // note-off, a block that ends between slots) go the general way. Every sample and the block the voice
    // ends in as the general way's.
    for (const Voicing& voicing : kVoicings)
        for (const std::uint32_t frames : {32u, 64u, 128u, 96u, 100u})
        {
            SCOPED_TRACE(testing::Message()
                         << voicing.channels << " channels at " << voicing.pan << ", blocks of " << frames);
            SteadyRig lane(false, voicing);
            SteadyRig general(true, voicing);
            int steadyBlocks[2] = {0, 0}; // before the note-off (the decay and the sustain), after it
            int endedIn[2] = {-1, -1};
            for (SteadyRig* voice : {&lane, &general})
            {
                voice->rig.Block({KeyDown(60)}, frames);
                for (int b = 0; b < BlocksIn(0.2, frames) + BlocksIn(0.3, frames); ++b)
                {
                    const bool released = b >= BlocksIn(0.2, frames);
                    if (voice == &lane && voice->Steady())
                        ++steadyBlocks[released ? 1 : 0];
                    if (voice == &general)
                        EXPECT_FALSE(voice->Steady()) << "block " << b;
                    voice->rig.Block(b == BlocksIn(0.2, frames) ? std::vector<vyr::Event>{KeyUp(60, 7)}
                                                                : std::vector<vyr::Event>{},
                                     frames);
                    int& ended = endedIn[voice == &lane ? 0 : 1];
                    if (ended < 0 && voice->rig.layer->GetVoiceCount() == 0)
                        ended = b;
                }
            }
            vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
            EXPECT_GT(endedIn[1], BlocksIn(0.2, frames)) << "the release has ended the voice";
            EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voice ended in";
            EXPECT_GT(steadyBlocks[0], BlocksIn(0.1, frames)) << "steady blocks while the key is held";
            if (frames % 32 == 0)
                EXPECT_GT(steadyBlocks[1], BlocksIn(0.05, frames)) << "steady blocks of the release's ramp";
        }
}

TEST(KeygroupSteadyLane, WhatReachesASteadyVoiceIsHeardInItsNextBlock)
{
    enum class Heard
    {
        kAlways,
        kInTheDecay,
        kNever,
    };
    struct Case
    {
        const char* name;
        std::function<void(SteadyRig&)> change;
        std::vector<vyr::Event> events = {};
        /** Where the first block after the change differs from the unchanged run's: always, only in the
            decay (a bipolar envelope rests where the unipolar one did), or never (a value set outside the
            apply step leaves the playing voice's gain as its modulation wrote it: the lane must too). */
        Heard heard = Heard::kAlways;
    };
    // Edits as the editor and the host make them (deferred to the next block's apply step, or set between
    // blocks), and events.
    const Case cases[] = {
        {"the keygroup's gain edited",
         [](SteadyRig& r) { r.rig.keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.5f, true); }},
        {"the keygroup's gain set between blocks",
         [](SteadyRig& r) { r.rig.keygroup->SetParameter(Keygroup::GetGainId(), 0.5f); },
         {},
         Heard::kNever},
        {"the keygroup's pan edited",
         [](SteadyRig& r) { r.rig.keygroup->SetParameterDeferred(Keygroup::GetPanId(), 0.5f, true); }},
        {"the keygroup muted", [](SteadyRig& r) { r.rig.keygroup->SetMute(true); }},
        {"the amplitude connection bypassed", [](SteadyRig& r)
         { r.AmpConnection().SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        {"the amplitude connection's ratio edited", [](SteadyRig& r)
         { r.AmpConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.25f, true); }},
        {"the envelope made bipolar",
         [](SteadyRig& r) { r.envelope->SetBipolar(true); },
         {},
         Heard::kInTheDecay},
        {"an insert added",
         [](SteadyRig& r) { r.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(0.5f)); }},
        {"the note released", nullptr, {KeyUp(60, 5)}},
        {"a second note steals the voice",
         [](SteadyRig& r) { r.rig.layer->SetParameter(vyr::Layer::GetCustomPolyphonyId(), 1); },
         {KeyDown(64, 3)}},
    };
    // Into the decay (the ramp moved on by the lines) and into the sustain (the gain held at rest).
    for (const double at : {0.03, 0.12})
        for (const Voicing& voicing : kVoicings)
            for (const std::uint32_t frames : {32u, 128u})
            {
                SCOPED_TRACE(testing::Message()
                             << "at " << at << " s, " << voicing.channels << " channels at " << voicing.pan
                             << ", blocks of " << frames);
                const auto play = [&](SteadyRig& voice, const Case* c)
                {
                    voice.rig.Block({KeyDown(60)}, frames);
                    for (int b = 0; b < BlocksIn(at, frames); ++b)
                        voice.rig.Block({}, frames);
                    const bool steady = voice.Steady();
                    if (c != nullptr && c->change)
                        c->change(voice);
                    voice.rig.Block(c != nullptr ? c->events : std::vector<vyr::Event>{}, frames);
                    for (int b = 0; b < 4; ++b)
                        voice.rig.Block({}, frames);
                    return steady;
                };
                SteadyRig unchangedRig(false, voicing);
                play(unchangedRig, nullptr);
                const std::size_t changedFrom =
                    static_cast<std::size_t>(BlocksIn(at, frames) + 1) * static_cast<std::size_t>(frames);
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    SteadyRig lane(false, voicing);
                    SteadyRig general(true, voicing);
                    EXPECT_TRUE(play(lane, &c)) << "the voice is steady before the change";
                    EXPECT_FALSE(play(general, &c));
                    vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, changedFrom);
                    if (c.heard == Heard::kAlways || (c.heard == Heard::kInTheDecay && at < 0.05))
                        EXPECT_TRUE(vyr::test::DiffersInBlockFrom(lane.rig.out, unchangedRig.rig.out,
                                                                  changedFrom, frames))
                            << "the change moves the first block after it";
                }
            }
}
TEST(KeygroupSteadyLane, AGlideUnderAHeldGainSoundsAsTheGeneralWay)
{
    // A mono layer's legato note moves the voice's pitch by the glide while its gain rests at the sustain:
    // the keygroup's blocks repeat their decisions, the oscillator's do not. Its pitch must move on in the
    // lane's blocks exactly as in the general way's.
    for (const Voicing& voicing : kVoicings)
        for (const std::uint32_t frames : {32u, 128u})
        {
            SCOPED_TRACE(testing::Message()
                         << voicing.channels << " channels at " << voicing.pan << ", blocks of " << frames);
            SteadyRig lane(false, voicing);
            SteadyRig general(true, voicing);
            int steadyWhileGliding = 0;
            for (SteadyRig* voice : {&lane, &general})
            {
                voice->rig.layer->SetParameter(vyr::Layer::GetPlayModeId(),
                                               static_cast<std::int32_t>(vyr::Layer::kMonoPortamento));
                voice->rig.layer->SetParameter(vyr::Layer::GetPortamentoTimeId(), 0.1f);
                voice->rig.Block({KeyDown(60)}, frames);
                for (int b = 0; b < BlocksIn(0.12, frames); ++b)
                    voice->rig.Block({}, frames);
                voice->rig.Block({KeyDown(67, 3)}, frames);
                for (int b = 0; b < BlocksIn(0.15, frames); ++b)
                {
                    if (voice == &lane && b < BlocksIn(0.08, frames) && voice->Steady())
                        ++steadyWhileGliding;
                    voice->rig.Block({}, frames);
                }
            }
            vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
            EXPECT_GT(steadyWhileGliding, BlocksIn(0.04, frames)) << "steady blocks while the pitch glides";
        }
}

TEST(KeygroupSteadyLane, NotesPlayedPastTheFirstSlotSoundAsTheGeneralWay)
{
    // A note struck, and released, past a block's first 32 samples, and the pedal pressed there while it
    // sounds (which splits every voice's block): those sub-blocks go the general way (the envelope's rest
    // is rendered afresh there), but the gain's lines drawn in them are drawn on from the next block's start,
    // so the release's ramp takes the lane from the second block after the note-off. Every sample and the
    // block the voice ends in as the general way's.
    struct PastFirstSlotCase
    {
        std::int64_t struck;
        std::int64_t pedal;
        std::int64_t released;
    };
    constexpr PastFirstSlotCase kPastFirstSlotCases[] = {{40, 33, 77}, {95, 64, 32}, {33, 90, 95}};
    for (const PastFirstSlotCase& c : kPastFirstSlotCases)
        for (const Voicing& voicing : kVoicings)
            for (const std::uint32_t frames : {128u, 96u})
            {
                SCOPED_TRACE(testing::Message() << "struck at " << c.struck << ", pedal at " << c.pedal
                                                << ", released at " << c.released << "; " << voicing.channels
                                                << " channels at " << voicing.pan << ", blocks of " << frames);
                SteadyRig lane(false, voicing);
                SteadyRig general(true, voicing);
                const int pedalBlock = BlocksIn(0.15, frames);
                const int releaseBlock = BlocksIn(0.2, frames);
                bool steadyAfterRelease = false;
                bool rendersRestAfresh[2] = {false, false};
                int endedIn[2] = {-1, -1};
                for (SteadyRig* voice : {&lane, &general})
                {
                    voice->rig.Block({KeyDown(60, c.struck)}, frames);
                    for (int b = 0; b < releaseBlock + BlocksIn(0.3, frames); ++b)
                    {
                        // The second block after the note-off's, asked before it renders.
                        if (voice == &lane && b == releaseBlock + 2)
                            steadyAfterRelease = voice->Steady();
                        std::vector<vyr::Event> events;
                        if (b == pedalBlock)
                            events.emplace_back(c.pedal, static_cast<int>(vyr::EventType::Controller), 0, 0, 64,
                                                127);
                        if (b == pedalBlock + 2)
                            events.emplace_back(0, static_cast<int>(vyr::EventType::Controller), 0, 0, 64, 0);
                        if (b == releaseBlock)
                            events.push_back(KeyUp(60, c.released));
                        voice->rig.Block(events, frames);
                        // Past the first slot the envelope's rest is rendered afresh, not kept from the
                        // sub-block before: as it renders there, as a run of slots, not one constant.
                        if (b == pedalBlock)
                            rendersRestAfresh[voice == &lane ? 0 : 1] = !EnvelopeOutputIsConstant(*voice);
                        int& ended = endedIn[voice == &lane ? 0 : 1];
                        if (ended < 0 && voice->rig.layer->GetVoiceCount() == 0)
                            ended = b;
                    }
                }
                vyr::test::ExpectSameSamples(lane.rig.out, general.rig.out, 0);
                EXPECT_GT(endedIn[1], releaseBlock) << "the release has ended the voice";
                EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voice ended in";
                EXPECT_TRUE(steadyAfterRelease) << "the release's ramp takes the lane from its second block on";
                EXPECT_TRUE(rendersRestAfresh[0]) << "the sustain's rest past the pedal, in the lane's rig";
                EXPECT_TRUE(rendersRestAfresh[1]) << "the sustain's rest past the pedal, in the general rig";
            }
}
} // namespace
