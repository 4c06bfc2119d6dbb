// An envelope read through modulation connections: a bipolar envelope is taken as a bipolar source, so that
// it moves its parameters around their centre, inverted connections mirror it and multiplicative ones scale
// by half at its middle.
#include "EnvelopeTestSupport.h"

#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
using vyr::MultiPointEnvelope;
using vyr::ParameterId;
using vyr::test::FreeEnvelope;
using vyr::test::Samples;

// Ids of the three parameters Target exposes. Both its constructor and the test's connections read
// them through Get, so they agree on the same registrations.
struct TargetIds
{
    ParameterId centre = 0; // float 0..1, 0.5, additive
    ParameterId mirror = 0; // float 0..1, 0.5, additive (read inverted)
    ParameterId level = 0;  // float 0..1, 0.8, multiplicative

    static const TargetIds& Get()
    {
        // A function-local static runs the lambda on the first call only, so the names are
        // registered once per process however many Targets are built.
        static const TargetIds ids = []
        {
            // The library's own types go first, then the test's parameters, in the same order as
            // SinkParameterId uses.
            vyr::RegisterModulationElementTypes();
            vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
            const auto make = [](const char* name, float value)
            {
                vyr::ParameterDescription<float> description(name, vyr::ParameterRange{0.0f, 1.0f},
                                                             vyr::ParameterUnit::Generic, nullptr, value);
                // Unsmoothed: each sub-block shows the value of its slot.
                description.smoothed = false;
                return description;
            };
            TargetIds made;
            auto centre = make("EnvelopeTargetCentre", 0.5f);
            made.centre = registry.Register(centre);
            auto mirror = make("EnvelopeTargetMirror", 0.5f);
            made.mirror = registry.Register(mirror);
            auto level = make("EnvelopeTargetLevel", 0.8f);
            // The modulation type belongs to the description, so it has to be set before Register.
            // The other two keep the default, which adds.
            level.modulationType = std::make_shared<vyr::MultiplicativeParameterModulation>();
            level.multiplicative = 1;
            made.level = registry.Register(level);
            return made;
        }();
        return ids;
    }
};

// The values a sub-block is rendered with. The initial values repeat the registered defaults, 0.5,
// 0.5 and 0.8, around which the expected results are worked out.
struct TargetState : vyr::ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    float centre = 0.5f;
    float mirror = 0.5f;
    float level = 0.8f;
};

/** Records its three parameters in every sub-block it renders. */
class Target : public vyr::ProcessingElement
{
  public:
    struct Seen
    {
        float centre;
        float mirror;
        float level;
    };

    // The comma expression calls TargetIds::Get before the base constructor runs and then passes
    // on the string, so the parameters are registered before the element is built.
    Target() : ProcessingElement((TargetIds::Get(), "EnvelopeTarget"), "Target")
    {
        const TargetIds& ids = TargetIds::Get();
        SetStates(new TargetState(this), new TargetState(this));
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            ids.centre, this, &Target::Get<&TargetState::centre>, &Target::Set<&TargetState::centre>));
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            ids.mirror, this, &Target::Get<&TargetState::mirror>, &Target::Set<&TargetState::mirror>));
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            ids.level, this, &Target::Get<&TargetState::level>, &Target::Set<&TargetState::level>));
        AddParameterInfos(std::move(infos));
        // Room for 16 entries keeps push_back from reallocating while rendering; this test records
        // three.
        seen.reserve(16);
    }

    // Copies the values out, because the same state carries other values in the next sub-block.
    // The entry's index in seen is therefore the index of the 32-sample slot.
    void ProcessSubBlock(vyr::RenderContext&, vyr::ProcessingElementState& stateBase, std::uint32_t) override
    {
        const auto& state = static_cast<const TargetState&>(stateBase);
        seen.push_back(Seen{state.centre, state.mirror, state.level});
    }

    std::vector<Seen> seen;

  private:
    // The field is a template argument, so one getter and one setter serve all three parameters
    // and each instantiation still has its own address for ParameterInfo.
    template <float TargetState::*field> float Get(TargetState* state) const { return state->*field; }
    template <float TargetState::*field> void Set(TargetState* state, float value) { state->*field = value; }
};
} // namespace

TEST(EnvelopeConnectionTest, ABipolarEnvelopeModulatesItsParametersAroundTheirCentre)
{
    // A shared run from -1 through 0 to 1 over the first three slots.
    auto made = std::make_unique<FreeEnvelope>(std::initializer_list<vyr::EnvelopePoint>{});
    // The parent takes over the pointer below; this reference keeps the envelope reachable after
    // made has been released.
    FreeEnvelope& envelope = *made;
    envelope.SetParameter(MultiPointEnvelope::GetParameterIds().bipolar, true);
    ASSERT_TRUE(envelope.IsBipolar()) << "the connections read the source as bipolar";
    // The first point takes no time, so the run begins at -1. The second is reached after 64
    // samples, which is exact at kExactRate: the values at samples 0, 32 and 64 are -1, 0 and 1.
    envelope.AddPoint(0.0f, -1.0f, 0.0f);
    envelope.AddPoint(Samples(64), 1.0f, 0.0f);
    // No voice is started here. Without retriggering the envelope runs as one shared instance,
    // which is what a render with no current voice reads.
    envelope.SetParameter(MultiPointEnvelope::GetParameterIds().retrigger,
                          static_cast<std::int32_t>(MultiPointEnvelope::kNoRetrigger));

    // The context goes after the elements whose states point into its pools.
    vyr::RenderContext context;
    vyr::test::RigParent parent;
    parent.AddControlSignalSource(made.release());
    auto* target = new Target();
    parent.AdoptChild(target);
    const TargetIds& ids = TargetIds::Get();
    struct Connection
    {
        ParameterId id;
        float ratio;
        bool inverted;
    };
    // A bipolar source spans -1 to 1, so a ratio of 0.5 moves an additive parameter by at most 0.5
    // and just fills 0 to 1 around its centre. The multiplicative one takes the full ratio.
    for (const Connection& c : {Connection{ids.centre, 0.5f, false}, Connection{ids.mirror, 0.5f, true},
                                Connection{ids.level, 1.0f, false}})
    {
        vyr::ModulationRequest request;
        request.parameterId = c.id;
        // The path goes up to the parent and down to the envelope by its element name,
        // FreeEnvelope's default "Free". Both elements must already be in the parent for it to
        // lead anywhere.
        request.source = "../Free";
        request.ratio = c.ratio;
        request.inverted = c.inverted;
        target->AddConnection(request, false);
    }
    // The parent is a plain ProcessingElement that prepares no children, so the envelope and the
    // target are prepared by hand, after the connections are made.
    parent.Prepare(512, vyr::test::kExactRate);
    envelope.Prepare(512, vyr::test::kExactRate);
    target->Prepare(512, vyr::test::kExactRate);

    context.SetSampleRate(vyr::test::kExactRate);
    // Parent and target process inside one block of the context, so they share the same time span:
    // 96 frames, or three sub-blocks of 32.
    context.BeginBlock();
    parent.Process(context, 96);
    target->Process(context, 96);
    context.EndBlock(96);

    struct Expected
    {
        float source;
        float centre;
        float mirror;
        float level;
    };
    // Additive: 0.5 + 0.5 s; inverted: 0.5 - 0.5 s; multiplicative with ratio 1: 0.8 (s + 1) / 2.
    const Expected expected[] = {
        {-1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.5f, 0.5f, 0.4f},
        {1.0f, 1.0f, 0.0f, 0.8f},
    };
    // An assertion rather than an expectation, since the loop indexes seen by the rows of expected
    // and would read past its end if fewer sub-blocks had been recorded.
    ASSERT_EQ(target->seen.size(), std::size(expected));
    // The middle row traced: s = 0 leaves both additive parameters at 0.5 and gives the level 0.8
    // * (0 + 1) / 2 = 0.4. A source read as unipolar would differ in the first row already.
    for (std::size_t k = 0; k < std::size(expected); ++k)
    {
        SCOPED_TRACE(testing::Message() << "source " << expected[k].source);
        EXPECT_FLOAT_EQ(target->seen[k].centre, expected[k].centre);
        EXPECT_FLOAT_EQ(target->seen[k].mirror, expected[k].mirror);
        EXPECT_FLOAT_EQ(target->seen[k].level, expected[k].level);
    }

    // Switching back shows that IsBipolar follows the parameter in both directions and does not
    // stay set.
    envelope.SetParameter(MultiPointEnvelope::GetParameterIds().bipolar, false);
    EXPECT_FALSE(envelope.IsBipolar()) << "unipolar again";
}
