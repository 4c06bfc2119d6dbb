// A sound bank's "description.xml", as the file info panel and the program view read it: the text and the
// pictures for paths inside the bank. Nothing may crash, and no picture may climb out of its folder.
#include "support/FuzzTarget.h"

#include "Tessorin/UI/SoundBankDescription.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace SoundBankDescriptionFuzzing
{
using vyr::fuzz::Fail;

/** Only the root path is asked of it. */
class DescriptionFuzzVolume : public vyr::Volume
{
  public:
    DescriptionFuzzVolume()
        : vyr::Volume(vyr::String("Fuzz.vyf"), vyr::String("Fuzz"), vyr::Path("/nowhere"), KindContainer,
                      MediaFixedDisk, true, false)
    {
    }
    void List(const vyr::Path&, std::vector<vyr::Path>&) override {}
    vyr::PathAttributes GetAttributes(const vyr::Path&) override { return {}; }
    std::unique_ptr<vyr::InputStream> CreateInputStream(const vyr::Path&) override { return nullptr; }
    std::unique_ptr<vyr::OutputStream> CreateOutputStream(const vyr::Path&, bool) override { return nullptr; }
    bool CreateDirectory(const vyr::Path&, bool) override { return false; }
    bool Delete(const vyr::Path&, bool) override { return false; }
};

void Run(const std::uint8_t* data, std::size_t size)
{
    // Read as ReadDescriptionDocument reads the file: text that is not valid UTF-8 is taken as Windows-1252.
    // Handed to JUCE's parser raw, such bytes let it read past the text's end, which the product never does.
    juce::MemoryInputStream input(data, size, false);
    const std::unique_ptr<juce::XmlElement> root = vyr::ParseWellFormedXml(input.readEntireStreamAsString());
    static DescriptionFuzzVolume volume;
    for (const char* path : {"$Fuzz.vyf", "$Fuzz.vyf/Presets", "$Fuzz.vyf/Presets/A/B.vyrp", "$Fuzz.vyf//x/"})
    {
        (void)tzr::RemoveExtraLineBreaks(tzr::ReadDescriptionText(root.get(), path));
        std::vector<tzr::SoundImageEntry> images;
        tzr::ReadDescriptionImages(root.get(), path, volume, images);
        for (const tzr::SoundImageEntry& entry : images)
        {
            juce::StringArray parts;
            parts.addTokens(juce::String::fromUTF8(entry.picture.ToString().CStr()), "/\\", "");
            if (parts.contains(".."))
                Fail("a picture climbs out of its folder", entry.picture.ToString().CStr());
        }
    }
}

std::vector<std::string> Seeds()
{
    return {R"(<Bank><DESCRIPTION>bank<br/>text</DESCRIPTION><IMAGE bgcolor="#102030">art/a.png</IMAGE>)"
            R"(<PATH_NODE Name="Presets"><DESCRIPTION><![CDATA[one<br/>two]]></DESCRIPTION>)"
            R"(<PATH_NODE Name="A"><IMAGE>../b.png</IMAGE></PATH_NODE></PATH_NODE></Bank>)",
            "<Bank><IMAGE></IMAGE><IMAGE bgcolor=\"80FFFFFF\">$Resource/x.png</IMAGE></Bank>"};
}
} // namespace SoundBankDescriptionFuzzing

VYR_FUZZ_TARGET(SoundBankDescription, SoundBankDescriptionFuzzing::Run, SoundBankDescriptionFuzzing::Seeds)
