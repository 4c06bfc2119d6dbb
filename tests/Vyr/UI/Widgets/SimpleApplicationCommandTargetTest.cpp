#include "Vyr/UI/Widgets/SimpleApplicationCommandTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::SimpleApplicationCommandTarget;

juce::ApplicationCommandInfo InfoOf(SimpleApplicationCommandTarget& target, juce::CommandID id)
{
    juce::ApplicationCommandInfo result(-1);
    result.shortName = "untouched";
    target.getCommandInfo(id, result);
    return result;
}
} // namespace

TEST(SimpleApplicationCommandTarget, CommandsListInIdOrderAndARepeatedIdKeepsTheFirst)
{
    SimpleApplicationCommandTarget target;
    std::vector<int> ran;
    for (const juce::CommandID id : {3, 1, 2})
        target.AddCommand(id, "c" + juce::String(id), [&ran, id] { ran.push_back(id); }, "", "Edit", 0, {});
    juce::ApplicationCommandInfo* first =
        target.AddCommand(5, "First", [&ran] { ran.push_back(50); }, "the first", "Edit", 0,
                          juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    juce::ApplicationCommandInfo* second =
        target.AddCommand(5, "Second", [&ran] { ran.push_back(51); }, "the second", "Edit", 0, {});
    EXPECT_EQ(first, second);

    juce::Array<juce::CommandID> ids;
    target.getAllCommands(ids);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{1, 2, 3, 5}));
    const juce::ApplicationCommandInfo five = InfoOf(target, 5);
    EXPECT_EQ(five.commandID, 5);
    EXPECT_EQ(five.shortName, "First");
    EXPECT_EQ(five.description, "the first");
    EXPECT_EQ(five.categoryName, "Edit");
    ASSERT_EQ(five.defaultKeypresses.size(), 1);
    EXPECT_EQ(five.defaultKeypresses[0], juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE(InfoOf(target, 1).defaultKeypresses.isEmpty()) << "a key press of code 0 is none";

    EXPECT_TRUE(target.perform(juce::ApplicationCommandTarget::InvocationInfo(5)));
    EXPECT_TRUE(target.perform(juce::ApplicationCommandTarget::InvocationInfo(2)));
    EXPECT_EQ(ran, (std::vector<int>{50, 2}));
}

TEST(SimpleApplicationCommandTarget, UnknownIdsDisablingAndTheInvocationInfo)
{
    SimpleApplicationCommandTarget target;
    bool ran = false;
    target.AddCommand(7, "Seven", [&ran] { ran = true; }, "", "", 0, {});
    EXPECT_FALSE(target.perform(juce::ApplicationCommandTarget::InvocationInfo(8)));
    EXPECT_FALSE(ran);
    EXPECT_EQ(target.FindCommand(8), nullptr);
    EXPECT_EQ(InfoOf(target, 8).shortName, "untouched");

    ASSERT_NE(target.FindCommand(7), nullptr);
    target.FindCommand(7)->setActive(false);
    EXPECT_NE(InfoOf(target, 7).flags & juce::ApplicationCommandInfo::isDisabled, 0);

    juce::ApplicationCommandTarget::InvocationInfo given(9);
    given.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    given.keyPress = juce::KeyPress('x', juce::ModifierKeys::commandModifier, 0);
    std::vector<juce::ApplicationCommandTarget::InvocationInfo> seen;
    target.AddCommand(
        9, "Nine", [&seen](const juce::ApplicationCommandTarget::InvocationInfo& info) { seen.push_back(info); }, "",
        "", 0, {});
    EXPECT_TRUE(target.perform(given));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].commandID, 9);
    EXPECT_EQ(seen[0].invocationMethod, juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress);
    EXPECT_EQ(seen[0].keyPress, given.keyPress);
}
