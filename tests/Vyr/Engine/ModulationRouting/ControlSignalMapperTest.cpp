/*
 * Checks how a ControlSignalMapper turns a control value into an output: the input becomes a
 * position on a curve of points, and the value found there is scaled by Max or, when negative, by
 * -Min, then rounded if the mapper is set to integers. The fixture registers the engine's
 * parameters before a test body builds a mapper and offers a one-sample lookup for the value
 * tests. Other tests follow the curve and the settings through text, XML nodes in two formats,
 * generic parameter ids and the naming done by an owning element.
 */
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vyr::ControlSignalMapper;

struct ControlSignalMapperTest : ::testing::Test
{
    ControlSignalMapperTest() { vyr::test::RegisterEngineTestParameters(); }

    float Map(const ControlSignalMapper& mapper, float x, bool bipolar = false) const
    {
        float result = 0.0f;
        mapper.Map(&x, &result, 1, bipolar);
        return result;
    }
};
} // namespace

TEST_F(ControlSignalMapperTest, MapsThroughTheCurveAndScalesEachSide)
{
    ControlSignalMapper mapper("Shape");
    EXPECT_EQ(mapper.GetCurve().size(), ControlSignalMapper::kDefaultPoints);
    // The default curve has 129 points with values i / 129, but interpolation spans only positions
    // 0 to 127, so 0.5 lands at 0.5 * 127 = 63.5, halfway between two points.
    EXPECT_NEAR(Map(mapper, 0.5f), 63.5f / 129.0f, 1e-6f) << "interpolated between points 63 and 64";
    EXPECT_EQ(Map(mapper, -1.0f, true), 0.0f) << "bipolar -1 is the first point";

    // Discrete lookup picks one point and does not interpolate: 0.999 * 128 = 127.87 gives point
    // 127. The setting stays on for the rest of this test.
    mapper.SetParameter(ControlSignalMapper::GetDiscreteId(), true);
    EXPECT_EQ(Map(mapper, 0.999f), mapper.GetCurve()[127]);

    mapper.SetCurve({-0.5f, -0.5f});
    mapper.SetParameter(ControlSignalMapper::GetMinId(), -2.0f);
    EXPECT_EQ(Map(mapper, 0.3f), -1.0f) << "negative curve values scale by -Min";

    // Scaling and rounding both show here: 2.5 * Max = 2.5 becomes 3, and -2.5 * -Min = -2.5
    // becomes -2. The second point is reached at 1.0 because Discrete is still on; interpolation
    // over two points would stay on the first.
    mapper.SetCurve({2.5f, -2.5f});
    mapper.SetParameter(ControlSignalMapper::GetMaxId(), 1.0f);
    mapper.SetParameter(ControlSignalMapper::GetMinId(), -1.0f);
    mapper.SetParameter(ControlSignalMapper::GetIntegerId(), true);
    EXPECT_EQ(Map(mapper, 0.0f), 3.0f) << "integers round half up";
    EXPECT_EQ(Map(mapper, 1.0f), -2.0f);
}

TEST_F(ControlSignalMapperTest, StaysInsideTheCurveForAnySourceAndAnyCurveLength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<float> curve;
        bool discrete;
        float x;
        float expected;
    };
    // With three points, interpolation tops out at the middle one, so 7.0 gives 0.5, while
    // discrete lookup reaches the third and gives 1.0. The one-point and empty curves have no
    // neighbour to interpolate with and must still yield a value.
    const Case cases[] = {
        {"above the range clamps to the top", {0.0f, 0.5f, 1.0f}, false, 7.0f, 0.5f},
        {"above the range, discrete", {0.0f, 0.5f, 1.0f}, true, 7.0f, 1.0f},
        {"below the range clamps to the bottom", {0.25f, 0.5f, 1.0f}, false, -3.0f, 0.25f},
        {"NaN reads as 0", {0.25f, 0.5f, 1.0f}, false, nan, 0.25f},
        {"one point is a constant", {0.75f}, false, 0.6f, 0.75f},
        {"one point, discrete", {0.75f}, true, 1.0f, 0.75f},
        {"no point gives 0", {}, false, 0.6f, 0.0f},
        {"no point, discrete", {}, true, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ControlSignalMapper mapper("Shape");
        mapper.SetCurve(c.curve);
        mapper.SetParameter(ControlSignalMapper::GetDiscreteId(), c.discrete);
        EXPECT_EQ(Map(mapper, c.x), c.expected);
        // A bipolar input is brought to x * 0.5 + 0.5 before the lookup, so -3.0 becomes -1.0 and
        // clamps to the bottom. NaN is passed on as it is.
        EXPECT_EQ(Map(mapper, c.x, true), Map(mapper, std::isnan(c.x) ? c.x : c.x * 0.5f + 0.5f));
    }
}

TEST_F(ControlSignalMapperTest, ASavedCurveReloadsWithItsLastPointDoubled)
{
    ControlSignalMapper mapper("Shape");
    const vyr::String text = mapper.FormatCurve();
    EXPECT_TRUE(text.StartsWith("0.000000 0.007752 0.015504"));

    ControlSignalMapper loaded("Copy");
    // Parsing repeats the last number as an extra point, so a result of 129 points means that the
    // text held 128. Surrounding spaces and a trailing word are tolerated.
    EXPECT_TRUE(loaded.ParseCurve(" " + text + " junk "));
    ASSERT_EQ(loaded.GetCurve().size(), 129u);
    EXPECT_EQ(loaded.GetCurve()[127], loaded.GetCurve()[128]);
    EXPECT_NEAR(loaded.GetCurve()[127], 127.0f / 129.0f, 1e-6f);

    // A text without a number fails and also empties the curve; the former points are not kept.
    EXPECT_FALSE(loaded.ParseCurve("x y"));
    EXPECT_TRUE(loaded.GetCurve().empty());
    EXPECT_EQ(loaded.FormatCurve(), vyr::String());
}

TEST_F(ControlSignalMapperTest, LoadsCurrentAndLegacyNodes)
{
    tinyxml2::XMLDocument document;
    document.Parse("<Root>"
                   "<ControlSignalMapper Name=\"Old\" PosRatio=\"2\" Discreet=\"false\">0 1</ControlSignalMapper>"
                   "<ControlSignalMapper Name=\"New\" Discreet=\"1\" Max=\"4\"/>"
                   "</Root>");
    const tinyxml2::XMLElement* legacy = document.RootElement()->FirstChildElement();
    const tinyxml2::XMLElement* current = legacy->NextSiblingElement();
    vyr::ElementLoadContext context;

    // The extra parentheses make this an object; without them the line would declare a function.
    ControlSignalMapper old((vyr::String()));
    ASSERT_TRUE(old.LoadState(legacy, context, vyr::DocumentFormat::legacy));
    EXPECT_EQ(old.GetMin(), -0.0f) << "no NegRatio";
    EXPECT_EQ(old.GetMax(), 2.0f);
    EXPECT_TRUE(old.IsInteger()) << "on unless it says false";
    EXPECT_FALSE(old.IsDiscrete());
    EXPECT_EQ(old.GetCurve(), (std::vector<float>{0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(old.GetDisplayName(), "Old");

    ControlSignalMapper fresh((vyr::String()));
    ASSERT_TRUE(fresh.LoadState(current, context, vyr::DocumentFormat::current));
    EXPECT_TRUE(fresh.IsDiscrete()) << "the misspelt attribute still counts";
    EXPECT_EQ(fresh.GetMax(), 4.0f);
    EXPECT_EQ(fresh.GetCurve().size(), 129u) << "no text keeps the curve";

    // And back: the node carries the curve as text.
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("Root");
    out.InsertEndChild(root);
    vyr::ElementIOContext saving;
    fresh.SaveState(root, saving);
    ASSERT_NE(root->FirstChildElement("ControlSignalMapper"), nullptr);
    EXPECT_STREQ(root->FirstChildElement()->Attribute("Max"), "4");
    EXPECT_EQ(vyr::String(root->FirstChildElement()->GetText()), fresh.FormatCurve());
}

TEST_F(ControlSignalMapperTest, GenericIdsReachTheFirstFourParameters)
{
    ControlSignalMapper mapper("Shape");
    const vyr::GenericParameterIds generics = vyr::Element::GetGenericIds();
    // The first generic id stands for Min and the fourth for Discrete. The fifth has no parameter
    // behind it and comes back unchanged.
    EXPECT_EQ(mapper.ResolveParameterId(generics.GetId(0)), ControlSignalMapper::GetMinId());
    EXPECT_EQ(mapper.ResolveParameterId(generics.GetId(3)), ControlSignalMapper::GetDiscreteId());
    EXPECT_EQ(mapper.ResolveParameterId(generics.GetId(4)), generics.GetId(4));
}

TEST_F(ControlSignalMapperTest, AnUnnamedMapperAddedToAnElementShowsTheNameItGets)
{
    vyr::test::RecordingElement owner;
    auto* unnamed = new ControlSignalMapper(vyr::String());
    owner.AddMapper(unnamed);
    auto* second = new ControlSignalMapper(vyr::String(""));
    owner.AddMapper(second);
    auto* named = new ControlSignalMapper(vyr::String("Curve"));
    owner.AddMapper(named);

    EXPECT_EQ(unnamed->GetName().Get(), vyr::String("Mapper 0"));
    EXPECT_EQ(unnamed->GetDisplayName(), vyr::String("Mapper 0"));
    EXPECT_EQ(second->GetName().Get(), vyr::String("Mapper 1"));
    EXPECT_EQ(second->GetDisplayName(), vyr::String("Mapper 1"));
    EXPECT_EQ(owner.FindMapper(vyr::String("Mapper 1")), second);
    EXPECT_EQ(named->GetDisplayName(), vyr::String("Curve")) << "a named mapper keeps its names";
}
