// A program whose Lua script builds its own interface, restored by the plug-in from a host session: the
// interface the script laid out with the "vyr.ui" module (nested panels in a viewport, moveControl) shows in
// the content component, and an error raised in one of the script's callbacks frames it in red and reaches
// the log.

#include "Editor/EditorTestSupport.h"

#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::PumpEditorMessagesUntil;

// The positions checked in the test follow from this script. moveControl takes a column and a row,
// and the expected numbers fit a grid that starts at 5, 5 with steps of 120 and 25: cell 2, 3
// gives 5 + 120 = 125 across and 5 + 2 * 25 = 55 down. The panels are made in the order red,
// green, which is the order the child indices below rely on. onNote raises its error only when a
// note arrives, so loading the script succeeds.
const char* const kLuaUiScript = R"(
local scroller = Viewport('Scroller')
scroller.size = {300, 150}
local inner = scroller:Panel('Inner')
inner.size = {600, 300}
inner.backgroundColour = '#203040'
local red = inner:Panel('Red')
red.size = {110, 20}
red.backgroundColour = '#ff0000'
local green = inner:Panel('Green')
green.size = {110, 20}
green.backgroundColour = '#00ff00'
moveControl(red, 2, 3)
moveControl(green, 1, 1)
moveControl(scroller, 1, 2)
setSize(400, 200)
makePerformanceView()
function onNote(e) error('note callback failed') end
)";

// Paints the whole component anew on each call, so the answer reflects its state at that moment.
// At scale 1 a pixel of the snapshot has the same coordinates as a point in the component.
juce::uint32 LuaUiPixel(juce::Component& component, juce::Point<int> at)
{
    const juce::Image snapshot = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    return snapshot.getPixelAt(at.x, at.y).getARGB();
}

TEST(ScriptUILuaEndToEndTest, AScriptedInterfaceLoadsThroughThePluginShowsItsLayoutAndFramesAFailure)
{
    // Declared before both plug-in instances, so it is destroyed after them and its text can be
    // read to the end of the test.
    vyr::test::script::LogFolder logs;
    Tessorin::RegisterTypesOnce();
    Tessorin product;
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);

    // The program goes into a host session, which the plug-in then restores: the script runs on load.
    juce::MemoryBlock session;
    {
        // This instance lives only inside the block. Once it is gone, the saved bytes are all that
        // links it to the second instance, so the script found later must come from the restored
        // state.
        Tessorin first;
        auto* scripted = new vyr::Program();
        scripted->AddLayer(new vyr::Layer(vyr::String("Layer 1")));
        auto* source = new vyr::ScriptProcessor();
        source->SetScriptSource(vyr::String(kLuaUiScript));
        scripted->AddEventProcessor(source);
        EditorFirstPart(first).SetProgram(scripted);
        first.getStateInformation(session);
    }
    product.setStateInformation(session.getData(), static_cast<int>(session.getSize()));

    vyr::Program* program = EditorFirstPart(product).GetProgram();
    ASSERT_NE(program, nullptr);
    vyr::ScriptProcessor* script = nullptr;
    // The loop keeps the first script processor it meets, as later matches are skipped once the
    // pointer is set.
    for (vyr::EventProcessor* processor : program->GetEventProcessors())
        if (script == nullptr)
            script = dynamic_cast<vyr::ScriptProcessor*>(processor);
    ASSERT_NE(script, nullptr);
    ASSERT_FALSE(script->HasError()) << logs.Text();
    ASSERT_TRUE(script->HasProgramUI());

    vyr::ScriptUI::WidgetManager& widgets = *script->GetWidgetManager();
    vyr::ScriptUI::Panel& main = *widgets.GetMainPanel();
    ASSERT_EQ(main.GetChildren().size(), 1u);
    auto* scroller = dynamic_cast<vyr::ScriptUI::Viewport*>(main.GetChildren()[0]);
    ASSERT_NE(scroller, nullptr);
    // The viewport holds its inner panel as its content, while the panel's own widgets are
    // ordinary children.
    auto* inner = dynamic_cast<vyr::ScriptUI::Panel*>(scroller->GetContent());
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetChildren().size(), 2u);
    vyr::ScriptUI::Widget* red = inner->GetChildren()[0];
    vyr::ScriptUI::Widget* green = inner->GetChildren()[1];

    auto content =
        std::make_unique<vyr::ScriptUI::ScriptUIContent>(*product.GetEngineProxy(), script->GetPath(), false);
    // The five are the main panel, the viewport, the inner panel and the two coloured panels. Each
    // position is relative to the direct parent, so the red panel's 125, 55 is measured inside the
    // inner panel.
    EXPECT_EQ(content->GetComponentCount(), 5u);
    EXPECT_EQ(content->FindComponent(scroller)->getPosition(), juce::Point<int>(5, 30));
    EXPECT_EQ(content->FindComponent(red)->getPosition(), juce::Point<int>(125, 55));
    EXPECT_EQ(content->FindComponent(green)->getPosition(), juce::Point<int>(5, 5));
    // 55, 10 is the middle of the 110 x 20 panel. getLocalPoint adds the offsets of the parents
    // between, so the pixel can be read from a picture of the whole content.
    const juce::Point<int> redCentre =
        content->getLocalPoint(content->FindComponent(red).get(), juce::Point<int>(55, 10));
    EXPECT_EQ(LuaUiPixel(*content, redCentre), 0xffff0000u);
    // Shows that the corner lacks the frame colour beforehand; otherwise the wait after the note
    // could succeed without any change.
    EXPECT_NE(LuaUiPixel(*content, {1, 1}), 0xff8b0000u);
    vyr::test::KeepTestScreenshot(content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f),
                                  "ScriptUILuaEndToEnd-layout");

    // The note-on makes the engine call onNote while the block renders, so the error flag can be
    // checked at once. The red frame needs the message loop, hence the wait that follows.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(1, 60, 0.8f)));
    EXPECT_TRUE(script->HasError());
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return LuaUiPixel(*content, {1, 1}) == 0xff8b0000u; }));
    EXPECT_EQ(LuaUiPixel(*content, redCentre), 0xffff0000u) << "the interface stays, framed";
    // The log is read only after the script's pending messages have been delivered.
    script->DeliverPendingMessages();
    EXPECT_TRUE(logs.Text().contains("note callback failed")) << logs.Text();
    vyr::test::KeepTestScreenshot(content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f),
                                  "ScriptUILuaEndToEnd-error");
}
} // namespace
} // namespace tzr
