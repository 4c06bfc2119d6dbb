// The MIDI settings panel against the product's engine and plug-in: the managed "@MIDI" connection,
// controllers chosen from the menu or learnt from the engine, the keys and buttons that close it, host
// automation, wildcard paths, a panel outliving its element, and one over a proxy without an engine.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/SimpleEditionSettingsPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::PumpEditorMessagesUntil;
using test::WidgetTestWindow;
using vyr::SimpleEditionSettingsPanel;

// The panel reaches its part by this path while the helpers use EditorFirstPart, so the tests rely
// on the first part being the selected one.
const char* const kPanelPartPath = "/vyr/Selected Part";

// Holds a prepared product and helpers that look at the engine directly, so the tests check what
// the panel did to the connections and not only what it shows.
class EditionSettingsPanelTest : public ::testing::Test
{
  protected:
    // The engine is given its sample rate and block size before a test renders a block through it.
    EditionSettingsPanelTest() { product.prepareToPlay(test::kEditorRate, test::kEditorBlock); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    unsigned Pan() const { return vyr::BasicSynthElement::GetPanId(); }
    // True builds the "MIDI Modulation" panel and false the "MIDI/Automation Control" one; the
    // argument after it is the opposite, so a panel is for one of the two uses.
    std::unique_ptr<SimpleEditionSettingsPanel> MakePanel(bool modulation, const char* path = kPanelPartPath)
    {
        return std::make_unique<SimpleEditionSettingsPanel>(proxy(), vyr::String(path), Pan(), modulation,
                                                            !modulation, true);
    }
    /** Adds a connection on the first part's pan in the control list. */
    void Connect(const char* source, const char* name)
    {
        vyr::ModulationRequest request;
        request.name = vyr::String(name);
        request.parameterId = Pan();
        request.source = vyr::String(source);
        // Mode 1 is the control list, the one ControlConnections reads back. Modulations are
        // listed under mode 0.
        request.mode = 1;
        EditorFirstPart(product).AddConnection(request, true);
    }
    std::vector<vyr::String> ControlConnections()
    {
        std::vector<vyr::String> names;
        EditorFirstPart(product).GetParameterConnections(Pan(), names, 1);
        return names;
    }
    // Looks the connection up as a child of the pan parameter, for example "/vyr/Selected
    // Part/>Pan/Volume Knob". A missing connection gives an empty string, so a comparison fails
    // instead of the test crashing.
    vyr::String SourceOf(const vyr::String& name)
    {
        vyr::Element* connection = proxy().getElement(vyr::String(kPanelPartPath) + "/>Pan/" + name, true);
        return connection != nullptr
                   ? connection->GetParameter<vyr::String>(vyr::SignalConnection::GetSourceId())
                   : vyr::String();
    }

    // Panels are locals of the tests, so they are destroyed before the product whose proxy they
    // refer to.
    Tessorin product;
};

TEST_F(EditionSettingsPanelTest, TheManagedConnectionIsShownAndReplacedUnderItsName)
{
    Connect("@MIDI CC 7", "Volume Knob");
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    EXPECT_EQ(panel->GetConnectionName(), vyr::String("Volume Knob"));
    EXPECT_EQ(panel->GetSourceLabel().getText(), "MIDI CC 7");
    EXPECT_TRUE(panel->GetTitleLabel().getText().startsWith("MIDI/Automation Control: "));
    EXPECT_EQ(panel->getWidth(), SimpleEditionSettingsPanel::kWidth);

    // Menu results are the controller number plus one, because a popup menu returns 0 when it is
    // dismissed. So 11 chooses controller 10.
    panel->ControllerMenuFinished(11);
    EXPECT_EQ(panel->GetConnectionName(), vyr::String("Volume Knob"));
    // Still one connection: the old one was replaced and not joined by a second.
    EXPECT_EQ(ControlConnections().size(), 1u);
    EXPECT_EQ(SourceOf(vyr::String("Volume Knob")), vyr::String("@MIDI CC 10"));
    // The engine already has the new source, but the label follows through the message queue, so
    // messages must be pumped until it changes.
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return panel->GetSourceLabel().getText() == "MIDI CC 10"; }))
        << panel->GetSourceLabel().getText();
    panel->ControllerMenuFinished(0);
    EXPECT_EQ(SourceOf(vyr::String("Volume Knob")), vyr::String("@MIDI CC 10")) << "dismissed: nothing";
}

TEST_F(EditionSettingsPanelTest, ALowerCaseSourceIsFoundButShownAsWritten)
{
    // Finding the managed connection ignores case, while shortening its source for display does
    // not: "@MIDI CC 7" loses its "@", and this one is shown whole.
    Connect("@midi cc 3", "Lower");
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    EXPECT_EQ(panel->GetConnectionName(), vyr::String("Lower"));
    EXPECT_EQ(panel->GetSourceLabel().getText(), "@midi cc 3");
}

TEST_F(EditionSettingsPanelTest, TheControllerMenuNamesEachController)
{
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    EXPECT_EQ(panel->GetSourceLabel().getText(), "None");
    // The menu is built without being shown, so its items can be read with no modal loop or user.
    const juce::PopupMenu menu = panel->BuildControllerMenu();
    std::vector<juce::String> texts;
    // Items come in controller order, so index n in texts is controller n, from 0 to 127.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.push_back(it.getItem().text);
    ASSERT_EQ(texts.size(), 128u);
    EXPECT_EQ(texts[7], "MIDI CC 7 (Volume MSB)");
    // Controller 3 has no name of its own, so its number stands in for one.
    EXPECT_EQ(texts[3], "MIDI CC 3 (CC#3)");
}

TEST_F(EditionSettingsPanelTest, OnlyTheFirstControllerOfABlockIsLearntThenThePanelCloses)
{
    WidgetTestWindow window;
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    // The panel is declared after the window in these tests, so it is destroyed first and leaves
    // the window while that still exists.
    window.Add(*panel, panel->getBounds());
    panel->enterModalState(false);
    ASSERT_TRUE(panel->IsLearning());
    juce::MidiBuffer midi;
    // Both controllers lie in one block, at samples 0 and 1, so the engine meets the second before
    // the panel can handle any message. The first must win all the same.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 64), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 64), 1);
    test::RenderEditorBlock(product, midi);
    // What the engine learnt arrives through the message queue, so the panel closes only while
    // messages are pumped.
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return !panel->isCurrentlyModal(); })) << "learnt: closed";
    ASSERT_EQ(ControlConnections().size(), 1u);
    EXPECT_EQ(SourceOf(ControlConnections().front()), vyr::String("@MIDI CC 20"));
    panel.reset();
    // The tap belongs to the engine, which outlives the panel; left armed, it would go on catching
    // controllers for a panel that is gone.
    EXPECT_FALSE(product.GetEngine()->GetControllerLearnTap().IsArmed());
}

TEST_F(EditionSettingsPanelTest, ReturnAndEscapeCloseShiftReturnDoesNot)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };
    for (const Case& c :
         {Case{juce::KeyPress(juce::KeyPress::returnKey), true},
          Case{juce::KeyPress(juce::KeyPress::escapeKey), true},
          Case{juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false},
          Case{juce::KeyPress('x'), false}})
    {
        WidgetTestWindow window;
        std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
        window.Add(*panel, panel->getBounds());
        // True also takes the keyboard focus, as the key handling under test would have it in use.
        panel->enterModalState(true);
        EXPECT_FALSE(panel->GetClearButton().getWantsKeyboardFocus()) << "Return must not click Clear";
        EXPECT_TRUE(panel->getWantsKeyboardFocus());
        // The result is false even for the keys that close the panel, so a caller cannot tell from
        // it whether the panel closed.
        EXPECT_FALSE(panel->keyPressed(c.key)) << "reported unused";
        EXPECT_EQ(!panel->isCurrentlyModal(), c.closes) << c.key.getTextDescription();
    }
}

TEST_F(EditionSettingsPanelTest, ClearRemovesTheConnectionAndCloses)
{
    Connect("@MIDI CC 1", "Wheel");
    // A second control connection with a source other than MIDI, to show that Clear picks by
    // source and does not empty the list.
    Connect("$Keygroup/LFO1", "Lfo");
    WidgetTestWindow window;
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    window.Add(*panel, panel->getBounds());
    panel->enterModalState(false);
    // Calling the handler directly acts at once, so the checks need no message pumping.
    panel->buttonClicked(&panel->GetClearButton());
    EXPECT_FALSE(panel->isCurrentlyModal());
    EXPECT_EQ(ControlConnections(), std::vector<vyr::String>{vyr::String("Lfo")}) << "only the MIDI one goes";
}

TEST_F(EditionSettingsPanelTest, HostAutomationBindsOneHostParameterAtATime)
{
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false);
    juce::ComboBox* box = panel->GetHostAutomationBox();
    ASSERT_NE(box, nullptr);
    // "None" plus 128 host parameters. Id 1 is "None" and id n + 2 is host parameter n, so id 3
    // below binds parameter 1 and id 5 binds parameter 3.
    EXPECT_EQ(box->getNumItems(), 129);
    EXPECT_EQ(box->getSelectedId(), 1) << "None";
    // The binding is kept under the element's own path and not under the "Selected Part" path the
    // panel was opened with, so the lookup has to use the former.
    const vyr::String path = vyr::Plugin::MakeElementPath(EditorFirstPart(product));
    box->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(product.FindHostParameter(path, Pan()), 1);
    box->setSelectedId(5, juce::sendNotificationSync);
    EXPECT_EQ(product.FindHostParameter(path, Pan()), 3);
    EXPECT_FALSE(product.GetHostParameter(1)->IsBound()) << "the previous binding went first";

    // The bound host parameter moves the engine's value.
    product.GetHostParameter(3)->setValueNotifyingHost(1.0f);
    test::RenderEditorBlock(product);
    test::RenderEditorBlock(product);
    EXPECT_GT(EditorFirstPart(product).GetParameter<float>(Pan()), 0.0f);

    box->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(product.FindHostParameter(path, Pan()), -1) << "None unbinds";
    // A new panel takes its selection from the bindings in the product, so it shows whether the
    // unbinding really reached them.
    std::unique_ptr<SimpleEditionSettingsPanel> again = MakePanel(false);
    EXPECT_EQ(again->GetHostAutomationBox()->getSelectedId(), 1);
}

TEST_F(EditionSettingsPanelTest, AWildcardPathReadsTheFirstMatchAndWritesEveryMatch)
{
    auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    ASSERT_NE(synth, nullptr);
    // With a single part, writing to every match could not be told from writing to the first.
    ASSERT_GE(synth->GetParts().size(), 2u);
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(true, "/vyr/Part*");
    EXPECT_TRUE(panel->GetTitleLabel().getText().startsWith("MIDI Modulation: "));
    ASSERT_NE(panel->GetRatioSlider(), nullptr);
    panel->BindController(7);
    for (vyr::Element* part : synth->GetParts())
    {
        std::vector<vyr::String> names;
        // Mode 0 lists modulations, since this panel was built for modulation.
        part->GetParameterConnections(Pan(), names, 0);
        EXPECT_EQ(names.size(), 1u) << part->GetName().Get().CStr();
    }
    // With several matches, the name shown is read from the first.
    EXPECT_FALSE(panel->GetConnectionName().IsEmpty());
}

TEST_F(EditionSettingsPanelTest, TheParameterSliderOpensThisPanelAndAControllerFromTheHostBindsIt)
{
    WidgetTestWindow window;
    // Here the panel is made and owned by the slider, as in normal use, and not by the test.
    vyr::ParamSlider slider(proxy(), vyr::String(kPanelPartPath), Pan(), juce::Slider::LinearHorizontal);
    window.Add(slider, {10, 10, 150, 24});
    window.Click(slider, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    auto* panel = dynamic_cast<SimpleEditionSettingsPanel*>(slider.GetSettingsPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isCurrentlyModal());
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::controllerEvent(1, 74, 100)));
    // The slider deletes the panel once it has closed, so the panel pointer above must not be used
    // from here on; only the slider is asked.
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return slider.GetSettingsPanel() == nullptr; }))
        << "learnt, closed and deleted";
    ASSERT_EQ(ControlConnections().size(), 1u);
    EXPECT_EQ(SourceOf(ControlConnections().front()), vyr::String("@MIDI CC 74"));
}

TEST_F(EditionSettingsPanelTest, WithItsElementGoneEveryActionDoesNothing)
{
    // No such part exists, so the path resolves to nothing from the start.
    std::unique_ptr<SimpleEditionSettingsPanel> panel = MakePanel(false, "/vyr/Part 99");
    panel->ControllerMenuFinished(5);
    panel->buttonClicked(&panel->GetClearButton());
    // Id 4 would bind host parameter 2 if the element existed; the loop below looks at every host
    // parameter, so a binding to a wrong one would show too.
    panel->GetHostAutomationBox()->setSelectedId(4, juce::sendNotificationSync);
    EXPECT_TRUE(panel->GetConnectionName().IsEmpty());
    for (int i = 0; i < product.GetNumHostParameters(); ++i)
        EXPECT_FALSE(product.GetHostParameter(i)->IsBound());
}

TEST_F(EditionSettingsPanelTest, WithoutAnEngineThePanelOpensWithoutLearningAndEveryActionDoesNothing)
{
    // Both pointers are null: this proxy has neither a plug-in nor an engine, while the fixture's
    // product keeps running beside it.
    vyr::EngineProxy bare(nullptr, nullptr, false);
    std::vector<vyr::String> modulationsBefore;
    // The part may have modulations on its pan already, so the later check compares with this list
    // instead of expecting an empty one.
    EditorFirstPart(product).GetParameterConnections(Pan(), modulationsBefore, 0);
    for (const bool modulation : {false, true})
    {
        SCOPED_TRACE(modulation ? "modulation" : "control");
        WidgetTestWindow window;
        SimpleEditionSettingsPanel panel(bare, vyr::String(kPanelPartPath), Pan(), modulation, !modulation,
                                         true);
        window.Add(panel, panel.getBounds());
        panel.enterModalState(false);
        EXPECT_FALSE(panel.IsLearning());
        EXPECT_EQ(panel.GetHostAutomationBox(), nullptr) << "no plug-in, no host parameters";
        EXPECT_EQ(panel.GetSourceLabel().getText(), "None");

        // A controller from the product's engine is not the panel's to learn.
        test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::controllerEvent(1, 74, 100)));
        // The condition never holds, so messages are pumped for the full 100 ms, which gives a
        // wrongly learnt controller time to arrive. The result is of no interest.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(panel.isCurrentlyModal());

        panel.ControllerMenuFinished(5);
        panel.BindController(9);
        EXPECT_TRUE(panel.GetConnectionName().IsEmpty());
        // Choosing a controller has no element to act on, so it does not close the panel either.
        EXPECT_TRUE(panel.isCurrentlyModal());
        panel.buttonClicked(&panel.GetClearButton());
        EXPECT_FALSE(panel.isCurrentlyModal()) << "Clear still closes";
        // The product's part, unreachable through this proxy, keeps its connections.
        EXPECT_TRUE(ControlConnections().empty());
        std::vector<vyr::String> modulations;
        EditorFirstPart(product).GetParameterConnections(Pan(), modulations, 0);
        EXPECT_EQ(modulations, modulationsBefore);
    }
    // Checked after both panels are gone: neither pass may leave the product's engine armed.
    EXPECT_FALSE(product.GetEngine()->GetControllerLearnTap().IsArmed());
}

TEST_F(EditionSettingsPanelTest, WithItsEngineGoneThePanelLearnsNothingAndEveryActionDoesNothing)
{
    // A real connection gives the later actions something they could wrongly change or remove.
    Connect("@MIDI CC 7", "Knob");
    // A second proxy onto the same engine, so it can be cut off without touching the product's
    // own. It is declared before the panel and therefore outlives it.
    vyr::EngineProxy own(nullptr, product.GetEngine().get(), false);
    WidgetTestWindow window;
    SimpleEditionSettingsPanel panel(own, vyr::String(kPanelPartPath), Pan(), false, true, true);
    window.Add(panel, panel.getBounds());
    panel.enterModalState(false);
    // Learning has to be running at this point; otherwise the silence after the engine is taken
    // away would prove nothing.
    ASSERT_TRUE(panel.IsLearning());
    ASSERT_EQ(panel.GetConnectionName(), vyr::String("Knob"));

    // The proxy leaves the engine, as when the plug-in's engine is replaced: the element is out of reach.
    own.SetRootElement(nullptr);
    // The product's engine still runs and does receive controller 20; only the panel's way to it
    // is gone.
    test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::controllerEvent(1, 20, 64)));
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_TRUE(panel.isCurrentlyModal()) << "nothing learnt from an engine it no longer has";
    panel.ControllerMenuFinished(11);
    panel.BindController(3);
    EXPECT_TRUE(panel.isCurrentlyModal());
    panel.buttonClicked(&panel.GetClearButton());
    EXPECT_FALSE(panel.isCurrentlyModal()) << "Clear still closes";
    // Read through the product's own proxy, which still reaches the part: Clear did not remove the
    // connection, and neither controller 10 from the menu nor the direct binding replaced its
    // source.
    EXPECT_EQ(ControlConnections(), std::vector<vyr::String>{vyr::String("Knob")});
    EXPECT_EQ(SourceOf(vyr::String("Knob")), vyr::String("@MIDI CC 7"));
}
} // namespace
} // namespace tzr
