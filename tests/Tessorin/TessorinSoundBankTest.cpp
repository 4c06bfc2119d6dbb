// The product recognises version-2 sound banks: a document that needs a bank that has moved finds it in
// the sound-bank search folders and mounts it as "$" + its file name.
#include "Tessorin/Tessorin.h"

#include "BankBuilder/BankBuilder.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Utils/InputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzr
{
namespace
{
TEST(TessorinSoundBank, ADocumentFindsItsMovedBankInTheSearchFoldersAndMountsIt)
{
    Tessorin product;
    const juce::File folder = juce::File::createTempFile("banks");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File bank = folder.getChildFile("Vendor/Strings/Moved Strings.vyf");
    ASSERT_TRUE(bank.getParentDirectory().createDirectory());
    vyr::test::WriteBank(bank, {{"Programs/Lead.vyrp", "<VYR4/>", 1}, {"Samples/a.wav", "not audio"}});
    vyr::SearchPaths::WriteEntries(
        "SoundBanksFolders", {{vyr::Path(folder.getFullPathName().toRawUTF8()), true, true, true, true}});

    const vyr::ElementPtr program = vyr::ElementFactory::Instance().Create(vyr::String("Program"));
    ASSERT_NE(program, nullptr);
    const std::string document =
        "<VYR4><Program Name=\"Lead\"/><NeededFS Source=\"/gone/Moved Strings.vyf\"/></VYR4>";
    EXPECT_TRUE(vyr::LoadElementDocument(*program, std::vector<char>(document.begin(), document.end()),
                                         vyr::ElementLoadContext()));

    const std::shared_ptr<vyr::Volume> volume =
        vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String("Moved Strings.vyf"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetKind(), vyr::Volume::KindContainer);
    std::unique_ptr<vyr::InputStream> stream = vyr::Path("$Moved Strings.vyf/Programs/Lead.vyrp").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->ReadEntireStreamAsString().ToStdString(), "<VYR4/>");

    vyr::VFSHolder::GetInstance()->Unmount(volume.get());
    vyr::SearchPaths::WriteEntries("SoundBanksFolders", {});
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
