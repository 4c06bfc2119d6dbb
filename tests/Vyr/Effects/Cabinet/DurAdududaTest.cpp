// Riradu Ravez through its own entry and the engine path: its parameters and texts, generic ids, older
// documents, the default wet convolution and its tail, a model swept on the audio thread (as a pending or
// modulated value arrives there) that allocates nothing there and is built by the update thread, and a
// sounding voice that hands over to a new model.
#include "Vyr/Effects/Cabinet/DurAdududa.h"

#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::DurAdududa;
using vyr::DurAdududaState;
using vyr::test::effects::EffectHarness;

// Registration comes first because the factory is then asked for the element by its name. The cast
// is unchecked, so the name given to Create must stand for a DurAdududa.
std::shared_ptr<DurAdududa> MakeCabinet()
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("DurAdududa"));
    return std::static_pointer_cast<DurAdududa>(made);
}

// Convolving a single 1.0 yields the response itself, so a test can compare the output with the
// stored response sample by sample. `at` must be below `length`, since the write is not checked.
std::vector<float> CabinetTestImpulse(std::size_t length, std::size_t at = 0)
{
    std::vector<float> x(length, 0.0f);
    x[at] = 1.0f;
    return x;
}

/** A cabinet set to `model` in the voices of a rig, with `voices` voices in the pool. */
struct VoiceCabinet
{
    // Members are initialised in the order they are declared, not in the order of this list.
    // `reserved` comes first, so its comma expression reserves the pool's voices before the rig
    // exists, and only then is the cabinet made.
    explicit VoiceCabinet(std::int32_t model, std::size_t voices = 4)
        : reserved((vyr::VoiceContextPool::Instance().Reserve(voices), true)), cabinet(MakeCabinet())
    {
        cabinet->SetParameter(DurAdududa::GetModelId(), model);
        rig.Insert(cabinet);
    }

    // Holds no information: it is there to run the reservation ahead of `rig`. Tests also unpack
    // this struct with structured bindings as reserved, rig, cabinet, so a change of order or a
    // new member breaks them.
    bool reserved;
    vyr::test::effects::EffectRig rig{vyr::test::effects::Placement::PerVoice};
    std::shared_ptr<DurAdududa> cabinet;
};

/** "@Alternate" moves each new voice's Model a whole range (ratio 5) up or down from the set value. */
void AlternateTheModel(DurAdududa& cabinet, const char* name)
{
    vyr::ModulationRequest request;
    request.name = name;
    request.parameterId = DurAdududa::GetModelId();
    request.source = "@Alternate";
    request.ratio = 5.0f;
    cabinet.AddConnection(request, true);
}

TEST(DurAdududa, ParametersTextsAndGenericIds)
{
    auto cabinet = MakeCabinet();
    EXPECT_EQ(cabinet->GetParameter<float>(DurAdududa::GetMixId()), 1.0f);
    EXPECT_EQ(cabinet->GetParameter<float>(DurAdududa::GetSpreadId()), 1.0f);
    EXPECT_EQ(cabinet->GetParameter<std::int32_t>(DurAdududa::GetModelId()), 0);
    auto& registry = vyr::ParameterRegistry::Instance();
    const auto* model = registry.Find<std::int32_t>(DurAdududa::GetModelId());
    const auto* mic = registry.Find<std::int32_t>(DurAdududa::GetMicTypeId());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(mic, nullptr);
    // The models run from 0 to 14, so 0 and 14 are the two ends and 15 is the first value without
    // a name.
    EXPECT_EQ(model->ValueToText(nullptr, 0), vyr::String("Amp - Allston Classic"));
    EXPECT_EQ(model->ValueToText(nullptr, 14), vyr::String("FX - Sweep"));
    EXPECT_EQ(model->ValueToText(nullptr, 15), vyr::String("Unknown"));
    EXPECT_EQ(mic->ValueToText(nullptr, 2), vyr::String("Ribbon"));
    EXPECT_EQ(mic->ValueToText(nullptr, 3), vyr::String("Unknown"));
    EXPECT_EQ(mic->ValueToText(nullptr, -1), vyr::String("Unknown"));

    // Generic ids address parameters by position, so the order of `ids` is part of what is tested:
    // Mix, Separation, Spread, Model, MicType.
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    const vyr::ParameterId ids[] = {DurAdududa::GetMixId(), DurAdududa::GetSeparationId(), DurAdududa::GetSpreadId(),
                                    DurAdududa::GetModelId(), DurAdududa::GetMicTypeId()};
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(cabinet->ResolveParameterId(generic.GetId(i)), ids[i]) << "generic " << i;
    // With five parameters, index 5 has none behind it, and the generic id comes back unchanged.
    EXPECT_EQ(cabinet->ResolveParameterId(generic.GetId(5)), generic.GetId(5));

    cabinet->SetParameter(DurAdududa::GetSeparationId(), 99.0f);
    EXPECT_EQ(cabinet->GetParameter<float>(DurAdududa::GetSeparationId()), 30.0f) << "the setter clamps";
}

TEST(DurAdududa, OlderDocumentsReadTheirNamesAndCurrentOnesDoNot)
{
    // No value here equals its parameter's default, so each check below can tell an attribute that
    // was read from one that was ignored.
    const std::string older =
        "DurAdududaMix=\"50\" DurAdududaMicSeparation=\"-12\" DurAdududaMicSpread=\"0.25\" DurAdududaModel=\"7\" "
        "DurAdududaMicType=\"2\"";
    for (const int format : {vyr::DocumentFormat::legacy, vyr::DocumentFormat::current})
    {
        tinyxml2::XMLDocument document;
        document.Parse(("<DurAdududa " + older + "/>").c_str());
        auto cabinet = MakeCabinet();
        cabinet->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, format);
        const bool legacy = format == vyr::DocumentFormat::legacy;
        // The older Mix is in percent, so 50 becomes 0.5, while the other four values are taken
        // over as written. In the current format these names mean nothing and the defaults stay.
        EXPECT_FLOAT_EQ(cabinet->GetParameter<float>(DurAdududa::GetMixId()), legacy ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(cabinet->GetParameter<float>(DurAdududa::GetSeparationId()), legacy ? -12.0f : 0.0f);
        EXPECT_FLOAT_EQ(cabinet->GetParameter<float>(DurAdududa::GetSpreadId()), legacy ? 0.25f : 1.0f);
        EXPECT_EQ(cabinet->GetParameter<std::int32_t>(DurAdududa::GetModelId()), legacy ? 7 : 0);
        EXPECT_EQ(cabinet->GetParameter<std::int32_t>(DurAdududa::GetMicTypeId()), legacy ? 2 : 0);
    }
}

TEST(DurAdududa, DefaultsPlayTheWetFirstResponseWithItsTail)
{
    auto cabinet = MakeCabinet();
    EffectHarness harness(cabinet, vyr::ChannelLayout::Mono, 48000.0f);
    const vyr::dsp::CabinetResponses* responses = cabinet->GetResponses();
    ASSERT_NE(responses, nullptr);
    // Entry (0, 0) is the first model with the first microphone type, which are the defaults of a
    // new cabinet.
    const std::vector<float>& h = responses->GetResponse(responses->EntryOf(0, 0));
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), static_cast<std::int32_t>(h.size()));
    // The stored response is converted to the host rate: 880 * 48000 / 44100 = 957.8, which gives
    // 958 samples.
    EXPECT_EQ(h.size(), 958u) << "880 samples at 44.1 kHz";
    // Blocks of 37 do not divide 2048, so the response has to carry over block edges at uneven
    // places. The default Mix of 1 leaves no dry impulse in the output, which is why it can be
    // compared with h directly.
    const std::vector<float> out = harness.RunMono(CabinetTestImpulse(2048), 37);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], i < h.size() ? h[i] : 0.0f, 1e-6f) << i;
}

TEST(DurAdududa, AModelChangeOnTheAudioThreadOnlyAsksAndTheUpdateThreadBuilds)
{
    using namespace vyr::test::effects;
    // The reservation is made before the rig is built, in the same order as VoiceCabinet keeps.
    vyr::VoiceContextPool::Instance().Reserve(4);
    EffectRig rig(Placement::Insert);
    auto cabinet = MakeCabinet();
    rig.Insert(cabinet);
    rig.SetSignal(60, Noise(4096, 7, 0.3f));
    rig.SetLooping(true);
    rig.RenderBlock(128, {NoteOnAt(0, 60).event});
    // A second block without events, so that the start of the note and the first use of each
    // buffer lie before the allocation check.
    rig.RenderBlock(128, {});
    auto& live = *static_cast<DurAdududaState*>(cabinet->GetLiveState());
    // The engine's address serves as evidence: as long as GetCurrent returns the same pointer, no
    // other engine has taken over.
    const vyr::ConvolutionEngine* before = live.cabinet->GetProcessor().GetCurrent();
    ASSERT_NE(before, nullptr);
    {
        // The apply step runs the setter on the live state, on this (the audio) thread.
        vyr::test::ScopedAllocationCheck check;
        // One change per block, so each of the 14 models is applied on its own before the next is
        // asked for.
        for (std::int32_t m = 1; m < 15; ++m)
        {
            cabinet->SetParameterDeferred(DurAdududa::GetModelId(), m, true);
            rig.RenderBlock(128, {});
        }
        // The live settings already hold the last model while the old engine still plays: the
        // value arrives at once, the engine later.
        EXPECT_EQ(live.settings.model.Load(), 14);
        EXPECT_EQ(live.cabinet->GetProcessor().GetCurrent(), before) << "nothing was built on the audio thread";
    }
    // Waiting stays outside the allocation check. The block after it is the one that picks up the
    // finished engine and starts the fade, so the pending engine can be seen only then.
    cabinet->WaitForRebuild();
    rig.RenderBlock(128, {});
    EXPECT_NE(live.cabinet->GetProcessor().GetPending(), nullptr) << "the new engine fades in";
}

TEST(DurAdududa, ARebuiltEngineTakesOverAfterTheFade)
{
    auto cabinet = MakeCabinet();
    EffectHarness harness(cabinet, vyr::ChannelLayout::Stereo, 48000.0f);
    // A first block with the default model puts an engine in place for the new one to replace.
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    cabinet->SetParameterDeferred(DurAdududa::GetModelId(), 14, true);
    // This block applies the deferred value, which is what asks for the rebuild. Waiting before it
    // would find nothing to wait for.
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    cabinet->WaitForRebuild();
    // 10 ms of the old engine fading, then Model 14's response from empty history.
    harness.Run({std::vector<float>(1024, 0.0f)}, 64);
    const vyr::dsp::CabinetResponses* responses = cabinet->GetResponses();
    const std::vector<float>& h = responses->GetResponse(responses->EntryOf(14, 0));
    // The fade takes 480 samples at 48 kHz and the 1024 silent ones cover it, so this impulse
    // meets the new engine alone. Silence also keeps the history empty, or older input would add
    // to the response.
    const auto out = harness.Run({CabinetTestImpulse(2048)}, 64);
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(out[0][i], h[i], 1e-6f) << i;
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), static_cast<std::int32_t>(h.size()));
}

TEST(DurAdududa, VoicesRunTheElementsKernelWithMemoryFromTheirArena)
{
    using namespace vyr::test::effects;
    VoiceCabinet voices(9);
    auto& [reserved, rig, cabinet] = voices;
    // At 48 kHz, 5 ms are 240 samples. The wait below lets the rebuild for this value finish
    // before any voice starts.
    cabinet->SetParameter(DurAdududa::GetSeparationId(), 5.0f);
    cabinet->WaitForRebuild();
    rig.SetSignal(60, CabinetTestImpulse(10));
    // The event list is built here because filling a vector allocates, which must not happen
    // inside the check.
    const std::vector<vyr::Event> noteOn = {NoteOnAt(0, 60).event};
    Rendering out(2);
    for (auto& channel : out)
        channel.reserve(4096);
    // A block without notes lets the rig settle before allocations are counted. The reserved 4096
    // samples hold the four recorded blocks of 512 with room to spare.
    rig.RenderBlock(512, {});
    {
        vyr::test::ScopedAllocationCheck check;
        rig.RenderBlock(512, noteOn, &out);
        for (int b = 0; b < 3; ++b)
        {
            // Models 2, 3 and 4 arrive in successive blocks while the voice sounds, so the voice
            // has to change kernels using memory it already has.
            cabinet->SetParameterDeferred(DurAdududa::GetModelId(), b + 2, true);
            rig.RenderBlock(512, {}, &out);
        }
    }
    float peakLeft = 0.0f;
    float earlyLeft = 0.0f;
    for (std::size_t i = 0; i < out[0].size(); ++i)
    {
        peakLeft = std::max(peakLeft, std::abs(out[0][i]));
        // The limit of 200 stays below the 240 samples of delay, so the left side must be exactly
        // zero here and not merely quiet.
        if (i < 200)
            earlyLeft = std::max(earlyLeft, std::abs(out[0][i]));
    }
    EXPECT_GT(peakLeft, 1e-3f) << "the voice convolves";
    EXPECT_EQ(earlyLeft, 0.0f) << "5 ms of separation delay the left side by 240 samples";
}
TEST(DurAdududa, AModelModulatedPerVoiceAllocatesNothingAtVoiceStarts)
{
    using namespace vyr::test::effects;
    VoiceCabinet voices(6, 8);
    auto& [reserved, rig, cabinet] = voices;
    // Each new voice's Model goes from the set 6 to 14 or to 0.
    AlternateTheModel(*cabinet, "ModelSweep");
    cabinet->WaitForRebuild();
    // The key doubles as the noise seed, which gives each of the eight voices a different signal.
    for (int key = 60; key < 68; ++key)
        rig.SetSignal(key, Noise(2048, static_cast<std::uint32_t>(key), 0.3f));
    // Warm-up: the voices and the routing reach their working size.
    for (int key = 60; key < 68; ++key)
        rig.RenderBlock(256, {NoteOnAt(0, key).event});
    for (int key = 60; key < 68; ++key)
        rig.RenderBlock(256, {NoteOffAt(0, key).event});
    // Forty blocks are 10240 samples, time for the released voices and their tails to end, so the
    // notes below start new voices.
    for (int b = 0; b < 40; ++b)
        rig.RenderBlock(256, {});
    Rendering out(2);
    for (auto& channel : out)
        channel.reserve(8 * 256);
    std::vector<std::vector<vyr::Event>> notes;
    // Note lists are built ahead and `out` has room for exactly eight blocks of 256, so the loop
    // under the check adds no allocations of its own.
    for (int key = 60; key < 68; ++key)
        notes.push_back({NoteOnAt(0, key).event});
    {
        vyr::test::ScopedAllocationCheck check;
        for (const auto& note : notes)
            rig.RenderBlock(256, note, &out);
    }
    float peak = 0.0f;
    for (float v : out[0])
    {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 1e-3f);
    // Modulation acts on each voice's own value; the element's parameter must not follow it.
    EXPECT_EQ(cabinet->GetParameter<std::int32_t>(DurAdududa::GetModelId()), 6) << "the set value stays";
}
/** How closely x follows the shape of h over h's length (1: the same up to a gain). */
double CabinetShapeMatch(const std::vector<float>& x, std::size_t from, const std::vector<float>& h)
{
    // Sums are kept in double so that adding many small float products loses little.
    double xy = 0.0;
    double xx = 0.0;
    double yy = 0.0;
    for (std::size_t i = 0; i < h.size() && from + i < x.size(); ++i)
    {
        xy += static_cast<double>(x[from + i]) * h[i];
        xx += static_cast<double>(x[from + i]) * x[from + i];
        yy += static_cast<double>(h[i]) * h[i];
    }
    // The normalised correlation, in which gain cancels: for x = 2h it is 2yy / sqrt(4yy * yy) =
    // 1. An inverted copy gives -1. If either side is silent the result is 0, which avoids a
    // division by zero and fails the tests' thresholds.
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

TEST(DurAdududa, EachVoicePlaysTheResponseItsModulatedModelSelects)
{
    using namespace vyr::test::effects;
    VoiceCabinet voices(6);
    auto& [reserved, rig, cabinet] = voices;
    AlternateTheModel(*cabinet, "ModelPerVoice");
    cabinet->WaitForRebuild();
    rig.SetSignal(60, CabinetTestImpulse(8));
    const vyr::dsp::CabinetResponses* responses = cabinet->GetResponses();
    ASSERT_NE(responses, nullptr);
    // A whole range of modulation either way: the voices alternate between the two ends of the range.
    const std::vector<float>& up = responses->GetResponse(responses->EntryOf(14, 0));
    // From the set value 6, a ratio of 5 overshoots both ends of the range, so the voices land on
    // models 0 and 14 exactly.
    const std::vector<float>& down = responses->GetResponse(responses->EntryOf(0, 0));
    std::vector<double> matchUp;
    for (int note = 0; note < 2; ++note)
    {
        // The note ends half-way through the rendering, so the second pass starts a new voice and
        // with it takes the next value of the alternation.
        const Rendering out = rig.Render(8192, 512, {NoteOnAt(0, 60), NoteOffAt(4096, 60)});
        const double a = CabinetShapeMatch(out[0], 0, up);
        const double b = CabinetShapeMatch(out[0], 0, down);
        EXPECT_GT(std::max(a, b), 0.99) << "note " << note << " plays one of the two models";
        // Positive when the voice is closer to model 14, negative when closer to model 0.
        matchUp.push_back(a - b);
    }
    // The product is negative only if the signs differ. Which end comes first is left open on
    // purpose.
    EXPECT_LT(matchUp[0] * matchUp[1], 0.0) << "the two voices took the two models in turn";
}

TEST(DurAdududa, ASoundingVoiceHandsOverToANewModelWithTheFadeAndNoAllocation)
{
    using namespace vyr::test::effects;
    VoiceCabinet voices(3);
    auto& [reserved, rig, cabinet] = voices;
    cabinet->WaitForRebuild();
    const vyr::dsp::CabinetResponses* responses = cabinet->GetResponses();
    ASSERT_NE(responses, nullptr);
    const std::vector<float>& before = responses->GetResponse(responses->EntryOf(3, 0));
    // Model 14 with microphone type 2, the state after both changes below.
    const std::vector<float>& after = responses->GetResponse(responses->EntryOf(14, 2));
    // One impulse per period, each response heard whole before the next.
    const std::size_t period = (std::max(before.size(), after.size()) / 256 + 2) * 256;
    rig.SetSignal(60, Impulses(period, period));
    rig.SetLooping(true);
    Rendering out(2);
    for (auto& channel : out)
        channel.reserve(8 * period);
    rig.RenderBlock(256, {NoteOnAt(0, 60).event}, &out);
    // Stops exactly at two periods, so the first change is applied together with the third
    // impulse.
    while (out[0].size() < 2 * period)
        rig.RenderBlock(256, {}, &out);
    {
        vyr::test::ScopedAllocationCheck check;
        const std::size_t pools = vyr::MemoryPool::GetGrowthsOnThisThread();
        // Two changes in a row: the second only changes where the fade goes.
        cabinet->SetParameterDeferred(DurAdududa::GetModelId(), 14, true);
        rig.RenderBlock(256, {}, &out);
        // One block after the first change, 256 samples into a fade of 480, so the second change
        // arrives while the fade is still running.
        cabinet->SetParameterDeferred(DurAdududa::GetMicTypeId(), 2, true);
        while (out[0].size() < 4 * period)
            rig.RenderBlock(256, {}, &out);
        EXPECT_EQ(vyr::MemoryPool::GetGrowthsOnThisThread(), pools) << "the new kernel runs in the voice's memory";
    }
    EXPECT_EQ(rig.GetNumVoices(), 1u) << "the same voice sounds on";
    // The window starts at the second impulse, which is heard whole before the change.
    EXPECT_GT(CabinetShapeMatch(out[0], period, before), 0.999) << "the voice's first model";
    // The impulse at three periods is the first one the new kernel receives.
    EXPECT_GT(CabinetShapeMatch(out[0], 3 * period, after), 0.999) << "the model the voice handed over to";
    // The fade: from the change on, the old response falls linearly to silence over 10 ms (480 samples),
    // unmoved by the second change; the new kernel then waits, its history empty, for the next impulse.
    const std::size_t change = 2 * period;
    // Without sound at the half-way point, the comparison below would hold even if no fade took
    // place.
    ASSERT_GT(before.size(), 240u) << "a response that still sounds half-way through the fade";
    for (std::size_t i = 0; i < 480; ++i)
    {
        const float h = i < before.size() ? before[i] : 0.0f;
        // Half-way, at i = 240, the factor is 0.5. Past the end of the response the expected value
        // is 0.
        ASSERT_NEAR(out[0][change + i], h * (1.0f - static_cast<float>(i) / 480.0f), 1e-5f) << i;
    }
    // Exact zero is right here: the impulse at the change went to the old kernel only, so nothing
    // of it may appear in the new one.
    for (std::size_t i = change + 480; i < 3 * period; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << "the old kernel is silent after its fade, at " << i;
}
} // namespace
