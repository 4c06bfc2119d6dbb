// A sound bank's description file: which node describes a path, the three line-break forms, picture lists
// with their colours (and paths that would leave the bank), broken documents, and the sample facts the file
// info panel writes.
#include "Tessorin/UI/FileInfoPanel.h"
#include "Tessorin/UI/SoundBankDescription.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"
#include "Vyr/Samples/SampleInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace tzr
{
namespace
{
// Gives null for text that is not well-formed XML, which the unclosed document further down relies
// on.
std::unique_ptr<juce::XmlElement> DescriptionXml(const char* text)
{
    return juce::XmlDocument::parse(juce::String::fromUTF8(text));
}

/** A volume that only answers what the readers ask: its root and that it is a bank of the first version. */
class DescriptionTestVolume : public vyr::Volume
{
  public:
    DescriptionTestVolume()
        : vyr::Volume(vyr::String("Old Bank.vyr"), vyr::String("Old Bank"), vyr::Path("/nowhere"), KindContainer,
                      MediaFixedDisk, true, false)
    {
    }
    // The volume lists nothing, opens no streams and refuses writes, so the results come from the
    // XML and the paths alone and not from files on the disk.
    void List(const vyr::Path&, std::vector<vyr::Path>&) override {}
    vyr::PathAttributes GetAttributes(const vyr::Path&) override { return {}; }
    std::unique_ptr<vyr::InputStream> CreateInputStream(const vyr::Path&) override { return nullptr; }
    std::unique_ptr<vyr::OutputStream> CreateOutputStream(const vyr::Path&, bool) override { return nullptr; }
    bool CreateDirectory(const vyr::Path&, bool) override { return false; }
    bool Delete(const vyr::Path&, bool) override { return false; }
    bool IsVersionOneContainer() const override { return true; }
};

TEST(TessorinSoundBankDescription, TheDeepestNodeWithADescriptionAlongThePathAnswers)
{
    // Soft has no description of its own, and Presets spells its tag in lower case, so the text
    // falls back past a silent node and both spellings have to be read.
    const auto root = DescriptionXml(R"(<Bank><DESCRIPTION>bank</DESCRIPTION>
        <PATH_NODE Name="Presets"><description>presets</description>
          <PATH_NODE Name="Pads"><DESCRIPTION>pads</DESCRIPTION>
            <PATH_NODE Name="Soft"><PATH_NODE Name="Warm.vyrp"><DESCRIPTION>warm</DESCRIPTION></PATH_NODE></PATH_NODE>
          </PATH_NODE></PATH_NODE></Bank>)");
    ASSERT_NE(root, nullptr);
    // The walk matches Presets, Pads and Soft, then finds no node for Cold.vyrp. Soft has no text,
    // so the last one met, that of Pads, is the answer.
    EXPECT_EQ(ReadDescriptionText(root.get(), "$Bank.vyf/Presets/Pads/Soft/Cold.vyrp"), "pads");
    EXPECT_EQ(ReadDescriptionText(root.get(), "$Bank.vyf/Presets/Pads/Soft/Warm.vyrp"), "warm");
    EXPECT_EQ(ReadDescriptionText(root.get(), "$Bank.vyf"), "presets") << "the bank reads the Presets node";
    // No node is named Samples, so the walk stops at the root and its own text is used.
    EXPECT_EQ(ReadDescriptionText(root.get(), "$Bank.vyf/Samples/a.wav"), "bank");
    EXPECT_EQ(ReadDescriptionText(root.get(), "$Bank.vyf/presets/Pads"), "bank") << "names match exactly";
    EXPECT_EQ(ReadDescriptionText(nullptr, "$Bank.vyf/Presets"), "");
}

TEST(TessorinSoundBankDescription, TheThreeLineBreakFormsGiveTwoLines)
{
    // The parser turns the first form into a child element, but the other two into plain text that
    // contains the tag. The reader has to handle both, and inside text the upper-case spelling
    // counts as well.
    for (const char* text : {"<B><DESCRIPTION>one<br/>two</DESCRIPTION></B>",
                             "<B><DESCRIPTION>one&lt;BR/&gt;two</DESCRIPTION></B>",
                             "<B><DESCRIPTION><![CDATA[one<br/>two]]></DESCRIPTION></B>"})
    {
        const auto root = DescriptionXml(text);
        ASSERT_NE(root, nullptr) << text;
        EXPECT_EQ(ReadDescriptionText(root.get(), "$B.vyf"), "one\ntwo") << text;
    }
    const auto upper = DescriptionXml("<B><DESCRIPTION>one<BR/>two</DESCRIPTION></B>");
    EXPECT_EQ(ReadDescriptionText(upper.get(), "$B.vyf"), "onetwo") << "an upper-case br element adds nothing";
    // A run of three or more line breaks shrinks to two, while shorter runs stay: four and three
    // both become two here, and the single one before d is kept.
    EXPECT_EQ(RemoveExtraLineBreaks("a\n\n\n\nb\n\n\nc\nd"), "a\n\nb\n\nc\nd");
    EXPECT_EQ(RemoveExtraLineBreaks("\n\n\nx\n\n\n\n\n"), "\n\nx\n\n");
    // JUCE's replacement never finished on this description (a fuzzer's find); a single pass does.
    const char longRun[] = "<Bank><DESCRIPTION>bank<br/>t\xeb\x0d\x0d\x0d\x0d\x0d\x0d\x0d\x0d\x0a\x0a\x0d\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x0a\xff\xff\xff\xff\xff\xff\xff&\x0a\x0a" "0\x0a\x0a\x0a\x0a\x0a\x0a\x0a" "e\xc3\xb5\xeb\xea\xeb\xeb\xeb\xeb" "ext</DESCRIPTION><IMAGE bgcolor=\x22#102030\x22>/a.atrpng</IMAGE>\xff\xff\xff\xff\xff\xffTH_NODD></Bank>";
    // The size less one leaves out the literal's closing zero. The stream is told not to copy the
    // bytes, so longRun has to outlive it.
    juce::MemoryInputStream longRunInput(longRun, sizeof(longRun) - 1, false);
    const auto longRunRoot = vyr::ParseWellFormedXml(longRunInput.readEntireStreamAsString());
    ASSERT_NE(longRunRoot, nullptr);
    EXPECT_FALSE(RemoveExtraLineBreaks(ReadDescriptionText(longRunRoot.get(), "$B.vyf")).contains("\n\n\n"));
    EXPECT_EQ(DescriptionXml("<B><DESCRIPTION>unclosed</B>"), nullptr);
}

TEST(TessorinSoundBankDescription, PicturesComeWithTheirColoursAndNeverFromOutsideTheBank)
{
    DescriptionTestVolume volume;
    // Of the seven pictures three survive. The empty one is dropped although it has a colour, and
    // the last three are dropped because their .. steps climb above the root of the volume they
    // start in.
    const auto root = DescriptionXml(R"(<Bank>
        <IMAGE bgcolor="#102030">images/a.png</IMAGE>
        <IMAGE bgcolor="80102030">/images/b.png</IMAGE>
        <IMAGE>$Resource/resource/images/c.png</IMAGE>
        <IMAGE bgcolor="#000000"></IMAGE>
        <IMAGE>../../etc/passwd</IMAGE>
        <IMAGE>images/../../outside.png</IMAGE>
        <IMAGE>$Other.vyf/../x.png</IMAGE></Bank>)");
    std::vector<SoundImageEntry> list;
    ReadDescriptionImages(root.get(), "$Old Bank.vyr", volume, list);
    ASSERT_EQ(list.size(), 3u);
    // A relative path is taken from the root of the bank that the second argument names.
    EXPECT_EQ(list[0].picture.ToString().ToStdString(), "$Old Bank.vyr/images/a.png");
    // Six digits carry no alpha, so the colour becomes fully opaque.
    EXPECT_EQ(list[0].background.getARGB(), 0xff102030u);
    EXPECT_EQ(list[1].background.getARGB(), 0x80102030u) << "eight digits keep their alpha";
    EXPECT_EQ(list[2].picture.ToString().ToStdString(), "$Resource/resource/images/c.png");
    // A picture without a bgcolor gets transparent white, whereas text that is no colour, such as
    // zz below, gives opaque black.
    EXPECT_EQ(list[2].background.getARGB(), 0x00ffffffu);
    EXPECT_EQ(ParseDescriptionColour("zz").getARGB(), 0xff000000u);

    std::vector<SoundImageEntry> none;
    ReadDescriptionImages(nullptr, "$Old Bank.vyr/x", volume, none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(IsSoundBankContainer(volume));
    EXPECT_EQ(LocateDescriptionFile(volume).ToString().ToStdString(), "$Old Bank.vyr/description.xml")
        << "no resource copy for this bank";
}

TEST(TessorinSoundBankDescription, SampleFactsGiveChannelsBitsRateLengthAndTheLoopsMusicalLength)
{
    // The numbers are channels, frames, bits and rate: 96000 frames at 48000 Hz make the 2.000
    // seconds.
    vyr::SampleInfo stereo(vyr::SampleInfo::FormatWav, 2, 96000, 24, 48000.0f);
    EXPECT_EQ(DescribeSampleInfo(stereo), "2 channel(s) 24 bits\n48000 Hz\n2.000 sec\n");

    vyr::SampleInfo loop(vyr::SampleInfo::FormatWav, 1, 192000, 16, 48000.0f);
    loop.markers = {0, 48000};
    // Two bars of 4/4 are eight beats. The whole file lasts 192000 / 48000 = 4 seconds, which
    // gives 120 beats a minute; the 48000 frames between the markers would give 480.
    loop.SetMusicalLength(2, 0, 4, 4);
    EXPECT_EQ(DescribeSampleInfo(loop), "1 channel(s) 16 bits\n48000 Hz\n4.000 sec\n\n2 Bars 0 Beats - 4/4\nTempo: 120.00\n");

    // Dividing the frames by a rate of zero would give no usable length, so the line with the
    // seconds is left out.
    vyr::SampleInfo noRate(vyr::SampleInfo::FormatWav, 1, 1000, 16, 0.0f);
    EXPECT_EQ(DescribeSampleInfo(noRate), "1 channel(s) 16 bits\n0 Hz\n") << "no infinite length";
    vyr::SampleInfo odd(vyr::SampleInfo::FormatWav, 1, 44100, 16, 44100.0f);
    EXPECT_EQ(DescribeSampleInfo(odd), "1 channel(s) 16 bits\n44100 Hz\n1.000 sec\n");
}
} // namespace
} // namespace tzr
