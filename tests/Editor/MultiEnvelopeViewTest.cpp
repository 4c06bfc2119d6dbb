// The envelope editor's frame: a resize fits a zoomed envelope again, the value message's box, and the
// editor maker the plug-in installs for its engine.
#include "Editor/MultiEnvelopeEditorRig.h"

#include "Vyr/Modulation/MultiEnvelope.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::EnvelopeMouse;
using test::MultiEnvelopeEditorRig;

// Zooms in with the wheel, resizes the view and expects the whole envelope to fit again.
TEST(MultiEnvelopeViewTest, AResizeReturnsAZoomedEnvelopeToTheFittedWidth)
{
    MultiEnvelopeEditorRig rig;
    rig.Add<vyr::MultiEnvelope>("Env");
    vyr::MultiEnvelopeView& view = rig.Open("/Env");
    vyr::MultiEnvelopeViewContent& content = *view.GetContent();
    const float fitted = content.GetSecondsPerPixel();
    content.mouseWheelMove(EnvelopeMouse(content, {}, {200.0f, 60.0f}), juce::MouseWheelDetails{0.0f, 2.0f});
    // Without a content wider than the view the resize would have no zoom to undo, so the test
    // stops here.
    ASSERT_GT(content.getWidth(), 400);
    view.setSize(500, 120);
    EXPECT_EQ(content.getWidth(), 500);
    EXPECT_EQ(content.getX(), 0);
    // The margins take 6 pixels of either width, so the same time is spread over 494 pixels
    // instead of 394 and each pixel stands for about 0.8 of the time.
    EXPECT_NEAR(content.GetSecondsPerPixel(), fitted * 394.0f / 494.0f, 1e-7f);
}

// Uses a view of 60 x 40 pixels, so the box cannot fit and its fixed corner shows.
TEST(MultiEnvelopeViewTest, TheMessageBoxStartsAtTwoTwoHowEverLongTheText)
{
    MultiEnvelopeEditorRig rig;
    rig.Add<vyr::MultiEnvelope>("Env");
    vyr::MultiEnvelopeView& view = rig.Open("/Env", 60, 40);
    EXPECT_FALSE(view.IsMessageVisible());
    view.SetMessage(vyr::String("a message far wider than the view it is shown in"), true);
    const juce::Rectangle<int> box = view.GetMessageBox();
    EXPECT_EQ(box.getPosition(), juce::Point<int>(2, 2));
    EXPECT_GT(box.getWidth(), 60);
    juce::Image image(juce::Image::ARGB, 60, 40, true);
    juce::Graphics g(image);
    // Draws into an image, so no window is needed. The pixel read below lies just inside the box's
    // corner.
    view.paintEntireComponent(g, false);
    EXPECT_EQ(image.getPixelAt(3, 3).getBrightness(), 0.0f) << "the black box";
    view.SetMessage(vyr::String(), false);
    EXPECT_FALSE(view.IsMessageVisible());
    // Hiding does not take over the text passed with it: the message shown last can still be read.
    EXPECT_EQ(std::string(view.GetMessageText().CStr()), "a message far wider than the view it is shown in");
}

// Creates editors through the envelope itself, which finds its view by way of the registered
// proxy.
TEST(MultiEnvelopeViewTest, TheMakerServesTheEngineOfARegisteredProxyOnly)
{
    MultiEnvelopeEditorRig rig;
    vyr::MultiEnvelope& envelope = rig.Add<vyr::MultiEnvelope>("Env");
    vyr::MultiEnvelope loose;
    vyr::MultiEnvelopeView::RegisterEngineProxy(*rig.proxy);
    // CreateEditorView returns a raw pointer that the caller must delete, hence the unique_ptr,
    // also around the calls expected to give null.
    std::unique_ptr<juce::Component> editor(envelope.CreateEditorView());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getName(), "MultiEnvelopeView");
    EXPECT_EQ(editor->getWidth(), 400);
    EXPECT_EQ(editor->getHeight(), 120);
    auto* view = dynamic_cast<vyr::MultiEnvelopeView*>(editor.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetContent()->GetNumSteps(), 3);
    EXPECT_EQ(std::unique_ptr<juce::Component>(loose.CreateEditorView()), nullptr)
        << "in no registered engine";
    // The editor goes before its proxy is unregistered. Registration is not tied to the rig's
    // lifetime, so it is undone before the rig is destroyed.
    editor.reset();
    vyr::MultiEnvelopeView::UnregisterEngineProxy(*rig.proxy);
    EXPECT_EQ(std::unique_ptr<juce::Component>(envelope.CreateEditorView()), nullptr);
}
} // namespace
} // namespace tzr
