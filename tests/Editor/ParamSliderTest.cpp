// The slider and the parameter slider against the product's engine: ranges from the descriptions, writes
// into the engine, engine changes back on the message thread (not while held), image strips, the typed-value
// box, and the host gestures.
#include "Editor/EditorTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::PumpEditorMessagesUntil;
using test::RenderEditorBlock;
using vyr::BasicSynthElement;
using vyr::ParamSlider;

// In a new product this path leads to the first part, the one EditorFirstPart returns; the gesture
// tests compare the signalled element with it.
const char* const kParamSliderPartPath = "/vyr/Selected Part";

/** Records the engine proxy's gesture signals in order. */
struct ParamSliderGestureLog : vyr::Trackable
{
    struct Entry
    {
        bool begin;
        // Compared by address, to tell which element a gesture belongs to.
        const vyr::Element* element;
        unsigned id;
    };
    void OnBegin(const vyr::Element& element, unsigned id) { entries.push_back({true, &element, id}); }
    // Runs the hook before the entry is added, so a test can look at the engine at the very moment
    // the gesture ends.
    void OnEnd(vyr::Element& element, unsigned id)
    {
        if (onEnd)
            onEnd();
        entries.push_back({false, &element, id});
    }
    std::vector<Entry> entries;
    // Empty unless a test sets it. Calling an empty std::function throws, hence the check in
    // OnEnd.
    std::function<void()> onEnd;
};

// A blank strip of the given size in image pixels. With a scale of 0 the property is left out
// altogether, which is the case of an ordinary image.
juce::Image ParamSliderStrip(int width, int height, int scale)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    if (scale > 0)
        image.getProperties()->set("__ScaleFactor", scale);
    return image;
}

class ParamSliderTest : public ::testing::Test
{
  protected:
    ParamSliderTest()
    {
        // Rate and block size have to be set before a block can be rendered, and several tests
        // render.
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        proxy().ParameterGestureBegin.Connect(&gestures, &ParamSliderGestureLog::OnBegin);
        proxy().ParameterGestureEnd.Connect(&gestures, &ParamSliderGestureLog::OnEnd);
    }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    std::unique_ptr<ParamSlider> MakeSlider(unsigned id, juce::Slider::SliderStyle style = juce::Slider::LinearHorizontal)
    {
        return std::make_unique<ParamSlider>(proxy(), vyr::String(kParamSliderPartPath), id, style);
    }
    // Builds a mouse event at (5, 5) with no buttons held, so mouseWheelMove can be called
    // directly on a slider that is in no window.
    juce::MouseEvent Wheel(juce::Component& component)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &component, &component, now, {5.0f, 5.0f}, now, 0, false);
    }

    Tessorin product;
    ParamSliderGestureLog gestures;
};

TEST_F(ParamSliderTest, ABipolarLinearParameterIsCentredAndWritesTheEngine)
{
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    EXPECT_TRUE(slider->isEnabled());
    // The slider's range is the engine's range of -1 to 1 halved and centred on 0: slider value =
    // pan / 2.
    EXPECT_DOUBLE_EQ(slider->getMinimum(), -0.5);
    EXPECT_DOUBLE_EQ(slider->getMaximum(), 0.5);
    vyr::Part& part = EditorFirstPart(product);
    slider->setValue(0.25, juce::sendNotificationSync);
    // The part's value is read only after a block has been rendered, so that the slider's write
    // has arrived. 0.25 on the slider is 0.5 in the engine.
    RenderEditorBlock(product);
    EXPECT_FLOAT_EQ(part.GetParameter<float>(BasicSynthElement::GetPanId()), 0.5f);
    slider->setValue(0.0, juce::sendNotificationSync);
    RenderEditorBlock(product);
    EXPECT_FLOAT_EQ(part.GetParameter<float>(BasicSynthElement::GetPanId()), 0.0f) << "the centre is 0";
    // Goes from value to text, back to a value and to text again. The texts are compared and not
    // the values, because a text may hold fewer digits than the value.
    EXPECT_EQ(slider->getTextFromValue(0.25), slider->getTextFromValue(slider->getValueFromText(
                                                   slider->getTextFromValue(0.25))));
}

TEST_F(ParamSliderTest, AnEngineChangeFromAnotherThreadMovesTheSliderOnTheMessageThread)
{
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    vyr::Part& part = EditorFirstPart(product);
    std::thread other([&] { part.SetParameterDeferred(BasicSynthElement::GetPanId(), -0.5f, true); });
    // The set is complete before the pump starts, so what remains to be seen is the message thread
    // moving the slider. A pan of -0.5 shows as -0.25.
    other.join();
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return std::abs(slider->getValue() + 0.25) < 1e-6; }))
        << slider->getValue();
}

TEST_F(ParamSliderTest, AHeldSliderIgnoresEngineChangesUntilReleased)
{
    // Declared before the slider, so the slider is destroyed first, while its window still exists.
    test::WidgetTestWindow window;
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    window.Add(*slider, {10, 10, 150, 24});
    vyr::Part& part = EditorFirstPart(product);
    const unsigned pan = BasicSynthElement::GetPanId();
    window.Press(*slider, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE(slider->isMouseButtonDown());
    // Read after the press, because the press itself may move the slider to the mouse position.
    const double held = slider->getValue();
    // Another editor moves the pan far from where the press put it.
    const float elsewhere = held < 0.0 ? 0.8f : -0.8f;
    part.SetParameterDeferred(pan, elsewhere, true);
    // There is no event to wait for when nothing should happen, so the full time is given to a
    // change that might still arrive.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(slider->getValue(), held) << "held: the change is ignored";
    window.Release(*slider);
    // The modifiers are global in JUCE. Left as they are, the button would seem to be held in
    // later tests.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE(slider->isMouseButtonDown());
    // Makes a new change after the release; the test does not expect the ignored one to be caught
    // up.
    part.SetParameterDeferred(pan, 0.5f, true);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return std::abs(slider->getValue() - 0.25) < 1e-6; }))
        << "released: changes show again; " << slider->getValue();
}

TEST_F(ParamSliderTest, TheTypedValueBoxIsAtLeastEightyPixelsWideOverANarrowSlider)
{
    test::WidgetTestWindow window;
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    // Placed away from the left edge: the slider's centre is x = 115, so a box 80 wide can run
    // from 75 to 155 inside the window.
    window.Add(*slider, {100, 10, 30, 24});
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    window.Click(*slider, left, {15, 12});
    // The second click at the same place makes the pair a double-click.
    window.Click(*slider, left, {15, 12});
    juce::ModifierKeys::currentModifiers = {};
    juce::TextEditor* box = slider->GetInPlaceEditor();
    ASSERT_NE(box, nullptr) << "a double-click opens the box";
    EXPECT_GE(box->getWidth(), 80);
    EXPECT_EQ(box->getBounds().getCentre(), slider->getBounds().getCentre()) << "over the slider";
    EXPECT_EQ(box->getText(), slider->getTextFromValue(slider->getValue()));
    // Escape closes the box, so the pointer must not be used afterwards; the next line asks the
    // slider again.
    slider->textEditorEscapeKeyPressed(*box);
    EXPECT_EQ(slider->GetInPlaceEditor(), nullptr);
}

TEST_F(ParamSliderTest, IntRangesAndRotaryDragSensitivity)
{
    struct Case
    {
        unsigned id;
        double min, max;
        // Grows with the width of the range: 1 gives 100, 4 gives 160 and 200 gives 250. A wide
        // range thus needs a longer drag from end to end.
        int sensitivity;
    };
    for (const Case& c : {Case{BasicSynthElement::GetPanLawId(), 0, 1, 100},
                          Case{BasicSynthElement::GetTransposeOctavesId(), -2, 2, 160},
                          Case{BasicSynthElement::GetFineTuneId(), -100, 100, 250}})
    {
        std::unique_ptr<ParamSlider> slider = MakeSlider(c.id, juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(slider->getMinimum(), c.min);
        EXPECT_EQ(slider->getMaximum(), c.max);
        EXPECT_EQ(slider->getMouseDragSensitivity(), c.sensitivity) << c.max - c.min;
        // 1000 lies above even the widest range here, which ends at 100. A refused text gives back
        // the current value and not the nearest limit.
        EXPECT_EQ(slider->getValueFromText("1000"), slider->getValue()) << "out of range keeps the value";
        EXPECT_EQ(slider->getValueFromText("nonsense"), slider->getValue());
    }
}

TEST_F(ParamSliderTest, AltClickResetWritesInsideOneGesture)
{
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    vyr::Part& part = EditorFirstPart(product);
    // Moves the pan to 1.0 first, so that a reset to 0 is a visible change.
    slider->setValue(0.5, juce::sendNotificationSync);
    RenderEditorBlock(product);
    ASSERT_FLOAT_EQ(part.GetParameter<float>(BasicSynthElement::GetPanId()), 1.0f);

    // Outside the pan's range, so the check below fails if the hook never runs.
    float valueAtEnd = -2.0f;
    gestures.onEnd = [&]
    {
        // Renders inside the end signal. A write made after the gesture would come too late for
        // this block and leave 1.0 here.
        RenderEditorBlock(product);
        valueAtEnd = part.GetParameter<float>(BasicSynthElement::GetPanId());
    };
    slider->ResetToDefault();
    ASSERT_EQ(gestures.entries.size(), 2u);
    EXPECT_TRUE(gestures.entries[0].begin);
    EXPECT_FALSE(gestures.entries[1].begin);
    EXPECT_EQ(gestures.entries[0].element, &part);
    EXPECT_EQ(gestures.entries[1].id, BasicSynthElement::GetPanId());
    EXPECT_FLOAT_EQ(valueAtEnd, 0.0f) << "written before the gesture ends";

    // The second reset is checked after it returns, so the hook is no longer needed.
    gestures.onEnd = nullptr;
    // Given in the engine's units and not the slider's: -1.0 is what the part then holds, while
    // the slider's own minimum is -0.5.
    slider->SetResetValue(-1.0f);
    slider->ResetToDefault();
    RenderEditorBlock(product);
    EXPECT_FLOAT_EQ(part.GetParameter<float>(BasicSynthElement::GetPanId()), -1.0f) << "the reset value wins";
    EXPECT_EQ(gestures.entries.size(), 4u);
}

TEST_F(ParamSliderTest, AWheelGestureEndsWhenTheSliderGoesOrIsRebound)
{
    vyr::Part& part = EditorFirstPart(product);
    std::unique_ptr<ParamSlider> slider = MakeSlider(BasicSynthElement::GetPanId());
    slider->setBounds(0, 0, 100, 20);
    juce::MouseWheelDetails wheel{0.0f, 0.1f, false, false, false};
    slider->mouseWheelMove(Wheel(*slider), wheel);
    // A wheel has no release, so the gesture stays open after its begin. Something else has to
    // close it, or the host would wait for an end.
    ASSERT_EQ(gestures.entries.size(), 1u);
    EXPECT_TRUE(slider->IsTouching());
    // Binding to the gain first ends the open gesture on the pan. It starts none for the gain, so
    // there are exactly 2 entries.
    slider->SetParameter(vyr::String(kParamSliderPartPath), BasicSynthElement::GetGainId());
    ASSERT_EQ(gestures.entries.size(), 2u);
    EXPECT_FALSE(gestures.entries[1].begin);
    EXPECT_EQ(gestures.entries[1].id, BasicSynthElement::GetPanId()) << "ended on what it began with";

    slider->mouseWheelMove(Wheel(*slider), wheel);
    ASSERT_EQ(gestures.entries.size(), 3u);
    // Destroying the slider has to send the missing end as well. The log belongs to the fixture
    // and outlives the slider, so it still receives the signal.
    slider.reset();
    ASSERT_EQ(gestures.entries.size(), 4u);
    EXPECT_FALSE(gestures.entries[3].begin);
    EXPECT_EQ(gestures.entries[3].element, &part);
    EXPECT_EQ(gestures.entries[3].id, BasicSynthElement::GetGainId());
}

TEST_F(ParamSliderTest, AnUnboundSliderIsDisabledAndAltClickDoesNothing)
{
    ParamSlider slider(proxy(), juce::Slider::LinearHorizontal);
    EXPECT_FALSE(slider.isEnabled());
    // Without a parameter there is nothing to write, so no empty begin and end pair is sent
    // either.
    slider.ResetToDefault();
    EXPECT_TRUE(gestures.entries.empty());
    EXPECT_EQ(slider.getTextFromValue(0.3), "");
}

TEST(ParamSliderTempoDivisionTest, RatesSnapToTheDivisionTable)
{
    // (120 / 60) / 2 Hz = 1 beat; (120 / 60) / 0.3 Hz = 6.67 beats.
    EXPECT_STREQ(ParamSlider::GetTempoDivisionText(ParamSlider::SnapToTempoDivision((120.0f / 60.0f) / 2.0f)), "1/4");
    // A whole note is 4 beats and a dotted one 6, so 6.67 beats snaps to the dotted one.
    EXPECT_STREQ(ParamSlider::GetTempoDivisionText(ParamSlider::SnapToTempoDivision((120.0f / 60.0f) / 0.3f)),
                 "1/1 dot");
    EXPECT_STREQ(ParamSlider::GetTempoDivisionText(ParamSlider::kWholeNoteDivision), "1/1");
    // A length far below the shortest division ends at the last index, 29.
    EXPECT_EQ(ParamSlider::SnapToTempoDivision(0.001f), 29);
    // Index 12 is the whole-note triplet: 4 beats * 2/3 = 8/3.
    EXPECT_FLOAT_EQ(ParamSlider::GetTempoDivisionBeats(12), 8.0f / 3.0f);
    // One past the last index gives an empty text.
    EXPECT_STREQ(ParamSlider::GetTempoDivisionText(30), "");
}

TEST(SliderFilmstripTest, StripsGiveSquareFramesAndBadStripsAreRefused)
{
    struct Case
    {
        int width, height, scale;
        bool accepted;
        int frames, frameWidth, frameHeight;
    };
    // Without a frame count the frames are square: the long side divided by the short one, 600 /
    // 60 = 10. At scale 2 a frame of 120 image pixels is 60 wide on screen. The 1 x 1 image at
    // scale 2 is less than one pixel and is refused.
    for (const Case& c : {Case{60, 600, 0, true, 10, 60, 60}, Case{120, 1200, 2, true, 10, 60, 60},
                          Case{600, 60, 0, true, 10, 60, 60}, Case{1, 1, 2, false, 0, 0, 0}})
    {
        vyr::Slider slider(juce::Slider::LinearHorizontal, false);
        // A size that no strip in the table gives, so the checks below prove that the strip set
        // it.
        slider.setSize(7, 7);
        EXPECT_EQ(slider.SetFilmstripImage(ParamSliderStrip(c.width, c.height, c.scale)), c.accepted) << c.width;
        EXPECT_EQ(slider.GetNumFrames(), c.frames);
        if (c.accepted)
        {
            EXPECT_EQ(slider.getWidth(), c.frameWidth);
            EXPECT_EQ(slider.getHeight(), c.frameHeight);
            EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        }
        else
        {
            EXPECT_EQ(slider.GetMode(), vyr::Slider::Mode::Standard);
        }
    }
    vyr::Slider slider(juce::Slider::LinearHorizontal, false);
    EXPECT_FALSE(slider.SetFilmstripImage(ParamSliderStrip(60, 600, 0), 0)) << "no frames";
    // A given count replaces the square rule: 600 / 5 makes frames 120 high and 60 wide.
    EXPECT_TRUE(slider.SetFilmstripImage(ParamSliderStrip(60, 600, 0), 5));
    EXPECT_EQ(slider.getHeight(), 120);
    slider.setRange(0.0, 1.0);
    slider.setValue(1.0);
    // Five frames have the indices 0 to 4. Scaling 1.0 by the count alone would give 5, one past
    // the strip.
    EXPECT_EQ(slider.GetFrameIndex(), 4) << "the maximum shows the last frame";
    juce::Image canvas(juce::Image::ARGB, 60, 120, true);
    juce::Graphics g(canvas);
    // Draws onto a canvas of one frame's size; no pixels are compared, the call only has to run
    // through.
    slider.paint(g);
}
} // namespace
} // namespace tzr
