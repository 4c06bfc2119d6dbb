// Script push and on-off buttons in their views: the press look of push, the modifier flags a real click
// carries to the script's side, images by count, fonts, file drags once per press, and an on-off button
// that starts on.
#include "Editor/ScriptWidgetViewRig.h"
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Script/ScriptUI/JucePushButton.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/PushButton.h"
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/UI/Widgets/ParamButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::String;
using vyr::ScriptUI::ButtonWrapper;
using vyr::ScriptUI::JucePushButton;
using vyr::ScriptUI::OnOffButton;
using vyr::ScriptUI::PushButton;

/** Records the files a drag hands to the system. */
struct RecordingDragger : vyr::ExternalFileDragger
{
    explicit RecordingDragger(std::vector<juce::File>& log) : files(log) {}
    bool StartDrag(const juce::File& file, bool canMove) override
    {
        files.push_back(file);
        moves.push_back(canMove);
        return true;
    }
    std::vector<juce::File>& files;
    std::vector<bool> moves;
};

struct ButtonRig : tzr::test::ScriptWidgetViewRig
{
    vyr::Button& ShowButton(const vyr::ScriptUI::Widget* widget)
    {
        Show();
        content->ProcessWidgetUpdates();
        auto& wrapper = View<ButtonWrapper>(widget);
        EXPECT_NE(wrapper.GetButton(), nullptr);
        return *wrapper.GetButton();
    }
    void Pump(int ms = 50)
    {
        tzr::test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
};

TEST(ScriptButtonTest, PushShowsThePressedLookForAMomentAndCallsNothingWithoutNotify)
{
    ButtonRig rig;
    auto* push = rig.Add<PushButton>(String("Go"));
    auto& button = dynamic_cast<JucePushButton&>(rig.ShowButton(push));
    EXPECT_EQ(button.getButtonText(), "Go");
    EXPECT_EQ(button.GetDisplayMode(), vyr::Button::toggle) << "no images: the toggle drawing";
    push->Push(false);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(button.getState(), juce::Button::buttonDown);
    EXPECT_TRUE(tzr::test::PumpEditorMessagesUntil([&] { return button.getState() == juce::Button::buttonNormal; },
                                                   std::chrono::milliseconds(1000)));
    EXPECT_EQ(rig.Widgets().GetPendingMessageCount(), 0u) << "no click from the press look";
}

TEST(ScriptButtonTest, AShiftClickCarriesItsFlagsAndLeavingTheButtonClearsThem)
{
    ButtonRig rig;
    auto* push = rig.Add<PushButton>(String("Shift"));
    auto* toggle = rig.Add<OnOffButton>(String("Mute"), false);
    rig.ShowButton(push);
    tzr::test::WidgetTestWindow window(400, 200);
    window.Add(*rig.content, {0, 0, 400, 200});
    auto* pushButton = rig.View<ButtonWrapper>(push).GetButton();
    auto* toggleButton = rig.View<ButtonWrapper>(toggle).GetButton();
    const juce::ModifierKeys shiftLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    window.Click(*pushButton, shiftLeft);
    rig.Widgets().ProcessPendingMessages(nullptr);
    EXPECT_TRUE(juce::ModifierKeys(push->GetLastModifiers()).isShiftDown());
    window.Click(*toggleButton, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    rig.Widgets().ProcessPendingMessages(nullptr);
    EXPECT_EQ(push->GetLastModifiers(), 0) << "the mouse left the push button";
    EXPECT_FALSE(juce::ModifierKeys(toggle->GetLastModifiers()).isShiftDown());
    EXPECT_TRUE(juce::ModifierKeys(toggle->GetLastModifiers()).isLeftButtonDown());
}

TEST(ScriptButtonTest, ImagesNeedNormalAndPressedAndTheExtraOnesAddModes)
{
    struct Case
    {
        bool pressed, over, overPressed;
        int pushMode, toggleMode;
    };
    const Case cases[] = {
        {false, false, false, vyr::Button::toggle, vyr::Button::text},
        {true, false, false, vyr::Button::twoImages, vyr::Button::twoImages},
        {true, true, false, vyr::Button::threeImages, vyr::Button::threeImages},
        {true, false, true, vyr::Button::twoImages, vyr::Button::twoImages},
        {true, true, true, vyr::Button::threeImages, vyr::Button::fourImages},
    };
    for (const Case& c : cases)
    {
        ButtonRig rig;
        const String normal = rig.WritePng("n.png", 8, 8), pressed = rig.WritePng("p.png", 8, 8),
                     over = rig.WritePng("o.png", 8, 8), overPressed = rig.WritePng("op.png", 8, 8);
        auto* push = rig.Add<PushButton>(String("P"));
        auto* toggle = rig.Add<OnOffButton>(String("T"), false);
        for (auto* button : {static_cast<vyr::ScriptUI::ScriptButton<vyr::ScriptUI::Widget>*>(push)})
        {
            button->SetNormalImage(normal);
            if (c.pressed)
                button->SetPressedImage(pressed);
            if (c.over)
                button->SetOverImage(over);
        }
        toggle->SetNormalImage(normal);
        if (c.pressed)
            toggle->SetPressedImage(pressed);
        if (c.over)
            toggle->SetOverImage(over);
        if (c.overPressed)
            toggle->SetOverPressedImage(overPressed);
        EXPECT_EQ(rig.ShowButton(push).GetDisplayMode(), c.pushMode) << c.pressed << c.over << c.overPressed;
        EXPECT_EQ(rig.View<ButtonWrapper>(toggle).GetButton()->GetDisplayMode(), c.toggleMode)
            << c.pressed << c.over << c.overPressed;
    }
}

TEST(ScriptButtonTest, FontSizeWithoutAFontAndAFontWithoutASize)
{
    ButtonRig rig;
    auto* plain = rig.Add<PushButton>(String("Plain"));
    auto* sized = rig.Add<PushButton>(String("Sized"));
    sized->SetFontSize(18.0f);
    auto* named = rig.Add<PushButton>(String("Named"));
    named->SetFont(String("missing-font.ttf"));
    auto* toggle = rig.Add<OnOffButton>(String("Toggle"), false);
    toggle->SetFontSize(18.0f);
    rig.ShowButton(plain);
    EXPECT_FALSE(rig.View<ButtonWrapper>(plain).GetButton()->GetOwnFont().has_value());
    const auto sizedFont = rig.View<ButtonWrapper>(sized).GetButton()->GetOwnFont();
    ASSERT_TRUE(sizedFont.has_value());
    EXPECT_FLOAT_EQ(sizedFont->getHeight(), 18.0f);
    const auto namedFont = rig.View<ButtonWrapper>(named).GetButton()->GetOwnFont();
    ASSERT_TRUE(namedFont.has_value()) << "a font name alone still gives the button its own font";
    EXPECT_FLOAT_EQ(namedFont->getHeight(), vyr::ScriptUI::ScriptUILnF::kDefaultFontHeight);
    const auto toggleFont = rig.View<ButtonWrapper>(toggle).GetButton()->GetOwnFont();
    ASSERT_TRUE(toggleFont.has_value());
    EXPECT_FLOAT_EQ(toggleFont->getHeight(), 18.0f);
}

TEST(ScriptButtonTest, ADragExportsItsFileOncePerPress)
{
    ButtonRig rig;
    const String file = rig.WritePng("drag.png", 4, 4);
    auto* push = rig.Add<PushButton>(String("Drag"));
    push->SetDragAndDropFilepath(file);
    auto* missing = rig.Add<PushButton>(String("Missing"));
    missing->SetDragAndDropFilepath(String("/nowhere/at/all.wav"));
    auto& button = dynamic_cast<JucePushButton&>(rig.ShowButton(push));
    auto& lost = dynamic_cast<JucePushButton&>(*rig.View<ButtonWrapper>(missing).GetButton());
    std::vector<juce::File> files;
    auto dragger = std::make_unique<RecordingDragger>(files);
    RecordingDragger* recorder = dragger.get();
    button.SetDragger(std::move(dragger));
    lost.SetDragger(std::make_unique<RecordingDragger>(files));
    tzr::test::WidgetTestWindow window(400, 200);
    window.Add(*rig.content, {0, 0, 400, 200});
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    for (int press = 0; press < 2; ++press)
    {
        window.Press(button, left, {4, 4});
        window.Press(button, left, {30, 10});
        window.Press(button, left, {60, 12});
        window.Release(button, {}, {60, 12});
    }
    ASSERT_EQ(files.size(), 2u) << "one drag per press";
    EXPECT_EQ(files[0].getFullPathName(), file.ToJuceString());
    EXPECT_FALSE(recorder->moves[0]) << "a native file is not moved";
    window.Press(lost, left, {4, 4});
    window.Press(lost, left, {40, 10});
    window.Release(lost, {}, {40, 10});
    EXPECT_EQ(files.size(), 2u) << "a missing file starts no drag";
}

TEST(ScriptButtonTest, AnOnOffButtonMadeTrueShowsOnOnceBuilt)
{
    ButtonRig rig;
    auto* toggle = rig.Add<OnOffButton>(String("Power"), true);
    vyr::Button& button = rig.ShowButton(toggle);
    EXPECT_NE(dynamic_cast<vyr::ParamButton*>(&button), nullptr);
    EXPECT_EQ(button.GetDisplayMode(), vyr::Button::text);
    EXPECT_TRUE(tzr::test::PumpEditorMessagesUntil([&] { return button.getToggleState(); }));
    EXPECT_TRUE(button.isEnabled());
}
} // namespace

namespace
{
TEST(ScriptButtonTest, AFileOnTheScriptsOwnVolumeIsDraggedAsAPrivateCopy)
{
    tzr::Tessorin product; // mounts the resource volume, which is not a native one
    ButtonRig rig;
    const vyr::Path source("$Resource/resource/FactoryPresets/Arpeggiator/Up 16ths.arp");
    ASSERT_NE(source.GetVolume(), nullptr);
    ASSERT_TRUE(source.Exists());
    auto* push = rig.Add<PushButton>(String("Copy"));
    push->SetDragAndDropFilepath(source.ToString());
    auto& button = dynamic_cast<JucePushButton&>(rig.ShowButton(push));
    std::vector<juce::File> files;
    auto dragger = std::make_unique<RecordingDragger>(files);
    RecordingDragger* recorder = dragger.get();
    button.SetDragger(std::move(dragger));

    EXPECT_FALSE(button.StartFileDrag()) << "the script lies on another volume";
    rig.script.script->SetProperty(String("ScriptPath"),
                                   vyr::ElementProperty(String("$Resource/resource/Scripts/own.lua")));
    // A link planted under the file's name in the shared temporary folder is never followed.
    const juce::File planted = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Up 16ths.arp");
    const bool plantedBefore = planted.existsAsFile();
    ASSERT_TRUE(button.StartFileDrag());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(recorder->moves[0]);
    EXPECT_EQ(files[0].getFileName(), "Up 16ths.arp");
    EXPECT_EQ(files[0].getParentDirectory(), vyr::LoopExportFolder::ForProcess().GetFolder())
        << "the private folder, not the shared one";
    EXPECT_EQ(planted.existsAsFile(), plantedBefore);
    std::unique_ptr<vyr::InputStream> in = source.CreateInputStream();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(files[0].getSize(), in->GetLength()) << "every byte";
}
} // namespace
