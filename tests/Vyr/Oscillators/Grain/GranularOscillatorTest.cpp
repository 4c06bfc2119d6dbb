// "IRCAM Granular": the oscillator kit, its grain timing and pitch corrections, play positions, windows and
// loops, generic ids, the sample's load errors and edits, through a keygroup.

#include "GrainTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Oscillators/Grain/GranularOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>

namespace vyr
{
namespace
{
using namespace test::grains;
using GranularIdsType = GranularOscillator::ParameterIds;
using GranularVoice = GranularOscillatorState;
using GranularRig = GrainRig<GranularOscillator>;

// Checks one granular oscillator from the outside: a rig loads a wave file written for the test,
// parameters are set on the oscillator, and StartedVoice then clones a voice, initialises it and
// works out its pitch. The expectations read the numbers that ended up in that voice's grain
// engine. Parameters therefore go in before StartedVoice, and a further case takes a new voice
// from the same oscillator. The missing-file test goes through the instrument instead, from the
// error listener to the rendered block. This accessor registers the element types before it hands
// out the parameter ids.
const GranularIdsType& GranularIds()
{
    RegisterOscillatorElementTypes();
    return GranularOscillator::GetParameterIds();
}

TEST(GranularOscillator, PassesTheOscillatorKit)
{
    SamplerFiles files;
    const std::string tone = WriteGrainWav(files, "kit.wav", 24000, 220.0);
    test::oscillators::OscillatorKitOptions options;
    // The lambda holds references to locals, so the file helper and the tone's path have to live
    // until RunOscillatorKit returns. A fixed seed goes in along with the jitter and the two
    // variations, which are random amounts.
    options.prepare = [&](Oscillator& oscillator)
    {
        auto& granular = static_cast<GranularOscillator&>(oscillator);
        granular.SetRandomSeed(5);
        granular.SetParameter(GranularIds().jitter, 0.3f);
        granular.SetParameter(GranularIds().pitchVariation, 20.0f);
        granular.SetParameter(GranularIds().positionVariation, 5.0f);
        granular.LoadSample(GrainPath(tone));
    };
    test::oscillators::RunOscillatorKit("GranularOscillator", options);
}

// Period is 2400 / density: 4 gives 600 and 0.5 gives 4800. Gain is 1 / sqrt(density) but does not
// rise above 1, so density 4 gives 0.5 (-6.02 dB), 10 gives -10 dB, and 0.5 stays at 0 dB instead
// of +3 dB.
TEST(GranularOscillator, GrainTimingAt48kHz)
{
    struct Case
    {
        float density;
        double period;
        double gainDb;
    };
    for (const Case c : {Case{1.0f, 2400.0, 0.0}, Case{4.0f, 600.0, -6.0206}, Case{0.5f, 4800.0, 0.0},
                         Case{10.0f, 240.0, -10.0}})
    {
        GranularRig s;
        s.Load(WriteGrainWav(s, "tone.wav", 48000, 440.0));
        s.oscillator->SetParameter(GranularIds().density, c.density);
        // Playing the base note leaves no transposition, so length and period show the density's
        // effect alone.
        GranularVoice& voice = s.StartedVoice(s.oscillator->GetBaseNote());
        EXPECT_NEAR(voice.engine.GetGrainLength(), 4800.0, 1e-6) << c.density;
        EXPECT_NEAR(voice.engine.GetGrainPeriod(), c.period, 1e-3) << c.density;
        EXPECT_NEAR(20.0 * std::log10(voice.engine.GetGain()), c.gainDb, 1e-3) << c.density;
    }
}

// An octave up doubles either the length or the grain rate. Mode 1 goes from 4800 to 9600 frames
// and keeps the period of 2400; mode 2 keeps 4800 and halves the period to 1200.
TEST(GranularOscillator, OctaveUpLengthsAndPeriodsByCorrection)
{
    struct Case
    {
        std::uint32_t fileRate;
        std::int32_t mode;
        int version;
        double length;
        double period;
    };
    // At 44.1 kHz the rate correction is 12 log2(44100 / 48000): version 1 scales the length by it, the
    // older form folds it into the period.
    const double ratio = 44100.0 / 48000.0;
    // The ratio is 0.91875, so in mode 2 version 1 expects a length of 4410 with period 1200,
    // while version 0 expects 4800 with about 1306.1. At 48 kHz the two versions agree.
    for (const Case c : {Case{48000, 1, 1, 9600.0, 2400.0}, Case{48000, 2, 1, 4800.0, 1200.0},
                         Case{48000, 2, 0, 4800.0, 1200.0}, Case{44100, 2, 1, 4800.0 * ratio, 1200.0},
                         Case{44100, 2, 0, 4800.0, 1200.0 / ratio}})
    {
        GranularRig s;
        s.Load(WriteGrainWav(s, "tone.wav", c.fileRate, 440.0, c.fileRate));
        // Version and mode have to be in place before StartedVoice, which is where the pitch and
        // its corrections are worked out.
        s.oscillator->SetFormatVersion(c.version);
        s.oscillator->SetParameter(GranularIds().pitchCompMode, c.mode);
        GranularVoice& voice = s.StartedVoice(s.oscillator->GetBaseNote() + 12);
        SCOPED_TRACE(testing::Message() << c.fileRate << " mode " << c.mode << " version " << c.version);
        EXPECT_NEAR(voice.engine.GetGrainLength(), c.length, 1e-3);
        EXPECT_NEAR(voice.engine.GetGrainPeriod(), c.period, 1e-3);
    }
}

// Position 0.5 of 96000 frames is 48000, and half of the 4800-frame grain before it is 45600. The
// single processed frame then adds 1.
TEST(GranularOscillator, FirstPositionSpeedAndDirection)
{
    GranularRig s;
    s.Load(WriteGrainWav(s, "long.wav", 96000, 440.0));
    s.oscillator->SetParameter(GranularIds().position, 0.5f);
    GranularVoice& voice = s.StartedVoice(60);
    float out[32];
    float* channels[] = {out};
    voice.engine.Process(channels, 1, 1);
    // Half a grain before the chosen point; speed 1 moves it one frame.
    EXPECT_NEAR(voice.engine.GetPosition(), 45600.0 + 1.0, 1e-6);

    GranularRig slow;
    slow.Load(WriteGrainWav(slow, "slow.wav", 44100, 440.0, 44100));
    slow.oscillator->SetParameter(GranularIds().direction, -1.0f);
    slow.oscillator->SetParameter(GranularIds().speed, 2.0f);
    GranularVoice& backwards = slow.StartedVoice(60);
    backwards.engine.Process(channels, 1, 1);
    // Direction, speed and file rate multiply: -1 * 2 * 44100 / 48000 = -1.8375.
    EXPECT_NEAR(backwards.engine.GetSpeed(), -1.8375, 1e-9);

    slow.oscillator->SetParameter(GranularIds().direction, 0.0f);
    GranularVoice& frozen = slow.StartedVoice(60);
    // One frame is processed first so that the starting position has been taken up. The 32 frames
    // after it must leave the position exactly equal, hence EXPECT_EQ without a tolerance.
    frozen.engine.Process(channels, 1, 1);
    const double at = frozen.engine.GetPosition();
    frozen.engine.Process(channels, 1, 32);
    EXPECT_EQ(frozen.engine.GetPosition(), at);
}

// Symmetry divides the fade: the fade-in is fade * symmetry, the fade-out is the rest, and neither
// goes below 0.01. Fade 1 with symmetry 1 would leave 0 for the fade-out, which becomes 0.01.
TEST(GranularOscillator, FadesFromGrainFadeAndSymmetry)
{
    struct Case
    {
        float fade;
        float symmetry;
        double in;
        double out;
    };
    for (const Case c : {Case{0.0f, 0.5f, 0.01, 0.01}, Case{1.0f, 1.0f, 1.0, 0.01}, Case{1.0f, 0.5f, 0.5, 0.5}})
    {
        GranularRig s;
        s.Load(WriteGrainWav(s, "tone.wav", 4800, 440.0));
        s.oscillator->SetParameter(GranularIds().grainFade, c.fade);
        s.oscillator->SetParameter(GranularIds().grainSymmetry, c.symmetry);
        GranularVoice& voice = s.StartedVoice(60);
        EXPECT_NEAR(voice.engine.GetFadeIn(), c.in, 1e-9);
        EXPECT_NEAR(voice.engine.GetFadeOut(), c.out, 1e-9);
    }
    GranularRig s;
    s.Load(WriteGrainWav(s, "tone.wav", 4800, 440.0));
    s.oscillator->SetParameter(GranularIds().window, 2);
    GranularVoice& voice = s.StartedVoice(60);
    // This compares addresses, not contents: the voice's engine has to point at the oscillator's
    // shared table and not at a copy.
    EXPECT_EQ(voice.engine.GetAttackTable(), GranularOscillator::GetWindowTables().welch.data());
}

TEST(GranularOscillator, RegionAndWrapStartByLoopMode)
{
    // A loop in the file: LoopMode 0 plays Start..Stop without wrap, 1 the loop with the loop start as wrap.
    GranularRig looped;
    looped.Load(WriteGrainWav(looped, "loop.wav", 10000, 440.0, 48000, 1, test::sampler::WavLoop{0, 2000, 6000}));
    GranularVoice& plain = looped.StartedVoice(60);
    EXPECT_EQ(plain.engine.GetRangeStart(), 0.0);
    EXPECT_EQ(plain.engine.GetRangeEnd(), 10000.0);
    // -1 stands for no wrap. Zero could not, because it is a valid wrap start, as the file without
    // a loop shows below.
    EXPECT_EQ(plain.engine.GetWrapStart(), -1);
    looped.oscillator->SetParameter(GranularIds().loopMode, 1);
    GranularVoice& inLoop = looped.StartedVoice(60);
    EXPECT_EQ(inLoop.engine.GetRangeStart(), 2000.0);
    // The end is checked as a lower bound, so a region that reaches a little past the loop's end
    // frame also passes.
    EXPECT_GE(inLoop.engine.GetRangeEnd(), 6000.0);
    EXPECT_EQ(inLoop.engine.GetWrapStart(), 2000);

    // No loop in the file: LoopMode 1 plays Start..Stop and wraps to Start.
    GranularRig bare;
    bare.Load(WriteGrainWav(bare, "bare.wav", 10000, 440.0));
    bare.oscillator->SetParameter(GranularIds().loopMode, 1);
    GranularVoice& wrapped = bare.StartedVoice(60);
    EXPECT_EQ(wrapped.engine.GetRangeEnd(), 10000.0);
    EXPECT_EQ(wrapped.engine.GetWrapStart(), 0);
}

// Sixty semitones above the base note are cut to 48, and 2^(48 / 12) = 16. The file is at 48 kHz,
// the voice's own rate, so no rate correction enters the ratio.
TEST(GranularOscillator, TranspositionIsClampedTo48Semitones)
{
    GranularRig s;
    s.Load(WriteGrainWav(s, "tone.wav", 4800, 440.0));
    GranularVoice& voice = s.StartedVoice(s.oscillator->GetBaseNote() + 60);
    EXPECT_FLOAT_EQ(voice.notePitch, 48.0f);
    EXPECT_NEAR(voice.engine.GetRatio(), 16.0, 1e-9);
}

// A generic id is matched by its place in the oscillator's list. Place 12 is the last one mapped;
// id 13 has no counterpart and comes back unchanged, so inserting or reordering parameters breaks
// this test.
TEST(GranularOscillator, GenericIdsMapInTheirOrder)
{
    GranularOscillator granular;
    const GenericParameterIds& generic = Element::GetGenericIds();
    EXPECT_EQ(granular.ResolveParameterId(generic.GetId(0)), GranularIds().direction);
    EXPECT_EQ(granular.ResolveParameterId(generic.GetId(3)), GranularIds().position);
    EXPECT_EQ(granular.ResolveParameterId(generic.GetId(12)), GranularIds().window);
    EXPECT_EQ(granular.ResolveParameterId(generic.GetId(13)), generic.GetId(13));
}

TEST(GranularOscillator, MissingSampleIsReportedOnceAndStaysSilent)
{
    GranularRig s;
    GrainErrorCollector errors;
    // The collector is declared after the rig and is destroyed before it, so it must be removed
    // from the engine before the test ends. UpdateErrors runs while it is still registered.
    s.rig.engine->AddErrorListener(&errors);
    const std::string missing = s.File("nothing-here.wav");
    s.Load(missing);
    s.rig.engine->UpdateErrors();
    s.rig.engine->RemoveErrorListener(&errors);
    // An ASSERT, because the lines below index element 0 and would read past an empty vector.
    ASSERT_EQ(errors.contexts.size(), 1u);
    EXPECT_EQ(errors.contexts[0], "Sample Not Found");
    EXPECT_EQ(errors.details[0], "Couldn't load the file '" + missing + "'");
    EXPECT_FALSE(s.oscillator->IsReady());
    // A key is still played after the failed load: the keygroup has to get through a render with
    // an oscillator that is not ready, and give exact zeros.
    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.05);
    for (const float v : s.rig.out)
        ASSERT_EQ(v, 0.0f);
}
} // namespace
} // namespace vyr
