// The LFO's values: how many a render writes, the start delay, the waveforms, unipolar depth, tempo sync
// and Song mode, its legacy loads and user table, and bad values that must neither crash nor give NaN.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/LFO.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::LFO;
using vyr::LfoTriggerMode;
using vyr::LfoWaveform;
using vyr::test::SourceRig;

// Registers the element types before handing out the ids, so a test gets valid ids whichever one
// runs first or alone.
const LFO::ParameterIds& LfoIds()
{
    vyr::RegisterModulationElementTypes();
    return LFO::GetParameterIds();
}

// The waveform parameter is an int32, hence the cast. The values are set before a rig takes the
// LFO, so voices started later begin with them.
std::unique_ptr<LFO> MakeLfo(LfoWaveform waveform, float freq = 0.5f)
{
    auto lfo = std::make_unique<LFO>(vyr::String("LFO 1"));
    lfo->SetParameter(LfoIds().waveForm, static_cast<std::int32_t>(waveform));
    lfo->SetParameter(LfoIds().freq, freq);
    return lfo;
}

// Parses a document and loads an LFO from it. The format decides which attribute names are read:
// the current ones by default, the old ones for DocumentFormat::legacy.
std::unique_ptr<LFO> LoadLfo(const std::string& xml, int format = vyr::DocumentFormat::current)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    auto lfo = std::make_unique<LFO>();
    const tinyxml2::XMLElement* node = document.RootElement();
    // A root with another name is a wrapper such as Keygroup or Program. The LFO is then its first
    // child and keeps its parent, on which a legacy load's trigger mode depends.
    if (std::string(node->Name()) != "LFO" && std::string(node->Name()) != "LfoEnvelope")
        node = node->FirstChildElement();
    lfo->LoadState(node, vyr::ElementLoadContext(), format);
    return lfo;
}
} // namespace

TEST(LFOTest, ARenderWritesOneValuePerStepAndTheEndValue)
{
    // 64 frames are two whole steps and give 3 values; 70 frames leave 6 over and give (70 + 31) /
    // 32 + 1 = 4. The last value then belongs to frame 96, not 70, because values stay on the
    // 32-frame grid.
    for (const std::uint32_t frames : {64u, 70u})
    {
        SourceRig rig(MakeLfo(LfoWaveform::Sinus, 1.0f), 32768.0f);
        auto* voice = rig.Start();
        const std::vector<float> values = rig.Render(voice, frames);
        ASSERT_EQ(values.size(), (frames + 31) / 32 + 1);
        // Sine at 1 Hz: each value is the phase of the frame 32 k.
        for (std::size_t k = 0; k < values.size(); ++k)
            EXPECT_NEAR(values[k], std::sin(2.0 * M_PI * 32.0 * k / 32768.0), 1e-4)
                << frames << " value " << k;
    }
}

TEST(LFOTest, TheStartDelayHoldsTheOutputAtRestInBothPolarities)
{
    for (const bool bipolar : {true, false})
    {
        // A square starts at +1, so the end of the delay shows as a jump from 0. A sine starts at
        // 0 and would hide it.
        SourceRig rig(MakeLfo(LfoWaveform::Square), 44100.0f);
        rig.source->SetParameter(LfoIds().delayTime, 0.01f); // 441 frames, 448 in whole steps
        rig.source->SetParameter(LfoIds().bipolar, bipolar);
        auto* voice = rig.Start();
        // 256 frames end well inside the 448 of the delay, so the whole block is at rest and only
        // the first control value needs reading.
        const vyr::ControlSignalSourceState& state = rig.RenderBlock(voice, 256);
        EXPECT_TRUE(state.IsOutputConstant()) << "a block inside the delay is one constant value";
        EXPECT_EQ(state.GetControlValues()[0], 0.0f);
        // 192 more frames of delay, then the square's +1 (unipolar at depth 1: 1).
        const std::vector<float> values = rig.Render(voice, 256);
        EXPECT_EQ(values[0], 0.0f);
        // The first block used 256 of the 448 frames, leaving 192, or six steps. Index 5 is the
        // last value at rest and index 6 the first of the wave.
        EXPECT_EQ(values[5], 0.0f);
        EXPECT_FLOAT_EQ(values[6], 1.0f) << "bipolar " << bipolar;
    }
}

TEST(LFOTest, UnipolarDepthMapsTheWaveOntoZeroToDepth)
{
    SourceRig rig(MakeLfo(LfoWaveform::Square, 1.0f), 32768.0f);
    rig.source->SetParameter(LfoIds().bipolar, false);
    rig.source->SetParameter(LfoIds().depth, 0.5f);
    EXPECT_FALSE(rig.source->IsBipolar());
    auto* voice = rig.Start();
    // One whole cycle at 1 Hz, 1024 steps long. The square falls at step 512, so index 1 lies in
    // its upper half and index 700 in its lower half. The mapping is (w + 1) / 2 * depth: +1 gives
    // 0.5 and -1 gives 0.
    const std::vector<float> values = rig.RenderSteps(voice, 32768);
    EXPECT_FLOAT_EQ(values[1], 0.5f) << "+1 gives the depth";
    EXPECT_FLOAT_EQ(values[700], 0.0f) << "-1 gives 0";
}

TEST(LFOTest, TablesStartWhereTheirShapesSay)
{
    struct Case
    {
        LfoWaveform waveform;
        float first;
        float quarter;
    };
    // The ramps cover 2 in a cycle, so a quarter moves them by 0.5: from -1 up to -0.5, or from 1
    // down to 0.5. The sine and triangle reach their peak there, and the square has not yet
    // switched.
    for (const Case& c : {Case{LfoWaveform::Sinus, 0.0f, 1.0f}, Case{LfoWaveform::Triangle, 0.0f, 1.0f},
                          Case{LfoWaveform::RampUp, -1.0f, -0.5f}, Case{LfoWaveform::RampDown, 1.0f, 0.5f},
                          Case{LfoWaveform::Square, 1.0f, 1.0f}})
    {
        SourceRig rig(MakeLfo(c.waveform, 1.0f), 32768.0f);
        // 8192 frames are a quarter of a cycle at 1 Hz, or 256 steps, so index 256 is the end
        // value of the render.
        const std::vector<float> values = rig.RenderSteps(rig.Start(), 8192);
        EXPECT_NEAR(values[0], c.first, 1e-3) << static_cast<int>(c.waveform);
        EXPECT_NEAR(values[256], c.quarter, 1e-2) << static_cast<int>(c.waveform);
    }
}

TEST(LFOTest, SyncToHostSnapsTheRateToATempoDivisionAndBack)
{
    struct Case
    {
        float hertz;
        float beats;
    };
    // The beats match a tempo of 120, where a beat lasts half a second: 0.5 Hz is 2 s or 4 beats,
    // and 2 Hz is 1 beat. 20 Hz would be 0.1 beats and snaps to 0.09375, which is 3/32.
    for (const Case& c : {Case{0.5f, 4.0f}, Case{20.0f, 0.09375f}, Case{2.0f, 1.0f}})
    {
        LFO lfo;
        lfo.SetParameter(LfoIds().freq, c.hertz);
        // The same parameter changes its unit here: freq holds hertz before the switch and beats
        // per cycle after it.
        lfo.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        EXPECT_FLOAT_EQ(lfo.GetParameter<float>(LfoIds().freq), c.beats) << c.hertz;
        lfo.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
        // Snapping loses the original rate when it falls between divisions: 0.09375 beats at 120
        // is about 21.3 Hz, not 20. The way back is therefore checked for a rate that lies exactly
        // on a division.
        if (c.hertz == 0.5f)
        {
            EXPECT_FLOAT_EQ(lfo.GetParameter<float>(LfoIds().freq), 0.5f);
        }
    }
}

TEST(LFOTest, ASyncedRateFollowsTheRenderContextsTempo)
{
    // One beat per cycle: at tempo 120, 2 Hz; at 60, 1 Hz.
    for (const float tempo : {120.0f, 60.0f})
    {
        SourceRig rig(MakeLfo(LfoWaveform::Sinus), 32768.0f);
        // Sync must be on before freq is set, so that 1.0 means one beat. In the other order 1 Hz
        // would be converted to 2 beats.
        rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        rig.source->SetParameter(LfoIds().freq, 1.0f);
        rig.context.tempo = tempo;
        const std::vector<float> values = rig.RenderSteps(rig.Start(), 32768);
        // A second holds 1024 steps. At tempo 120 a cycle takes 512 of them and its quarter is
        // index 128; at 60 the quarter is index 256. The sine peaks at both.
        const std::size_t quarterCycle = static_cast<std::size_t>(1024.0f / (tempo / 60.0f)) / 4;
        EXPECT_NEAR(values[quarterCycle], 1.0f, 1e-3) << tempo;
    }
}

TEST(LFOTest, SongModeFollowsTheSongPosition)
{
    // Tempo 120, 1 Hz (2 beats a cycle), position 3 beats: half a cycle, a sine at 0 falling.
    SourceRig rig(MakeLfo(LfoWaveform::Sinus, 1.0f), 48000.0f);
    rig.source->SetParameter(LfoIds().retrigger, static_cast<std::int32_t>(LfoTriggerMode::Song));
    rig.context.songPosition = 3.0;
    rig.context.tempo = 120.0f;
    // Rendered without a voice, since the phase comes from the song position and not from a note.
    // Value 1 lies 32 frames past the half cycle, where the sine has just gone negative.
    const std::vector<float> values = rig.Render(nullptr, 64);
    EXPECT_NEAR(values[0], 0.0f, 1e-4);
    EXPECT_LT(values[1], 0.0f);

    // Before the song's start: a phase wrapped into the cycle, no NaN.
    rig.context.songPosition = -1.5;
    rig.source->SetParameter(LfoIds().phase, 0.0f);
    const std::vector<float> early = rig.Render(nullptr, 64);
    // -1.5 beats are -0.75 s, or -0.75 cycles at 1 Hz. Wrapped into the cycle that is 0.25, the
    // sine's peak.
    EXPECT_NEAR(early[0], std::sin(2.0 * M_PI * 0.25), 1e-3);
}

TEST(LFOTest, ASyncedFreqOfZeroStandsStillInsteadOfGivingNaN)
{
    for (const LfoWaveform waveform : {LfoWaveform::Sinus, LfoWaveform::RandomSampleHold,
                                       LfoWaveform::ChaosLorenz, LfoWaveform::ChaosRossler})
        for (const std::int32_t mode : {1, 3})
        {
            // Mode 1 renders a started voice and mode 3 renders without one, so both ways of
            // getting a phase meet the zero.
            SourceRig rig(MakeLfo(waveform), 48000.0f);
            rig.source->SetParameter(LfoIds().retrigger, mode);
            rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
            // Writes zero beats per cycle straight into the states, past SetParameter. The rate is
            // the inverse of the beats, so a plain division would give infinity and then NaN in
            // the phase. Prototype and live state both get it, so that it reaches the render with
            // a voice and the one without.
            auto& prototype = static_cast<vyr::LFOState&>(*rig.source->GetPrototypeState());
            prototype.freq = 0.0f;
            static_cast<vyr::LFOState&>(*rig.source->GetLiveState()).freq = 0.0f;
            rig.context.songPosition = 2.0;
            auto* voice = mode == 1 ? rig.Start() : nullptr;
            for (int block = 0; block < 4; ++block)
                for (const float v : rig.Render(voice, 128))
                    ASSERT_TRUE(std::isfinite(v)) << static_cast<int>(waveform) << " mode " << mode;
        }
}

TEST(LFOTest, SampleAndHoldDrawsAtEveryCycleAndHoldsAtRateZero)
{
    // 48000 / 32 = 1500 Hz makes a cycle exactly one step long, so each step begins a new cycle
    // and needs a new draw.
    SourceRig rig(MakeLfo(LfoWaveform::RandomSampleHold, 48000.0f / 32.0f), 48000.0f);
    // A fixed seed makes the draws repeatable, so the comparison of neighbouring values cannot
    // change from run to run.
    rig.As<LFO>().SetRandomSeed(7);
    auto* voice = rig.Start();
    std::vector<float> values = rig.Render(voice, 256);
    for (std::size_t k = 1; k < 8; ++k)
        EXPECT_NE(values[k], values[k - 1]) << "one draw per step at fs / 32";
    for (const float v : values)
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f);

    rig.source->SetParameter(LfoIds().freq, 0.0f);
    // A parameter set at once reaches new voices only, so the zero rate needs a fresh voice; the
    // first one would go on drawing.
    auto* still = rig.Start();
    values = rig.Render(still, 256);
    for (const float v : values)
        EXPECT_EQ(v, values[0]) << "rate 0 keeps the held value";
}

TEST(LFOTest, TheAttractorsStayWithinRange)
{
    for (const LfoWaveform waveform : {LfoWaveform::ChaosLorenz, LfoWaveform::ChaosRossler})
    {
        SourceRig rig(MakeLfo(waveform, 20.0f), 48000.0f);
        auto* voice = rig.Start();
        float low = 0.0f;
        float high = 0.0f;
        // Two seconds give 3000 steps, or 40 cycles at 20 Hz. Both extremes start at 0, so the
        // checks below pass only if the orbit visits both sides of it.
        for (const float v : rig.RenderSteps(voice, 48000 * 2))
        {
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_LT(low, -0.1f) << "the orbit moves";
        EXPECT_GT(high, 0.1f);
    }
}

TEST(LFOTest, LegacyDocumentsLoadTheirOldAttributes)
{
    // Legacy documents load at version -1, with the old names.
    const int legacy = vyr::DocumentFormat::legacy;
    // Old type numbers are one above the current waveform values: 1 becomes 0 here, and 0 becomes
    // -1 in the second document.
    auto lfo = LoadLfo("<Keygroup><LFO Name=\"L\" LfoEnvelopeType=\"1\"/></Keygroup>", legacy);
    EXPECT_EQ(lfo->GetWaveform(), 0) << "type 1 is the sine";
    EXPECT_FLOAT_EQ(lfo->GetParameter<float>(LfoIds().freq), 2.0f) << "no LfoEnvelopeFreq: 2 Hz";
    EXPECT_EQ(lfo->GetTriggerMode(), 1) << "inside a keygroup without EnableReTrigger: Retrigger";

    // The same missing EnableReTrigger gives mode 0 here and 1 above; only the enclosing element
    // differs.
    auto outside =
        LoadLfo("<Program><LFO Name=\"L\" LfoEnvelopeFreq=\"3\" LfoEnvelopeType=\"0\"/></Program>", legacy);
    EXPECT_FLOAT_EQ(outside->GetParameter<float>(LfoIds().freq), 3.0f);
    EXPECT_EQ(outside->GetTriggerMode(), 0);
    EXPECT_EQ(outside->GetWaveform(), -1) << "stored as it stands";
    // The stored -1 would point before the first table if used as an index, so the render has to
    // choose a table for it.
    SourceRig rig(std::move(outside), 48000.0f);
    for (const float v : rig.Render(nullptr, 128))
        EXPECT_TRUE(std::isfinite(v)) << "an unknown waveform plays a table";
}

TEST(LFOTest, TheUserTableTakesItsNumbersAndSkipsOthers)
{
    // A token that is no finite number still uses up its position: 0.25 is the third token and
    // lands in entry 2, not entry 1. Skipped entries, and those after the last token, keep the
    // defaults that the fresh LFO shows.
    auto three = LoadLfo("<LFO Name=\"L\"><UserTable>0.5 nan 0.25 inf x</UserTable></LFO>");
    ASSERT_TRUE(three->IsUserTableLoaded());
    LFO fresh;
    EXPECT_FLOAT_EQ(three->GetUserTable()[0], 0.5f);
    EXPECT_FLOAT_EQ(three->GetUserTable()[1], fresh.GetUserTable()[1]) << "nan is no number";
    EXPECT_FLOAT_EQ(three->GetUserTable()[2], 0.25f);
    EXPECT_FLOAT_EQ(three->GetUserTable()[3], fresh.GetUserTable()[3]) << "inf is no number";
    EXPECT_FLOAT_EQ(three->GetUserTable()[5], fresh.GetUserTable()[5]);
    EXPECT_FLOAT_EQ(three->GetUserTable()[256], 0.5f) << "the guard repeats entry 0";

    std::string many;
    // 300 numbers are more than the table takes. Entries 0 to 255 are filled and the rest dropped;
    // the number 256 must not land in the guard at index 256, which repeats entry 0 and so reads
    // 0.
    for (int i = 0; i < 300; ++i)
        many += std::to_string(i) + " ";
    auto full = LoadLfo("<LFO Name=\"L\"><UserTable>" + many + "</UserTable></LFO>");
    EXPECT_FLOAT_EQ(full->GetUserTable()[255], 255.0f);
    EXPECT_FLOAT_EQ(full->GetUserTable()[256], 0.0f);

    // Saved and loaded again: the same table.
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    three->SaveState(&document, io);
    auto again = std::make_unique<LFO>();
    again->LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current);
    // The bound is inclusive so that the guard entry is compared too. The tolerance allows for
    // rounding when the numbers are written as text.
    for (std::size_t i = 0; i <= LFO::kUserTablePoints; ++i)
        EXPECT_NEAR(again->GetUserTable()[i], three->GetUserTable()[i], 1e-5) << i;
}

TEST(LFOTest, DocumentsWithBadValuesRenderWithoutNaN)
{
    // Each attribute but Depth is out of range in its own way: an unknown waveform and mode, a
    // negative rate and rise, a smoothing time that is no number, and a delay whose frame count,
    // 4.8e34, fits no integer type. Only finite output is asked for, not particular values.
    auto lfo = LoadLfo("<LFO Name=\"L\" WaveFormType=\"42\" Retrigger=\"9\" Freq=\"-3\" DelayTime=\"1e30\" "
                       "RiseTime=\"-1\" Smooth=\"nan\" Depth=\"1\"/>");
    SourceRig rig(std::move(lfo), 48000.0f);
    auto* voice = rig.Start();
    for (int block = 0; block < 4; ++block)
        for (const float v : rig.Render(voice, 128))
            ASSERT_TRUE(std::isfinite(v));
}

TEST(LFOTest, ThePartnerFormatSavesTheOldNames)
{
    auto lfo = std::make_unique<LFO>(vyr::String("LFO 1"));
    lfo->SetParameter(LfoIds().freq, 3.0f);
    lfo->SetParameter(LfoIds().waveForm, static_cast<std::int32_t>(LfoWaveform::Triangle));
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext io;
    // This flag alone selects the old element and attribute names; the LFO itself is set up as
    // usual.
    io.legacyFormat = true;
    lfo->SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.RootElement();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "LfoEnvelope");
    EXPECT_FLOAT_EQ(node->FloatAttribute("LfoEnvelopeFreq"), 3.0f);
    EXPECT_EQ(node->IntAttribute("LfoEnvelopeType"), 3);
    // The trigger mode was never set, so this is the default of a new LFO written under its old
    // name.
    EXPECT_EQ(node->IntAttribute("EnableReTrigger"), 1);
    EXPECT_STREQ(node->Attribute("Version"), "1");
    // The new names must be absent, not merely accompanied by the old ones.
    EXPECT_EQ(node->Attribute("Freq"), nullptr);
    EXPECT_EQ(node->Attribute("WaveFormType"), nullptr);
}
