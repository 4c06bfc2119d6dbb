// Script labels, menus and multi-state buttons made by a loaded script, in their views: a label's looks, its
// edit reaching the script and its link; the combo box lists the script's current items (also beyond the
// range the parameter was registered with) and takes its looks; a choice there reaches the script; a
// shift-click steps the button and hands its flags to the callback; a script that rewrites its items
// every block while the page repaints (run under ThreadSanitizer); one that sets its label's text in every
// block without heap memory while the view shows only whole texts; and one that sets its label's link,
// alignment and font name in every block without heap memory, the view getting one text update a block; and
// values set in a block, which queue no widget update and reach the view through their parameters.
#include "Editor/ScriptWidgetViewRig.h"
#include "Editor/WidgetTestSupport.h"
#include "support/AllocationCounter.h"

#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Script/ScriptUI/JuceLabel.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/Menu.h"
#include "Vyr/Script/ScriptUI/MultiStateButton.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/UIKnob.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamMultiStateButton.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::String;

const std::string kItemScript = std::string(vyr::test::script::kPassThrough) + R"(
mode = Menu('Mode', {'Saw', 'Square', 'Noise'}, 2)
mode.align = 'right'
mode.displayArrow = false
mode.fontSize = 18
mode.changed = function(m) chosen = m.selectedText end
gate = MultiStateButton('Gate', {'off', 'on', 'auto'}, 1)
gate.changed = function(b, keys) stepped = b.value .. ' ' .. tostring(keys.shiftDown) end
title = Label('Title')
title.align = 'centred'
title.fontSize = 22
title.url = 'https://example.org/help'
title.changed = function(l) edited = l.text end
)";

struct ItemRig : tzr::test::ScriptWidgetViewRig
{
    explicit ItemRig(const std::string& source = kItemScript)
    {
        EXPECT_TRUE(script.LoadSource(source));
        Show();
        content->ProcessWidgetUpdates();
    }
    template <typename W> W* Find(const char* name)
    {
        for (std::size_t i = 0; i < Widgets().GetWidgetCount(); ++i)
            if (auto* widget = dynamic_cast<W*>(Widgets().GetWidget(i)); widget != nullptr && widget->GetName() == String(name))
                return widget;
        ADD_FAILURE() << name;
        return nullptr;
    }
    std::string Run(const std::string& chunk)
    {
        std::string error = vyr::test::script::RunInScript(*script.script, chunk);
        return error.empty() ? Global("result") : error;
    }
    /** The global's text, as an error carries it out of the script. */
    std::string Global(const char* name)
    {
        const std::string text =
            vyr::test::script::RunInScript(*script.script, std::string("error('=' .. tostring(") + name + "))");
        const std::size_t mark = text.rfind(": =");
        return mark == std::string::npos ? text : text.substr(mark + 3);
    }
};

TEST(ScriptItemWidgetTest, ALabelShowsItsLooksOpensItsLinkAndHandsAnEditToTheScriptOnlyWhenEditable)
{
    ItemRig rig;
    // An edit as the user makes one: the editor opened, typed into, closed.
    const auto edit = [](juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE(label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText(text, false);
        label.hideEditor(false);
    };
    auto* title = rig.Find<vyr::ScriptUI::Label>("Title");
    ASSERT_NE(title, nullptr);
    auto* label = dynamic_cast<vyr::ScriptUI::JuceLabel*>(rig.View<vyr::ScriptUI::WidgetWrapper>(title).GetContent());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Title");
    EXPECT_EQ(label->getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 22.0f);
    EXPECT_FALSE(label->isEditableOnDoubleClick());
    EXPECT_FALSE(label->isEditableOnSingleClick()) << "a click is the link's";
    EXPECT_EQ(label->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    std::vector<juce::String> opened;
    label->SetLinkOpener([&](const juce::URL& link) { opened.push_back(link.toString(false)); });
    tzr::test::WidgetTestWindow window(720, 480);
    window.Add(*rig.content, {0, 0, 720, 480});
    window.Click(*label, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/help");
    for (const char* notWeb : {"not a link", "/usr/bin/xterm", "file:///etc/passwd", "https://"})
    {
        EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, std::string("title.url = '") + notWeb + "'"), "");
        rig.content->ProcessWidgetUpdates();
        window.Click(*label, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    }
    EXPECT_EQ(opened.size(), 1u) << "only web links leave the plug-in";

    // Not editable: an edit in the view stays there.
    edit(*label, "typed");
    rig.script.Block();
    EXPECT_EQ(title->GetText(), String("Title"));
    EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, "title.editable = true"), "");
    rig.content->ProcessWidgetUpdates();
    EXPECT_TRUE(label->isEditableOnDoubleClick());
    edit(*label, juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f"));
    rig.script.Block();
    EXPECT_EQ(rig.Global("edited"), "Gr\xc3\xbc\xc3\x9f");

    // Content updates from the script: each shows, none sends the edit back.
    EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, "for i = 1, 10 do title.text = 'n' .. i end"), "");
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(label->getText(), "n10");
    rig.script.Block();
    EXPECT_EQ(rig.Global("edited"), "Gr\xc3\xbc\xc3\x9f");
}

TEST(ScriptItemWidgetTest, TheMenuListsTheScriptsCurrentItemsAndTakesItsLooks)
{
    ItemRig rig;
    auto* menu = rig.Find<vyr::ScriptUI::Menu>("Mode");
    ASSERT_NE(menu, nullptr);
    auto* box = dynamic_cast<vyr::ParamComboBox*>(rig.View<vyr::ScriptUI::WidgetWrapper>(menu).GetContent());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getNumItems(), 3);
    EXPECT_EQ(box->getItemText(2), "Noise");
    EXPECT_EQ(box->getSelectedId(), 2);
    EXPECT_EQ(box->getJustificationType().getFlags(), juce::Justification::centredRight);
    EXPECT_FALSE(static_cast<bool>(box->getProperties()["DisplayArrow"]));
    EXPECT_FLOAT_EQ(static_cast<float>(box->getProperties()["CustomFontSize"]), 18.0f);
    EXPECT_FALSE(box->getProperties().contains("CustomPopupFontSize"));
    EXPECT_FALSE(box->getProperties().contains("menuHeight"));

    EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, "mode:addItem('Sine'); mode:setItem(1, 'Ramp')"),
              "");
    rig.content->ProcessWidgetUpdates();
    ASSERT_EQ(box->getNumItems(), 4);
    EXPECT_EQ(box->getItemText(0), "Ramp");
    EXPECT_EQ(box->getItemText(3), "Sine");

    // A choice of the item added after registration reaches the script at its next block.
    box->setSelectedId(4, juce::sendNotificationSync);
    rig.script.Block();
    EXPECT_EQ(menu->GetValue(), 4);
    EXPECT_EQ(rig.Global("chosen"), "Sine");

    EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, "mode:clear()"), "");
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(box->getNumItems(), 0);
}

TEST(ScriptItemWidgetTest, AShiftClickStepsTheButtonAndHandsItsFlagsToTheCallback)
{
    ItemRig rig;
    auto* gate = rig.Find<vyr::ScriptUI::MultiStateButton>("Gate");
    ASSERT_NE(gate, nullptr);
    auto& wrapper = rig.View<vyr::ScriptUI::ButtonWrapper>(gate);
    auto* button = dynamic_cast<vyr::ParamMultiStateButton*>(wrapper.GetContent());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButtonText(), "off");

    EXPECT_EQ(vyr::test::script::RunInScript(*rig.script.script, "gate:addItem('hold')"), "");
    rig.content->ProcessWidgetUpdates();
    tzr::test::WidgetTestWindow window(400, 200);
    window.Add(*rig.content, {0, 0, 400, 200});
    const juce::ModifierKeys shiftLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    window.Click(*button, shiftLeft);
    rig.script.Block();
    EXPECT_EQ(gate->GetValue(), 2);
    EXPECT_EQ(rig.Global("stepped"), "2 true");
    EXPECT_EQ(button->getButtonText(), "on");

    // Around the four states, the last added after registration.
    for (int i = 0; i < 3; ++i)
    {
        window.Click(*button, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        rig.script.Block();
    }
    EXPECT_EQ(gate->GetValue(), 1);
    EXPECT_EQ(rig.Global("stepped"), "1 false");
}

TEST(ScriptItemWidgetTest, ValuesSetInABlockQueueNoWidgetUpdateAndReachTheViewThroughTheirParameters)
{
    ItemRig rig(kItemScript + R"(
level = Knob('Level', 0.25, 0, 1)
power = OnOffButton('Power', false)
function _processUntil(t) if onBlock then onBlock() end end
)");
    auto* level = rig.Find<vyr::ScriptUI::Knob<float>>("Level");
    auto* mode = rig.Find<vyr::ScriptUI::Menu>("Mode");
    auto* gate = rig.Find<vyr::ScriptUI::MultiStateButton>("Gate");
    auto* power = rig.Find<vyr::ScriptUI::OnOffButton>("Power");
    ASSERT_TRUE(level != nullptr && mode != nullptr && gate != nullptr && power != nullptr);
    vyr::ParamSlider& slider = rig.View<vyr::ScriptUI::UIKnob>(level).GetSlider();
    auto* box = dynamic_cast<vyr::ParamComboBox*>(rig.View<vyr::ScriptUI::WidgetWrapper>(mode).GetContent());
    auto* states = dynamic_cast<vyr::ParamMultiStateButton*>(rig.View<vyr::ScriptUI::ButtonWrapper>(gate).GetContent());
    vyr::Button* toggle = rig.View<vyr::ScriptUI::ButtonWrapper>(power).GetButton();
    ASSERT_TRUE(box != nullptr && states != nullptr && toggle != nullptr);
    vyr::ScriptUI::UIManager& ui = *rig.Widgets().GetUIManager();
    rig.content->ProcessWidgetUpdates();
    ASSERT_EQ(ui.GetQueuedCount(), 0u);

    // Each value moves three times within the block; the view shows where each ends.
    ASSERT_EQ(vyr::test::script::RunInScript(*rig.script.script, R"(
onBlock = function()
    for i = 1, 3 do
        level.value = i / 8
        mode.value = i % 3 + 1
        gate.value = 3 - i % 3
        power.value = i % 2 == 1
    end
    onBlock = nil
end)"),
              "");
    rig.script.Block();
    EXPECT_EQ(ui.GetQueuedCount(), 0u) << "a value is no widget update";
    EXPECT_TRUE(tzr::test::PumpEditorMessagesUntil(
        [&]
        {
            return slider.getValue() == 0.375 && box->getSelectedId() == 1 && states->getButtonText() == "auto" &&
                   toggle->getToggleState();
        }))
        << slider.getValue() << " " << box->getSelectedId() << " " << states->getButtonText() << " "
        << toggle->getToggleState();
    EXPECT_EQ(rig.Global("chosen"), "Saw");
}

TEST(ScriptItemWidgetTest, AScriptRewritingItsItemsEveryBlockNeverWaitsForThePaint)
{
    ItemRig rig(std::string(vyr::test::script::kPassThrough) + R"(
mode = Menu('Mode', {'a', 'b'}, 1)
gate = MultiStateButton('Gate', {'x', 'y'}, 1)
blocks = 0
function _processUntil(t)
  blocks = blocks + 1
  mode.items = {'a' .. blocks, 'b', 'c'}
  mode:addItem('d')
  gate:setItem(1, 'x' .. blocks)
  gate.value = blocks % 2 + 1
end
)");
    tzr::test::WidgetTestWindow window(720, 480);
    window.Add(*rig.content, {0, 0, 720, 480});
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                rig.script.Block();
            done = true;
        });
    int paints = 0;
    while (!done)
    {
        rig.content->ProcessWidgetUpdates();
        (void)rig.content->createComponentSnapshot(rig.content->getLocalBounds(), true, 1.0f);
        ++paints;
    }
    audio.join();
    rig.content->ProcessWidgetUpdates();
    EXPECT_GT(paints, 0);
    auto* box = dynamic_cast<vyr::ParamComboBox*>(
        rig.View<vyr::ScriptUI::WidgetWrapper>(rig.Find<vyr::ScriptUI::Menu>("Mode")).GetContent());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getNumItems(), 4);
    EXPECT_EQ(box->getItemText(0), juce::String("a") + rig.Global("blocks"));
}

// Texts whose letter fixes their length, so a view showing a mix of two would show it.
bool IsWholeText(const juce::String& shown)
{
    const std::string text = shown.toStdString();
    if (text == "Title")
        return true;
    if (text.empty() || text[0] < 'a' || text[0] > 'z')
        return false;
    return text == std::string(static_cast<std::size_t>((text[0] - 'a') * 39 + 1), text[0]);
}

/** Runs 320 blocks on an audio thread, the last 300 with the allocation counter armed there, while this
    (message) thread drains the view and calls afterDrain each time; answers the allocations counted. */
template <typename AfterDrain> std::size_t CountBlockAllocationsWhileTheViewDrains(ItemRig& rig, AfterDrain afterDrain)
{
    std::atomic<bool> done{false};
    std::size_t allocations = 0;
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                rig.script.Block();
            vyr::test::AllocationCounter::Arm();
            for (int i = 0; i < 300; ++i)
                rig.script.Block();
            vyr::test::AllocationCounter::Disarm();
            allocations = vyr::test::AllocationCounter::Count();
            done = true;
        });
    while (!done)
    {
        rig.content->ProcessWidgetUpdates();
        afterDrain();
    }
    audio.join();
    rig.content->ProcessWidgetUpdates();
    return allocations;
}

TEST(ScriptItemWidgetTest, ALabelSetInEveryBlockTakesNoHeapAndTheViewShowsOnlyWholeTexts)
{
    ItemRig rig(std::string(vyr::test::script::kPassThrough) + R"(
title = Label('Title')
texts = {}
for k = 1, 26 do texts[k] = string.rep(string.char(96 + k), (k - 1) * 39 + 1) end
sets = 0
misread = 0
function _processUntil(t)
  for i = 1, 4 do
    sets = sets + 1
    local text = texts[sets % 26 + 1]
    title.text = text
    if title.text ~= text then misread = misread + 1 end
  end
end
)");
    auto* label = dynamic_cast<vyr::ScriptUI::JuceLabel*>(
        rig.View<vyr::ScriptUI::WidgetWrapper>(rig.Find<vyr::ScriptUI::Label>("Title")).GetContent());
    ASSERT_NE(label, nullptr);
    int mixed = 0;
    const std::size_t allocations =
        CountBlockAllocationsWhileTheViewDrains(rig, [&] { mixed += IsWholeText(label->getText()) ? 0 : 1; });
    EXPECT_EQ(allocations, 0u) << "the blocks' label texts took heap memory";
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(rig.Global("misread"), "0");
    EXPECT_TRUE(IsWholeText(label->getText()));
    EXPECT_EQ(label->getText().length(), 39 * ((320 * 4) % 26) + 1) << "the last text set is shown";
}

TEST(ScriptItemWidgetTest, ALabelsLinkAlignmentAndFontSetInEveryBlockTakeNoHeapAndTheViewGetsOneTextUpdateABlock)
{
    ItemRig rig(std::string(vyr::test::script::kPassThrough) + R"(
note = Label('Note')
aligns = {'left', 'right', 'topLeft', 'bottomRight'}
blocks = 0
misread = 0
function _processUntil(t)
  blocks = blocks + 1
  for i = 1, 4 do
    local k = (blocks + i) % 4 + 1
    local link = 'https://example.org/' .. string.rep('p', k * 100)
    local font = 'font' .. k .. '.ttf'
    note.url = link
    note.align = aligns[k]
    note.font = font
    note.text = 'block ' .. blocks .. ' set ' .. i
    if note.url ~= link or note.align ~= aligns[k] or note.font ~= font then misread = misread + 1 end
  end
end
)");
    auto* label = dynamic_cast<vyr::ScriptUI::JuceLabel*>(
        rig.View<vyr::ScriptUI::WidgetWrapper>(rig.Find<vyr::ScriptUI::Label>("Note")).GetContent());
    ASSERT_NE(label, nullptr);
    vyr::ScriptUI::UIManager& ui = *rig.Widgets().GetUIManager();

    // One block on an audio thread: four texts, one text update when the block ends, and one refresh for the
    // link, alignment and font.
    std::thread([&] { rig.script.Block(); }).join();
    EXPECT_EQ(ui.GetQueuedCount(), 2u);
    rig.content->ProcessWidgetUpdates();

    const std::size_t allocations = CountBlockAllocationsWhileTheViewDrains(rig, [] {});
    EXPECT_EQ(allocations, 0u) << "the blocks' link, alignment and font names took heap memory";
    EXPECT_EQ(rig.Global("misread"), "0");
    // What the last block set last: k = (blocks + 4) % 4 + 1.
    const int blocks = std::stoi(rig.Global("blocks"));
    const int k = blocks % 4 + 1;
    const juce::Justification::Flags aligns[] = {juce::Justification::centredLeft, juce::Justification::centredRight,
                                                 juce::Justification::topLeft, juce::Justification::bottomRight};
    EXPECT_EQ(label->GetUrl(), juce::String("https://example.org/") + juce::String::repeatedString("p", k * 100));
    EXPECT_EQ(label->getJustificationType(), juce::Justification(aligns[k - 1]));
    EXPECT_EQ(rig.Run("result = note.font"), "font" + std::to_string(k) + ".ttf");
    EXPECT_EQ(label->getText(), juce::String("block " + std::to_string(blocks) + " set 4"));
}
} // namespace
