// The oscillator base: the sub-block loop (first render, pitch updates, zero-fill, gain), voice start and
// note-off, channel counts, generic ids, the keygroup lock and the tuning of older documents.
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
using vyr::Oscillator;
using vyr::OscillatorState;
using vyr::test::OscillatorHarness;

// The voice-state type of the probes. Clone passes *this with its own static type, so the copies
// made for voices keep the stops counter that the note-off test reads.
struct ProbeState : OscillatorState
{
    using OscillatorState::OscillatorState;
    ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void OnStop(vyr::RenderContext&, const vyr::Event&) override { ++stops; }

    // Counts OnStop calls on this state alone, which lets a test tell which of two voices received
    // a note-off.
    int stops = 0;
};

/** Writes `level` (plus the channel index) into the frames it claims to produce and records its calls. */
class ProbeOscillator : public Oscillator
{
  public:
    // The arguments of one UpdatePitch call: the pitch of the note including the Pitch parameter,
    // and the separate offset from the coarse, fine and keygroup tuning.
    struct PitchCall
    {
        float notePitch;
        float offset;
    };

    ProbeOscillator() : Oscillator("ProbeOscillator", "Probe")
    {
        // Both states are ProbeStates, because the tests ask the harness for a voice's state as
        // that type.
        SetStates(new ProbeState(this), new ProbeState(this));
    }

    // Fills only the frames it reports and leaves the rest of the buffer untouched, so that a
    // sample it skipped shows whether the caller cleared it. The channel index in the value
    // exposes swapped or repeated channels.
    std::uint32_t Render(vyr::RenderContext&, OscillatorState&, std::uint32_t frames,
                         float* const* channels) override
    {
        ++renders;
        lastChannels = GetRenderChannelCount();
        // The minimum keeps the count within the request: with produce at 20, a 32-frame sub-block
        // gives 20 frames, but the last 6 frames of a 70-frame block give 6.
        const std::uint32_t produced = produce ? std::min(*produce, frames) : frames;
        for (std::uint32_t c = 0; c < lastChannels; ++c)
            for (std::uint32_t n = 0; n < produced; ++n)
                channels[c][n] = level + static_cast<float>(c);
        return produced;
    }

    void UpdatePitch(OscillatorState&, vyr::RenderContext&, float notePitch, float offset) override
    {
        // Stops recording once the reserved space is full, so push_back never reallocates during a
        // render. A probe built without MakeProbe has nothing reserved and records no pitch calls
        // here.
        if (pitchCalls.size() < pitchCalls.capacity())
            pitchCalls.push_back({notePitch, offset});
        order.push_back('p');
    }

    // The base runs first, so the mark is added after its initialisation is finished. Together
    // with the 'p' of UpdatePitch it gives the order of the two calls as a string.
    void InitVoiceState(OscillatorState& state, vyr::RenderContext& context) override
    {
        Oscillator::InitVoiceState(state, context);
        order.push_back('i');
    }

    // The number of frames one Render call claims at most. It applies per call, not per block;
    // empty means the full request, while 0 means that nothing is written.
    std::optional<std::uint32_t> produce;
    float level = 0.3f;
    // Counts Render calls. A block rendered in sub-blocks of 32 adds several, a block rendered
    // whole adds one.
    int renders = 0;
    std::uint32_t lastChannels = 0;
    // Needs its capacity reserved in advance, since UpdatePitch does not grow it.
    std::vector<PitchCall> pitchCalls;
    std::vector<char> order;
};

// Builds a probe with room for its call records, so that the recording in UpdatePitch works. The
// callers hand the pointer to a harness or a keygroup and do not delete it themselves.
ProbeOscillator* MakeProbe()
{
    auto* probe = new ProbeOscillator();
    probe->pitchCalls.reserve(64);
    probe->order.reserve(64);
    return probe;
}

// ---- Zero-fill and gain -----------------------------------------------------------------------------------

TEST(OscillatorSubBlock, ZeroFillsWhatRenderDidNotProduceAndAppliesGain)
{
    struct Case
    {
        const char* name;
        std::uint32_t frames;
        // A limit per sub-block, handed to the probe unchanged; nullopt makes it produce the full
        // length.
        std::optional<std::uint32_t> produce;
        float gain;
    };
    const Case cases[] = {
        {"all frames, unity gain", 32, std::nullopt, 1.0f},
        {"all frames, half gain", 32, std::nullopt, 0.5f},
        {"20 of 32, gain 0.25", 32, 20u, 0.25f},
        {"none", 32, 0u, 0.5f},
        {"20 per sub-block of 70", 70, 20u, 1.5f},
    };
    // 7.0 is far from any expected value, the largest of which is 1.3 * 1.5 = 1.95, so a stale
    // sample cannot pass for a rendered or cleared one.
    const std::vector<float> garbage(512, 7.0f);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto* probe = MakeProbe();
        OscillatorHarness harness(probe);
        // Set before the voice starts, so that the limit and the gain hold from the first
        // sub-block on.
        probe->produce = test.produce;
        probe->SetParameter(Oscillator::GetGainId(), test.gain);
        vyr::VoiceContext& voice = harness.StartVoice(60);
        // The bus holds old samples: whatever the render leaves must be cleared by the base, not by the bus.
        harness.RenderBlock(voice, test.frames, garbage.data());

        for (int c = 0; c < 2; ++c)
            for (std::uint32_t n = 0; n < test.frames; ++n)
            {
                // The limit starts afresh every 32 frames. In the 70-frame case sample 50 is frame
                // 18 of its sub-block and is produced, sample 55 is frame 23 and must be zero, and
                // samples 64 to 69 are frames 0 to 5 and are produced.
                const std::uint32_t inSubBlock = n % 32;
                const bool produced = !test.produce || inSubBlock < *test.produce;
                // The comparison below is exact, so the expected value is one float product of the
                // written sample and the gain, with no tolerance for a gain applied in several
                // steps.
                const float expected = produced ? (probe->level + static_cast<float>(c)) * test.gain : 0.0f;
                ASSERT_EQ(harness.Channel(c)[n], expected) << "channel " << c << ", sample " << n;
            }
    }
}

// Checks that a modulated gain follows its curve inside a sub-block instead of staying constant
// over it.
TEST(OscillatorSubBlock, MovingGainMultipliesSamplePerSample)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    // Five values for four slots of 32 frames: the last slot needs the fifth as the end point of
    // its line.
    auto* source = new vyr::test::TableSource({1.0f, 0.5f, 0.25f, 0.75f, 0.0f});
    harness.keygroup.AddControlSignalSource(source);
    source->Prepare(OscillatorHarness::kMaxBlock, 48000.0f);
    vyr::test::Connect(harness, Oscillator::GetGainId(), "Envelope");
    vyr::VoiceContext& voice = harness.StartVoice(60);

    harness.RenderBlock(voice, 128);

    // One value per 32-sample slot, joined by straight lines, multiplying the unity gain.
    for (std::uint32_t n = 0; n < 128; ++n)
    {
        // Sample 48 lies in slot 1 at fraction 0.5, so its gain is 0.5 + (0.25 - 0.5) * 0.5 =
        // 0.375 and the left channel holds 0.3 * 0.375 = 0.1125. The check allows for float
        // rounding, as the interpolation may be computed in another order.
        const std::uint32_t slot = n / 32;
        const float fraction = static_cast<float>(n % 32) / 32.0f;
        const float gain = source->At(slot) + (source->At(slot + 1) - source->At(slot)) * fraction;
        ASSERT_FLOAT_EQ(harness.Channel(0)[n], probe->level * gain) << n;
        ASSERT_FLOAT_EQ(harness.Channel(1)[n], (probe->level + 1.0f) * gain) << n;
    }
}

// ---- Voices, first render and pitch -----------------------------------------------------------------------

TEST(OscillatorVoice, StartMarksTheStateAndTheFirstRenderInitialisesBeforeThePitch)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    // Pitch adds to the note and not to the offset: key 64 with a pitch of 2 must reach
    // UpdatePitch as 66 with an offset of 0.
    probe->SetParameter(Oscillator::GetPitchId(), 2.0f);
    vyr::VoiceContext& voice = harness.StartVoice(64);

    const OscillatorState* state = harness.VoiceState(voice);
    ASSERT_NE(state, nullptr);
    // The voice plays on a state of its own. The prototype must stay inactive, which is checked
    // below.
    EXPECT_NE(state, probe->GetPrototypeState());
    EXPECT_EQ(state->note, 64.0f);
    EXPECT_TRUE(state->IsActive());
    // Starting a voice only marks the state; the initialisation itself waits for the first render,
    // which clears the mark.
    EXPECT_TRUE(state->needsInit);
    EXPECT_FALSE(state->done);
    EXPECT_FALSE(static_cast<const OscillatorState*>(probe->GetPrototypeState())->IsActive());

    // Three blocks of 128 frames are twelve sub-blocks, yet the initialisation and the pitch
    // update may each happen only once, because no pitch input changes in between.
    for (int block = 0; block < 3; ++block)
        harness.RenderBlock(voice, 128);
    EXPECT_EQ(std::string(probe->order.begin(), probe->order.end()), "ip");
    ASSERT_EQ(probe->pitchCalls.size(), 1u);
    EXPECT_EQ(probe->pitchCalls[0].notePitch, 66.0f);
    EXPECT_EQ(probe->pitchCalls[0].offset, 0.0f);
    EXPECT_FALSE(state->needsInit);
}

// Counts UpdatePitch calls per block while the tuning inputs change one after another. A missed
// update leaves a voice out of tune, and a repeated one shows up as a second call.
TEST(OscillatorVoice, PitchIsUpdatedOnceAfterEachChangeOfItsInputs)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    vyr::VoiceContext& voice = harness.StartVoice(60);
    // The first block uses up the initialisation and the first pitch update, which would otherwise
    // be counted in the first step.
    harness.RenderBlock(voice, 128);
    // clear() keeps the capacity, so UpdatePitch can go on recording.
    probe->pitchCalls.clear();

    struct Step
    {
        const char* change;
        // A plain function pointer: the lambdas in the table must not capture anything and reach
        // the objects through the harness.
        void (*apply)(OscillatorHarness&);
        // Expected calls over the whole 128-frame block, thus over four sub-blocks.
        std::size_t calls;
        float offset;
    };
    // The steps build on each other, since the harness is kept: the offset goes from 3 to 3 - 0.25
    // = 2.75 and then to 3.25. The last step changes neither the note pitch nor the offset, but a
    // new reference pitch must still cause an update. The expected sums are written in a fixed
    // order because they are compared exactly.
    const Step steps[] = {
        {"nothing", [](OscillatorHarness&) {}, 0, 0.0f},
        {"coarse tune 3",
         [](OscillatorHarness& h)
         { h.oscillator->SetParameter(Oscillator::GetCoarseTuneId(), std::int32_t{3}); },
         1, 3.0f},
        {"nothing again", [](OscillatorHarness&) {}, 0, 3.0f},
        {"fine tune -25",
         [](OscillatorHarness& h)
         { h.oscillator->SetParameter(Oscillator::GetFineTuneId(), std::int32_t{-25}); },
         1, 3.0f + -25.0f * 0.01f},
        {"keygroup tuning 0.5", [](OscillatorHarness& h) { h.keygroup.tuning = 0.5f; }, 1,
         (0.5f + 3.0f) + -25.0f * 0.01f},
        {"reference 442 Hz", [](OscillatorHarness& h) { h.context.SetReferencePitch(442.0f); }, 1,
         (0.5f + 3.0f) + -25.0f * 0.01f},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.change);
        step.apply(harness);
        // Cleared after the change, so that only calls made by the render count, not any made
        // while setting the value.
        probe->pitchCalls.clear();
        harness.RenderBlock(voice, 128);
        // Fatal on a mismatch, because the checks below read the first entry.
        ASSERT_EQ(probe->pitchCalls.size(), step.calls);
        if (step.calls > 0)
        {
            EXPECT_EQ(probe->pitchCalls[0].offset, step.offset);
            EXPECT_EQ(probe->pitchCalls[0].notePitch, 60.0f);
        }
    }
    EXPECT_EQ(probe->GetPitchOffset(), (0.5f + 3.0f) + -25.0f * 0.01f);
}

// Two voices share one oscillator here, so each check on the first has a counterpart showing that
// the second is left alone.
TEST(OscillatorVoice, NoteOffReachesTheStateAndFinishVoiceMarksItDone)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    vyr::VoiceContext& first = harness.StartVoice(60);
    vyr::VoiceContext& second = harness.StartVoice(62);
    harness.NoteOff(first);

    EXPECT_EQ(harness.VoiceState<ProbeState>(first)->stops, 1);
    EXPECT_EQ(harness.VoiceState<ProbeState>(second)->stops, 0);

    // A note-off by itself does not end the voice: done stays false until FinishVoice is called.
    EXPECT_FALSE(harness.VoiceState(first)->done);
    // FinishVoice is called here outside a render, so the voice is made current by hand for the
    // call and removed again afterwards.
    harness.context.SetCurrentVoice(&first);
    probe->FinishVoice(harness.context, *harness.VoiceState(first));
    harness.context.SetCurrentVoice(nullptr);
    EXPECT_TRUE(harness.VoiceState(first)->done);
    EXPECT_FALSE(harness.VoiceState(second)->done);
}

// The probe overrides none of these methods, so the answers are the base's own. A request to purge
// is refused with false and leaves the oscillator unpurged.
TEST(OscillatorVoice, BaseAnswersOfTheKeygroupContract)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    EXPECT_TRUE(probe->IsReady());
    EXPECT_EQ(probe->GetNumChannels(), 2);
    EXPECT_TRUE(probe->CanEndVoiceOnStop());
    EXPECT_FALSE(probe->KeepsSoundingAfterStop());
    EXPECT_FALSE(probe->SetPurged(true));
    EXPECT_FALSE(probe->IsPurged());
}

// ---- Buses and channels -----------------------------------------------------------------------------------

TEST(OscillatorBus, ChannelCountFollowsTheLayoutCode)
{
    // Keeps the layout code apart from its channel count, as they are not the same for every code:
    // 13 and 14 both mean four channels.
    struct Case
    {
        std::int32_t layout;
        std::uint32_t channels;
        std::uint32_t rendered;
    };
    // Codes the bus does not know (9 to 11, above 14) have no channels: the count is the bus's own.
    const Case cases[] = {{1, 1, 1},  {2, 2, 2},  {6, 6, 6}, {8, 8, 8}, {12, 12, 12},
                          {13, 4, 4}, {14, 4, 4}, {9, 0, 0}, {20, 0, 0}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.layout);
        auto* probe = MakeProbe();
        // The cast lets the table hold plain numbers, including codes the bus does not know. The
        // oscillator must still report such a code unchanged while its channel count is 0.
        OscillatorHarness harness(probe, static_cast<vyr::ChannelLayout>(test.layout));
        EXPECT_EQ(probe->GetLayoutNumber(), test.layout);
        EXPECT_EQ(probe->GetChannelCount(), test.channels);
        vyr::VoiceContext& voice = harness.StartVoice(60);
        harness.RenderBlock(voice, 64);
        EXPECT_EQ(probe->lastChannels, test.rendered);
        // Sample 63 is the last of the block, so it also shows that the second sub-block was
        // written. With no channels there is nothing to compare.
        for (std::uint32_t c = 0; c < test.rendered; ++c)
            EXPECT_EQ(harness.Channel(static_cast<int>(c))[63], probe->level + static_cast<float>(c));
    }
}

/** A probe that writes every frame it is asked for and renders any length alike: a block at rest is one
    render, into a silent bus it covers left uncleared. */
class WholeBlockProbe : public ProbeOscillator
{
  public:
    WholeBlockProbe()
    {
        // This promise holds only while produce is empty. With a limit set, the probe would leave
        // frames unwritten that the base no longer has to clear.
        SetWritesEveryFrame();
        SetRendersAnyLength();
    }

    std::uint32_t Render(vyr::RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override
    {
        // Recorded before the call is passed on, to show whether the base asked for the whole
        // block or for a sub-block.
        askedFrames = frames;
        return ProbeOscillator::Render(context, state, frames, channels);
    }

    std::uint32_t askedFrames = 0;
};

// Plants old samples in the bus memory and then renders into the same memory with bus lengths that
// differ from the block's. Leaving a silent bus uncleared is right only for the part the render
// covers; the remainder must come out as zeros.
TEST(OscillatorBus, AWholeBlockLeavesNoStaleSampleInASilentBus)
{
    struct Case
    {
        const char* name;
        vyr::ChannelLayout layout;
        int busFrames;
        std::uint32_t blockFrames;
    };
    const Case cases[] = {
        {"bus as long as the block", vyr::ChannelLayout::Stereo, 64, 64},
        {"bus longer than the block", vyr::ChannelLayout::Stereo, 96, 64},
        {"bus shorter than the block", vyr::ChannelLayout::Stereo, 40, 64},
        {"mono bus longer than the block", vyr::ChannelLayout::Mono, 100, 64},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto* probe = new WholeBlockProbe();
        OscillatorHarness harness(probe, test.layout);
        vyr::VoiceContext& voice = harness.StartVoice(60);
        const int channels = harness.bus.GetNumChannels();

        // A block that leaves old samples in the pool memory the next block's bus is given again.
        harness.context.BeginBlock();
        harness.bus.Allocate(&harness.context.GetScratchPool(), test.busFrames);
        float* const* old = harness.bus.GetWritePointers();
        for (int c = 0; c < channels; ++c)
            std::fill(old[c], old[c] + test.busFrames, 7.0f);
        // Kept to prove that the next allocation returns the same memory. Otherwise the bus might
        // hold no old samples and the test would pass without checking anything.
        const float* const first = old[0];
        harness.context.EndBlock(test.blockFrames);

        harness.context.BeginBlock();
        harness.bus.Allocate(&harness.context.GetScratchPool(), test.busFrames);
        ASSERT_EQ(harness.Channel(0), first);
        // The bus counts as silent although its memory still holds 7.0, which is the very
        // condition under test.
        ASSERT_TRUE(harness.bus.IsSilent());
        harness.context.GetArena().Rewind();
        harness.context.SetCurrentVoice(&voice);
        probe->Process(harness.context, test.blockFrames);
        harness.context.SetCurrentVoice(nullptr);

        // The render is limited by the shorter of the two lengths: a 96-frame bus with a 64-frame
        // block gives 64, a 40-frame bus gives 40.
        const auto written = std::min(static_cast<std::uint32_t>(test.busFrames), test.blockFrames);
        // The 64-frame blocks would take two renders in sub-blocks of 32; one render shows that
        // the whole-block path was taken.
        EXPECT_EQ(probe->renders, 1);
        EXPECT_EQ(probe->askedFrames, written);
        EXPECT_EQ(probe->lastChannels, static_cast<std::uint32_t>(channels));
        ASSERT_FALSE(harness.bus.IsSilent());
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < test.busFrames; ++n)
            {
                // With the 96-frame bus, samples 0 to 63 carry the level and samples 64 to 95 must
                // be 0, not the 7.0 left there before.
                const bool inBlock = static_cast<std::uint32_t>(n) < written;
                ASSERT_EQ(harness.Channel(c)[n], inBlock ? probe->level + static_cast<float>(c) : 0.0f)
                    << "channel " << c << ", sample " << n;
            }
    }
}

// Changes the output bus between blocks of one running voice, so a channel count kept from an
// earlier block would be noticed.
TEST(OscillatorBus, AWholeBlockRendersTheChannelsOfTheBusItNowHas)
{
    auto* probe = new WholeBlockProbe();
    OscillatorHarness harness(probe);
    vyr::Bus wide(vyr::ChannelLayout::Surround51, OscillatorHarness::kMaxBlock);
    vyr::Bus mono(vyr::ChannelLayout::Mono, OscillatorHarness::kMaxBlock);
    vyr::VoiceContext& voice = harness.StartVoice(60);
    struct Step
    {
        vyr::Bus* bus;
        std::uint32_t channels;
    };
    // The count grows from 2 to 6, shrinks to 1 and returns to 2, covering changes in both
    // directions.
    const Step steps[] = {{&harness.bus, 2}, {&wide, 6}, {&mono, 1}, {&harness.bus, 2}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.channels);
        probe->SetOutputBus(0, step.bus);
        harness.context.BeginBlock();
        step.bus->Allocate(&harness.context.GetScratchPool(), 64);
        harness.context.SetCurrentVoice(&voice);
        probe->Process(harness.context, 64);
        harness.context.SetCurrentVoice(nullptr);
        harness.context.EndBlock(64);
        EXPECT_EQ(probe->lastChannels, step.channels);
        for (std::uint32_t c = 0; c < step.channels; ++c)
            EXPECT_EQ(step.bus->GetChannel(static_cast<int>(c))[63], probe->level + static_cast<float>(c));
    }
    // The two local buses are destroyed before the harness, so the oscillator must not be left
    // pointing at either of them.
    probe->SetOutputBus(0, &harness.bus);
}

// A missing bus means zero channels, not a skipped render: 100 frames still run as 32 + 32 + 32 +
// 4, which makes four calls, so the voice keeps advancing.
TEST(OscillatorBus, WithoutABusTheVoiceStillRuns)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    probe->SetOutputBus(0, nullptr);
    EXPECT_EQ(probe->GetChannelCount(), 0u);
    EXPECT_EQ(probe->GetLayoutNumber(), 0);
    vyr::VoiceContext& voice = harness.StartVoice(60);
    harness.RenderBlock(voice, 100);
    EXPECT_EQ(probe->renders, 4);
    EXPECT_EQ(probe->lastChannels, 0u);
}

// ---- Parameters -------------------------------------------------------------------------------------------

TEST(OscillatorParameters, FirstGenericIdIsPitch)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // Generic id 0 is mapped to Pitch. An id the oscillator does not map, such as generic id 1,
    // and an id that is already specific come back unchanged.
    EXPECT_EQ(probe->ResolveParameterId(generic.GetId(0)), Oscillator::GetPitchId());
    EXPECT_EQ(probe->ResolveParameterId(generic.GetId(1)), generic.GetId(1));
    EXPECT_EQ(probe->ResolveParameterId(Oscillator::GetGainId()), Oscillator::GetGainId());

    // Setting a value resolves the id too: what is written under the generic id is read back under
    // Pitch.
    probe->SetParameter(generic.GetId(0), 7.5f);
    EXPECT_EQ(probe->GetParameter<float>(Oscillator::GetPitchId()), 7.5f);
}

TEST(OscillatorParameters, DefaultsAndDescriptions)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    EXPECT_EQ(probe->GetParameter<std::int32_t>(Oscillator::GetCoarseTuneId()), 0);
    EXPECT_EQ(probe->GetParameter<std::int32_t>(Oscillator::GetFineTuneId()), 0);
    EXPECT_EQ(probe->GetParameter<std::int32_t>(Oscillator::GetBaseNoteId()), 60);
    EXPECT_EQ(probe->GetParameter<float>(Oscillator::GetNoteTrackingId()), 1.0f);
    EXPECT_EQ(probe->GetParameter<float>(Oscillator::GetGainId()), 1.0f);
    EXPECT_EQ(probe->GetParameter<float>(Oscillator::GetPitchId()), 0.0f);

    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto* gain = registry.FindFloat(Oscillator::GetGainId());
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->displayName, "Volume");
    EXPECT_EQ(gain->modulationResolution, 1);
    EXPECT_FALSE(gain->IsBounded());
    EXPECT_EQ(gain->multiplicative, 1);
    EXPECT_FLOAT_EQ(gain->max, 1.9952623f);
    // Unity sits at 80 % of a control's travel.
    float position = 0.8f;
    // MapToValue works in place: the control position goes in as 0.8 and the same variable comes
    // back as the gain, 1.0.
    gain->MapToValue(probe, position);
    EXPECT_NEAR(position, 1.0f, 1e-5f);

    const auto* pitch = registry.FindFloat(Oscillator::GetPitchId());
    ASSERT_NE(pitch, nullptr);
    // The soft limits of -48 and 48 do not count as a range, so both facts are checked separately.
    EXPECT_FALSE(pitch->HasRange());
    EXPECT_EQ(pitch->softMin, -48.0f);
    EXPECT_EQ(pitch->softMax, 48.0f);
    EXPECT_TRUE(pitch->IsModulatable());

    // Gain and Pitch are left out because these parameters must not be modulatable. Their values
    // are held by the element, yet must still be saved.
    for (const vyr::ParameterId id :
         {Oscillator::GetCoarseTuneId(), Oscillator::GetFineTuneId(), Oscillator::GetNoteTrackingId(),
          Oscillator::GetBaseNoteId(), Oscillator::GetDisplayNameId()})
    {
        const vyr::ParameterDescriptionBase description = registry.GetDescription(id);
        EXPECT_TRUE(description.IsElementHeld()) << description.name.CStr();
        EXPECT_FALSE(description.IsModulatable()) << description.name.CStr();
        EXPECT_TRUE(description.IsSerialized()) << description.name.CStr();
    }
}

// The tracking amount works without any connection, and once a portamento connection on Pitch
// exists, setting it also sets that connection's ratio.
TEST(OscillatorParameters, NoteTrackingCarriesOverToThePortamentoConnection)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    probe->SetParameter(Oscillator::GetNoteTrackingId(), 0.25f);
    EXPECT_EQ(probe->GetNoteTracking(), 0.25f);

    auto* source = new vyr::test::TableSource({0.0f});
    harness.keygroup.AddControlSignalSource(source);
    vyr::test::Connect(harness, Oscillator::GetPitchId(), Oscillator::kPortamentoConnection, 1.0f);
    // A second connection on the same parameter, to show that only the one with the portamento
    // name is changed: its ratio goes from 1 to 0.5 while this one stays at 1.
    vyr::test::Connect(harness, Oscillator::GetPitchId(), "Other", 1.0f);
    probe->SetParameter(Oscillator::GetNoteTrackingId(), 0.5f);

    vyr::ElementParamEnvelope* holder = probe->GetParameterModulation(Oscillator::GetPitchId());
    ASSERT_NE(holder, nullptr);
    const auto& connections = holder->GetConnectionList(0);
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0]->GetRatio(), 0.5f);
    EXPECT_EQ(connections[1]->GetRatio(), 1.0f);
    EXPECT_EQ(probe->GetNoteTracking(), 0.5f);
}

// ---- Keygroup ---------------------------------------------------------------------------------------------

TEST(OscillatorKeygroup, LockIsTheLayersInsideALayer)
{
    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    // Addresses are compared, since what matters is that both sides use the very same lock object,
    // not an equal one.
    EXPECT_EQ(&probe->GetLock(), &harness.keygroup.layerLock);
    harness.keygroup.inLayer = false;
    EXPECT_EQ(&probe->GetLock(), &harness.keygroup.GetLock());
}

// The first probe knows its keygroup, so its removal must stop the voices once. The second is only
// adopted as a child and never given the keygroup, so the count stays at 1.
TEST(OscillatorKeygroup, DestructionInsideAKeygroupStopsItsVoicesFirst)
{
    vyr::test::TestKeygroup keygroup;
    auto* probe = MakeProbe();
    keygroup.AdoptChild(probe);
    probe->SetKeygroup(&keygroup);
    keygroup.RemoveOwnedChild(probe);
    EXPECT_EQ(keygroup.kills, 1);

    auto* detached = MakeProbe();
    keygroup.AdoptChild(detached);
    keygroup.RemoveOwnedChild(detached);
    EXPECT_EQ(keygroup.kills, 1);
}

// ---- Documents --------------------------------------------------------------------------------------------

struct TuningCase
{
    // Also used as the name of the generated test, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    const char* document;
    // Selects how the tuning is read: the legacy format has a single Tune value on the keygroup,
    // while the cases with 0 use separate CoarseTune and FineTune attributes.
    int version;
    std::int32_t coarse;
    std::int32_t fine;
};

// Adds nothing of its own; it only ties the parameter type to the test below.
class OscillatorTuningDocument : public testing::TestWithParam<TuningCase>
{
};

TEST_P(OscillatorTuningDocument, KeygroupTuningIsCarriedIntoTheOscillator)
{
    const TuningCase& test = GetParam();
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(test.document), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* node = nullptr;
    // Follows the first child down to the innermost element, which works because the documents are
    // single chains. It ends at Osc whether or not an Oscillators element lies in between.
    for (const tinyxml2::XMLElement* element = document.RootElement(); element != nullptr;
         element = element->FirstChildElement())
        node = element;

    auto* probe = MakeProbe();
    OscillatorHarness harness(probe);
    // Only the Osc node is passed in, so the keygroup's attributes have to be found through its
    // ancestors. The document must therefore stay alive during the call.
    EXPECT_TRUE(probe->LoadAttributes(node, test.version));
    EXPECT_EQ(probe->GetCoarseTune(), test.coarse);
    EXPECT_EQ(probe->GetFineTune(), test.fine);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, OscillatorTuningDocument,
    testing::Values(
        TuningCase{"LegacyNegativeHalf", R"(<Keygroup Tune="-2.5"><Osc/></Keygroup>)",
                   vyr::DocumentFormat::legacy, -2, -50},
        TuningCase{"LegacyPositive", R"(<Keygroup Tune="1.3"><Osc/></Keygroup>)", vyr::DocumentFormat::legacy,
                   1, 30},
        TuningCase{"LegacyNegativeWhole", R"(<Keygroup Tune="-2"><Osc/></Keygroup>)",
                   vyr::DocumentFormat::legacy, -1, -100},
        TuningCase{"LegacyBeyondTheRange", R"(<Keygroup Tune="-30.25"><Osc/></Keygroup>)",
                   vyr::DocumentFormat::legacy, -24, -25},
        TuningCase{"LegacyWithoutTune", R"(<Keygroup><Osc CoarseTune="2" FineTune="7"/></Keygroup>)",
                   vyr::DocumentFormat::legacy, 2, 7},
        TuningCase{
            "CurrentKeygroupWins",
            R"(<Keygroup CoarseTune="3"><Oscillators><Osc CoarseTune="5" FineTune="9"/></Oscillators></Keygroup>)",
            0, 3, 9},
        TuningCase{"CurrentBothFromKeygroup",
                   R"(<Keygroup CoarseTune="-4" FineTune="-12"><Oscillators><Osc/></Oscillators></Keygroup>)",
                   0, -4, -12},
        TuningCase{"CurrentOutOfRangeIsClamped",
                   R"(<Keygroup FineTune="500"><Oscillators><Osc/></Oscillators></Keygroup>)", 0, 0, 100},
        TuningCase{"CurrentUnparsableIsIgnored",
                   R"(<Keygroup FineTune="x"><Oscillators><Osc FineTune="12"/></Oscillators></Keygroup>)", 0,
                   0, 12}),
    [](const testing::TestParamInfo<TuningCase>& param) { return std::string(param.param.name); });
} // namespace
