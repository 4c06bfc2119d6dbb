// When a layer's voices act, heard at the output of a real engine, part, program, layer and keygroup playing
// a sine: a note-on that concerns only its own voice starts it at its frame and leaves the sounding voices
// whole (their samples those they have alone), while an event that concerns a sounding voice (its note-off,
// a steal, an exclusive group, a mono note, a latch, the pedal) still acts on it at the event's frame.
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::Event;
using vyr::Keygroup;
using vyr::Layer;
using vyr::String;

constexpr int kTimedBlocks = 4;
constexpr int kPedalController = 64;

/** The sine, counting the render calls of its voices. */
class RenderCountingSine : public SineOscillator
{
  public:
    std::uint32_t Render(vyr::RenderContext& context, vyr::OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override
    {
        // The oscillator renders each call of its voice in sub-blocks: the first one starts the call.
        if (state.subBlockOffset == 0)
            ++renders;
        return SineOscillator::Render(context, state, frames, channels);
    }

    int renders = 0;
};

/** An amplitude envelope on the keygroup's gain: a control-rate source of each voice's own. */
void AddGainEnvelope(Keygroup& keygroup)
{
    vyr::RegisterModulationElementTypes();
    std::unique_ptr<vyr::DAHDSR> envelope = vyr::DAHDSR::CreateDefault(String("Amp. Env"));
    envelope->SetParameter(vyr::DAHDSR::GetParameterIds().attackTime, 0.002f);
    envelope->SetParameter(vyr::DAHDSR::GetParameterIds().decayTime, 0.01f);
    envelope->SetParameter(vyr::DAHDSR::GetParameterIds().sustainLevel, 0.5f);
    keygroup.AddControlSignalSource(envelope.release());
    vyr::ModulationRequest request;
    request.name = "AmpEnvMod";
    request.parameterId = Keygroup::GetGainId();
    request.source = "Amp. Env";
    keygroup.AddConnection(request, true);
}

Event PedalAt(int value, std::int64_t time)
{
    return Event(time, static_cast<int>(vyr::EventType::Controller), 0, 0, kPedalController, value);
}

using Preparation = std::function<void(Instrument&)>;
using TimedBlocks = std::vector<std::vector<Event>>;

/** What the instrument plays: its first channel, and the sine's renders in each block. */
struct TimingPlayed
{
    std::vector<float> out;
    std::vector<int> renders;
};

TimingPlayed PlayTimed(const Preparation& prepare, const TimedBlocks& blocks)
{
    Instrument rig;
    auto sine = std::make_shared<RenderCountingSine>();
    rig.keygroup->AddOscillator(sine);
    if (prepare)
        prepare(rig);
    TimingPlayed played;
    for (int b = 0; b < kTimedBlocks; ++b)
    {
        const int before = sine->renders;
        rig.Block(static_cast<std::size_t>(b) < blocks.size() ? blocks[static_cast<std::size_t>(b)]
                                                              : std::vector<Event>{});
        played.renders.push_back(sine->renders - before);
    }
    played.out = rig.out;
    return played;
}

/** The sum, frame by frame, in the order the layer adds its voices. */
std::vector<float> SumOfVoices(const std::vector<std::vector<float>>& parts)
{
    std::vector<float> sum(parts.front().size(), 0.0f);
    for (const std::vector<float>& part : parts)
        for (std::size_t n = 0; n < sum.size(); ++n)
            sum[n] = n < part.size() ? sum[n] + part[n] : sum[n];
    return sum;
}

/** The first frame at which the two differ, or -1. */
long FirstTimingDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0,
                     std::size_t to = SIZE_MAX)
{
    for (std::size_t n = from; n < std::min({a.size(), b.size(), to}); ++n)
        if (a[n] != b[n])
            return static_cast<long>(n);
    return -1;
}

// The first note sounds from block 0; the others come in block 1. Played together, the output is the sum of
// each note played alone, sample for sample: each later voice starts at its very frame, and the first voice,
// which none of them concerns, renders block 1 in one piece (with an envelope, a piece cut at a note-on would
// move the envelope's control grid and change its samples).
TEST(LayerVoiceTimingTest, ANoteOnConcernsOnlyItsVoiceWhichStartsAtItsFrame)
{
    struct Case
    {
        const char* name;
        bool envelope;
        std::vector<Event> later;
        /** The later notes, one per run alone. */
        std::vector<std::vector<Event>> alone;
        int firstBlockRenders;
    };
    const std::vector<Case> cases = {
        {"one note, frame 1", false, {KeyDown(67, 1)}, {{KeyDown(67, 1)}}, 2},
        {"one note, frame 97", false, {KeyDown(67, 97)}, {{KeyDown(67, 97)}}, 2},
        {"one note, last frame", false, {KeyDown(67, 255)}, {{KeyDown(67, 255)}}, 2},
        {"one note, enveloped", true, {KeyDown(67, 97)}, {{KeyDown(67, 97)}}, 2},
        {"the same key again", true, {KeyDown(60, 130)}, {{KeyDown(60, 130)}}, 2},
        {"two notes, enveloped", true, {KeyDown(64, 40), KeyDown(67, 200)},
         {{KeyDown(64, 40)}, {KeyDown(67, 200)}}, 3},
        {"two notes at one frame", true, {KeyDown(64, 77), KeyDown(67, 77)},
         {{KeyDown(64, 77)}, {KeyDown(67, 77)}}, 3},
        // The note-off concerns the later voice alone, but cuts every voice: the sine does not mind.
        {"a note started and released", false, {KeyDown(67, 30), KeyUp(67, 150)},
         {{KeyDown(67, 30), KeyUp(67, 150)}}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Preparation prepare = [&c](Instrument& rig)
        {
            if (c.envelope)
                AddGainEnvelope(*rig.keygroup);
        };
        const TimingPlayed together = PlayTimed(prepare, {{KeyDown(60, 0)}, c.later});
        std::vector<std::vector<float>> parts = {PlayTimed(prepare, {{KeyDown(60, 0)}}).out};
        for (const std::vector<Event>& note : c.alone)
        {
            const TimingPlayed alone = PlayTimed(prepare, {{}, note});
            // The sine starts at phase 0: its first sound is one frame after its start.
            const auto start = static_cast<long>(kBlockSize + note.front().time);
            const long sounds = FirstTimingDifference(alone.out, std::vector<float>(alone.out.size(), 0.0f));
            EXPECT_EQ(sounds, start + 1) << "a note alone sounds from its frame";
            parts.push_back(alone.out);
        }
        EXPECT_EQ(FirstTimingDifference(together.out, SumOfVoices(parts)), -1) << "each voice as it sounds alone";
        EXPECT_EQ(together.renders[1], c.firstBlockRenders) << "the first voice renders block 1 in one piece";
    }
}

// Against what the voices would play if the event did not concern the sounding voice (the sum of each note
// alone, without the event's effect on the first), the output is the same up to the event's frame and
// departs from it within a few frames after: the event acts there, neither earlier nor a block later.
TEST(LayerVoiceTimingTest, AnEventThatConcernsASoundingVoiceActsOnItAtItsFrame)
{
    constexpr std::int64_t kFrame = 113;
    struct Case
    {
        const char* name;
        Preparation prepare;
        std::vector<Event> first;
        /** The first is the event at the frame. */
        std::vector<Event> acting;
        /** Each acting event starts a voice of its own, which the expectation plays alone. */
        bool startsVoice;
        /** Frames after the event within which the sounding voice changes. */
        std::size_t within = 8;
    };
    const std::vector<Case> cases = {
        {"its note-off", nullptr, {KeyDown(60, 0)}, {KeyUp(60, kFrame)}, false},
        {"a steal at the voice limit",
         [](Instrument& rig) { rig.layer->SetParameter(Layer::GetCustomPolyphonyId(), 1); },
         {KeyDown(60, 0)}, {KeyDown(67, kFrame)}, true},
        // The group is joined as the new voice starts, in the pass after the voices ahead of it have rendered
        // up to the next event: they fade from their next render. The later note makes that pass come
        // within the block.
        {"an exclusive group", [](Instrument& rig) { rig.keygroup->SetExclusiveGroup(1); }, {KeyDown(60, 0)},
         {KeyDown(67, kFrame), KeyDown(72, kFrame + 90)}, true, 100},
        {"a mono note",
         [](Instrument& rig) { rig.layer->SetParameter(Layer::GetPlayModeId(), Layer::kMonoRetrigger); },
         {KeyDown(60, 0)}, {KeyDown(67, kFrame)}, true},
        {"a latched key struck again", [](Instrument& rig) { rig.keygroup->SetLatchTrigger(true); },
         {KeyDown(60, 0)}, {KeyDown(60, kFrame)}, false},
        {"the pedal let go", nullptr, {PedalAt(127, 0), KeyDown(60, 0), KeyUp(60, 20)}, {PedalAt(0, kFrame)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A voice of the keygroup has played before, so a note-on that concerned no other voice would let
        // the first voice render on past it.
        const std::vector<Event> warmUp = {KeyDown(40, 0), KeyUp(40, 10)};
        const TimingPlayed acted = PlayTimed(c.prepare, {warmUp, c.first, c.acting});
        std::vector<std::vector<float>> parts = {PlayTimed(c.prepare, {warmUp, c.first}).out};
        if (c.startsVoice)
            for (const Event& note : c.acting)
                parts.push_back(PlayTimed(c.prepare, {{}, {}, {note}}).out);
        const std::vector<float> unconcerned = SumOfVoices(parts);

        const std::size_t frame = 2 * kBlockSize + static_cast<std::size_t>(kFrame);
        EXPECT_EQ(FirstTimingDifference(acted.out, unconcerned, 0, frame), -1) << "untouched before the frame";
        const long departs = FirstTimingDifference(acted.out, unconcerned, frame, frame + c.within + 1);
        EXPECT_GE(departs, static_cast<long>(frame)) << "acts within " << c.within << " frames of the event";
    }
}
} // namespace
