// The file page's preview: selecting a sample of a mounted bank shows its facts beside the columns, and
// selecting a folder of the bank shows the bank's description and version.
#include "Editor/EditorTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "support/Screenshots.h"

#include "Tessorin/UI/TessorinFileBrowser.h"
#include "Tessorin/UI/TzrFileBrowserPreview.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tzr
{
namespace
{
void PreviewAppend(std::string& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

/** A mono 16-bit 44.1 kHz WAV of 44100 frames of silence. */
std::string PreviewWav()
{
    const std::uint32_t frames = 44100, channels = 1, bytesPerSample = 2, rate = 44100;
    const std::uint32_t dataSize = frames * channels * bytesPerSample;
    std::string bytes = "RIFF";
    PreviewAppend(bytes, 36 + dataSize, 4);
    bytes += "WAVEfmt ";
    PreviewAppend(bytes, 16, 4);
    PreviewAppend(bytes, 1, 2);
    PreviewAppend(bytes, channels, 2);
    PreviewAppend(bytes, rate, 4);
    PreviewAppend(bytes, rate * channels * bytesPerSample, 4);
    PreviewAppend(bytes, channels * bytesPerSample, 2);
    PreviewAppend(bytes, 16, 2);
    bytes += "data";
    PreviewAppend(bytes, dataSize, 4);
    bytes.append(dataSize, '\0');
    return bytes;
}

TEST(TessorinFileBrowserPreview, ASampleShowsItsFactsAndABankFolderItsDescription)
{
    Tessorin product;
    const juce::File folder = juce::File::createTempFile("filepreview");
    folder.createDirectory();
    const juce::File file = folder.getChildFile("Preview Bank.vyf");
    vyr::test::WriteBank(
        file, {{"description.xml", "<Bank><PATH_NODE Name=\"Samples\"><DESCRIPTION>Close pianos.</DESCRIPTION>"
                                   "</PATH_NODE></Bank>"},
               {"Samples/a.wav", PreviewWav()},
               {".__manifest__.", vyr::test::ManifestBytes("<Manifest><Main><ContentVersion>1.5</ContentVersion>"
                                                           "</Main></Manifest>")}});
    vyr::String error;
    ASSERT_TRUE(vyr::Path(file.getFullPathName().toRawUTF8()).Mount(true, error)) << error.CStr();
    const std::shared_ptr<vyr::Volume> bank = vyr::VFSHolder::GetInstance()->GetVolumeByName("Preview Bank.vyf");
    {
        vyr::EngineProxy proxy{nullptr, nullptr, false};
        test::WidgetTestWindow window(800, 600);
        TessorinFileBrowser browser(proxy, "/part0");
        window.Add(browser, {0, 0, 800, 600});
        ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return browser.GetPreview() != nullptr; }));
        auto* preview = dynamic_cast<TzrFileBrowserPreview*>(browser.GetPreview());
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(preview->getBounds().isEmpty());

        browser.OnViewFileSelected(vyr::Path("$Preview Bank.vyf/Samples/a.wav"), true);
        const juce::String facts = preview->GetPanel().GetText();
        EXPECT_TRUE(facts.contains("1 channel(s) 16 bits\n44100 Hz\n1.000 sec")) << facts;
        vyr::test::KeepTestScreenshot(window.window.createComponentSnapshot(window.window.getLocalBounds()),
                                      "file_page_preview");

        browser.OnViewFileSelected(vyr::Path("$Preview Bank.vyf/Samples"), true);
        EXPECT_EQ(preview->GetPanel().GetText(), "Close pianos.\n\nVersion 1.5");
    }
    vyr::VFSHolder::GetInstance()->Unmount(bank.get());
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
