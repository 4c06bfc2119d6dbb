// The product's editor as a host opens it: its size, its parts, the shared look-and-feel, and the keyboard
// strip that plays the selected part and shows what it plays.
#include "Editor/EditorTestSupport.h"

#include "Tessorin/UI/LoadMeterLabel.h"
#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/LookAndFeel/UIScale.h"
#include "Vyr/UI/Widgets/MidiKeyboardView.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::EditorMidi;
using test::RenderEditorBlock;

// Holds one prepared product with its editor open, as a host would have them. Tests drive the
// editor through its widgets, the product's signals or rendered blocks, then read the result from
// the other side.
class TessorinEditorTest : public ::testing::Test
{
  protected:
    TessorinEditorTest()
    {
        // Preparing comes before the editor opens, so a test can render blocks straight away.
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        // JUCE hands ownership of the editor to the caller. The cast gives null if it is of
        // another type, which the first test checks before using it.
        editor.reset(dynamic_cast<TessorinUI*>(product.createEditorIfNeeded()));
    }
    // A JUCE editor must be gone before its processor. The member order already ensures this; the
    // reset spells it out.
    ~TessorinEditorTest() override { editor.reset(); }

    // Looks the view up on each call, because a test may close and reopen the editor, which would
    // leave a stored reference dangling. It needs an open editor with a keyboard view.
    vyr::MidiKeyboardView& Keyboard() { return *editor->GetKeyboardView(); }

    Tessorin product;
    // Declared after `product`, so it is destroyed before it.
    std::unique_ptr<TessorinUI> editor;
};

TEST_F(TessorinEditorTest, OpensWithHeaderMainAreaAndKeyboardStrip)
{
    ASSERT_TRUE(product.hasEditor());
    ASSERT_NE(editor, nullptr);
    // The bounds are lower limits, since the opening size may be larger than the minimum.
    EXPECT_GE(editor->getWidth(), TessorinUI::kMinContentWidth);
    EXPECT_GE(editor->getHeight(), TessorinUI::kMinContentHeight);
    ASSERT_GT(editor->getNumChildComponents(), 0);
    EXPECT_EQ(editor->getChildComponent(0), &editor->GetContent()) << "the first child holds everything";

    const juce::Rectangle<int> header = editor->GetHeader().getBounds();
    const juce::Rectangle<int> main = editor->GetMainArea().getBounds();
    ASSERT_NE(editor->GetKeyboardView(), nullptr);
    const juce::Rectangle<int> strip = Keyboard().getBounds();
    // The three areas must stack without gap or overlap from the top edge to the bottom. getBounds
    // is relative to a component's parent, so these comparisons rely on the parents sharing the
    // editor's origin.
    EXPECT_EQ(header.getY(), 0);
    EXPECT_EQ(main.getY(), header.getBottom());
    EXPECT_EQ(strip.getY(), main.getBottom());
    EXPECT_EQ(strip.getBottom(), editor->getHeight());
    EXPECT_GT(main.getHeight(), strip.getHeight());

    // Keys 12 to 108, both included, make 97 keys: eight octaves and the closing C.
    EXPECT_EQ(Keyboard().GetKeyboard().getRangeStart(), 12);
    EXPECT_EQ(Keyboard().GetKeyboard().getRangeEnd(), 108);
    EXPECT_EQ(Keyboard().GetPart(), &EditorFirstPart(product)) << "follows /vyr/Selected Part";
    EXPECT_GT(vyr::UIScaleFactor.load(), 0.0f);
}

TEST_F(TessorinEditorTest, ContentSizeIsAtLeast720By480)
{
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // Width and height are limited separately: 719 by 800 becomes 720 by 800, with the height
    // untouched, while 1000 by 700 passes unchanged.
    for (const Case& c : {Case{100, 100, 720, 480}, Case{1000, 700, 1000, 700}, Case{719, 800, 720, 800}})
    {
        // The sizes are read right after Emit, with no messages pumped, so the resize has to
        // happen inside the signal call.
        product.ContentSizeChanged.Emit(c.width, c.height);
        EXPECT_EQ(editor->getWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(editor->getHeight(), c.expectedHeight) << c.height;
        EXPECT_EQ(Keyboard().getBottom(), c.expectedHeight);
    }
}

TEST_F(TessorinEditorTest, SwitchViewRecordsTheChoiceWithTheInstance)
{
    vyr::ConfigFile* config = product.GetConfigFile();
    ASSERT_NE(config, nullptr);
    // Read before the first switch and compared at the end. With the same fallback in both reads,
    // the comparison works whether or not the user's preferences hold this key.
    const vyr::String stored = config->GetString(vyr::String(TessorinUI::kMainWindowViewKey), vyr::String("none"));
    editor->SwitchView("Single");
    EXPECT_EQ(editor->GetCurrentView(), "Single");
    EXPECT_EQ(product.GetUIState().getValue(TessorinUI::kMainWindowViewKey), "Single");
    editor->SwitchView("Multi");
    EXPECT_EQ(product.GetUIState().getValue(TessorinUI::kMainWindowViewKey), "Multi");
    // The name is unknown, so the page stays on the last valid choice, "Multi".
    editor->SwitchView("Nonsense");
    EXPECT_EQ(editor->GetCurrentView(), "Multi") << "an unknown page changes nothing";
    EXPECT_EQ(config->GetString(vyr::String(TessorinUI::kMainWindowViewKey), vyr::String("none")), stored)
        << "the choice never reaches the preferences";

    // Single differs from the page a new instance opens on, so finding it after reopening proves
    // that it was remembered.
    editor->SwitchView("Single");
    // The old editor has to be closed first. While one is open, createEditorIfNeeded returns that
    // same object, and the reset below would delete the editor it had just been given.
    editor.reset();
    editor.reset(dynamic_cast<TessorinUI*>(product.createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetCurrentView(), "Single") << "a reopened editor shows the instance's page";
}

TEST_F(TessorinEditorTest, AnotherInstanceOpensOnTheMultiPageAtTheDefaultSize)
{
    // The first instance is moved off the multi page so that a page choice shared between
    // instances would show up in the second.
    editor->SwitchView("Single");
    ASSERT_EQ(editor->GetCurrentView(), "Single");

    Tessorin second;
    second.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    std::unique_ptr<TessorinUI> other(dynamic_cast<TessorinUI*>(second.createEditorIfNeeded()));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetCurrentView(), "Multi");
    EXPECT_NE(dynamic_cast<MultiModeView*>(other->GetMainView()), nullptr);
    EXPECT_EQ(other->getWidth(), TessorinUI::kDefaultContentWidth);
    EXPECT_EQ(other->getHeight(), TessorinUI::kDefaultContentHeight);
    // The literal numbers pin the constants themselves; the two checks above would still pass if a
    // constant were changed.
    EXPECT_EQ(other->getWidth(), 960);
    EXPECT_EQ(other->getHeight(), 640);
    other.reset();

    // Back on the multi page, the first instance has the default size again, whatever the single page asked.
    product.ContentSizeChanged.Emit(800, 500);
    editor->SwitchView("Multi");
    // The condition is never true, so this pumps messages for the full 50 ms. A late resize would
    // then have arrived before the size is read.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(editor->getWidth(), TessorinUI::kDefaultContentWidth);
    EXPECT_EQ(editor->getHeight(), TessorinUI::kDefaultContentHeight);
    // The view's bounds are relative to the main area, so equality with the area's local bounds
    // means it fills the area from (0, 0).
    EXPECT_EQ(editor->GetMainView()->getBounds(), editor->GetMainArea().getLocalBounds());
}

TEST_F(TessorinEditorTest, EveryEditorSharesOneLookAndFeelThatOutlivesThem)
{
    // JUCE's default look-and-feel is one object for the whole process, which is why it can be
    // compared by address across editors.
    auto* shared = dynamic_cast<TzrLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->areScrollbarButtonsVisible());
    EXPECT_EQ(shared->GetEffectEditorTitleHeight(), 20);
    {
        // The inner scope closes the second editor and then its product, so the check after it
        // sees the state one closed instance leaves behind.
        Tessorin second;
        std::unique_ptr<juce::AudioProcessorEditor> other(second.createEditorIfNeeded());
        EXPECT_EQ(&other->getLookAndFeel(), shared);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "closing one editor keeps it";
    // A component without a look-and-feel of its own takes its parent's, and in the end the
    // default, so this also catches a parent that sets a different one.
    EXPECT_EQ(&editor->GetHeader().getLookAndFeel(), shared);
    const juce::Image drawn = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_TRUE(drawn.isValid());
}

TEST_F(TessorinEditorTest, PlayingAKeyReachesThePartAndAHostNoteLightsItsKey)
{
    vyr::Part& part = EditorFirstPart(product);
    // The on-screen key changes the keyboard state at once, but the part sees the note when the
    // next block is rendered. Velocity 1.0 arrives as MIDI 127.
    Keyboard().GetKeyboardState().noteOn(1, 60, 1.0f);
    RenderEditorBlock(product);
    EXPECT_EQ(part.GetMidiState().notes[60].count, 1) << "the key played on the screen reached the part";
    EXPECT_EQ(part.GetMidiState().notes[60].velocity, 127);
    // Called by hand instead of waiting for the timer. The refresh takes the held keys from what
    // plays, and must not release a key the part still holds.
    Keyboard().ShowHeldKeys();
    EXPECT_TRUE(Keyboard().GetKeyboardState().isNoteOn(1, 60)) << "the key stays down while held";
    Keyboard().GetKeyboardState().noteOff(1, 60, 1.0f);
    RenderEditorBlock(product);
    EXPECT_EQ(part.GetMidiState().notes[60].count, 0);

    // This note takes the opposite way: it enters with the block's MIDI, and the screen learns of
    // it later on the message thread, so the test has to pump messages until the key lights.
    RenderEditorBlock(product, EditorMidi(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(100))));
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return Keyboard().GetKeyboardState().isNoteOn(1, 64); }))
        << "the message-thread timer shows the host's note";
    RenderEditorBlock(product, EditorMidi(juce::MidiMessage::noteOff(1, 64)));
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return !Keyboard().GetKeyboardState().isNoteOn(1, 64); }));
}
/** The width a text needs in a label or a text button, or 0 for a child that shows none. */
int NeededTextWidth(juce::Component& child)
{
    if (auto* label = dynamic_cast<juce::Label*>(&child))
    {
        // The border takes room from the label's width, so its left and right sides are added to
        // the text's own width.
        const juce::BorderSize<int> border = label->getBorderSize();
        // The load label's widest reading, whatever it shows now.
        const juce::String text = dynamic_cast<LoadMeterLabel*>(&child) != nullptr ? juce::String("CPU 100.0%")
                                                                                  : label->getText();
        return label->getFont().getStringWidth(text) + border.getLeftAndRight();
    }
    // A text button's font comes from the look-and-feel and may depend on the button's height, so
    // it is asked for with the actual height.
    if (auto* button = dynamic_cast<juce::TextButton*>(&child))
        return button->getLookAndFeel().getTextButtonFont(*button, button->getHeight()).getStringWidth(button->getButtonText());
    return 0;
}

TEST_F(TessorinEditorTest, HeaderStaysReadableAndTheKeysSitCentredAtEveryWidth)
{
    // These are the minimum width, the default width and one wider than both, the last giving the
    // strip the most spare room.
    for (const int width : {720, 960, 1280})
    {
        SCOPED_TRACE(width);
        product.ContentSizeChanged.Emit(width, 640);
        TessorinHeader& header = editor->GetHeader();
        std::vector<juce::Component*> shown;
        for (juce::Component* child : header.getChildren())
            if (child->isVisible())
                shown.push_back(child);
        // An assertion, because with too few visible children the loops below would pass without
        // having compared much.
        ASSERT_GE(shown.size(), 5u) << "title, two page buttons, sound banks, load and transport";
        for (std::size_t i = 0; i < shown.size(); ++i)
        {
            juce::Component& child = *shown[i];
            EXPECT_TRUE(header.getLocalBounds().contains(child.getBounds())) << child.getName();
            EXPECT_GE(child.getWidth(), NeededTextWidth(child)) << child.getName() << " is cut";
            // Starting at i + 1 compares each pair once: five children give ten pairs.
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(child.getBounds().intersects(shown[j]->getBounds()))
                    << child.getName() << " overlaps " << shown[j]->getName();
        }

        // The keys keep their proportions; a wider strip centres them on its own background, clear of the
        // wheels at its left end.
        const juce::Rectangle<int> keys = Keyboard().getBounds();
        const int left = keys.getX();
        const int right = editor->getWidth() - keys.getRight();
        EXPECT_GE(left, TessorinUI::kWheelsWidth);
        // An odd remainder can't be halved: 101 spare pixels split into 50 and 51, hence the
        // tolerance of one.
        EXPECT_LE(std::abs(left - right), 1);
        // The background is sampled only where a gap wider than two pixels lies between wheels and
        // keys; in a narrower one the middle could touch either neighbour.
        if (left > TessorinUI::kWheelsWidth + 2)
        {
            const juce::Image drawn = editor->createComponentSnapshot(editor->getLocalBounds());
            const juce::Colour strip = editor->findColour(TzrLookAndFeel::keyboardStripBackgroundColourId);
            EXPECT_EQ(drawn.getPixelAt((TessorinUI::kWheelsWidth + left) / 2, keys.getCentreY()).getARGB(),
                      strip.getARGB());
            // The middle of the right margin: with a width of 1280 and a margin of 100, the keys
            // end at 1180 and x = 1229 is read.
            EXPECT_EQ(drawn.getPixelAt(editor->getWidth() - 1 - right / 2, keys.getCentreY()).getARGB(), strip.getARGB());
        }
    }
}
} // namespace
} // namespace tzr
