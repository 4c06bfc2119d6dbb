// The bank description a program takes from "description.xml" in a version-1 container: the deepest
// described folder, line breaks written either way, a description the document already has, and volumes
// that have no bank description.
#include "ImportTestSupport.h"

#include "Vyr/Import/BankDescription.h"
#include "Vyr/Import/VolumeElementLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using vyr::test::MountedVolume;

const char* const kDescriptions = R"(<BANK>
  <DESCRIPTION>The whole bank</DESCRIPTION>
  <PATH_NODE Name="Keys">
    <DESCRIPTION>Keys<br/>second line</DESCRIPTION>
    <PATH_NODE Name="Organ.vyrp"><DESCRIPTION>Drawbars&lt;BR/&gt;and a rotor</DESCRIPTION></PATH_NODE>
  </PATH_NODE>
  <PATH_NODE Name="keys"><DESCRIPTION>wrong case</DESCRIPTION></PATH_NODE>
  <PATH_NODE Name="Pads"/>
</BANK>)";

std::string Description(const char* path)
{
    const std::optional<vyr::String> found = vyr::FindBankDescription(vyr::String(kDescriptions), vyr::String(path));
    return found ? found->ToStdString() : std::string("<none>");
}

std::string PropertyOf(const std::shared_ptr<vyr::Element>& program)
{
    const vyr::ElementProperty property = program->GetProperty(vyr::String("description"));
    EXPECT_TRUE(!property.IsSet() || property.IsPersistent()) << "saved with the program";
    return property.GetString(vyr::String("<none>")).ToStdString();
}
} // namespace

TEST(BankDescriptionTest, TheWalkStopsAtTheDeepestDescribedNode)
{
    const struct
    {
        const char* path;
        const char* description;
    } cases[] = {
        {"Keys/Organ.vyrp", "Drawbars\nand a rotor"},
        {"Keys/Piano.vyrp", "Keys\nsecond line"},
        {"Strings/Violin.vyrp", "The whole bank"},
        {"Pads/Warm.vyrp", "<none>"},
        {"", "The whole bank"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Description(c.path), c.description) << c.path;
    EXPECT_FALSE(vyr::FindBankDescription(vyr::String("<BANK><unclosed></BANK>"), vyr::String("a")).has_value());
    std::string deep;
    for (int k = 0; k < 100000; ++k)
        deep += "<PATH_NODE Name=\"a\">";
    EXPECT_FALSE(vyr::FindBankDescription(vyr::String(deep), vyr::String("a/a")).has_value())
        << "refused before the reader recurses that deep";
}

TEST(BankDescriptionTest, ProgramsFromAVersionOneContainerTakeTheirBanksDescription)
{
    MountedVolume bank("Organs.vyf", vyr::Volume::KindContainer);
    bank->versionOne = true;
    bank->files["description.xml"] = vyr::test::ToBytes(kDescriptions);
    bank->files["Keys/Piano.vyrp"] = vyr::test::ProgramDocument("piano");
    std::shared_ptr<vyr::Element> piano = vyr::LoadVolumeElement(*bank, vyr::Path("Keys/Piano.vyrp"), true, nullptr);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(PropertyOf(piano), "Keys\nsecond line");
    EXPECT_FALSE(piano->IsModified());

    // A document that brings its own description keeps it.
    {
        vyr::RegisterSynthElementTypes();
        auto program = std::make_shared<vyr::Program>();
        program->SetProperty(vyr::String("description"), vyr::ElementProperty(vyr::String("my own"), true));
        vyr::test::Bytes bytes;
        vyr::ElementIOContext context;
        vyr::SaveElementDocument(*program, bytes, context);
        bank->files["Keys/Own.vyrp"] = bytes;
    }
    EXPECT_EQ(PropertyOf(vyr::LoadVolumeElement(*bank, vyr::Path("Keys/Own.vyrp"), true, nullptr)), "my own");

    // Without the version-1 mark, or without the file, nothing is looked up.
    bank->versionOne = false;
    EXPECT_EQ(PropertyOf(vyr::LoadVolumeElement(*bank, vyr::Path("Keys/Piano.vyrp"), true, nullptr)), "<none>");
    bank->versionOne = true;
    bank->files.erase("description.xml");
    EXPECT_EQ(PropertyOf(vyr::LoadVolumeElement(*bank, vyr::Path("Keys/Piano.vyrp"), true, nullptr)), "<none>");
    bank->files["description.xml"] = vyr::test::ToBytes("not xml <<<");
    std::shared_ptr<vyr::Element> still = vyr::LoadVolumeElement(*bank, vyr::Path("Keys/Piano.vyrp"), true, nullptr);
    ASSERT_NE(still, nullptr) << "a broken description file leaves the program loadable";
    EXPECT_EQ(PropertyOf(still), "<none>");
}

TEST(BankDescriptionTest, MalformedTextIsRepairedNotReadOnPastItsEnd)
{
    // A Latin-1 byte is shown as the replacement character; passed on raw it ate the next byte (here the
    // tag's "<") or, at the very end, the text's terminating zero, and the parser read on past the text.
    const struct
    {
        const char* xml;
        const char* path;
        std::optional<std::string> description;
    } cases[] = {
        {"<BANK><DESCRIPTION>caf\xE9</DESCRIPTION></BANK>", "a", "caf\xEF\xBF\xBD"},
        {"<BANK><PATH_NODE Name=\"\xC9t\xE9\"><DESCRIPTION>x</DESCRIPTION></PATH_NODE></BANK>",
         "\xC9t\xE9/a.vyrp", "x"},
        {"<V>\xDF", "a", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const std::optional<vyr::String> found = vyr::FindBankDescription(vyr::String(c.xml), vyr::String(c.path));
        EXPECT_EQ(found ? std::optional<std::string>(found->ToStdString()) : std::nullopt, c.description) << c.xml;
    }
}
