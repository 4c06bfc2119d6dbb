// The spinner label and the parameter label against the engine: key steps inside one gesture and refused
// outside the range, the hit area around the text, empty texts while unbound, typed values checked before
// they are written.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetProbeElement;
using test::WidgetProbeIds;
using vyr::ParamLabel;
using vyr::ParamSpinnerLabel;

/** A formatter whose texts show that it was asked. */
class ParamLabelsBracketFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    // Overriding one overload hides the others of that name in the base class, which is why the
    // using declaration stands above. The value 0 becomes "[0]".
    vyr::String ValueToText(const vyr::Element*, int value) override
    {
        return vyr::String("[%1]").Arg(value, 10);
    }
};

class ParamLabelsTest : public ::testing::Test
{
  protected:
    // Relies on the order of the members: the probe is added to a finished product, and gestures
    // exists before it listens.
    ParamLabelsTest() : probe(test::AddWidgetProbe(product)) { gestures.Listen(proxy()); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::String ProbePath() const { return vyr::String(test::kWidgetProbePath); }
    // Waits the full 200 ms, since the condition is never true. Used after deferred writes, and
    // before checks that a refused text changed nothing.
    void Settle()
    {
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    Tessorin product;
    WidgetProbeElement& probe;
    test::WidgetGestureLog gestures;
};

TEST_F(ParamLabelsTest, ArrowKeysStepInsideOneGestureAndNeverLeaveTheRange)
{
    const WidgetProbeIds& ids = WidgetProbeIds::Get();
    struct Case
    {
        const char* what;
        unsigned id;
        // A float for both kinds of parameter; the small whole numbers used for the int rows are
        // held exactly.
        float start;
        int key;
        float expected;
        // A step that is made gives 2 signals, begin and end. A refused step gives 0, so no empty
        // gesture reaches the host.
        std::size_t signals;
    };
    const Case cases[] = {
        {"int up at the max", ids.steps, 5.0f, juce::KeyPress::upKey, 5.0f, 0},
        {"int down from 5", ids.steps, 5.0f, juce::KeyPress::downKey, 4.0f, 2},
        {"int down at the min", ids.steps, 0.0f, juce::KeyPress::downKey, 0.0f, 0},
        {"float 0.995 up", ids.level, 0.995f, juce::KeyPress::upKey, 0.995f, 0},
        {"float 0.5 up", ids.level, 0.5f, juce::KeyPress::upKey, 0.51f, 2},
    };
    for (const Case& c : cases)
    {
        // The overload is picked by the argument's type, so the int parameter needs a real
        // std::int32_t and not the float from the table.
        if (c.id == ids.steps)
            probe.SetParameterDeferred(c.id, static_cast<std::int32_t>(c.start), false);
        else
            probe.SetParameterDeferred(c.id, c.start, false);
        Settle();
        ParamSpinnerLabel spinner(proxy(), ProbePath(), c.id);
        // Cleared after the setup, so that only signals from the key press are counted.
        gestures.entries.clear();
        // True also for a refused step: at the end of the range the key is still used up and does
        // not move on to another component.
        EXPECT_TRUE(spinner.keyPressed(juce::KeyPress(c.key))) << c.what << ": the key is used";
        const float now = c.id == ids.steps ? static_cast<float>(probe.GetParameter<std::int32_t>(c.id))
                                            : probe.GetParameter<float>(c.id);
        // A float step is 0.01, so 0.5 becomes 0.51. From 0.995 it would reach 1.005, past the
        // range, and the step is refused as a whole instead of being cut to the maximum.
        EXPECT_NEAR(now, c.expected, 1e-5) << c.what;
        EXPECT_EQ(gestures.entries.size(), c.signals) << c.what;
    }
    ParamSpinnerLabel spinner(proxy(), ProbePath(), ids.steps);
    EXPECT_FALSE(spinner.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FALSE(spinner.keyPressed(juce::KeyPress('a')));
    // The path leads to no element, so even an arrow key is left unused.
    ParamSpinnerLabel unbound(proxy(), vyr::String("/Nowhere"), ids.steps);
    EXPECT_FALSE(unbound.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
}

TEST_F(ParamLabelsTest, TheSpinnerIsHitOnlyNearItsText)
{
    ParamSpinnerLabel spinner(proxy(), ProbePath(), WidgetProbeIds::Get().steps);
    spinner.setSize(200, 20);
    ASSERT_NE(spinner.GetValueLabel(), nullptr);
    // Centring puts the short text around x = 100 of 200, which makes 5 and 195 clearly outside
    // it.
    spinner.GetValueLabel()->setJustificationType(juce::Justification::centred);
    spinner.GetValueLabel()->setText("0", juce::dontSendNotification);
    EXPECT_TRUE(spinner.hitTest(100, 10)) << "on the text";
    EXPECT_FALSE(spinner.hitTest(5, 10)) << "far left of a short centred text";
    EXPECT_FALSE(spinner.hitTest(195, 10));
    spinner.SetHitTestOnText(false);
    EXPECT_TRUE(spinner.hitTest(5, 10));
    spinner.SetHitTestOnText(true);
    // Sixty wide letters need far more than 200 pixels, so the area around the text covers the
    // whole spinner, even its corner at (1, 1).
    spinner.GetValueLabel()->setText(juce::String::repeatedString("W", 60), juce::dontSendNotification);
    EXPECT_TRUE(spinner.hitTest(1, 1)) << "a text wider than the spinner";
}

TEST_F(ParamLabelsTest, EmptyTextsShowWhileUnbound)
{
    ParamSpinnerLabel spinner(proxy());
    spinner.SetEmptyText(vyr::String("120"));
    EXPECT_EQ(spinner.GetValueLabel()->getText(), "120");
    // Binding replaces the empty text at once; no messages are pumped before the check.
    spinner.SetParameter(ProbePath(), WidgetProbeIds::Get().steps);
    EXPECT_EQ(spinner.GetValueLabel()->getText(), "0");

    ParamLabel label(proxy());
    label.SetEmptyText(vyr::String("None"));
    EXPECT_EQ(label.getText(), "None");
    label.SetParameter(ProbePath(), WidgetProbeIds::Get().steps);
    EXPECT_EQ(label.getText(), "0");
    // The new text is stored although nothing shows it yet: "Other" appears further down, once the
    // parameter is gone.
    label.SetEmptyText(vyr::String("Other"));
    EXPECT_EQ(label.getText(), "0") << "bound: nothing visible changes";
    label.SetFormatter(new ParamLabelsBracketFormatter());
    EXPECT_EQ(label.getText(), "[0]") << "a formatter set while bound re-makes the text";
    // Both widgets lose their element here and fall back to their empty texts. The news comes
    // through the message loop, hence the polling, and nothing after this line uses probe.
    product.GetEngine()->RemoveOwnedChild(&probe);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return label.getText() == "Other"; })) << label.getText();
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return spinner.GetValueLabel()->getText() == "120"; }));
}

TEST_F(ParamLabelsTest, TypedValuesAreWrittenOnlyWhenTheyAreValuesInRange)
{
    const WidgetProbeIds& ids = WidgetProbeIds::Get();
    struct Case
    {
        unsigned id;
        // "nan" needs its own row because NaN compares false with both bounds, so a check for
        // "below the minimum or above the maximum" would let it pass.
        const char* typed;
        bool written;
    };
    const Case cases[] = {
        {ids.level, "0.25", true}, {ids.level, "1.5", false},  {ids.level, "nan", false},
        {ids.level, "inf", false}, {ids.level, "junk", false}, {ids.steps, "3", true},
        {ids.steps, "6", false},   {ids.text, "hello", true},
    };
    for (const Case& c : cases)
    {
        // All three parameters start afresh for each row, so a value written by one row cannot
        // make the next one pass.
        probe.SetParameterDeferred(ids.level, 0.5f, false);
        probe.SetParameterDeferred(ids.steps, static_cast<std::int32_t>(1), false);
        probe.SetParameterDeferred(ids.text, vyr::String("none"), false);
        Settle();
        ParamLabel label(proxy(), ProbePath(), c.id);
        // Every accepted text differs from the start value (0.25 from 0.5, 3 from 1, "hello" from
        // "none"), so a changed label text proves that it was taken.
        const juce::String before = label.getText();
        label.setEditable(true);
        label.showEditor();
        ASSERT_NE(label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText(c.typed, false);
        // False means "do not discard": the label takes over the editor's text, as it does when
        // Return is pressed.
        label.hideEditor(false);
        Settle();
        if (c.written)
            EXPECT_NE(label.getText(), before) << c.typed;
        else
            EXPECT_EQ(label.getText(), before) << c.typed << ": refused, the current value shows again";
        // Both numbers are checked in every row. While "3" is typed for steps, level has to stay
        // at 0.5, so a write to the wrong parameter shows up.
        EXPECT_FLOAT_EQ(probe.GetParameter<float>(ids.level), c.written && c.id == ids.level ? 0.25f : 0.5f)
            << c.typed;
        EXPECT_EQ(probe.GetParameter<std::int32_t>(ids.steps), c.written && c.id == ids.steps ? 3 : 1)
            << c.typed;
    }
    // The log is not cleared in this test, so this covers all rows, including the deferred writes
    // that set them up.
    EXPECT_TRUE(gestures.entries.empty()) << "the label reports no gestures";
}
} // namespace
} // namespace tzr
