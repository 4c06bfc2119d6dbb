// End to end: the headless host opens the bundle's editor through IPlugView on the X display, plays a note
// through the plug-in and saves a screenshot; the picture shows the header, the main area and the keyboard
// strip with the played key down.
#include "Editor/EditorTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/LayerRules/DimensionProperties.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "support/Screenshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tzr
{
namespace
{
/** Where key `key` of the strip lies across the picture: white keys of equal width from key 12 at x 0. */
int HostEditorWhiteKeysBelow(int key)
{
    // The count excludes the key itself, so it doubles as the zero-based index of a white key.
    // With the lowest key at 12, key 60 has four octaves of seven white keys below it, which gives
    // 28.
    int whiteKeys = 0;
    // Bits 1, 3, 6, 8 and 10 of the mask mark the black keys within an octave counted from C, so a
    // clear bit means a white key.
    for (int k = TessorinUI::kLowestKey; k < key; ++k)
        if (((0x54a >> (k % 12)) & 1) == 0)
            ++whiteKeys;
    return whiteKeys;
}

/** Where a white key's centre lies in an editor this wide: the keys sit centred in a wider strip. */
int HostEditorWhiteKeyCentre(int key, float keyWidth, int editorWidth)
{
    // Passing one past the highest key makes the exclusive count cover the whole keyboard. The
    // width is rounded up to whole pixels before the keys are centred.
    const auto keysWidth = static_cast<int>(std::ceil(HostEditorWhiteKeysBelow(TessorinUI::kHighestKey + 1) * keyWidth));
    // Keys wider than the editor start at x 0 instead of at a negative offset.
    const int left = std::max(0, (editorWidth - keysWidth) / 2);
    // The added half moves from the key's left edge to its centre: key 60, with index 28, lies
    // 28.5 key widths right of the first key's edge. Pass white keys only, since a black key
    // yields the centre of the next white one.
    return left + static_cast<int>((static_cast<float>(HostEditorWhiteKeysBelow(key)) + 0.5f) * keyWidth);
}

bool HostEditorColourNear(juce::Colour a, juce::Colour b)
{
    // The channels are promoted to int before the subtraction, so a negative difference is handled
    // properly by abs. A difference of exactly 2 still matches, and alpha is not compared.
    return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
           std::abs(a.getBlue() - b.getBlue()) <= 2;
}

TEST(HostEditorScreenshotTest, TheHostOpensTheEditorAndTheScreenshotShowsItsPartsAndThePlayedKey)
{
    const juce::File folder = juce::File::createTempFile("editor-shot");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File picture = folder.getChildFile("editor.png");
    const test::HeadlessHostRun host =
        test::RunHeadlessHost(juce::StringArray{VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE,
                                                picture.getFullPathName(), "--note", "60", "--wait", "700"});
    const juce::String& output = host.output;
    ASSERT_EQ(host.status, 0) << output;
    EXPECT_TRUE(output.contains("Editor: 960 x 640")) << output;

    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << output;
    vyr::test::KeepTestScreenshot(shot, "editor");
    // The pixel positions below are worked out from the editor's layout constants, so they hold
    // only for a picture at the default size.
    ASSERT_EQ(shot.getWidth(), TessorinUI::kDefaultContentWidth);
    ASSERT_EQ(shot.getHeight(), TessorinUI::kDefaultContentHeight);
    // The expected colours come from the look and feel itself, so a changed palette needs no new
    // numbers here.
    TzrLookAndFeel colours;
    const juce::Colour header = colours.findColour(TzrLookAndFeel::headerBackgroundColourId);
    const juce::Colour main = colours.findColour(TzrLookAndFeel::mainAreaBackgroundColourId);
    EXPECT_TRUE(HostEditorColourNear(shot.getPixelAt(shot.getWidth() - 4, 4), header))
        << shot.getPixelAt(shot.getWidth() - 4, 4).toDisplayString(false);
    // The multi page's strip under the header leaves the main area's background at its right end.
    EXPECT_TRUE(HostEditorColourNear(shot.getPixelAt(shot.getWidth() - 4, TessorinHeader::kHeight + 2), main))
        << shot.getPixelAt(shot.getWidth() - 4, TessorinHeader::kHeight + 2).toDisplayString(false);

    // A white key is a fifth of the strip's height wide. The positions of the sampled keys depend
    // on this ratio.
    const float keyWidth = static_cast<float>(TessorinUI::kKeyboardStripHeight) / 5.0f;
    const int y = shot.getHeight() - 4;
    const juce::Colour played = shot.getPixelAt(HostEditorWhiteKeyCentre(60, keyWidth, shot.getWidth()), y);
    // Key 62 is the next white key to the right of 60, one key width away, and serves as the
    // unplayed reference.
    const juce::Colour idle = shot.getPixelAt(HostEditorWhiteKeyCentre(62, keyWidth, shot.getWidth()), y);
    EXPECT_GT(idle.getBrightness(), 0.9f) << "an idle white key is white";
    // The comparison is relative, so it does not depend on the exact colour of a pressed key:
    // beside an idle key at brightness 1.0, the played one must be below 0.8.
    EXPECT_LT(played.getBrightness(), idle.getBrightness() - 0.2f) << "the played key is down";
    folder.deleteRecursively();
}
/** The row of the brightest pixel in column x of the keyboard strip: where a wheel's light thumb sits. */
int HostEditorBrightestStripRow(const juce::Image& shot, int x)
{
    // Starting below zero lets even a black first row count. The strict comparison keeps the upper
    // row when several are equally bright.
    int brightestRow = -1;
    float brightest = -1.0f;
    for (int y = shot.getHeight() - TessorinUI::kKeyboardStripHeight; y < shot.getHeight(); ++y)
        if (const float b = shot.getPixelAt(x, y).getBrightness(); b > brightest)
        {
            brightest = b;
            brightestRow = y;
        }
    return brightestRow;
}

TEST(HostEditorScreenshotTest, TheModulationWheelFollowsTheHostsControllerToItsTop)
{
    const juce::File folder = juce::File::createTempFile("editor-wheels");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File picture = folder.getChildFile("wheels.png");
    const test::HeadlessHostRun host = test::RunHeadlessHost(
        juce::StringArray{VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--cc", "1,127",
                          "--wait", "700"});
    ASSERT_EQ(host.status, 0) << host.output;
    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << host.output;
    vyr::test::KeepTestScreenshot(shot, "editor_wheels");
    // Pitch wheel first, then the controller-1 wheel, each kWheelWidth wide after a margin.
    const int margin = TessorinUI::kWheelMargin;
    // Both columns run through the middle of a wheel. For instance, a margin of 4 and a wheel
    // width of 20 would give 18 for pitch and 42 for modulation.
    const int pitchX = margin * 2 + TessorinUI::kWheelWidth / 2;
    const int modulationX = pitchX + TessorinUI::kWheelWidth + margin;
    const int top = shot.getHeight() - TessorinUI::kKeyboardStripHeight + 2 * margin;
    const int bottom = shot.getHeight() - 2 * margin;
    // The rows between top and bottom are split into quarters, which tolerates the thumb's own
    // height. Over 80 rows, the modulation thumb must be in the first 20 and the pitch thumb in
    // the middle 40.
    const int quarter = (bottom - top) / 4;
    EXPECT_LT(HostEditorBrightestStripRow(shot, modulationX), top + quarter) << "controller 1 at 127: the top";
    // The pitch wheel gets no input in this run, so it shows that the controller moved only its
    // own wheel.
    const int pitchRow = HostEditorBrightestStripRow(shot, pitchX);
    EXPECT_GT(pitchRow, top + quarter) << "no bend: the middle";
    EXPECT_LT(pitchRow, bottom - quarter);
    folder.deleteRecursively();
}
TEST(HostEditorScreenshotTest, KeySwitchKeysShowTheirColourAtTheirPixels)
{
    const juce::File folder = juce::File::createTempFile("editor-keyswitch");
    ASSERT_TRUE(folder.createDirectory());
    juce::MemoryBlock session;
    {
        Tessorin::RegisterTypesOnce();
        Tessorin product;
        auto* program = new vyr::Program();
        auto* layer = new vyr::Layer(vyr::String("Layer 1"));
        program->AddLayer(layer);
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup"));
        // The range covers 48, 50 and also 52, so the plain key checked at the end is one that the
        // keygroup maps.
        keygroup->SetLowKey(36);
        keygroup->SetHighKey(72);
        layer->AddKeygroup(keygroup);
        auto* rule = new vyr::Dimension();
        // The root node switches by key, and each child added below stands for one switch key,
        // carried in its properties.
        rule->GetRoot().SetType(vyr::DimensionNode::kKeySwitch);
        for (const int key : {48, 50})
        {
            auto child = std::make_shared<vyr::DimensionNode>();
            rule->GetRoot().AddChild(child);
            auto properties = std::make_unique<vyr::KeySwitchDimensionProperties>();
            properties->key = key;
            // The unique pointer gives up its ownership here, so nothing in this block frees the
            // properties afterwards.
            child->SetProperties(properties.release());
        }
        program->AddEventProcessor(rule);
        test::EditorFirstPart(product).SetProgram(program);
        // The state is taken once the finished program is in the part. The session buffer is
        // declared outside the block because it outlives the product that filled it.
        product.getStateInformation(session);
    }
    const juce::File state = folder.getChildFile("state.bin");
    ASSERT_TRUE(state.replaceWithData(session.getData(), session.getSize()));
    const juce::File picture = folder.getChildFile("keyswitch.png");
    // No note is played in this run, so a coloured key cannot be mistaken for a pressed one.
    const test::HeadlessHostRun host = test::RunHeadlessHost(juce::StringArray{
        VYR_HEADLESS_HOST, "editor", VYR_PLUGIN_BUNDLE, picture.getFullPathName(), "--wait", "500", "--state-in",
        state.getFullPathName()});
    ASSERT_EQ(host.status, 0) << host.output;
    const juce::Image shot = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(shot.isValid()) << host.output;
    vyr::test::KeepTestScreenshot(shot, "editor_keyswitch");
    const float keyWidth = static_cast<float>(TessorinUI::kKeyboardStripHeight) / 5.0f;
    // Above the note names at the keys' foot.
    const int y = shot.getHeight() - 20;
    // Keys 48 and 50 have 21 and 22 white keys below them, so the samples lie 21.5 and 22.5 key
    // widths from the keyboard's left edge.
    for (const int key : {48, 50})
        EXPECT_TRUE(HostEditorColourNear(shot.getPixelAt(HostEditorWhiteKeyCentre(key, keyWidth, shot.getWidth()), y),
                                         juce::Colours::royalblue))
            << key << ": " << shot.getPixelAt(HostEditorWhiteKeyCentre(key, keyWidth, shot.getWidth()), y).toDisplayString(false);
    EXPECT_GT(shot.getPixelAt(HostEditorWhiteKeyCentre(52, keyWidth, shot.getWidth()), y).getBrightness(), 0.9f)
        << "other keys stay white";
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
