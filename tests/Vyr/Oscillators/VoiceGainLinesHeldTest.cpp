// A voice whose "Amp. Env" runs through a long step draws its gain's lines, block after block, from what the
// last evaluation kept, while nothing outside the envelope's run has moved (the hold stamp stands). Whatever
// moves them meanwhile (an edit of the gain, of its connection, of the envelope, a note-off, a new
// connection) must reach the voice's samples on the next block exactly as it reaches a voice whose envelope
// renders the general way every block: a source with an Edition connection never takes the short way, so it
// is the reference.
#include "GlidingUnisonRig.h"
#include "InstrumentTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;
using vyr::Keygroup;
using vyr::SignalConnection;
using vyr::String;

/** A sine (mono, or the same on two channels, centred) under "Amp. Env" with a decay of a second unless
    told; with `general` the envelope also edits a spare envelope's parameter, which nothing hears, and so
    renders the general way every block. */
struct DecayingVoiceRig
{
    explicit DecayingVoiceRig(bool general, int channels = 1, float decay = 1.0f)
        : sine(rig.AddSine(channels))
    {
        envelope = &vyr::test::AddAmpEnvelope(
            *rig.keygroup, {.attack = 0.005f, .decay = decay, .sustain = 0.2f, .release = 0.5f});
        if (channels == 2)
            rig.keygroup->SetParameter(Keygroup::GetPanId(), 0.0f);
        if (general)
            vyr::test::RenderEveryBlock(*rig.keygroup, {"../Amp. Env"});
    }

    vyr::ElementParamEnvelope& GainHolder() const
    {
        return *rig.keygroup->GetParameterModulation(Keygroup::GetGainId());
    }

    /** The first voice's own state of the gain's holder, or null. */
    const vyr::ElementParamEnvelopeState* OwnGainState() const
    {
        const auto& voices = rig.layer->GetVoices().InOrder();
        if (voices.empty())
            return nullptr;
        return static_cast<const vyr::ElementParamEnvelopeState*>(
            voices.front().voice->FindElementState(GainHolder()));
    }

    SignalConnection& AmpConnection() const
    {
        auto* found = static_cast<SignalConnection*>(
            rig.keygroup->GetParameterModulation(Keygroup::GetGainId())->FindElement(String("AmpEnvMod")));
        EXPECT_NE(found, nullptr);
        return *found;
    }

    /** Whether the voice's gain will be drawn the short way at the next block: its lines kept at the stamp
        that stands. */
    bool LinesHeld() const
    {
        const vyr::ElementParamEnvelopeState* state = OwnGainState();
        return state != nullptr && state->linesHoldStamp != 0 &&
               state->linesHoldStamp == vyr::ModulationHoldEpoch() +
                                            rig.layer->GetVoices().InOrder().front().voice->GetHoldCount();
    }

    /** Whether the next block's lines move the envelope's ramp on themselves: described at the stamp that
        stands. */
    bool RampHeld() const
    {
        const vyr::ElementParamEnvelopeState* state = OwnGainState();
        return LinesHeld() && state->rampStamp == state->linesHoldStamp;
    }

    void Play(std::uint32_t frames, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            rig.Block({}, frames);
    }

    Instrument rig;
    SineOscillator& sine;
    DAHDSR* envelope = nullptr;
};

/** What happens to the rig before the block that follows the held ones, and that block's events. */
using LinesChange = std::function<std::vector<vyr::Event>(DecayingVoiceRig&)>;

struct LinesRun
{
    std::vector<float> samples;
    std::size_t changedFrom = 0;
    bool heldBefore = false;
    /** The gain's lines moved the envelope's step on themselves, the envelope left alone. */
    bool rampBefore = false;
    /** The voice's mix drew the gain's lines itself. */
    bool drawnByMix = false;
};

/** A note into the envelope's decay, the change, then blocks after it. */
LinesRun PlayThroughDecay(DecayingVoiceRig& voice, std::uint32_t frames, const LinesChange& change)
{
    voice.rig.Block({KeyDown(60)}, frames);
    voice.Play(frames, static_cast<int>(0.05 * kSampleRate) / static_cast<int>(frames));
    LinesRun played;
    played.heldBefore = voice.LinesHeld();
    played.rampBefore = voice.RampHeld();
    played.drawnByMix = voice.OwnGainState() != nullptr && voice.OwnGainState()->linesDrawnByReader;
    played.changedFrom = voice.rig.Rendered();
    voice.rig.Block(change ? change(voice) : std::vector<vyr::Event>{}, frames);
    voice.Play(frames, 3);
    played.samples = voice.rig.out;
    return played;
}

TEST(VoiceGainLinesHeld, ChangesReachADecayingVoiceOnTheNextBlock)
{
    struct Case
    {
        const char* name;
        std::function<void(DecayingVoiceRig&)> change;
        std::vector<vyr::Event> events;
    };
    // Edits as the editor and the host make them: deferred to the next block's apply step.
    const Case cases[] = {
        {"the keygroup's gain edited",
         [](DecayingVoiceRig& r) { r.rig.keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.5f, true); }},
        {"the amplitude connection's ratio edited",
         [](DecayingVoiceRig& r) { r.AmpConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.25f, true); }},
        {"the amplitude connection bypassed",
         [](DecayingVoiceRig& r) { r.AmpConnection().SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        {"the envelope made bipolar", [](DecayingVoiceRig& r) { r.envelope->SetBipolar(true); }},
        {"the note released", nullptr, {KeyUp(60, 5)}},
        {"the amplitude connection inverted",
         [](DecayingVoiceRig& r) { r.AmpConnection().SetParameter(SignalConnection::GetInvertedId(), true); }},
        {"a second connection added to the gain", [](DecayingVoiceRig& r)
         { vyr::test::ConnectAmpEnvelope(*r.rig.keygroup, "AmpEnvMod Twice", Keygroup::GetGainId()); }},
        {"a connection added to the pan: the gain's holder no longer the only active one",
         [](DecayingVoiceRig& r)
         { vyr::test::ConnectAmpEnvelope(*r.rig.keygroup, "AmpEnvPan", Keygroup::GetPanId(), 0.5f); }},
    };
    for (const int channels : {1, 2})
        for (const std::uint32_t frames : {32u, 256u})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << frames);
            DecayingVoiceRig unchangedRig(false, channels);
            const LinesRun unchanged = PlayThroughDecay(unchangedRig, frames, nullptr);
            EXPECT_TRUE(unchanged.drawnByMix) << "the voice's mix draws the gain's lines";
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                DecayingVoiceRig held(false, channels);
                DecayingVoiceRig general(true, channels);
                const LinesChange change = [&c](DecayingVoiceRig& r)
                {
                    if (c.change)
                        c.change(r);
                    return c.events;
                };
                const LinesRun played = PlayThroughDecay(held, frames, change);
                const LinesRun reference = PlayThroughDecay(general, frames, change);
                EXPECT_TRUE(played.heldBefore) << "the voice's gain lines are held before the change";
                EXPECT_TRUE(played.rampBefore) << "and they move the envelope's step themselves";
                vyr::test::ExpectSameSamples(played.samples, reference.samples, played.changedFrom);
                EXPECT_TRUE(vyr::test::DiffersInBlockFrom(played.samples, unchanged.samples,
                                                          played.changedFrom, frames))
                    << "the change moves the first block after it";
            }
        }
}

TEST(VoiceGainLinesHeld, AnEnvelopeMovedOnByItsReaderSoundsAsTheGeneralWay)
{
    // A whole note: attack, decay, sustain, release to the end. In blocks of whole slots the reader moves the
    // decay's and the release's ramps on by itself between their ends; every block around them (a step's
    // end, the note-off, a ramp that finishes within a block) is the envelope's own. Straight steps, and
    // blocks that end between slots, are always the envelope's. Every sample as the general way's.
    const auto& ids = DAHDSR::GetParameterIds();
    for (const float curve : {-0.97f, 0.0f})
        for (const std::uint32_t frames : {32u, 64u, 128u, 96u, 100u})
        {
            SCOPED_TRACE(testing::Message() << "curve " << curve << ", blocks of " << frames);
            const auto blocks = [frames](double seconds)
            { return static_cast<int>(seconds * kSampleRate) / static_cast<int>(frames); };
            DecayingVoiceRig held(false, 1, 0.05f);
            DecayingVoiceRig general(true, 1, 0.05f);
            int rampBlocks = 0;
            // The block the voice ended in: the step's counts, which the reader moves with the ramp, end it.
            int endedIn[2] = {-1, -1};
            for (DecayingVoiceRig* voice : {&held, &general})
            {
                if (curve == 0.0f)
                    voice->envelope->SetParameter(ids.attackCurve, curve);
                voice->envelope->SetParameter(ids.decayCurve, curve);
                voice->envelope->SetParameter(ids.releaseCurve, curve);
                voice->rig.Block({KeyDown(60)}, frames);
                for (int b = 0; b < blocks(0.1) + blocks(0.7); ++b)
                {
                    voice->rig.Block(b == blocks(0.1) ? std::vector<vyr::Event>{KeyUp(60, 7)}
                                                      : std::vector<vyr::Event>{},
                                     frames);
                    if (voice == &held && voice->RampHeld())
                        ++rampBlocks;
                    int& ended = endedIn[voice == &held ? 0 : 1];
                    if (ended < 0 && voice->rig.layer->GetVoiceCount() == 0)
                        ended = b;
                }
            }
            vyr::test::ExpectSameSamples(held.rig.out, general.rig.out, 0);
            EXPECT_GT(endedIn[1], blocks(0.1)) << "the release has ended the voice";
            EXPECT_EQ(endedIn[0], endedIn[1]) << "the block the voice ended in";
            if (curve != 0.0f && frames % 32 == 0)
                EXPECT_GT(rampBlocks, 10) << "blocks whose ramp the reader moved on";
            else
                EXPECT_EQ(rampBlocks, 0) << "blocks whose ramp the reader moved on";
        }
}

TEST(VoiceGainLinesHeld, ADecayingVoiceTakesNothingFromTheHeap)
{
    // Eight voices decaying in small blocks: every block of each draws its gain the short way.
    DecayingVoiceRig voices(false);
    std::vector<vyr::Event> keys;
    for (int k = 0; k < 8; ++k)
        keys.push_back(KeyDown(60 + k));
    voices.rig.Block(keys, 32);
    voices.Play(32, 64);
    ASSERT_TRUE(voices.LinesHeld());
    voices.rig.out.reserve(voices.rig.out.size() + 64 * 32);
    vyr::test::ScopedAllocationCheck check;
    voices.Play(32, 64);
}

TEST(VoiceGainLinesHeld, TheGainHolderLeavingOrJoiningTheVoicesIsSeenByTheNextBlock)
{
    // The voice plan keeps whether the gain's holder renders per voice. Another thread moves the holder out
    // of the voices and back while blocks render; every block that starts after a move has returned takes
    // the state the look-up gives then: the voice's own while per voice, the holder's live state otherwise.
    // Which one it took shows as the one whose value moved, so the envelope must still be decaying at the
    // last move: beside each move only a few blocks render (one may plan in its middle), then this thread
    // waits for it. Spinning on blocks instead, a lone core renders for the mover's whole time slice.
    constexpr int kMoves = 300;
    constexpr int kBlocksBesideAMove = 4;
    constexpr float kDecay = 60.0f;
    DecayingVoiceRig voice(false, 1, kDecay);
    voice.rig.Block({KeyDown(60)}, 32);
    voice.Play(32, 8);
    vyr::ElementParamEnvelope& holder = voice.GainHolder();
    const vyr::ElementParamEnvelopeState* own = voice.OwnGainState();
    const auto* live = static_cast<const vyr::ElementParamEnvelopeState*>(holder.GetLiveState());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(live, nullptr);
    voice.rig.out.reserve(1u << 20);
    std::atomic<int> moved{0};
    std::atomic<int> checked{0};
    std::thread mover(
        [&]
        {
            for (int k = 1; k <= kMoves; ++k)
            {
                holder.SetActive(k % 2 == 0);
                moved.store(k, std::memory_order_release);
                while (checked.load(std::memory_order_acquire) < k)
                    std::this_thread::yield();
            }
        });
    int wrong = 0;
    int beside = 0;
    for (int done = 0; done < kMoves;)
    {
        const int k = moved.load(std::memory_order_acquire);
        if (k == done)
        {
            // The move may be under way: the block may plan in the middle of it.
            if (beside < kBlocksBesideAMove)
            {
                voice.rig.Block({}, 32);
                ++beside;
            }
            else
                std::this_thread::yield();
            continue;
        }
        const float ownBefore = own->value;
        const float liveBefore = live->value;
        voice.rig.Block({}, 32);
        const bool perVoice = k % 2 == 0;
        if ((own->value != ownBefore) != perVoice || (live->value != liveBefore) == perVoice)
            ++wrong;
        done = k;
        beside = 0;
        checked.store(k, std::memory_order_release);
    }
    mover.join();
    EXPECT_LT(voice.rig.Rendered(), static_cast<std::size_t>(kDecay * kSampleRate / 2))
        << "the envelope decays throughout: every block moves the state it renders";
    EXPECT_EQ(wrong, 0) << "blocks after a move that took the other state";
    EXPECT_EQ(voice.rig.layer->GetVoiceCount(), 1) << "the voice sounds on";
}
} // namespace
