// The glide a layer owns: the ramp of each glide set-up, constant and proportional times, the curve, the
// slide from the previous mono note, legato re-targets, the start event's tune, and the layer's glide
// parameters.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vyr::Event;
using vyr::Layer;
using vyr::Portamento;
using vyr::PortamentoState;
using vyr::RenderContext;
using vyr::String;
using vyr::VoiceContextRef;
using vyr::test::layer::NoteOn;
using vyr::test::layer::SourceProbe;

/** A glide of its own with one voice at a time, rendered block by block. */
struct GlideRig
{
    // The glide and the context must be given the same sample rate, since ramp lengths are counted
    // in frames: 0.03 s at 48000 Hz gives 1440.
    explicit GlideRig(float glideTime = 0.03f, float sampleRate = 48000.0f)
    {
        vyr::test::layer::RegisterLayerUnits();
        glide = std::make_shared<Portamento>(String("Portamento"), glideTime, 0.0f);
        glide->Prepare(512, sampleRate);
        context.SetSampleRate(sampleRate);
        probe = std::make_unique<SourceProbe>(*glide);
    }
    // The context points to the voice without owning it, and the voice member is destroyed before
    // the context, so the pointer is cleared first.
    ~GlideRig() { context.SetCurrentVoice(nullptr); }

    /** A started voice for the key; every glide set-up after this is the voice's. */
    void Voice(int key, float tune = 0.0f)
    {
        // Detaches the old voice before the assignment below lets go of it.
        context.SetCurrentVoice(nullptr);
        voice = vyr::VoiceContextPool::Instance().Acquire();
        Event start = NoteOn(0, key);
        start.note.tune = tune;
        voice->Init(context, start, nullptr);
        voice->Start(context);
        // Must come before StartVoice and any glide set-up, because the glide's state is looked up
        // through the context's current voice.
        context.SetCurrentVoice(voice.get());
        glide->StartVoice(context, voice->GetStartEvent());
    }

    PortamentoState& State() { return *static_cast<PortamentoState*>(context.GetElementState(*glide)); }

    /** Renders a block and gives its first value. */
    float Render(std::uint32_t frames)
    {
        context.BeginBlock();
        // Memory taken in earlier blocks is reused here. Only a float leaves this method, so no
        // caller holds a pointer into the arena.
        context.GetArena().Rewind();
        const float value = probe->Render(context, &State(), frames);
        context.EndBlock(frames);
        return value;
    }

    RenderContext context;
    std::shared_ptr<Portamento> glide;
    std::unique_ptr<SourceProbe> probe;
    VoiceContextRef voice;
};

TEST(LayerPortamentoTest, AConstantTimeGlideReachesItsNoteAfterTheGlideTimeAndHoldsThere)
{
    GlideRig rig;
    rig.Voice(64);
    EXPECT_TRUE(rig.State().ramp.done) << "a plain start does not glide";
    rig.glide->StartGlideFrom(rig.context, NoteOn(0, 60));
    EXPECT_EQ(rig.State().ramp.length, 1440u) << "0.03 s at 48 kHz";

    // Each render gives its first value, so these four sample the 1440-frame ramp at frames 0,
    // 480, 960 and 1440: -4, -2.67, -1.33 and 0.
    EXPECT_FLOAT_EQ(rig.Render(480), -4.0f);
    EXPECT_NEAR(rig.Render(480), -4.0f * 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(rig.Render(480), -4.0f / 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.Render(480), 0.0f);
    EXPECT_TRUE(rig.State().IsOutputConstant()) << "a finished glide holds one value";
    EXPECT_FLOAT_EQ(rig.Render(64), 0.0f);
}

TEST(LayerPortamentoTest, AProportionalGlideTakesItsTimePerSemitone)
{
    GlideRig rig(0.1f);
    rig.glide->SetMode(Portamento::kProportionalTime);
    rig.Voice(72);
    rig.glide->StartGlideFrom(rig.context, NoteOn(0, 60));
    // 12 semitones * 0.1 s * 48000 Hz = 57600 frames.
    EXPECT_EQ(rig.State().ramp.length, 57600u) << "an octave at 0.1 s per semitone lasts 1.2 s";

    rig.Voice(60);
    rig.glide->StartGlideFrom(rig.context, NoteOn(0, 60));
    EXPECT_TRUE(rig.State().ramp.done) << "no interval, no glide";
    EXPECT_FLOAT_EQ(rig.Render(32), 0.0f);
}

TEST(LayerPortamentoTest, TheCurveShapesTheRampAndAZeroTimeJumps)
{
    struct Case
    {
        float curve;
        double curvature;
    };
    // The expected values follow (1 - curve) / 2, so 0.5 gives 0.25, except that the ends stop at
    // 0.0001 and 0.9999 instead of reaching 0 and 1.
    for (const Case& c : {Case{0.0f, 0.5}, Case{1.0f, 0.0001}, Case{-1.0f, 0.9999}, Case{0.5f, 0.25}})
    {
        GlideRig rig;
        // Set ahead of the glide, as the ramp already has its curvature when the set-up returns.
        Portamento::SetCurve(rig.glide->GetLiveState(), c.curve);
        rig.Voice(62);
        rig.glide->StartGlideFrom(rig.context, NoteOn(0, 50));
        EXPECT_DOUBLE_EQ(rig.State().ramp.curvature, c.curvature) << c.curve;
    }

    GlideRig instant(0.0f);
    instant.Voice(62);
    instant.glide->StartGlideFrom(instant.context, NoteOn(0, 50));
    EXPECT_FLOAT_EQ(instant.Render(32), 0.0f) << "a glide time of 0 is at the note at once";
}

TEST(LayerPortamentoTest, ASlideStartsWhereThePreviousMonoNoteStood)
{
    GlideRig rig;
    rig.Voice(60);
    // With no earlier slide to go on from, the event's key is the start: 48 - 60 = -12. The
    // voice's own key becomes the last note at once.
    rig.glide->StartSlide(rig.context, NoteOn(0, 48));
    EXPECT_EQ(rig.glide->GetLastNote(), 60);
    EXPECT_FLOAT_EQ(rig.Render(720), -12.0f) << "before any slide, from the note of the event";
    EXPECT_NEAR(rig.glide->GetLastOffset(), -6.0f, 1e-5f) << "half way after half the glide time";

    rig.Voice(67);
    // The event has the voice's own key, which alone would give an offset of 0. The start comes
    // from the last note and offset instead: 60 - 6 = 54, and 54 - 67 = -13.
    rig.glide->StartSlide(rig.context, NoteOn(0, 67));
    EXPECT_NEAR(rig.Render(32), 54.0f - 67.0f, 1e-5f) << "from the half-way pitch";
}

TEST(LayerPortamentoTest, ALegatoRetargetGoesOnFromTheCurrentOffsetWithoutAJump)
{
    GlideRig rig;
    rig.Voice(60);
    rig.glide->StartGlideFrom(rig.context, NoteOn(0, 48));
    rig.Render(720);
    // Copied, because the re-target rewrites the ramp in place.
    const double halfWay = rig.State().ramp.current;
    ASSERT_NEAR(halfWay, -6.0, 1e-5);

    rig.glide->NoteOn(rig.context, NoteOn(0, 64));
    EXPECT_EQ(rig.State().ramp.start, halfWay);
    EXPECT_EQ(rig.State().ramp.end, 4.0);
    EXPECT_NEAR(rig.Render(32), -6.0f, 1e-5f);
    // The last note stays the key the voice started with, not the 64 it now glides to, as offsets
    // are measured from that key.
    EXPECT_EQ(rig.glide->GetLastNote(), 60);
}

TEST(LayerPortamentoTest, TheStartEventsTuneFollowsTheGlide)
{
    // Ten seconds are 480000 frames, so 32 of them move the pitch by about 0.0001 semitones. The
    // offset is still near -2, and the tune near 0.5 - 2 = -1.5.
    GlideRig rig(10.0f);
    rig.Voice(64, 0.5f);
    rig.glide->StartGlideFrom(rig.context, NoteOn(0, 62));
    rig.Render(32);
    const float offset = static_cast<float>(rig.State().ramp.current);
    EXPECT_NEAR(offset, -2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rig.voice->GetStartEvent().note.tune, 0.5f + offset);
}

TEST(LayerPortamentoTest, TheLayersGlideParametersDriveItsPortamento)
{
    vyr::test::layer::LayerRig rig;
    Portamento& glide = *rig.layer->GetPortamento();
    EXPECT_EQ(glide.GetName().Get(), "Portamento");
    EXPECT_FALSE(glide.IsSavedWithParent()) << "built in: never written to the document";
    EXPECT_EQ(rig.layer->FindControlSignalSource(String("Portamento"), false), &glide);
    EXPECT_FLOAT_EQ(rig.layer->GetParameter<float>(Layer::GetPortamentoTimeId()), 0.03f);

    rig.layer->SetParameter(Layer::GetPortamentoTimeId(), 0.5f);
    rig.layer->SetParameter(Layer::GetPortamentoCurveId(), -0.25f);
    rig.layer->SetParameter(Layer::GetPortamentoModeId(), std::int32_t{1});
    // A block is rendered before the glide is read, so the test also holds if parameters are taken
    // over only while rendering.
    rig.Render();
    EXPECT_FLOAT_EQ(Portamento::GetTime(glide.GetLiveState()), 0.5f);
    EXPECT_FLOAT_EQ(Portamento::GetCurve(glide.GetLiveState()), -0.25f);
    EXPECT_EQ(glide.GetMode(), Portamento::kProportionalTime);
    EXPECT_FLOAT_EQ(rig.layer->GetParameter<float>(Layer::GetPortamentoTimeId()), 0.5f);
}
} // namespace
