// The edit page's velocity-curve control on every layer of the selected program: drags through a real window
// in curve and constant mode, the menu's mode swaps, the Alt reset and the band that starts a drag.
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Single/LayerVelocityCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tzr
{
namespace
{
constexpr const char* kVelocityCurveLayersPath = "/vyr/Selected Part/Program/Layer*";

class LayerVelocityCurveTest : public ::testing::Test
{
  protected:
    LayerVelocityCurveTest() : program(test::InstallFxProgram(product))
    {
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        curve = std::make_unique<LayerVelocityCurve>(*product.GetEngineProxy(), vyr::String(kVelocityCurveLayersPath));
        window.Add(*curve, {10, 10, 53, 30});
    }
    ~LayerVelocityCurveTest() override { window.window.removeAllChildren(); }

    /** Writes the value to every layer as another editor would, and lets the control hear of it. */
    void SetCurveEverywhere(float value)
    {
        for (vyr::BasicSynthElement* layer : program.GetLayers())
            layer->SetParameter(vyr::Layer::GetVelocityCurveId(), value);
        test::PumpEditorMessagesUntil([&] { return curve->GetCurrentValue() == value; });
    }
    std::vector<float> LayerValues()
    {
        test::RenderEditorBlock(product); // deferred writes land with the next block
        std::vector<float> values;
        for (vyr::BasicSynthElement* layer : program.GetLayers())
            values.push_back(layer->GetParameter<float>(vyr::Layer::GetVelocityCurveId()));
        return values;
    }
    /** Presses at from, moves to to with the button held, releases. */
    void Drag(juce::Point<int> from, juce::Point<int> to)
    {
        window.Press(*curve, juce::ModifierKeys::leftButtonModifier, from);
        window.Press(*curve, juce::ModifierKeys::leftButtonModifier, to);
        window.Release(*curve, {}, to);
    }

    Tessorin product;
    vyr::Program& program;
    test::WidgetTestWindow window;
    std::unique_ptr<LayerVelocityCurve> curve;
};

TEST_F(LayerVelocityCurveTest, DraggingTheCurveByOneHeightFollowsTanhOnEveryLayer)
{
    ASSERT_EQ(program.GetLayers().size(), 2u);
    SetCurveEverywhere(0.0f);
    curve->repaint();
    const juce::Image shown = curve->createComponentSnapshot(curve->getLocalBounds());
    ASSERT_FALSE(curve->GetOutlinePath().isEmpty()) << "painting built the curve";
    // The straight curve runs through the middle of the control.
    Drag({26, 15}, {26, 15 - 30});
    for (float value : LayerValues())
        EXPECT_NEAR(value, std::tanh(-1.0f), 1e-4f);
    SetCurveEverywhere(0.0f);
    curve->repaint();
    curve->createComponentSnapshot(curve->getLocalBounds());
    Drag({26, 15}, {26, 15 + 30});
    for (float value : LayerValues())
        EXPECT_NEAR(value, 0.7616f, 1e-4f);
}

TEST_F(LayerVelocityCurveTest, AClickOutsideTheCurvesBandStartsNoDrag)
{
    SetCurveEverywhere(0.0f);
    curve->createComponentSnapshot(curve->getLocalBounds());
    Drag({3, 3}, {3, 3 + 30}); // top-left corner, far from the rising diagonal
    for (float value : LayerValues())
        EXPECT_FLOAT_EQ(value, 0.0f);
}

TEST_F(LayerVelocityCurveTest, AConstantVelocityGrowsByTwelvePointSixPerHeightAndNeverFallsUnderTwo)
{
    SetCurveEverywhere(10.0f);
    Drag({20, 20}, {20, 20 - 30});
    for (float value : LayerValues())
        EXPECT_FLOAT_EQ(value, 22.0f);
    Drag({20, 20}, {20, 20 + 600});
    for (float value : LayerValues())
        EXPECT_FLOAT_EQ(value, 2.0f);
    Drag({20, 20}, {20, 20 - 3000});
    for (float value : LayerValues())
        EXPECT_FLOAT_EQ(value, 127.0f);
}

TEST_F(LayerVelocityCurveTest, TheMenuSwapsModesAndRestoresTheOtherModesValue)
{
    SetCurveEverywhere(0.3f);
    curve->HandleMenuResult(LayerVelocityCurve::kMaxItem);
    EXPECT_EQ(LayerValues(), (std::vector<float>{127.0f, 127.0f}));
    test::PumpEditorMessagesUntil([&] { return curve->GetCurrentValue() == 127.0f; });
    curve->HandleMenuResult(LayerVelocityCurve::kCurveItem);
    for (float value : LayerValues())
        EXPECT_FLOAT_EQ(value, 0.3f);
    test::PumpEditorMessagesUntil([&] { return curve->GetCurrentValue() == 0.3f; });
    curve->HandleMenuResult(LayerVelocityCurve::kConstantItem);
    EXPECT_EQ(LayerValues(), (std::vector<float>{127.0f, 127.0f}));
    test::PumpEditorMessagesUntil([&] { return curve->GetCurrentValue() == 127.0f; });
    curve->HandleMenuResult(LayerVelocityCurve::kSoftItem);
    EXPECT_EQ(LayerValues(), (std::vector<float>{0.5f, 0.5f}));
    test::PumpEditorMessagesUntil([&] { return curve->GetCurrentValue() == 0.5f; });
    curve->HandleMenuResult(LayerVelocityCurve::kHardItem);
    EXPECT_EQ(LayerValues(), (std::vector<float>{-0.5f, -0.5f}));
    curve->HandleMenuResult(0); // dismissed
    curve->HandleMenuResult(99);
    EXPECT_EQ(LayerValues(), (std::vector<float>{-0.5f, -0.5f}));
    const juce::PopupMenu menu = curve->BuildMenu();
    EXPECT_EQ(menu.getNumItems(), 6) << "two modes and four presets";
}

TEST_F(LayerVelocityCurveTest, AltClickResetsToTheDefaultCurveOrToFullVelocity)
{
    SetCurveEverywhere(0.6f);
    window.Click(*curve, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ(LayerValues(), (std::vector<float>{0.0f, 0.0f}));
    SetCurveEverywhere(40.0f);
    window.Click(*curve, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ(LayerValues(), (std::vector<float>{127.0f, 127.0f}));
}

TEST(LayerVelocityCurveShapeTest, TheResponseBendsBelowTheDiagonalForPositiveValues)
{
    EXPECT_FLOAT_EQ(LayerVelocityCurve::CurveResponse(0.0f, 0.25f), 0.25f);
    EXPECT_LT(LayerVelocityCurve::CurveResponse(0.5f, 0.5f), 0.5f);
    EXPECT_GT(LayerVelocityCurve::CurveResponse(-0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(LayerVelocityCurve::CurveResponse(0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(LayerVelocityCurve::DraggedCurve(0.9999f, 5.0f), 0.9999f);
}
} // namespace
} // namespace tzr
