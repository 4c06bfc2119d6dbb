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

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;
using vyr::Keygroup;
using vyr::SignalConnection;
using vyr::String;

/** A sine under "Amp. Env" with a decay of a second; with `general` the envelope also edits a spare
    envelope's parameter, which nothing hears, and so renders the general way every block. */
struct DecayingVoiceRig
{
    explicit DecayingVoiceRig(bool general) : sine(rig.AddSine())
    {
        envelope = &vyr::test::AddAmpEnvelope(*rig.keygroup,
                                              {.attack = 0.005f, .decay = 1.0f, .sustain = 0.2f, .release = 0.5f});
        if (general)
            vyr::test::RenderEveryBlock(*rig.keygroup, {"../Amp. Env"});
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
        const auto& voices = rig.layer->GetVoices().InOrder();
        if (voices.empty())
            return false;
        vyr::VoiceContext& voice = *voices.front().voice;
        const auto* holder = rig.keygroup->GetParameterModulation(Keygroup::GetGainId());
        const auto* state = static_cast<const vyr::ElementParamEnvelopeState*>(voice.FindElementState(*holder));
        return state != nullptr && state->linesHoldStamp != 0 &&
               state->linesHoldStamp == vyr::ModulationHoldEpoch() + voice.GetHoldCount();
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
};

/** A note into the envelope's decay, the change, then blocks after it. */
LinesRun PlayThroughDecay(DecayingVoiceRig& voice, std::uint32_t frames, const LinesChange& change)
{
    voice.rig.Block({KeyDown(60)}, frames);
    voice.Play(frames, static_cast<int>(0.05 * kSampleRate) / static_cast<int>(frames));
    LinesRun played;
    played.heldBefore = voice.LinesHeld();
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
        {"a second connection added to the gain",
         [](DecayingVoiceRig& r)
         {
             vyr::ModulationRequest second;
             second.name = "AmpEnvMod Twice";
             second.parameterId = Keygroup::GetGainId();
             second.source = "Amp. Env";
             r.rig.keygroup->AddConnection(second, true);
         }},
    };
    for (const std::uint32_t frames : {32u, 256u})
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << frames);
        DecayingVoiceRig unchangedRig(false);
        const LinesRun unchanged = PlayThroughDecay(unchangedRig, frames, nullptr);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            DecayingVoiceRig held(false);
            DecayingVoiceRig general(true);
            const LinesChange change = [&c](DecayingVoiceRig& r)
            {
                if (c.change)
                    c.change(r);
                return c.events;
            };
            const LinesRun played = PlayThroughDecay(held, frames, change);
            const LinesRun reference = PlayThroughDecay(general, frames, change);
            EXPECT_TRUE(played.heldBefore) << "the voice's gain lines are held before the change";
            vyr::test::ExpectSameSamples(played.samples, reference.samples, played.changedFrom);
            EXPECT_TRUE(vyr::test::DiffersInBlockFrom(played.samples, unchanged.samples, played.changedFrom, frames))
                << "the change moves the first block after it";
        }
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
} // namespace
