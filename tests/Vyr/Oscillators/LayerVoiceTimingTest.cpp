// When a layer's voices act, heard at the output of a real engine, part, program, layer and keygroup playing
// a sine: a note-on or note-off that concerns only its own voices acts on them at its frame and leaves the
// other voices whole (their samples those they have alone), while an event that concerns a sounding voice
// (its note-off, a steal, an exclusive group, a mono note, a latch, the pedal) acts on it at its frame.
#include "support/AmpEnvelope.h"
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    vyr::test::AddAmpEnvelope(keygroup,
                              {.attack = 0.002f, .decay = 0.01f, .sustain = 0.5f, .release = 0.002f});
}

/** The source on the keygroup's gain. */
void ConnectGain(Keygroup& keygroup, vyr::ControlSignalSource* source, const char* name)
{
    keygroup.AddControlSignalSource(source);
    vyr::ModulationRequest request;
    request.name = "GainMod";
    request.parameterId = Keygroup::GetGainId();
    request.source = name;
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

/** The first frame at which the two differ by more than `tolerance`, or -1. */
long FirstTimingDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0,
                           std::size_t to = SIZE_MAX, float tolerance = 0.0f)
{
    for (std::size_t n = from; n < std::min({a.size(), b.size(), to}); ++n)
        if (!(std::fabs(a[n] - b[n]) <= tolerance))
            return static_cast<long>(n);
    return -1;
}

/** The frame, from the first block's start, of the first note-on. */
long FirstNoteOnFrame(const TimedBlocks& blocks)
{
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const Event& event : blocks[b])
            if (event.type == vyr::EventType::NoteOn)
                return static_cast<long>(b * kBlockSize + static_cast<std::size_t>(event.time));
    return -1;
}

// Each note has events of its own in blocks 1 and 2, after a note played and released in block 0 (key 40)
// has shown that the keygroup's voices keep to their own states: a note that sounds from block 1 (key 60)
// is joined or left by the others. Played together, the output is the sum of each note played alone,
// sample for sample: each voice starts at its very frame, and a voice that no event of block 2 concerns
// renders it in one piece (with an envelope, a piece cut at another note's event would move the envelope's
// control grid and change its samples).
TEST(LayerVoiceTimingTest, AVoiceIsCutOnlyByTheEventsThatConcernIt)
{
    const std::vector<Event> releasedFirst = {KeyDown(40, 0), KeyUp(40, 10)};
    const TimedBlocks released = {releasedFirst};
    const TimedBlocks sounding = {{}, {KeyDown(60, 0)}};
    const auto later = [](std::vector<Event> events) { return TimedBlocks{{}, {}, std::move(events)}; };
    std::vector<Event> pedalFirst = releasedFirst;
    pedalFirst.push_back(PedalAt(127, 20));
    struct Case
    {
        const char* name;
        bool envelope;
        std::vector<TimedBlocks> notes;
        int block2Renders;
        /** A voice of the key that renders up to a note-off ahead of the voices before it adds into the
            layer's sum first: the sum's rounding may differ by an ulp or two. */
        float rounding = 0.0f;
    };
    constexpr float kSumRounding = 1e-6f;
    const std::vector<Case> cases = {
        {"a note-on at frame 1", false, {released, sounding, later({KeyDown(67, 1)})}, 2},
        {"a note-on at frame 97", false, {released, sounding, later({KeyDown(67, 97)})}, 2},
        {"a note-on at the last frame", false, {released, sounding, later({KeyDown(67, 255)})}, 2},
        {"a note-on, enveloped", true, {released, sounding, later({KeyDown(67, 97)})}, 2},
        {"the same key again", true, {released, sounding, later({KeyDown(60, 130)})}, 2},
        {"two note-ons", true, {released, sounding, later({KeyDown(64, 40)}), later({KeyDown(67, 200)})}, 3},
        {"two note-ons at one frame",
         true,
         {released, sounding, later({KeyDown(64, 77)}), later({KeyDown(67, 77)})},
         3},
        {"another key's note-off",
         true,
         {released, sounding, {{}, {KeyDown(64, 0)}, {KeyUp(64, 90)}}},
         3,
         kSumRounding},
        {"a note started and released",
         true,
         {released, sounding, later({KeyDown(67, 30), KeyUp(67, 150)})},
         3,
         kSumRounding},
        {"another key's note-off under the pedal",
         true,
         {{pedalFirst},
          {{PedalAt(127, 20)}, {KeyDown(60, 0)}},
          {{PedalAt(127, 20)}, {KeyDown(64, 0)}, {KeyUp(64, 90)}}},
         3,
         kSumRounding},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Preparation prepare = [&c](Instrument& rig)
        {
            if (c.envelope)
                AddGainEnvelope(*rig.keygroup);
        };
        TimedBlocks merged(3);
        std::vector<std::vector<float>> parts;
        for (const TimedBlocks& note : c.notes)
        {
            for (std::size_t b = 0; b < note.size(); ++b)
                merged[b].insert(merged[b].end(), note[b].begin(), note[b].end());
            const TimingPlayed alone = PlayTimed(prepare, note);
            // The sine starts at phase 0: its first sound is one frame after its note-on.
            const long start = FirstNoteOnFrame(note);
            const long sounds = FirstTimingDifference(alone.out, std::vector<float>(alone.out.size(), 0.0f));
            EXPECT_EQ(sounds, start + 1) << "a note alone sounds from its frame";
            parts.push_back(alone.out);
        }
        const TimingPlayed together = PlayTimed(prepare, merged);
        EXPECT_EQ(FirstTimingDifference(together.out, SumOfVoices(parts), 0, SIZE_MAX, c.rounding), -1)
            << "each voice as it sounds alone";
        EXPECT_EQ(together.renders[2], c.block2Renders) << "a voice no event concerns renders block 2 whole";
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
         {KeyDown(60, 0)},
         {KeyDown(67, kFrame)},
         true},
        // The group is joined as the new voice starts, in the pass after the voices ahead of it have rendered
        // up to the next event: they fade from their next render. The later note makes that pass come
        // within the block.
        {"an exclusive group",
         [](Instrument& rig) { rig.keygroup->SetExclusiveGroup(1); },
         {KeyDown(60, 0)},
         {KeyDown(67, kFrame), KeyDown(72, kFrame + 90)},
         true,
         100},
        {"a mono note",
         [](Instrument& rig) { rig.layer->SetParameter(Layer::GetPlayModeId(), Layer::kMonoRetrigger); },
         {KeyDown(60, 0)},
         {KeyDown(67, kFrame)},
         true},
        {"a latched key struck again",
         [](Instrument& rig) { rig.keygroup->SetLatchTrigger(true); },
         {KeyDown(60, 0)},
         {KeyDown(60, kFrame)},
         false},
        {"the pedal let go",
         nullptr,
         {PedalAt(127, 0), KeyDown(60, 0), KeyUp(60, 20)},
         {PedalAt(0, kFrame)},
         false},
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
        EXPECT_EQ(FirstTimingDifference(acted.out, unconcerned, 0, frame), -1)
            << "untouched before the frame";
        const long departs = FirstTimingDifference(acted.out, unconcerned, frame, frame + c.within + 1);
        EXPECT_GE(departs, static_cast<long>(frame)) << "acts within " << c.within << " frames of the event";
    }
}
} // namespace

// A source whose state every voice shares (not a voice's own) holds the voices together: its values are
// rendered once, on the grid of the first voice to ask, and a start restarts them for all. In a layer whose
// voices read one (a shared LFO that runs on, a shared envelope each voice starts) a note-on cuts every
// voice at its frame.
TEST(LayerVoiceTimingTest, ASharedSourceKeepsTheVoicesTogether)
{
    struct Case
    {
        const char* name;
        Preparation prepare;
    };
    const std::vector<Case> cases = {
        {"a shared envelope started by each voice",
         [](Instrument& rig)
         {
             vyr::RegisterModulationElementTypes();
             std::unique_ptr<vyr::DAHDSR> envelope = vyr::DAHDSR::CreateDefault(String("Shared Env"));
             envelope->SetActive(false);
             ConnectGain(*rig.keygroup, envelope.release(), "Shared Env");
         }},
        {"a shared LFO running on",
         [](Instrument& rig)
         {
             auto* lfo = new vyr::LFO(String("Shared LFO"));
             lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 3.0f);
             lfo->SetParameter(vyr::LFO::GetParameterIds().retrigger,
                               static_cast<std::int32_t>(vyr::LfoTriggerMode::NoRetrigger));
             lfo->SetActive(false);
             ConnectGain(*rig.keygroup, lfo, "Shared LFO");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TimingPlayed played = PlayTimed(c.prepare, {{}, {KeyDown(60, 0)}, {KeyDown(67, 97)}});
        EXPECT_EQ(played.renders[2], 3) << "the sounding voice is cut at the note-on";
        EXPECT_GT(Peak(played.out, 2 * kBlockSize), 0.0f) << "the shared source lets the voices sound";
    }
}
