// The step-sequencer envelope: a voice started by a sequencer's note outputs the attribute of the step and
// fill that played it; any other voice, or a step that cannot be found, outputs the attribute's default.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/StepSequencerEnvelope.h"
#include "Vyr/StepSequencer/SequencerNote.h"
#include "Vyr/StepSequencer/Step.h"
#include "Vyr/StepSequencer/StepLookup.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
using vyr::stepseq::Step;
using vyr::stepseq::StepSequencerEnvelope;
using vyr::test::SourceRig;

/** The steps of one pattern, under the name the envelope looks for. */
class FakeSequencer : public vyr::ProcessingElement, public vyr::stepseq::StepLookup
{
  public:
    FakeSequencer() : ProcessingElement(vyr::String("StepSequencer"), vyr::String("StepSequencer")) {}

    const Step* GetStep(std::int32_t track, std::int32_t step) const noexcept override
    {
        const auto found = steps.find({track, step});
        return found != steps.end() ? &found->second : nullptr;
    }

    std::map<std::pair<std::int32_t, std::int32_t>, Step> steps;
};

/** An envelope loaded under the name, in a rig beside a sequencer (when asked for). */
struct Fixture
{
    explicit Fixture(const std::string& name, bool withSequencer = true)
    {
        vyr::RegisterModulationElementTypes();
        auto made = std::make_unique<StepSequencerEnvelope>();
        tinyxml2::XMLDocument document;
        const std::string xml = "<StepSequencerEnvelope Name=\"" + name + "\"/>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        made->LoadState(document.RootElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
        rig = std::make_unique<SourceRig>(std::move(made));
        if (withSequencer)
        {
            sequencer = new FakeSequencer();
            rig->parent.AdoptChild(sequencer);
        }
        rig->source->PostLoad();
    }

    /** The value of a new voice started by the event. */
    float Play(const vyr::Event& note)
    {
        rig->voices.push_back(std::make_unique<vyr::VoiceContext>());
        vyr::VoiceContext* voice = rig->voices.back().get();
        rig->context.SetCurrentVoice(voice);
        voice->Init(rig->context, note, nullptr);
        voice->Start(rig->context);
        rig->source->StartVoice(rig->context, note);
        rig->context.SetCurrentVoice(nullptr);
        return rig->Render(voice, 128)[0];
    }

    std::unique_ptr<SourceRig> rig;
    FakeSequencer* sequencer = nullptr;
};

vyr::Event SequencerNote(std::int32_t track, std::int32_t step, std::int32_t fill)
{
    vyr::Event note(0, 144, 0, 0, 36, 100);
    vyr::stepseq::SetSequencerNote(note, {track, step, fill});
    return note;
}

const vyr::Event kKeyboardNote(0, 144, 0, 0, 60, 100);
} // namespace

TEST(StepSequencerEnvelopeTest, VoicesFromTheSequencerReadTheirStep)
{
    Step step(true, 7, 2, 0.75, -1.0, 25.0, 0.0);
    step.SetFillAttribute(3, 1, 0.25); // the second fill's velocity
    struct Case
    {
        const char* name;
        vyr::Event note;
        float expected;
        bool bipolar;
    };
    const Case cases[] = {
        {"Seq Velocity", SequencerNote(2, 5, 0), 0.75f, false},
        {"Seq Velocity", kKeyboardNote, 0.0f, false},
        {"Seq Velocity", SequencerNote(2, 5, 9), 0.25f, false}, // past the last fill: the last
        {"Seq Pitch", SequencerNote(2, 5, 0), 7.25f, true},
        {"Seq Semi", kKeyboardNote, 0.0f, true},
        {"Seq Pan", SequencerNote(2, 5, 0), -1.0f, true},
        {"Seq Pan", kKeyboardNote, 0.0f, true},
        {"Seq Length", kKeyboardNote, 1.0f, false},
        {"Seq State", SequencerNote(2, 5, 0), 1.0f, false},
        {"Seq NumFillEvents", SequencerNote(2, 5, 0), 1.0f / 9.0f, false},
        {"Seq Velocity", SequencerNote(3, 5, 0), 0.0f, false},  // no such track: the default
        {"Seq Length", SequencerNote(2, 99, 0), 1.0f, false},   // no such step
        {"Seq", SequencerNote(2, 5, 0), 1.0f, false},           // no second word: State
        {"Seq Unknown", SequencerNote(2, 5, 0), 1.0f, false},   // a word outside the table: State
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " track " << vyr::stepseq::GetSequencerNote(c.note).track);
        Fixture fixture(c.name);
        fixture.sequencer->steps[{2, 5}] = step;
        EXPECT_EQ(fixture.rig->source->IsBipolar(), c.bipolar);
        EXPECT_NEAR(fixture.Play(c.note), c.expected, 1e-6f);
    }
}

TEST(StepSequencerEnvelopeTest, WithoutASequencerEveryVoiceGetsTheDefault)
{
    Fixture fixture("Seq Length", false);
    EXPECT_EQ(fixture.rig->As<StepSequencerEnvelope>().GetSequencer(), nullptr);
    EXPECT_EQ(fixture.Play(SequencerNote(0, 0, 0)), 1.0f);
    EXPECT_EQ(fixture.Play(kKeyboardNote), 1.0f);
}

TEST(StepSequencerEnvelopeTest, ASequencerNoteCarriesItsTrackStepAndFill)
{
    const vyr::Event note = SequencerNote(4, 17, 3);
    EXPECT_TRUE(note.IsSpecialNoteOn());
    const vyr::stepseq::SequencerNote played = vyr::stepseq::GetSequencerNote(note);
    EXPECT_EQ(played.track, 4);
    EXPECT_EQ(played.step, 17);
    EXPECT_EQ(played.fill, 3);
    EXPECT_EQ(note.note.noteKind, 1);
}
