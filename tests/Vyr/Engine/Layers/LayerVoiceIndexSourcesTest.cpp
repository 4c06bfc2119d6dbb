// The sources that give a voice a value from where it stands among the others: "@Alternate" (made by layers),
// "@Unison", "@UnipolarUnison" and "@OrganPan" (made by programs).
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "Vyr/Engine/Layers/AlternateModulation.h"
#include "Vyr/Engine/Layers/OrganPan.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Layers/UnisonModulation.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Engine/Layers/VoiceIndexSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::AlternateModulation;
using vyr::ControlSignalSource;
using vyr::Event;
using vyr::Layer;
using vyr::OrganPan;
using vyr::RenderContext;
using vyr::String;
using vyr::UnisonModulation;
using vyr::VoiceContextRef;
using vyr::test::layer::NoteOn;
using vyr::test::layer::SourceProbe;

/** Starts voices on a source and renders their value. */
struct VoiceRig
{
    // The probe's constructor attaches a connection before the body runs, so the source already
    // has a reader when it is prepared. Blocks of up to 512 frames at 48 kHz leave room for the 64
    // frames that Play renders.
    explicit VoiceRig(ControlSignalSource& probed) : source(probed), probe(probed)
    {
        source.Prepare(512, 48000.0f);
    }
    ~VoiceRig() { context.SetCurrentVoice(nullptr); }

    /** A new voice for the key, unison index of count, started on the source; its value over one block. */
    float Play(int key, int index = 0, int count = 1, int starts = 1)
    {
        context.SetCurrentVoice(nullptr);
        VoiceContextRef voice = vyr::VoiceContextPool::Instance().Acquire();
        voice->Init(context, NoteOn(0, key), nullptr);
        // The unison place is set before the voice and the source start, so that a source reading
        // it at the start finds this voice's place and not a default.
        voice->SetUnison(index, count);
        voice->Start(context);
        context.SetCurrentVoice(voice.get());
        // Each pass acts as one connection starting the source for the voice. The voice and its
        // start event stay the same throughout, so a source with state of its own must not take a
        // repeat for a new voice.
        for (int i = 0; i < starts; ++i)
            source.StartVoice(context, voice->GetStartEvent());
        context.BeginBlock();
        context.GetArena().Rewind();
        const float value = probe.Render(context, context.GetElementState(source), 64);
        context.EndBlock(64);
        // Cleared before the local reference to the voice goes out of scope, so the context is not
        // left pointing at a voice that nothing here holds any longer.
        context.SetCurrentVoice(nullptr);
        return value;
    }

    // The probe is declared last and so destroyed first, detaching its connection while the
    // context still exists. The source is only referenced: the tests hold it in a shared pointer
    // declared before the rig, which keeps it alive through the detach.
    RenderContext context;
    ControlSignalSource& source;
    SourceProbe probe;
};

TEST(LayerVoiceIndexSourcesTest, AlternateGivesEachNewVoiceTheOppositeSign)
{
    vyr::test::layer::RegisterLayerUnits();
    auto alternate = std::make_shared<AlternateModulation>();
    EXPECT_EQ(alternate->GetName().Get(), "@Alternate");
    EXPECT_TRUE(alternate->IsBipolar());
    VoiceRig rig(*alternate);
    EXPECT_EQ(rig.Play(60), 1.0f) << "the first voice after construction gets +1";
    // A flip on every start would take this voice to -1 and back to +1. Getting -1 here and +1 for
    // the next key shows one flip per voice.
    EXPECT_EQ(rig.Play(60, 0, 1, 2), -1.0f) << "two connections starting one voice see one value";
    EXPECT_EQ(rig.Play(62), 1.0f);
    EXPECT_EQ(rig.Play(64), -1.0f);
}

TEST(LayerVoiceIndexSourcesTest, EachLayerMakesOneAlternatorOfItsOwnOnFirstUse)
{
    vyr::test::layer::LayerRig first;
    vyr::test::layer::LayerRig second;
    // With false the lookup only searches; with true it makes the source when there is none.
    // Nothing has asked this layer for one yet, so the search comes back null.
    EXPECT_EQ(first.layer->FindControlSignalSource(String("@Alternate"), false), nullptr);
    ControlSignalSource* made = first.layer->FindControlSignalSource(String("@Alternate"), true);
    ASSERT_NE(dynamic_cast<AlternateModulation*>(made), nullptr);
    EXPECT_FALSE(made->IsSavedWithParent()) << "built in";
    EXPECT_EQ(made->GetSampleRate(), 48000.0f) << "prepared with its layer";
    EXPECT_EQ(first.layer->FindControlSignalSource(String("@Alternate"), true), made)
        << "shared in the layer";
    ControlSignalSource* other = second.layer->FindControlSignalSource(String("@Alternate"), true);
    EXPECT_NE(other, made);
}

TEST(LayerVoiceIndexSourcesTest, UnisonSpreadsTheVoicesOfOneNote)
{
    struct Case
    {
        bool bipolar;
        int count;
        std::vector<float> values;
    };
    // Bipolar values are pairs of equal size and opposite sign, growing outwards to 1, with an odd
    // count putting index 0 in the centre: 5 voices give 0, then 0.5 and -0.5, then 1 and -1.
    // Unipolar values rise evenly as index / (count - 1), so index 1 of 4 gives 1/3. A lone voice
    // gets 0, which also avoids dividing by zero.
    const Case cases[] = {
        {true, 1, {0.0f}},
        {false, 1, {0.0f}},
        {true, 2, {1.0f, -1.0f}},
        {true, 3, {0.0f, 1.0f, -1.0f}},
        {true, 4, {0.5f, -0.5f, 1.0f, -1.0f}},
        {true, 5, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f}},
        {false, 4, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < c.count; ++i)
            EXPECT_FLOAT_EQ(UnisonModulation::ValueFor(i, c.count, c.bipolar),
                            c.values[static_cast<std::size_t>(i)])
                << (c.bipolar ? "bipolar" : "unipolar") << " " << i << " of " << c.count;

    vyr::test::layer::RegisterLayerUnits();
    auto unison = std::make_shared<UnisonModulation>(true);
    EXPECT_EQ(unison->GetName().Get(), "@Unison");
    VoiceRig rig(*unison);
    EXPECT_FLOAT_EQ(rig.Play(60, 2, 4), 1.0f);
    auto unipolar = std::make_shared<UnisonModulation>(false);
    EXPECT_EQ(unipolar->GetName().Get(), "@UnipolarUnison");
    EXPECT_FALSE(unipolar->IsBipolar());
}

TEST(LayerVoiceIndexSourcesTest, OrganPanAlternatesSidesClosingTowardsTheCentre)
{
    struct Case
    {
        int key;
        float value;
    };
    // Even keys give 0.5 - key / 254 and odd keys key / 254 - 0.5. Key 0 therefore stands at the
    // full 0.5, key 1 almost at -0.5, and key 127 lands exactly on 0 because 127 / 254 is one
    // half.
    for (const Case& c :
         {Case{0, 0.5f}, Case{1, 1.0f / 254.0f - 0.5f}, Case{60, 0.5f - 60.0f / 254.0f},
          Case{61, 61.0f / 254.0f - 0.5f}, Case{126, 0.5f - 126.0f / 254.0f}, Case{127, 0.0f}})
        EXPECT_EQ(OrganPan::ValueFor(c.key), c.value) << c.key;
    EXPECT_NEAR(OrganPan::ValueFor(61), -0.260f, 1e-3f);

    vyr::test::layer::RegisterLayerUnits();
    auto pan = std::make_shared<OrganPan>();
    VoiceRig rig(*pan);
    EXPECT_FLOAT_EQ(rig.Play(0), 0.5f);
    EXPECT_FLOAT_EQ(rig.Play(127), 0.0f);
}

TEST(LayerVoiceIndexSourcesTest, ProgramsMakeTheVoiceIndexSourcesByName)
{
    vyr::test::layer::RegisterLayerUnits();
    vyr::Program::RegisterParameters();
    // The maker answers null for a name it does not handle, so a caller has to check the result
    // before using it.
    EXPECT_EQ(vyr::MakeVoiceIndexSource(String("@Alternate")), nullptr) << "a layer's, not a program's";
    EXPECT_EQ(vyr::MakeVoiceIndexSource(String("@Random")), nullptr);

    auto program = std::make_shared<vyr::Program>();
    ControlSignalSource* organ = program->FindControlSignalSource(String("@OrganPan"), true);
    EXPECT_NE(dynamic_cast<OrganPan*>(organ), nullptr);
    ControlSignalSource* unison = program->FindControlSignalSource(String("@UnipolarUnison"), true);
    ASSERT_NE(dynamic_cast<UnisonModulation*>(unison), nullptr);
    EXPECT_FALSE(unison->IsBipolar());
    // Asking again with true must return the source made above, so that everything in the program
    // that names it reads one instance.
    EXPECT_EQ(program->FindControlSignalSource(String("@OrganPan"), true), organ);
}
} // namespace
