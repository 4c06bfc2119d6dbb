// The macro: what a new one reads, the "On / Off" style's switch, typed and shown values in both polarities,
// a loaded value without a glide, the 9 ms glide settling into a constant block, and the generic ids.
#include "SourceTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::ConstantModulation;
using vyr::test::SourceRig;

// Registers the element types before handing out the ids, on each call, so each test stands on its
// own and needs no fixture.
const ConstantModulation::ParameterIds& MacroIds()
{
    vyr::RegisterModulationElementTypes();
    return ConstantModulation::GetParameterIds();
}

std::unique_ptr<ConstantModulation> MakeMacro()
{
    MacroIds();
    return std::make_unique<ConstantModulation>(vyr::String("Macro 1"));
}

/** The macro's output over one block of 64 frames (its first value). */
float MacroOutput(SourceRig& rig)
{
    // The macro is not per voice, so it is rendered without one. The call also moves the macro on
    // by 64 frames, so reading the output is a step of the test and not a mere look at it.
    return rig.Render(nullptr, 64).front();
}

// Asking for the id through MacroIds() makes sure the types are registered before the registry is
// searched; the result is used without a null check.
const vyr::ParameterDescription<float>& MacroValueDescription()
{
    return *vyr::ParameterRegistry::Instance().FindFloat(MacroIds().value);
}
} // namespace

TEST(ConstantModulationTest, ANewMacroReadsZeroOrMinusOneWhenBipolar)
{
    SourceRig rig(MakeMacro());
    auto& macro = rig.As<ConstantModulation>();
    EXPECT_EQ(macro.GetDisplayType().Get(), "Macro");
    EXPECT_FALSE(macro.IsBipolar());
    EXPECT_FALSE(macro.IsPerVoice());
    EXPECT_EQ(MacroOutput(rig), 0.0f);

    // The macro has already rendered, yet the new polarity shows at once. The glide runs on the
    // unipolar value and the mapping 2 * v - 1 follows it, so 0 turns into -1 with nothing to
    // glide.
    macro.SetParameter(MacroIds().bipolar, true);
    EXPECT_TRUE(macro.IsBipolar());
    EXPECT_EQ(MacroOutput(rig), -1.0f);
}

TEST(ConstantModulationTest, OnOffSwitchesStrictlyAboveOneHalfAndSavesWhatItPlays)
{
    struct Case
    {
        float value;
        float output;
    };
    // Exactly 0.5 still counts as off, and 0.51 is the nearest case that is on.
    const Case cases[] = {{0.5f, 0.0f}, {0.51f, 1.0f}, {0.7f, 1.0f}, {0.2f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Each case needs a new rig, because only the first render takes a value at once; a later
        // change would glide and the output could not be compared exactly.
        SourceRig rig(MakeMacro());
        auto& macro = rig.As<ConstantModulation>();
        macro.SetParameter(MacroIds().style, static_cast<std::int32_t>(ConstantModulation::OnOff));
        macro.SetParameter(MacroIds().value, c.value);
        EXPECT_EQ(MacroOutput(rig), c.output) << "the first render takes the value at once";
        // Reading the parameter gives the switched value, not the one set: 0.7 comes back as 1.
        // The saved attribute follows the same rule, so the 0.7 is not kept in the document.
        EXPECT_EQ(macro.GetParameter<float>(MacroIds().value), c.output) << "read as it plays";

        tinyxml2::XMLDocument document;
        vyr::ElementIOContext io;
        macro.SaveState(&document, io);
        const tinyxml2::XMLElement* node = document.FirstChildElement();
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->Name(), "ConstantModulation");
        // The fallback of -1 keeps a missing attribute from passing as a saved 0.
        EXPECT_FLOAT_EQ(node->FloatAttribute("Value", -1.0f), c.output);
        EXPECT_STREQ(node->Attribute("Style"), "1");
    }
    EXPECT_EQ(ConstantModulation::FormatStyle(nullptr, 0), "Continuous");
    EXPECT_EQ(ConstantModulation::FormatStyle(nullptr, 1), "On / Off");
}

TEST(ConstantModulationTest, TypedValuesArePercentagesOfTheRangeAndNonNumbersAreRefused)
{
    ConstantModulation macro;
    const auto& description = MacroValueDescription();
    struct Case
    {
        const char* text;
        bool bipolar;
        bool read;
        float value;
    };
    // In the bipolar case a percentage p is read as (p / 100 + 1) / 2, so 50% gives 0.75 and -100
    // gives 0. The percent sign and a space before it are optional. Empty text, a sign without a
    // number, infinities, NaN and a number too large for the type are refused.
    const Case cases[] = {
        {"50%", true, true, 0.75f},   {"-100", true, true, 0.0f},     {"100 %", true, true, 1.0f},
        {"75", false, true, 0.75f},   {"12.5%", false, true, 0.125f}, {"abc", false, false, 0.0f},
        {"", true, false, 0.0f},      {"%", false, false, 0.0f},      {"inf", false, false, 0.0f},
        {"-inf%", true, false, 0.0f}, {"nan", false, false, 0.0f},    {"1e999", false, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The same text means different values in the two polarities, so the description is given
        // the macro and the polarity is set before each conversion.
        macro.SetBipolar(c.bipolar);
        // -7 lies outside the range of 0 to 1, so a value written in spite of a refusal would
        // show.
        float value = -7.0f;
        EXPECT_EQ(description.TextToValue(&macro, vyr::String(c.text), value), c.read);
        if (c.read)
            EXPECT_FLOAT_EQ(value, c.value);
        else
            EXPECT_EQ(value, -7.0f) << "a refused text leaves the value alone";
    }

    macro.SetBipolar(false);
    // Text output is the reverse mapping: 0.75 reads as 75% when unipolar and as 2 * 0.75 - 1 =
    // 50% when bipolar.
    EXPECT_EQ(description.ValueToText(&macro, 0.75f), "75.00%");
    macro.SetBipolar(true);
    EXPECT_EQ(description.ValueToText(&macro, 0.75f), "50.00%");
    EXPECT_EQ(description.ValueToText(&macro, 0.0f), "-100.00%");
}

TEST(ConstantModulationTest, ALoadedMacroStartsAtItsValue)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<ConstantModulation Name="Macro 1" Bypass="0" DisplayName="Brightness" )"
                             R"(Bipolar="0" Style="0" Value="0.8"/>)"),
              tinyxml2::XML_SUCCESS);
    vyr::RegisterModulationElementTypes();
    // The factory's element only shows that the saved node name leads to this class; the state is
    // loaded into a separate macro below.
    std::shared_ptr<vyr::Element> made =
        vyr::ElementFactory::Instance().Create(vyr::String("ConstantModulation"));
    ASSERT_NE(dynamic_cast<ConstantModulation*>(made.get()), nullptr);
    auto loaded = MakeMacro();
    ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{},
                                  vyr::DocumentFormat::current));
    EXPECT_EQ(loaded->GetDisplayName(), "Brightness");
    SourceRig rig(std::move(loaded));
    // Loading happens before the first render, so the macro begins at 0.8, and the next block can
    // already be reported as constant.
    const std::vector<float> first = rig.Render(nullptr, 128);
    for (float value : first)
        EXPECT_FLOAT_EQ(value, 0.8f) << "no glide up from 0";
    EXPECT_TRUE(rig.RenderBlock(nullptr, 128).IsOutputConstant());
}

TEST(ConstantModulationTest, AStepGlidesToSixtyThreePercentInAboutNineMillisecondsThenTurnsConstant)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        SourceRig rig(MakeMacro(), rate);
        auto& macro = rig.As<ConstantModulation>();
        // This render uses up the first one, which would take a new value at once. Without it the
        // step to 1 would not glide.
        EXPECT_EQ(MacroOutput(rig), 0.0f);
        macro.SetParameter(MacroIds().value, 1.0f);

        const std::vector<float> values = rig.RenderSteps(nullptr, 512 * 8);
        ASSERT_GT(values.size(), 2u);
        EXPECT_EQ(values[0], 0.0f) << "the glide starts where the output was";
        double reached = -1.0;
        for (std::size_t k = 1; k < values.size(); ++k)
        {
            EXPECT_GE(values[k], values[k - 1]) << k;
            // The mark is 1 - 1/e, about 0.632, the share an exponential glide covers in one time
            // constant. Only the first crossing is recorded, and if there is none, reached stays
            // at -1 and fails the check.
            if (reached < 0.0 && values[k] >= 1.0f - std::exp(-1.0f))
            {
                // At 44.1 kHz a step lasts 0.73 ms, more than the tolerance of 0.5 ms, so the
                // crossing is interpolated between the two entries. The divisor is above 0, since
                // the earlier entry lies below the mark and this one does not.
                const double fraction = (1.0 - std::exp(-1.0) - values[k - 1]) / (values[k] - values[k - 1]);
                reached = (static_cast<double>(k - 1) + fraction) * 32.0 / rate;
            }
        }
        EXPECT_NEAR(reached, 0.009, 0.0005);

        // A second of blocks settles it: the output is then one constant value.
        for (int block = 0; block < 100; ++block)
            rig.Render(nullptr, 512);
        const vyr::ControlSignalSourceState& state = rig.RenderBlock(nullptr, 512);
        EXPECT_TRUE(state.IsOutputConstant());
        // Compared exactly, so the glide has to land on its target and not merely come close to
        // it.
        EXPECT_EQ(state.GetOutput(), 1.0f);
    }
}

TEST(ConstantModulationTest, ABipolarGlideSpansMinusOneToOne)
{
    SourceRig rig(MakeMacro());
    auto& macro = rig.As<ConstantModulation>();
    // The polarity is set before the first render, so the glide starts from a settled -1.
    macro.SetParameter(MacroIds().bipolar, true);
    EXPECT_EQ(MacroOutput(rig), -1.0f);
    macro.SetParameter(MacroIds().value, 1.0f);
    const std::vector<float> values = rig.Render(nullptr, 96);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], -1.0f);
    EXPECT_GT(values[3], values[1]);
    EXPECT_LT(values[3], 1.0f);
    // perSubBlock is the share of the remaining distance covered in 32 frames. From 0 towards 1
    // the unipolar value is then a32 after one step, and mapping it gives 2 * a32 - 1.
    const float a32 = macro.GetSmoothing().perSubBlock;
    EXPECT_NEAR(values[1], -1.0f + 2.0f * a32, 1e-6f) << "one sub-block step of the unipolar glide, mapped";
}

TEST(ConstantModulationTest, GenericIdsStandForDisplayNameBipolarValueAndStyle)
{
    ConstantModulation macro;
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    const vyr::ParameterId expected[] = {vyr::ControlSignalSource::GetDisplayNameId(), MacroIds().bipolar,
                                         MacroIds().value, MacroIds().style};
    for (std::uint32_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(macro.ResolveParameterId(generic.GetId(k)), expected[k]) << "Param" << k;
    // Position 4 lies past the last of the four parameters, so the generic id comes back
    // unchanged, as does an id that is already specific.
    EXPECT_EQ(macro.ResolveParameterId(generic.GetId(4)), generic.GetId(4));
    EXPECT_EQ(macro.ResolveParameterId(MacroIds().value), MacroIds().value);
}

TEST(ConstantModulationTest, GlidesOffTheHeapOnceWarm)
{
    SourceRig rig(MakeMacro());
    auto& macro = rig.As<ConstantModulation>();
    const auto glide = [&rig]
    {
        for (int block = 0; block < 8; ++block)
        {
            rig.RenderBlock(nullptr, 512);
            rig.RenderBlock(nullptr, 100, true);
        }
    };
    // The first run lets buffers grow to the size they need, with full blocks and with one of 100
    // frames that ends in a partial step of 4.
    macro.SetParameter(MacroIds().value, 1.0f);
    glide();
    macro.SetParameter(MacroIds().bipolar, true);
    // A new target is set before the check begins, so the checked blocks really glide and the cost
    // of setting the parameters is not counted. The check covers everything from here to the end
    // of the scope.
    macro.SetParameter(MacroIds().value, 0.25f);
    vyr::test::ScopedAllocationCheck check;
    glide();
}

TEST(ConstantModulationTest, ADeferredValueReachesTheNextRenderWithoutAnApplyStepOfItsContainer)
{
    SourceRig rig(MakeMacro());
    auto& macro = rig.As<ConstantModulation>();
    // The first render is spent here, so the deferred value has to glide like any later change.
    EXPECT_EQ(MacroOutput(rig), 0.0f);
    // As host automation sets it: from another thread, taken at the macro's next render.
    macro.SetParameterDeferred(MacroIds().value, 1.0f, true);
    // Nothing is called between the deferred set and this render, so the render itself has to pick
    // the value up. The end of the block is past halfway, and the early entry below it shows a
    // glide and not a jump.
    const std::vector<float> values = rig.Render(nullptr, 512);
    EXPECT_GT(values.back(), 0.5f);
    EXPECT_LT(values[1], values.back()) << "and glides there";
}
