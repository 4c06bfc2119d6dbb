// The parameter combo box against the engine: items from an option list's range, the value a choice
// writes (inside a host gesture), separators, sub-menus with their ticks, the keyboard left alone, and
// popups and panels that outlive their box harmlessly.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;
using test::WidgetProbeElement;
using test::WidgetProbeIds;
using test::WidgetTestWindow;
using vyr::ParamComboBox;

/** One line of a popup: item text and id, "---" for a separator, "> name" for a sub-menu. */
struct ComboMenuLine
{
    // Carries the indentation too, two spaces per level, so a comparison also checks how deep an
    // item sits.
    std::string text;
    // 0 for separators and for sub-menu headings, neither of which can be chosen.
    int id;
    bool ticked;
    bool operator==(const ComboMenuLine& other) const
    {
        return text == other.text && id == other.id && ticked == other.ticked;
    }
};

// GoogleTest prints both lists through this operator when a comparison fails; a ticked item C with
// id 2 inside a sub-menu reads "  C#2*".
std::ostream& operator<<(std::ostream& out, const ComboMenuLine& line)
{
    return out << line.text << "#" << line.id << (line.ticked ? "*" : "");
}

// Flattens a menu depth first: a heading comes before its own items, which the recursion indents
// by two more spaces. The order of the result is the order on screen, so one vector comparison
// covers order, nesting, ids and ticks.
std::vector<ComboMenuLine> ComboMenuLines(const juce::PopupMenu& menu, const std::string& indent = "")
{
    std::vector<ComboMenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
        {
            lines.push_back({indent + "---", 0, false});
            continue;
        }
        if (item.subMenu != nullptr)
        {
            // The heading's own tick is kept, so a test can check that a choice deep inside also
            // marks the way to it.
            lines.push_back({indent + "> " + item.text.toStdString(), item.itemID, item.isTicked});
            for (const ComboMenuLine& line : ComboMenuLines(*item.subMenu, indent + "  "))
                lines.push_back(line);
            continue;
        }
        lines.push_back({indent + item.text.toStdString(), item.itemID, item.isTicked});
    }
    return lines;
}

class ParamComboBoxTest : public ::testing::Test
{
  protected:
    // The members are built in declaration order: product has to exist before the probe is added
    // to it, and gestures before it can listen.
    ParamComboBoxTest() : probe(test::AddWidgetProbe(product)) { gestures.Listen(proxy()); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    std::unique_ptr<ParamComboBox> MakeBox(unsigned id)
    {
        return std::make_unique<ParamComboBox>(proxy(), vyr::String(test::kWidgetProbePath), id);
    }
    // Sets the value and then pumps messages under a condition that is never true, so the whole
    // 200 ms pass. That gives the box time to react, and also suits checks that nothing is
    // selected.
    void SetProbe(unsigned id, std::int32_t value)
    {
        probe.SetParameterDeferred(id, value, true);
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    Tessorin product;
    WidgetProbeElement& probe;
    test::WidgetGestureLog gestures;
};

TEST_F(ParamComboBoxTest, ARangeFromTwoToFiveGivesFourItemsAndChoicesWriteTheirValue)
{
    const unsigned id = WidgetProbeIds::Get().choice;
    std::unique_ptr<ParamComboBox> box = MakeBox(id);
    EXPECT_TRUE(box->isEnabled());
    // JUCE keeps item id 0 for "nothing selected", so ids start at 1: id = value - minimum + 1.
    // The range 2 to 5 gives the ids 1 to 4.
    ASSERT_EQ(box->getNumItems(), 4);
    EXPECT_EQ(box->getItemId(0), 1);
    EXPECT_EQ(box->getItemText(0), "Two");
    EXPECT_EQ(box->getItemId(3), 4);
    EXPECT_EQ(box->getSelectedId(), 1) << "the value 2";

    // Called at each signal, so the entries hold the engine's value at that moment. "begin 2" and
    // "end 4" show that the write falls between the two signals.
    gestures.probe = [this, id] { return std::to_string(probe.GetParameter<std::int32_t>(id)); };
    // Id 3 stands for 3 - 1 + 2 = 4. The synchronous notification makes the write happen before
    // the next line reads the engine.
    box->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(id), 4);
    EXPECT_EQ(gestures.entries, (std::vector<std::string>{"begin 2", "end 4"}));

    SetProbe(id, 7);
    EXPECT_EQ(box->getSelectedId(), 0) << "outside the range: nothing selected";
    EXPECT_TRUE(box->getText().isEmpty());
    SetProbe(id, 5);
    EXPECT_EQ(box->getSelectedId(), 4);
}

TEST_F(ParamComboBoxTest, DashesAreSeparatorsExceptFirst)
{
    std::unique_ptr<ParamComboBox> box = MakeBox(WidgetProbeIds::Get().dashed);
    box->SetSeparatorsEnabled(true);
    // Builds the items again after the switch above, so that the dashes are judged under the new
    // setting.
    box->UpdateItems();
    // An id follows the position in the range, not the count of visible items: the separator uses
    // up 3, so "Two" has 4. Without that gap a choice after a separator would write the wrong
    // value.
    const std::vector<ComboMenuLine> expected{
        {"--", 1, true}, {"One", 2, false}, {"---", 0, false}, {"Two", 4, false}, {"Three", 5, false}};
    EXPECT_EQ(ComboMenuLines(box->BuildPopupMenu()), expected);
    EXPECT_EQ(box->getNumItems(), 4) << "the separator is no item";
}

TEST_F(ParamComboBoxTest, PathTextsBecomeSubMenusTickedUpToTheRoot)
{
    const unsigned id = WidgetProbeIds::Get().grouped;
    std::unique_ptr<ParamComboBox> box = MakeBox(id);
    box->SetSubMenusEnabled(true);
    box->SetSeparatorsEnabled(true);
    box->UpdateItems();
    // Value 1 in a range from 0 is id 2, the item ticked below together with its heading.
    SetProbe(id, 1);
    EXPECT_EQ(box->getText(), "C") << "the box shows the leaf";
    // JUCE drops a separator that would open a menu, so the dashes follow another item here.
    const std::vector<ComboMenuLine> expected{{"> A", 0, true},      {"  B", 1, false},
                                              {"  C", 2, true},      {"> Keys", 0, false},
                                              {"  Organ", 4, false}, {"  ---", 0, false}};
    // Id 3 is absent while "Organ" has 4: an entry that adds no line still uses up its id.
    EXPECT_EQ(ComboMenuLines(box->BuildPopupMenu()), expected) << "a second A/B adds nothing";
}

TEST_F(ParamComboBoxTest, TheBoxIgnoresKeys)
{
    const unsigned id = WidgetProbeIds::Get().choice;
    std::unique_ptr<ParamComboBox> box = MakeBox(id);
    // juce::ComboBox itself steps through its items on the up and down keys. False leaves the key
    // to other components.
    EXPECT_FALSE(box->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_FALSE(box->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FALSE(box->keyStateChanged(true));
    EXPECT_EQ(box->getSelectedId(), 1);
    EXPECT_EQ(probe.GetParameter<std::int32_t>(id), 2);
}

TEST_F(ParamComboBoxTest, PopupResultsAndPanelsOutliveTheirBox)
{
    const unsigned id = WidgetProbeIds::Get().choice;
    std::unique_ptr<ParamComboBox> box = MakeBox(id);
    // Calls the popup's result handler directly, with no popup open. Result 4 stands for the value
    // 4 - 1 + 2 = 5.
    ParamComboBox::PopupMenuFinished(4, box.get());
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return probe.GetParameter<std::int32_t>(id) == 5; }))
        << "the chosen item is written";
    // A null box stands for one deleted while its popup was open. The call has to return without
    // touching a box.
    ParamComboBox::PopupMenuFinished(2, nullptr);

    WidgetTestWindow window;
    auto panBox = std::make_unique<ParamComboBox>(proxy(), vyr::String("/vyr/Selected Part"),
                                                  vyr::BasicSynthElement::GetPanLawId());
    window.Add(*panBox, {10, 10, 120, 24});
    window.Click(*panBox, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    ASSERT_NE(panBox->GetSettingsPanel(), nullptr) << "PanLaw is modulatable";
    EXPECT_TRUE(panBox->GetSettingsPanel()->isCurrentlyModal());
    // Deletes the box while its panel is still modal. The panel is a child of the window too, so a
    // count of 0 shows that both are gone.
    panBox.reset();
    EXPECT_EQ(window.window.getNumChildComponents(), 0) << "the box's panel went with it";
    // Lets messages queued for the deleted panel arrive while the test still runs.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));

    auto muteBox = std::make_unique<ParamComboBox>(proxy(), vyr::String("/vyr/Selected Part"),
                                                   vyr::BasicSynthElement::GetMuteId());
    EXPECT_EQ(muteBox->getNumItems(), 2) << "false and true";
    window.Add(*muteBox, {10, 10, 120, 24});
    window.Click(*muteBox, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(muteBox->GetSettingsPanel(), nullptr) << "Mute is not modulatable";

    auto textBox = MakeBox(WidgetProbeIds::Get().text);
    EXPECT_EQ(textBox->getText(), "none") << "a text parameter shows its text";
    window.Add(*textBox, {10, 40, 120, 24});
    window.Click(*textBox, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(textBox->GetSettingsPanel(), nullptr) << "no panel for text";

    window.Add(*box, {10, 70, 120, 24});
    // The same case with a real popup. The box goes before the menus are dismissed, as otherwise
    // the callback would still find it, and the result comes through the message loop, so the pump
    // is needed.
    box->showPopup();
    box.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    SUCCEED() << "the popup's callback found no box";
}
} // namespace
} // namespace tzr
