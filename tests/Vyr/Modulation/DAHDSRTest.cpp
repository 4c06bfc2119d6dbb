// The DAHDSR envelope: the default amplitude envelope and its velocity response, its parameter names old and
// new, and its XML in the current and the legacy form.
#include "EnvelopeTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Modulation/DAHDSR.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::DAHDSR;
using vyr::MultiPointEnvelope;
using vyr::test::EnvelopeRig;
using Stage = vyr::ControlSignalSourceState::Stage;

// The tests use two sets of ids: these for the names this envelope gives its segments, and
// BaseIds() for what it inherits, the velocity response, the retrigger modes and the numbered
// steps.
const DAHDSR::ParameterIds& DahdsrIds()
{
    return DAHDSR::GetParameterIds();
}

const MultiPointEnvelope::ParameterIds& BaseIds()
{
    return MultiPointEnvelope::GetParameterIds();
}

/** The node of an envelope saved with the given options. */
const tinyxml2::XMLElement* Save(DAHDSR& envelope, tinyxml2::XMLDocument& document, bool legacy)
{
    // The returned node belongs to the caller's document and lives only as long as that does. The
    // first child is returned, so each save needs a fresh document; in a used one the earlier node
    // would come back.
    vyr::ElementIOContext io;
    io.legacyFormat = legacy;
    envelope.SaveState(&document, io);
    return document.FirstChildElement();
}

/** A fresh envelope loaded from XML text. */
std::unique_ptr<DAHDSR> Load(const char* text, int documentFormat)
{
    // The document ends with this function, while the envelope lives on. The checks are EXPECT and
    // not ASSERT because a fatal assertion can only be used in a function returning void.
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    auto envelope = std::make_unique<DAHDSR>();
    EXPECT_TRUE(envelope->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, documentFormat));
    return envelope;
}
} // namespace

TEST(DAHDSRTest, ANewEnvelopeHoldsFullLevelAndReleasesInFiftyMilliseconds)
{
    EnvelopeRig rig(std::make_unique<DAHDSR>("Env"), 48000.0f);
    vyr::VoiceContext* voice = rig.Start();
    for (int block = 0; block < 3; ++block)
        for (float value : rig.Render(voice, 128))
            ASSERT_FLOAT_EQ(value, 1.0f);
    rig.NoteOff(voice);
    // 50 ms at 48 kHz: 2,400 samples, 75 steps of 32, in a straight line.
    const std::vector<float> release = rig.RenderSteps(voice, 2400, 32);
    for (std::size_t k = 0; k < 75; ++k)
        ASSERT_NEAR(release[k], 1.0f - static_cast<float>(k) * 32.0f / 2400.0f, 1e-5f) << k;
    // 75 steps of 32 are exactly 2,400 samples, so the level is 0 here, but the end stage is only
    // checked after one more step has been rendered.
    EXPECT_NEAR(release[75], 0.0f, 1e-6f);
    rig.Render(voice, 32);
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd);
}

TEST(DAHDSRTest, TheDefaultAmpEnvelopeAtVelocity64GivesTheCubicGain)
{
    std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault("Amp. Env");
    EXPECT_EQ(envelope->GetName().Get(), "Amp. Env");
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(DahdsrIds().attackCurve), 0.5f);
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(DahdsrIds().decayCurve), -0.97f);
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(DahdsrIds().releaseCurve), -0.97f);
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(BaseIds().velocityAmount), 0.83f);
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(DahdsrIds().releaseTime), 0.05f);
    EXPECT_FLOAT_EQ(envelope->GetParameter<float>(DahdsrIds().sustainLevel), 1.0f);

    EnvelopeRig rig(std::move(envelope), 48000.0f);
    vyr::VoiceContext* voice = rig.Start(64);
    // The gain is the cube of velocity / 127, scaled by the amount, on a floor of 1 minus the
    // amount: 0.504^3 = 0.128, times 0.83 is 0.106, plus 0.17 gives 0.276. Full velocity would
    // give 1.
    const float expected = std::pow(64.0f / 127.0f, 3.0f) * 0.83f + 0.17f;
    EXPECT_NEAR(expected, 0.276f, 5e-4f);
    for (float value : rig.Render(voice, 128))
        EXPECT_NEAR(value, expected, 1e-5f);
    // The same gain can be read from the voice's state. As the envelope holds full level here,
    // output and gain are equal.
    EXPECT_NEAR(rig.StateOf(voice).velocityGain, expected, 1e-5f);
}

TEST(DAHDSRTest, ZeroSustainWaitsAtZeroForTheNoteOff)
{
    auto envelope = std::make_unique<DAHDSR>("Env");
    envelope->SetParameter(DahdsrIds().decayTime, vyr::test::Samples(64));
    envelope->SetParameter(DahdsrIds().sustainLevel, 0.0f);
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* voice = rig.Start();
    // 128 samples take the run past its decay of 64 and into the sustain.
    rig.Render(voice, 128);
    for (int block = 0; block < 4; ++block)
        EXPECT_FLOAT_EQ(rig.Render(voice, 128)[0], 0.0f);
    // A level of 0 alone does not end the envelope. If it did, the voice would count as finished
    // while its key is still held.
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageStart) << "still waiting";
    rig.NoteOff(voice);
    // The release of 50 ms is 1,638.4 samples at this rate; 1,792 are 14 whole blocks of 128 and
    // reach past it.
    rig.RenderSteps(voice, 1792, 128);
    EXPECT_EQ(rig.StateOf(voice).GetStage(), Stage::kStageEnd) << "finished after the release time";
}

TEST(DAHDSRTest, LegatoRestartRunsTheDelayFromWhereTheRunStands)
{
    auto envelope = std::make_unique<DAHDSR>("Env");
    envelope->SetParameter(BaseIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
    envelope->SetParameter(DahdsrIds().sustainLevel, 0.6f);
    envelope->SetParameter(DahdsrIds().attackTime, vyr::test::Samples(64));
    EnvelopeRig rig(std::move(envelope));
    vyr::VoiceContext* first = rig.Start();
    // In legato mode the run is shared, so it is rendered without a voice.
    rig.Render(nullptr, 128);
    rig.NoteOff(first);
    rig.Render(nullptr, 32);
    // Released, but the 50 ms release has barely begun; a new note restarts from there.
    const float standing = rig.Render(nullptr, 32).back();
    rig.Start();
    const std::vector<float> values = rig.Render(nullptr, 64);
    EXPECT_NEAR(standing, 0.6f, 0.05f);
    EXPECT_FLOAT_EQ(values[0], 0.0f) << "a delay of 0 jumps to 0 before the attack";
    // The attack of 64 samples rises from 0 to full level and not to the sustain of 0.6, so it
    // stands at 0.5 after 32.
    EXPECT_FLOAT_EQ(values[1], 0.5f);
}

TEST(DAHDSRTest, GenericIdsAndLegacyNamesFindTheirParameters)
{
    DAHDSR envelope("Env");
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The index is the generic position and must stay as it is. The attack's curve comes before
    // its time, at positions 3 and 4, whereas decay and release have the time first.
    const vyr::ParameterId byPosition[] = {BaseIds().velocityAmount,  BaseIds().velocitySensitivity,
                                           DahdsrIds().delayTime,           DahdsrIds().attackCurve,
                                           DahdsrIds().attackTime,          DahdsrIds().holdTime,
                                           DahdsrIds().decayTime,           DahdsrIds().decayCurve,
                                           DahdsrIds().sustainLevel,        DahdsrIds().releaseTime,
                                           DahdsrIds().releaseCurve,        BaseIds().retrigger,
                                           BaseIds().noteOffRetrigger};
    for (std::uint32_t k = 0; k < std::size(byPosition); ++k)
        EXPECT_EQ(envelope.ResolveParameterId(generic.GetId(k)), byPosition[k]) << "Param" << k;
    // Step 3 is the decay, so the level it ends on is the sustain level; step 4 is the release.
    EXPECT_EQ(envelope.ResolveParameterId(BaseIds().stepLevel[3]), DahdsrIds().sustainLevel);
    EXPECT_EQ(envelope.ResolveParameterId(BaseIds().stepTime[4]), DahdsrIds().releaseTime);
    // The legacy names count differently from the step ids: 0 is the attack and 2 the decay, with
    // no delay before them. The name for step 1 leads to no parameter, which is reported as id 0.
    EXPECT_EQ(envelope.GetParameterId("EnvStep0>Time"), DahdsrIds().attackTime);
    EXPECT_EQ(envelope.GetParameterId("EnvStep2>Time"), DahdsrIds().decayTime);
    EXPECT_EQ(envelope.GetParameterId("EnvStep1>Time"), 0u);
    EXPECT_EQ(envelope.GetParameterId("SustainLevel"), DahdsrIds().sustainLevel);
}

TEST(DAHDSRTest, SavesOnlyItsOwnNodeAndLoadsItBack)
{
    auto source = DAHDSR::CreateDefault("Amp. Env");
    // These values differ from those CreateDefault gives, so reading them back shows that they
    // went through the document.
    source->SetParameter(DahdsrIds().attackTime, 0.2f);
    source->SetParameter(DahdsrIds().sustainLevel, 0.4f);
    source->SetParameter(BaseIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* node = Save(*source, document, false);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "DAHDSR");
    EXPECT_EQ(node->FirstChildElement("ControlSignalSources"), nullptr);
    EXPECT_EQ(node->FirstChildElement("EventProcessors"), nullptr);
    // The compatibility attribute is written only when the flag is on. Its mere presence turns the
    // flag on at load, so writing it with a value of 0 would change the envelope.
    EXPECT_EQ(node->Attribute("ShouldFakeHalvaneReleaseTriggerBug"), nullptr);

    // The target starts as a plain envelope and not from CreateDefault, so the curve of -0.97 and
    // the amount of 0.83 checked below must come from the node.
    DAHDSR loaded;
    ASSERT_TRUE(loaded.LoadState(node, vyr::ElementLoadContext{}, vyr::DocumentFormat::current));
    EXPECT_EQ(loaded.GetName().Get(), "Amp. Env");
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(DahdsrIds().attackTime), 0.2f);
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(DahdsrIds().sustainLevel), 0.4f);
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(DahdsrIds().decayCurve), -0.97f);
    EXPECT_FLOAT_EQ(loaded.GetParameter<float>(BaseIds().velocityAmount), 0.83f);
    EXPECT_EQ(loaded.GetTriggerMode(), MultiPointEnvelope::kLegato);
    EXPECT_FALSE(loaded.HasReleaseTriggerCompatibility());
    // The decay ends at step 3, where the run waits, and a note-off sends it on to step 4.
    EXPECT_EQ(loaded.GetReleaseStep(), std::optional<std::int32_t>(4))
        << "loop and release are the constructor's";
    EXPECT_EQ(loaded.GetLoopStart(), std::optional<std::int32_t>(3));
    // After a load the live state is marked for a restart, so the shared run does not carry on
    // from an earlier position.
    EXPECT_TRUE(static_cast<vyr::MultiPointEnvelopeState*>(loaded.GetLiveState())->restartPending);
}

TEST(DAHDSRTest, TheLegacyFormatWritesTheOlderAHDSRNode)
{
    auto source = DAHDSR::CreateDefault("Amp. Env");
    source->SetParameter(BaseIds().retrigger, static_cast<std::int32_t>(MultiPointEnvelope::kLegato));
    source->SetReleaseTriggerCompatibility(true);
    tinyxml2::XMLDocument document;
    // The legacy form changes the node's name and stores the retrigger mode as EnableReTrigger,
    // where legato is 2. The compatibility flag is on but is left out here.
    const tinyxml2::XMLElement* node = Save(*source, document, true);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "AHDSR");
    EXPECT_STREQ(node->Attribute("EnableReTrigger"), "2");
    EXPECT_STREQ(node->Attribute("Version"), "1");
    EXPECT_EQ(node->Attribute("Retrigger"), nullptr);
    EXPECT_EQ(node->Attribute("ShouldFakeHalvaneReleaseTriggerBug"), nullptr);

    // A second document is needed because Save() returns the first child, which in the used one is
    // the AHDSR node.
    tinyxml2::XMLDocument current;
    source->SetReleaseTriggerCompatibility(true);
    EXPECT_STREQ(Save(*source, current, false)->Attribute("ShouldFakeHalvaneReleaseTriggerBug"), "1");
}

TEST(DAHDSRTest, LegacyDocumentsGetTheCurvesAndDefaultsTheyMeant)
{
    // What a legacy node leaves out does not all come from CreateDefault: the attack curve becomes
    // 0 and not 0.5, and the velocity amount 0.8 and not 0.83. The other two curves and the
    // release time match it.
    auto amp =
        Load(R"(<AHDSR Name="Amp. Env" AttackTime="0.1" SustainLevel="0.7"/>)", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(DahdsrIds().attackCurve), 0.0f) << "as loaded";
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(DahdsrIds().decayCurve), -0.97f);
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(DahdsrIds().releaseCurve), -0.97f);
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(DahdsrIds().releaseTime), 0.05f);
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(BaseIds().velocityAmount), 0.8f);
    EXPECT_FLOAT_EQ(amp->GetParameter<float>(DahdsrIds().sustainLevel), 0.7f);
    EXPECT_TRUE(amp->HasReleaseTriggerCompatibility());

    // Attributes that are present win over the legacy defaults: each of the three values here
    // differs from the one the envelope above was given.
    auto curved = Load(R"(<AHDSR Name="Amp. Env" AttackCurve="0.3" ReleaseTime="1.5" VelocityAmount="0.2"/>)",
                       vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(curved->GetParameter<float>(DahdsrIds().attackCurve), 0.3f);
    EXPECT_FLOAT_EQ(curved->GetParameter<float>(DahdsrIds().releaseTime), 1.5f);
    EXPECT_FLOAT_EQ(curved->GetParameter<float>(BaseIds().velocityAmount), 0.2f);

    // The name decides here: an envelope called "Pitch Env" has no release step. In a legacy
    // document its sustain also becomes 0, although the node says 0.7, while the amplitude
    // envelope above keeps its 0.7.
    auto pitch = Load(R"(<AHDSR Name="Pitch Env" SustainLevel="0.7"/>)", vyr::DocumentFormat::legacy);
    EXPECT_EQ(pitch->GetReleaseStep(), std::nullopt);
    EXPECT_FLOAT_EQ(pitch->GetParameter<float>(DahdsrIds().sustainLevel), 0.0f);
    EXPECT_FLOAT_EQ(pitch->GetParameter<float>(BaseIds().velocityAmount), 0.8f)
        << "the missing attribute wins";

    // In the current format the name still takes the release step away, but the saved sustain
    // level is kept and the compatibility flag stays off.
    auto current = Load(R"(<DAHDSR Name="Pitch Env" SustainLevel="0.7"/>)", vyr::DocumentFormat::current);
    EXPECT_EQ(current->GetReleaseStep(), std::nullopt) << "a pitch envelope never releases";
    EXPECT_FLOAT_EQ(current->GetParameter<float>(DahdsrIds().sustainLevel), 0.7f);
    EXPECT_FALSE(current->HasReleaseTriggerCompatibility());

    auto flagged =
        Load(R"(<DAHDSR Name="X" ShouldFakeHalvaneReleaseTriggerBug="0"/>)", vyr::DocumentFormat::current);
    EXPECT_TRUE(flagged->HasReleaseTriggerCompatibility()) << "the attribute counts whatever its value";
}
