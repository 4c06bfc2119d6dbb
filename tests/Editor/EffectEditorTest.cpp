// The effect editor over the first part's insert chain: the empty slot, the title in capitals, the header's
// buttons following the effect at the path, and the layout of the header and the parameter area.
#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/WidgetTestSupport.h"
#include "support/Screenshots.h"

#include "Vyr/UI/Editors/EffectEditor.h"
#include "Vyr/UI/Editors/ParametersEditor.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamLabel.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::MakeFxEffect;
using vyr::EffectEditor;

// Puts effects into slot 0 of the first part's insert chain and checks what an EffectEditor shows
// for them. The editor is bound to a path, not to an effect object: effects set by the fixture
// share the name "FX", so a replacement turns up at the same path and the editor has to follow it.
// The log stands in for the owner of the editor and records which editor asked for deletion.
struct EffectEditorDeleteLog : vyr::EffectEditorListener
{
    void OnDeleteEffect(EffectEditor* editor) override { deleted.push_back(editor); }
    std::vector<EffectEditor*> deleted;
};

// Holds the plug-in for one test. Editors are locals of the tests, so they are destroyed before
// the product whose proxy they use.
class EffectEditorTest : public ::testing::Test
{
  protected:
    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    /** The effect as the part's slot 0, named "FX". */
    void SetFirstSlot(const char* type)
    {
        // The temporary shared pointer ends with this statement; from here on the effect lives
        // through what the chain holds of it.
        EditorFirstPart(product).SetInsertEffect(MakeFxEffect(type, "FX").get(), 0);
    }

    Tessorin product;
    // The part's path plus the name given in SetFirstSlot. If one of the two changes, the editor
    // finds no effect and shows an empty slot.
    const vyr::String fxPath{"/vyr/Part 0/FX"};
};

TEST_F(EffectEditorTest, AnEmptySlotReadsEmptyAndItsDeleteButtonStillReachesTheListener)
{
    // Declared before the editor, so the editor is destroyed first and leaves a window that still
    // exists.
    test::WidgetTestWindow window;
    EffectEditor editor(proxy(), vyr::String());
    EffectEditorDeleteLog log;
    editor.listener = &log;
    window.Add(editor, {0, 0, 400, 70});
    EXPECT_EQ(editor.GetTitleLabel()->getText(), "Empty");
    EXPECT_FALSE(editor.GetBypassButton()->isVisible());
    EXPECT_EQ(editor.GetParametersEditor(), nullptr);
    EXPECT_EQ(editor.GetSyncButton(), nullptr);
    window.Click(*editor.GetDeleteButton(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {3, 3});
    // Comparing the whole list checks both that the sender is this editor and that one click
    // reports exactly once.
    EXPECT_EQ(log.deleted, std::vector<EffectEditor*>{&editor});
}

TEST_F(EffectEditorTest, TheHeaderAndTheParameterAreaFollowTheLookAndFeelSizes)
{
    SetFirstSlot("Tremolo");
    test::WidgetTestWindow window;
    // The base look-and-feel, whatever the product made the default.
    vyr::VyrLookAndFeel base;
    // Set on the parent before the editor is added, so that the editor inherits these sizes when
    // it is laid out.
    window.window.setLookAndFeel(&base);
    EffectEditor editor(proxy(), fxPath);
    window.Add(editor, {0, 0, 400, 70});
    ASSERT_NE(editor.GetParametersEditor(), nullptr);
    EXPECT_EQ(editor.GetTitleLabel()->getBounds(), juce::Rectangle<int>(0, 0, 250, 15));
    // The area starts under the 15 pixel header and leaves 3 pixels free at the bottom: 70 - 15 -
    // 3 = 52 high.
    EXPECT_EQ(editor.GetParametersEditor()->getBounds(), juce::Rectangle<int>(0, 15, 400, 70 - 15 - 3));
    const vyr::Button* del = editor.GetDeleteButton();
    EXPECT_EQ(del->getRight(), 399);
    for (const juce::Component* button : {static_cast<const juce::Component*>(del),
                                          static_cast<const juce::Component*>(editor.GetBypassButton()),
                                          static_cast<const juce::Component*>(editor.GetSyncButton())})
    {
        ASSERT_NE(button, nullptr);
        // One pixel above and one below: 1 + 13 = 14 in a header of 15.
        EXPECT_EQ(button->getY(), 1);
        EXPECT_EQ(button->getHeight(), 13);
    }
    // The buttons line up from the right edge, "X", "bypass", "sync", with one pixel between
    // neighbours.
    EXPECT_EQ(editor.GetBypassButton()->getRight(), del->getX() - 1);
    EXPECT_EQ(editor.GetSyncButton()->getRight(), editor.GetBypassButton()->getX() - 1);
    EXPECT_EQ(editor.GetTitleLabel()->getText(), "TREMOLO");
    vyr::test::KeepTestScreenshot(editor.createComponentSnapshot(editor.getLocalBounds()), "effect_editor_tremolo");
    window.window.removeAllChildren();
    // Locals go in reverse order, so base is destroyed before the window; the window must let go
    // of it first.
    window.window.setLookAndFeel(nullptr);
}

TEST_F(EffectEditorTest, TheTitleIsTheDisplayTypeInCapitalsAndSyncFollowsTheEffect)
{
    SetFirstSlot("SimpleDelay");
    test::WidgetTestWindow window;
    EffectEditor editor(proxy(), fxPath);
    window.Add(editor, {0, 0, 400, 70});
    // The type name is "SimpleDelay"; the space shows that the title comes from the display type.
    EXPECT_EQ(editor.GetTitleLabel()->getText(), "SIMPLE DELAY");
    EXPECT_TRUE(editor.GetBypassButton()->isVisible());
    const bool delaySyncs = editor.GetSyncButton() != nullptr;

    // Replaced by an effect without "SyncToHost": "sync" goes, "bypass" keeps its place left of "X".
    SetFirstSlot("Compressor");
    // No messages are pumped between the change and the checks: on the message thread the editor
    // must follow at once.
    EXPECT_EQ(editor.GetTitleLabel()->getText(), "COMPRESSOR");
    EXPECT_EQ(editor.GetSyncButton(), nullptr);
    EXPECT_EQ(editor.GetBypassButton()->getRight(), editor.GetDeleteButton()->getX() - 1);
    const vyr::ParametersEditor* first = editor.GetParametersEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParameterIds().size(), 6u);

    SetFirstSlot("Tremolo");
    ASSERT_NE(editor.GetSyncButton(), nullptr) << "the tremolo syncs";
    EXPECT_EQ(editor.GetSyncButton()->getButtonText(), "sync");
    EXPECT_EQ(editor.GetSyncButton()->getRight(), editor.GetBypassButton()->getX() - 1);
    (void)delaySyncs;

    // The effect leaves: the header stays as it was, without parameter area and sync button.
    EditorFirstPart(product).RemoveInsertEffectAt(0);
    // The path now leads to no effect, and the editor reads like one made with an empty path.
    EXPECT_EQ(editor.GetTitleLabel()->getText(), "Empty");
    EXPECT_EQ(editor.GetParametersEditor(), nullptr);
    EXPECT_EQ(editor.GetSyncButton(), nullptr);
    EXPECT_FALSE(editor.GetBypassButton()->isVisible());
}
} // namespace
} // namespace tzr
