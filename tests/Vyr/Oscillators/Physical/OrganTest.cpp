// The drawbar organ through an instrument: drawbar levels, pans and footages, the single-triggered percussion
// that every voice shares, its lengths, its labels and generic ids, and older documents.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/Organ.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace
{
using vyr::Organ;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;

/** An instrument playing one organ; both output channels are kept. */
struct OrganRig
{
    OrganRig() : organ(std::make_shared<Organ>())
    {
        rig.keygroup->AddOscillator(organ);
        // Centred: a stereo voice reaches both channels at unity.
        rig.keygroup->SetParameter(vyr::Keygroup::GetPanId(), 0.0f);
    }
    // Sets the pan along with the gain, so a call without a pan also centres the drawbar again.
    void Drawbar(std::size_t index, float gain, float pan = 0.0f)
    {
        organ->SetParameter(Organ::GetDrawbarGainId(index), gain);
        organ->SetParameter(Organ::GetDrawbarPanId(index), pan);
    }
    // Copies both channels right after the block, since LastBlock holds just the latest one.
    // Render through this or Run(): a direct call to rig.Block() would leave a gap in `left` and
    // `right`.
    void Block(const std::vector<vyr::Event>& events = {})
    {
        rig.Block(events);
        for (std::uint32_t n = 0; n < vyr::test::instrument::kBlockSize; ++n)
        {
            left.push_back(rig.LastBlock(0, n));
            right.push_back(rig.LastBlock(1, n));
        }
    }
    void Run(double seconds)
    {
        // Rounds down to whole blocks, so a run can end up to a block short. With blocks of 512
        // frames, say, 0.1 s is 4800 frames and gives 9 blocks, or 4608 frames.
        for (int b = 0; b < static_cast<int>(seconds * 48000.0 / vyr::test::instrument::kBlockSize); ++b)
            Block();
    }

    // Declared first, so it is constructed before the instrument and destroyed after it: flushing
    // is on for the rig's whole life.
    vyr::ScopedFlushToZero flush;
    vyr::test::instrument::Instrument rig;
    std::shared_ptr<Organ> organ;
    std::vector<float> left;
    std::vector<float> right;
};

float PeakOf(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    return vyr::test::PeakBetween(out, from, to);
}

TEST(Organ, TheDefaultIsOneSineAtTheNoteFromPhaseZero)
{
    OrganRig s;
    s.Block({KeyDown(69)});
    s.Run(0.2);
    // Compared exactly: a sine from phase zero has a first sample of exactly 0, whatever its gain.
    EXPECT_EQ(s.left[0], 0.0f);
    EXPECT_NEAR(PeakOf(s.left, 0, s.left.size()), 0.1767767f, 1e-4f);
    EXPECT_NEAR(PeakOf(s.right, 0, s.right.size()), 0.1767767f, 1e-4f);
    const auto hertz = vyr::test::ZeroCrossingHertz(s.left, 0, s.left.size(), 48000.0);
    ASSERT_TRUE(hertz);
    EXPECT_NEAR(*hertz, 440.0, 0.01);
}

TEST(Organ, AllGainsZeroIsExactSilence)
{
    OrganRig s;
    // Drawbar 2 is the one that sounds by default, so closing it is enough to silence the organ.
    // The tests that listen to another drawbar close it first for the same reason.
    s.Drawbar(2, 0.0f);
    s.Block({KeyDown(60)});
    s.Run(0.1);
    EXPECT_EQ(PeakOf(s.left, 0, s.left.size()), 0.0f);
    EXPECT_EQ(PeakOf(s.right, 0, s.right.size()), 0.0f);
}

TEST(Organ, PanMinusOnePutsTheDrawbarOnTheLeftOnly)
{
    OrganRig s;
    s.Drawbar(2, 0.0f);
    s.Drawbar(0, 8.0f, -1.0f);
    s.Block({KeyDown(69)});
    s.Run(0.1);
    // Twice the 0.1767767 that a centred drawbar puts in each channel at the same gain of 8: the
    // pan moves the whole level to one side, and the other side must be exactly 0.
    EXPECT_NEAR(PeakOf(s.left, 0, s.left.size()), 0.35355338f, 1e-4f);
    EXPECT_EQ(PeakOf(s.right, 0, s.right.size()), 0.0f);
    const auto hertz = vyr::test::ZeroCrossingHertz(s.left, 0, s.left.size(), 48000.0);
    ASSERT_TRUE(hertz);
    EXPECT_NEAR(*hertz, 220.0, 0.01) << "16' sounds an octave down";
}

TEST(Organ, TheFiveAndAThirdFootIsEqualTempered)
{
    OrganRig s;
    s.Drawbar(2, 0.0f);
    s.Drawbar(1, 8.0f);
    s.Block({KeyDown(57)});
    s.Run(0.2);
    const auto hertz = vyr::test::ZeroCrossingHertz(s.left, 0, s.left.size(), 48000.0);
    ASSERT_TRUE(hertz);
    // Seven tempered semitones above 220 Hz is 329.63 Hz, only 0.37 Hz below the exact 330 Hz.
    // That is why the next check asks for a distance of just 0.3.
    EXPECT_NEAR(*hertz, 220.0 * std::exp2(7.0 / 12.0), 0.01);
    EXPECT_GT(std::abs(*hertz - 330.0), 0.3) << "not the exact fifth harmonic";
}

/** Percussion only: every drawbar at 0, so what sounds is the shared percussion envelope. */
struct PercussionOnly : OrganRig
{
    // The base rig is complete by the time this body runs, so the organ is already in the keygroup
    // when its parameters change, and no note has started yet.
    explicit PercussionOnly(bool fast = false)
    {
        Drawbar(2, 0.0f);
        organ->SetParameter(Organ::GetPercussionId(), true);
        organ->SetParameter(Organ::GetFastPercussionId(), fast);
    }
};

TEST(Organ, AChordSharesOnePercussionEnvelopeAndLegatoNotesStartNone)
{
    PercussionOnly chord;
    chord.Block({KeyDown(60), KeyDown(64), KeyDown(67)});
    // The count of held voices decides whether a new note starts the percussion: only a note that
    // arrives when it is 0 does.
    EXPECT_EQ(chord.organ->GetHeldVoices(), 3);
    chord.Run(0.7);
    EXPECT_GT(PeakOf(chord.left, 0, 4800), 0.5f) << "three percussion sines at once";
    // The slow decay lasts 0.63 s, which is 30240 frames at 48 kHz. The 256 frames on top are
    // slack, and the run of 0.7 s leaves a tail in which to see exact silence.
    EXPECT_EQ(PeakOf(chord.left, 30240 + 256, chord.left.size()), 0.0f) << "the envelope ended for all at 0.63 s";
    // A note played while the chord is held restarts nothing.
    const std::size_t before = chord.left.size();
    chord.Block({KeyDown(72)});
    chord.Run(0.2);
    // The chord's voices still count although their percussion has died away, because their keys
    // are down. The new note therefore joins an envelope that has ended and adds nothing.
    EXPECT_EQ(chord.organ->GetHeldVoices(), 4);
    EXPECT_EQ(PeakOf(chord.left, before, chord.left.size()), 0.0f);
    // Once every voice is released, the next note restarts it.
    chord.Block({KeyUp(60), KeyUp(64), KeyUp(67), KeyUp(72)});
    EXPECT_EQ(chord.organ->GetHeldVoices(), 0);
    chord.Run(0.1);
    // Marks where the new note begins, so the peak below cannot come from the chord's percussion
    // at the start of the recording.
    const std::size_t restart = chord.left.size();
    chord.Block({KeyDown(62)});
    chord.Run(0.1);
    EXPECT_GT(PeakOf(chord.left, restart, chord.left.size()), 0.1f);
}

TEST(Organ, TheEnvelopeIsTheSameForEveryVoiceOfABlock)
{
    // Two voices an octave apart against one voice alone: the chord's envelope is the single note's.
    const auto render = [](std::vector<vyr::Event> notes)
    {
        // Each render has its own organ, so no envelope carries over from one to the next. The run
        // of 0.35 s outlasts the fast decay of 0.3 s.
        PercussionOnly s(true);
        s.Block(notes);
        s.Run(0.35);
        return s.left;
    };
    const std::vector<float> one = render({KeyDown(60)});
    const std::vector<float> other = render({KeyDown(72)});
    const std::vector<float> both = render({KeyDown(60), KeyDown(72)});
    ASSERT_EQ(both.size(), one.size());
    // The sum holds only if the envelope moves on once per block, not once per voice: otherwise
    // two voices would make it fall twice as fast. The step of 97 frames spreads the checks over
    // the whole decay.
    for (std::size_t n = 0; n < one.size(); n += 97)
        ASSERT_NEAR(both[n], one[n] + other[n], 1e-5f) << n;
}

TEST(Organ, FastAndSlowPercussionLengths)
{
    // The lengths are 0.3 s fast and 0.63 s slow: 44100 * 0.3 = 13230 and 44100 * 0.63 = 27783. A
    // sample rate of 0 gives 0 frames.
    EXPECT_EQ(Organ::DecayFrames(44100.0f, true), 13230u);
    EXPECT_EQ(Organ::DecayFrames(44100.0f, false), 27783u);
    EXPECT_EQ(Organ::DecayFrames(0.0f, true), 0u);
    // At the rig's 48 kHz the fast decay falls to 0.15 half-way and is silent from 14400 samples on.
    PercussionOnly s(true);
    s.Block({KeyDown(69)});
    s.Run(0.4);
    const float start = PeakOf(s.left, 0, 400);
    // Centred on frame 7200, half of 14400. The 220 frames span two periods of the 440 Hz note, so
    // a crest falls inside wherever the phase stands. A straight ramp would read 0.5 here instead
    // of 0.15.
    const float middle = PeakOf(s.left, 7200 - 110, 7200 + 110);
    EXPECT_NEAR(middle / start, 0.15f, 0.02f);
    // Together with the next check this pins the end: still sounding within the last 400 frames
    // before 14400, and exactly 0 from there on.
    EXPECT_GT(PeakOf(s.left, 14000, 14400), 0.0f);
    EXPECT_EQ(PeakOf(s.left, 14400, s.left.size()), 0.0f);
}

TEST(Organ, LabelsGenericIdsAndOlderDocuments)
{
    // The registry lookup below needs the instrument's types registered, and no rig is built here
    // to do it.
    vyr::test::instrument::RegisterInstrumentTypes();
    const auto* harmonic = vyr::ParameterRegistry::Instance().Find<std::int32_t>(Organ::GetPercussionHarmonicId());
    ASSERT_NE(harmonic, nullptr);
    EXPECT_EQ(harmonic->ValueToText(nullptr, 4).ToStdString(), "2 2/3'");
    EXPECT_EQ(harmonic->ValueToText(nullptr, 3).ToStdString(), "4'");

    Organ organ;
    const auto generic = [](int index) { return vyr::Element::GetGenericIds().GetId(index); };
    // Drawbar gains and pans take turns in the generic ids: gain i is at 2 * i and pan i at 2 * i
    // + 1, so index 3 is the pan of drawbar 1. Index 21 maps to nothing and comes back as it is.
    EXPECT_EQ(organ.ResolveParameterId(generic(0)), Organ::GetDrawbarGainId(0));
    EXPECT_EQ(organ.ResolveParameterId(generic(3)), Organ::GetDrawbarPanId(1));
    EXPECT_EQ(organ.ResolveParameterId(generic(19)), Organ::GetFastPercussionId());
    EXPECT_EQ(organ.ResolveParameterId(generic(21)), generic(21));

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<Organ OrgDrawbarVolume2=\"6\" OrgPan4=\"-0.5\" OrgPercussion=\"1\" "
                             "OrgPercFast=\"0\" OrgPercHarmonic=\"12\"/>"),
              tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(organ.LoadAttributes(document.FirstChildElement(), vyr::DocumentFormat::legacy));
    EXPECT_FLOAT_EQ(organ.GetParameter<float>(Organ::GetDrawbarGainId(2)), 6.0f);
    EXPECT_FLOAT_EQ(organ.GetParameter<float>(Organ::GetDrawbarPanId(4)), -0.5f);
    EXPECT_TRUE(organ.GetParameter<bool>(Organ::GetPercussionId()));
    EXPECT_FALSE(organ.GetParameter<bool>(Organ::GetFastPercussionId()));
    // The document asks for 12, past the end of the harmonic table, and loading brings it down to
    // the last index, 8.
    EXPECT_EQ(organ.GetParameter<std::int32_t>(Organ::GetPercussionHarmonicId()), 8) << "clamped to the table";

    // A current document does not read the older names.
    Organ current;
    // Loading still succeeds: the older names are passed over, not treated as errors, and drawbar
    // 2 keeps its default of 8 rather than the document's 6.
    ASSERT_TRUE(current.LoadAttributes(document.FirstChildElement(), vyr::DocumentFormat::current));
    EXPECT_FLOAT_EQ(current.GetParameter<float>(Organ::GetDrawbarGainId(2)), 8.0f);
}
} // namespace
