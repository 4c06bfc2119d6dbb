// How notes end on a real keygroup inside an instrument: a one-shot oscillator keeps the Gain's envelope
// going past the note-off, and notes held back for the next beat come back to the keygroup that held them,
// once, so that every voice ends with its key.
#include "support/AmpEnvelope.h"
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace vyr::test::instrument;
using vyr::Keygroup;
using vyr::String;

/** Samples in `seconds`. */
std::size_t Samples(double seconds)
{
    return static_cast<std::size_t>(seconds * kSampleRate);
}

/** An amplitude envelope on the keygroup's Gain: full level while held, a 50 ms release. */
void AddAmpEnvelope(Keygroup& keygroup)
{
    vyr::test::AddAmpEnvelope(keygroup, {.sustain = 1.0f, .release = 0.05f});
}

// An oscillator that cannot end its voice on the note-off (a one-shot sample) plays on at the level its
// Gain's envelope holds; one that can is released with the envelope.
TEST(KeygroupReleaseTest, TheGainsEnvelopeGoesOnWhileAOneShotPlaysToItsEnd)
{
    for (const bool oneShot : {true, false})
    {
        SCOPED_TRACE(oneShot ? "one-shot" : "ends on stop");
        Instrument rig;
        rig.AddSine().endsOnStop = !oneShot;
        AddAmpEnvelope(*rig.keygroup);
        rig.Block({KeyDown(60, 0, 127)});
        rig.Run(0.1);
        const float held = Peak(rig.out, rig.Rendered() - Samples(0.02));
        ASSERT_GT(held, 0.1f);

        rig.Block({KeyUp(60)});
        rig.Run(0.2);
        const float after = Peak(rig.out, rig.Rendered() - Samples(0.05));
        if (oneShot)
            EXPECT_NEAR(after, held, held * 0.05f) << "the envelope was not released";
        else
            EXPECT_EQ(after, 0.0f) << "released with the envelope";
    }
}

class HeldBackNotesTest : public ::testing::Test
{
  protected:
    HeldBackNotesTest()
    {
        rig.AddSine();
        // The beat falls 64 samples into every block.
        rig.context.samplesToNextBeat = 64.0;
    }

    /** The peak of the last `seconds` rendered. */
    float Recent(double seconds) { return Peak(rig.out, rig.Rendered() - Samples(seconds)); }

    Instrument rig;
};

// A keygroup that sounds on the note-off and waits for the beat: its release note comes back to it.
TEST_F(HeldBackNotesTest, AReleaseTriggeredNoteSoundsAtTheBeat)
{
    rig.keygroup->SetTriggerMode(Keygroup::kTriggerOff);
    rig.keygroup->SetTriggerSync(1);
    rig.Block({KeyDown(60)});
    rig.Block();
    EXPECT_EQ(Recent(0.01), 0.0f) << "nothing while the key is held";

    const std::size_t released = rig.Rendered();
    rig.Block({KeyUp(60, 10)});
    EXPECT_EQ(Peak(rig.out, released), 0.0f) << "held back to the beat";
    const std::size_t beat = rig.Rendered();
    rig.Block();
    EXPECT_EQ(rig.out[beat + 63], 0.0f);
    EXPECT_GT(Peak(rig.out, beat + 64), 0.0f) << "sounds from the beat on";
    rig.Run(0.1);
    EXPECT_EQ(Recent(0.05), 0.0f) << "and ends";
    EXPECT_FALSE(rig.layer->GetMidiState().HasHeldNotes());
}

// Beside a keygroup that starts the note at once, one that waits for the beat: each sounds the note once,
// and the note-off ends both.
TEST_F(HeldBackNotesTest, ANoteHeldBackForTheBeatStartsOnceAndEndsWithItsKey)
{
    auto* waiting = new Keygroup(String());
    rig.layer->AddKeygroup(waiting);
    Instrument::AddSine(*waiting);
    waiting->SetTriggerSync(1);

    rig.Block({KeyDown(60)});
    const float immediate = Peak(rig.out, 0);
    ASSERT_GT(immediate, 0.0f);
    rig.Run(0.05);
    EXPECT_EQ(rig.layer->GetVoiceCount(), 2u) << "one voice of each keygroup";
    EXPECT_TRUE(rig.layer->GetMidiState().HasHeldNotes());

    rig.Block({KeyUp(60)});
    rig.Run(0.1);
    EXPECT_EQ(Recent(0.05), 0.0f) << "no voice outlives its key";
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    EXPECT_FALSE(rig.layer->GetMidiState().HasHeldNotes());
}
} // namespace
