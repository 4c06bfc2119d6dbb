// The header follows the start-up mounting of sound banks while it runs and hides its progress after.
#include "Tessorin/UI/BankMountProgressLabel.h"
#include "Tessorin/UI/TessorinHeader.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace tzr
{
namespace
{
TEST(BankMountProgressTest, ShowsBanksDoneOfFoundWhileMountingAndHidesAfter)
{
    // The label's lambda captures this optional by reference, so the test drives the label by
    // assigning here and calling Refresh before it reads the text.
    std::optional<std::pair<int, int>> mounting = std::make_pair(3, 10);
    BankMountProgressLabel label([&mounting] { return mounting; });
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.getText(), "Mounting sound banks: 3 of 10");
    mounting = std::make_pair(10, 12);
    label.Refresh();
    EXPECT_EQ(label.getText(), "Mounting sound banks: 10 of 12");
    // An empty optional stands for no mounting in progress, which hides the label; there is no
    // separate finished state to report.
    mounting.reset();
    label.Refresh();
    EXPECT_FALSE(label.isVisible());
}

TEST(BankMountProgressTest, TheHeaderPlacesItBetweenTheSoundBanksButtonAndTheLoad)
{
    TessorinHeader header(nullptr);
    header.SetBankMountProgress([] { return std::make_optional(std::make_pair(1, 4)); });
    // Sizing the header runs its layout, here with the progress source already set, so the
    // positions below are those of a label that is showing.
    header.setSize(960, 40);
    const BankMountProgressLabel* label = header.GetBankMountLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // Exact equality: the label starts on the pixel where the button ends.
    EXPECT_EQ(label->getX(), header.GetSoundBanksButton().getRight());
    EXPECT_GT(label->getWidth(), 100);
    EXPECT_LE(label->getRight(), header.GetTransportSlot().getX());
}
} // namespace
} // namespace tzr
