// The tag cloud's flow layout, duplicate names, unused marks and selection rules, and the collapsible
// panel's title bar, measured headless on real components.
#include "Vyr/UI/Library/CollapsiblePanel.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/UI/Library/TagCloud.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
// Ids count from 1 in list order, so a test can refer to the first name as tag 1.
std::vector<DatabaseV2::Tag> TagCloudTags(const std::vector<std::string>& names)
{
    std::vector<DatabaseV2::Tag> tags;
    std::int64_t id = 1;
    for (const std::string& name : names)
        tags.push_back({id++, 7, name});
    return tags;
}

class TagCloudTest : public ::testing::Test
{
  protected:
    // Not ScopedJuceInitialiser_GUI: its shutdown would delete the process's volume registry.
    void SetUp() override { juce::MessageManager::getInstance(); }
};

TEST_F(TagCloudTest, TagsFlowIntoRowsAndTheHeightCoversTheLastRow)
{
    TagCloud cloud;
    cloud.setTags(TagCloudTags({"Aa", "Bb", "Cc"}));
    const int w1 = cloud.elements.at("Aa")->getBestWidthForHeight(18);
    const int w2 = cloud.elements.at("Bb")->getBestWidthForHeight(18);
    // Room for exactly the first two on the first row.
    const int width = 5 + w1 + 5 + w2 + 5;
    // The gap is 5 and a row is 18 high, so rows start 23 apart. Two rows need 5 + 2 * 23 = 51,
    // the second starts at 5 + 23 = 28, and a single row needs 28.
    EXPECT_EQ(cloud.layoutTags(width, false), 51);
    EXPECT_EQ(cloud.elements.at("Aa")->getBounds(), juce::Rectangle<int>(5, 5, w1, 18));
    EXPECT_EQ(cloud.elements.at("Bb")->getPosition(), juce::Point<int>(5 + w1 + 5, 5));
    EXPECT_EQ(cloud.elements.at("Cc")->getPosition(), juce::Point<int>(5, 28));
    EXPECT_EQ(cloud.layoutTags(width + 200, true), 28);
    // With a width of 3 nothing fits, yet the layout still places one element per row and ends at
    // 74 instead of looping or dropping tags.
    EXPECT_EQ(cloud.layoutTags(3, false), 5 + 3 * 23) << "an element wider than the cloud takes a row of its own";
}

TEST_F(TagCloudTest, ElementWidthsComeFromTheTextAndTheHeight)
{
    TagCloud cloud;
    cloud.setTags(TagCloudTags({"Strings"}));
    TagElement& element = *cloud.elements.at("Strings");
    const juce::Font font = element.getLookAndFeel().getTextButtonFont(element, 18);
    // The padding equals the height, so an 18 pixel high element is its text width plus 18.
    EXPECT_EQ(element.getBestWidthForHeight(18), font.getStringWidth("Strings") + 18);
}

TEST_F(TagCloudTest, DuplicateNamesKeepTheFirstTagAndAnEmptyCloudMeasuresItsEmptyHeight)
{
    TagCloud cloud;
    // Tags are keyed by name. The second "Pad" is dropped and id 1 stays, so selecting "Pad"
    // yields the first tag.
    cloud.setTags({{1, 7, "Pad"}, {2, 7, "Pad"}, {3, 7, "Bass"}});
    ASSERT_EQ(cloud.elements.size(), 2u);
    EXPECT_EQ(cloud.elements.at("Pad")->tag.id, 1);
    EXPECT_EQ(cloud.elements.begin()->first, "Bass") << "byte order is display order";
    cloud.setTags({});
    // Without tags the height is emptyHeight, 18 by default, and not the 5 pixel margin. Setting
    // the field to 0 makes an empty cloud take no room.
    EXPECT_EQ(cloud.layoutTags(100, true), 18);
    cloud.emptyHeight = 0;
    EXPECT_EQ(cloud.layoutTags(100, true), 0);
}

TEST_F(TagCloudTest, UnusedTagsAreHiddenOrDimmed)
{
    TagCloud cloud;
    cloud.setSize(200, 100);
    cloud.setTags(TagCloudTags({"Aa", "Bb"}));
    cloud.elements.at("Aa")->setToggleState(true, juce::dontSendNotification);
    // With no used tags and hiding on, the cloud measures like an empty one. "Aa" is still toggled
    // on but is not reported as selected.
    cloud.setUsedTags({});
    EXPECT_EQ(cloud.layoutTags(200, true), 18);
    EXPECT_TRUE(cloud.getSelectedTags().empty());
    // Takes effect on the existing elements without a new call of setUsedTags: they come back
    // visible, but disabled and half transparent.
    cloud.setHideUnusedTags(false);
    for (const auto& [name, element] : cloud.elements)
    {
        EXPECT_TRUE(element->isVisible());
        EXPECT_FALSE(element->isEnabled());
        // JUCE keeps a component's alpha in 8 bits, which cannot hold 0.5 exactly, hence the
        // tolerance.
        EXPECT_NEAR(element->getAlpha(), 0.5f, 0.01f);
    }
    // "Aa" is selected again without being toggled anew, so its state survived the time it was
    // unused.
    cloud.setUsedTags({1});
    ASSERT_EQ(cloud.getSelectedTags().size(), 1u);
    EXPECT_EQ(cloud.getSelectedTags()[0].name, "Aa");
}

TEST_F(TagCloudTest, APanelStartsOpenAndItsTitleButtonClosesIt)
{
    Panel panel("Timbre", "", "");
    panel.setBounds(0, 0, 200, 20);
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_EQ(panel.titleButton.getBounds(), juce::Rectangle<int>(0, 0, 200, 20)) << "a low panel is all title";
    std::vector<std::string> calls;
    panel.onOpenStateChanged = [&calls] { calls.push_back("changed"); };
    // The notification is needed, because the panel reacts to the button's change. The exact list
    // below also shows that one toggle makes one callback.
    panel.titleButton.setToggleState(false, juce::sendNotification);
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_TRUE(panel.closedTitle.isVisible());
    EXPECT_FALSE(panel.openTitle.isVisible());
    EXPECT_EQ(calls, std::vector<std::string>{"changed"});
    // A closed panel asks for its title bar alone, 30 pixels, even though its present bounds are
    // 20 high.
    EXPECT_EQ(panel.getPreferredHeight(200), 30);
}

// The red passed as background must never show, since the look picks its own colours. Drawing with
// the button on but not down also proves that the brighter shade is not kept.
TEST_F(TagCloudTest, HeaderButtonsAreDarkBrighterWhenDownAndUnderlinedWhenOn)
{
    LibraryBrowserHeaderButtonLnf looks;
    juce::DrawableButton button("Tab", juce::DrawableButton::ImageFitted);
    button.setLookAndFeel(&looks);
    button.setSize(40, 20);
    juce::Image picture(juce::Image::ARGB, 40, 20, true);
    {
        // The inner block destroys the Graphics object before the pixel is read, so that drawing
        // is complete by then.
        juce::Graphics g(picture);
        looks.drawButtonBackground(g, button, juce::Colours::red, true, false);
    }
    EXPECT_EQ(picture.getPixelAt(20, 10), juce::Colour(0xff2a2a2a)) << "hovering changes nothing";
    {
        juce::Graphics g(picture);
        looks.drawButtonBackground(g, button, juce::Colours::red, false, true);
    }
    EXPECT_EQ(picture.getPixelAt(20, 10), juce::Colour(0xff2a2a2a).brighter(0.4f));
    button.setToggleState(true, juce::dontSendNotification);
    {
        juce::Graphics g(picture);
        looks.drawButtonBackground(g, button, juce::Colours::red, false, false);
    }
    // In a 20 pixel high button the underline covers the bottom row, 19, and row 17 is background
    // again, so the line is at most two pixels thick.
    EXPECT_EQ(picture.getPixelAt(20, 19), juce::Colour(0xffd7d7d7));
    EXPECT_EQ(picture.getPixelAt(20, 17), juce::Colour(0xff2a2a2a));
    button.setLookAndFeel(nullptr);
}

TEST_F(TagCloudTest, MissingFontsAndIconsFallBack)
{
    EXPECT_FLOAT_EQ(LibraryBrowserFonts::Medium(20.0f).getHeight(), 20.0f);
    // An icon that cannot be found gives a null pointer and no exception, so callers have to check
    // the result.
    EXPECT_EQ(makeColouredDrawable("resource/tagbrowser/svg/no-such-icon.svg", {}), nullptr);
}
} // namespace
} // namespace vyr
