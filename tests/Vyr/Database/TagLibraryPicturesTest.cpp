// The standard tag vocabulary, the tag tree look-ups and the bank pictures' paths and cache.
#include "SoundBankFixture.h"

#include "Vyr/FileSystem/Volume.h"

namespace vyr
{
namespace
{
using test::SoundBankTagsJson;

// Standard tags are read from text that a test writes to a scratch file, tag look-ups run on the
// fixture's database, and pictures come from banks written for the purpose. Cached copies are
// looked for in imageCache below the fixture's data folder.
class TagLibraryPicturesTest : public test::SoundBankFixture
{
  protected:
    // The text is written as raw bytes, so a test can pass invalid UTF-8. A failed import shows
    // only as empty lists in the returned record.
    DatabaseV2::StandardTags ImportStandardTagsText(const std::string& text)
    {
        const std::filesystem::path file = Scratch() / "standard_tags.json";
        test::WriteFileBytes(file, text);
        DatabaseV2::StandardTags record;
        DatabaseV2::ImportStandardTags(record, Path(String(file.string())));
        return record;
    }

    // Keeps order and duplicates, since the tests compare both.
    static std::vector<std::string> PictureTagNames(const std::vector<DatabaseV2::Tag>& tags)
    {
        std::vector<std::string> names;
        for (const DatabaseV2::Tag& tag : tags)
            names.push_back(tag.name);
        return names;
    }
};

TEST_F(TagLibraryPicturesTest, StandardTagsKeepDocumentOrder)
{
    const DatabaseV2::StandardTags tags = ImportStandardTagsText(R"({
        "timbre": ["Warm", "Bright", 3, null],
        "instrument": {"Strings": ["Violin", "Cello"], "Bass": [], "Drums": "Kick", "Keys": ["Piano"]},
        "other": 1
    })");
    // The number 3 is taken as the text "3", while null is dropped.
    EXPECT_EQ(tags.GetTimbres(), (std::vector<std::string>{"Warm", "Bright", "3"}));
    // An instrument counts by its key alone: "Bass" with an empty list and "Drums" with a plain
    // string are both kept, just without sub-instruments.
    EXPECT_EQ(tags.GetInstruments(), (std::vector<std::string>{"Strings", "Bass", "Drums", "Keys"}));
    EXPECT_EQ(tags.GetSubInstruments("Strings"), (std::vector<std::string>{"Violin", "Cello"}));
    EXPECT_TRUE(tags.GetSubInstruments("Bass").empty());
    EXPECT_TRUE(tags.GetSubInstruments("Drums").empty());
    // Names are matched with their case, so "strings" does not find "Strings".
    EXPECT_TRUE(tags.GetSubInstruments("strings").empty());
}

TEST_F(TagLibraryPicturesTest, AMissingOrBrokenStandardTagsFileGivesEmptyLists)
{
    // In turn: an empty file, a text cut off in the middle, an array at the top, and the right
    // keys holding the wrong kinds of value.
    for (const char* text : {"", "{\"timbre\": [", "[1, 2]", "{\"timbre\": {}, \"instrument\": []}"})
    {
        SCOPED_TRACE(text);
        const DatabaseV2::StandardTags tags = ImportStandardTagsText(text);
        EXPECT_TRUE(tags.GetTimbres().empty());
        EXPECT_TRUE(tags.GetInstruments().empty());
    }
    DatabaseV2::StandardTags missing;
    DatabaseV2::ImportStandardTags(missing, Path(String((Scratch() / "none.json").string())));
    EXPECT_TRUE(missing.GetTimbres().empty());
    EXPECT_TRUE(missing.GetSubInstruments("Bass").empty());
}

TEST_F(TagLibraryPicturesTest, StandardTagNamesThatAreNotUtf8ComeBackWithReplacementCharacters)
{
    // JUCE's own conversion of the file's bytes read and wrote past its buffers on them.
    const DatabaseV2::StandardTags tags = ImportStandardTagsText(
        "{\"timbre\": [\"Br\xFFght\", \"Caf\xC3\"], \"instrument\": {\"\x80Keys\": [\"Pi\xE9no\"]}}");
    // Each bad byte becomes U+FFFD, the bytes EF BF BD. C3 opens a two-byte character but is
    // followed by the closing quote, which must still end the string and not be swallowed.
    EXPECT_EQ(tags.GetTimbres(), (std::vector<std::string>{"Br\xEF\xBF\xBDght", "Caf\xEF\xBF\xBD"}));
    EXPECT_EQ(tags.GetInstruments(), (std::vector<std::string>{"\xEF\xBF\xBDKeys"}));
    // The look-up takes the name as it came back, with the replacement character. E9 would open a
    // three-byte character, yet the "no" after it is kept.
    EXPECT_EQ(tags.GetSubInstruments("\xEF\xBF\xBDKeys"), (std::vector<std::string>{"Pi\xEF\xBF\xBDno"}));
}

TEST_F(TagLibraryPicturesTest, OurStandardTagsFileReadsWithSubInstruments)
{
    // Four steps up from this source file, through Database, Vyr and tests, lead to the project's
    // root. Moving the file to another depth breaks the path.
    const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()
                                             .parent_path() / "resource/resource/LibraryBrowser/standard_tags.json";
    DatabaseV2::StandardTags tags;
    DatabaseV2::ImportStandardTags(tags, Path(String(source.string())));
    EXPECT_FALSE(tags.GetTimbres().empty());
    // ASSERT, because front() on an empty list in the next line would be undefined.
    ASSERT_FALSE(tags.GetInstruments().empty());
    EXPECT_FALSE(tags.GetSubInstruments(tags.GetInstruments().front()).empty());
}

TEST_F(TagLibraryPicturesTest, RootAndSubTags)
{
    const DatabaseV2::Tag pad = library->AddTag("Pad", "type", "");
    const DatabaseV2::Tag lead = library->AddTag("Lead", "type", "");
    library->AddTag("Warm", "type", "Pad");
    library->AddTag("Analog", "type", "Pad");
    // A child shared by both parents.
    const DatabaseV2::Tag warm = *library->FindTag("Warm");
    // Warm was added under Pad only. The row written by hand gives it Lead as a second parent.
    library->GetConnection().executenonquery("insert into vyr_tag_hierarchy (parent_id, child_id) values (" +
                                             std::to_string(lead.id) + ", " + std::to_string(warm.id) + ")");
    library->AddTag("Soft", "mode", "");

    // Root tags come sorted by name, though Pad was added first. Warm and Analog have the same
    // type but are missing here because they have a parent.
    EXPECT_EQ(PictureTagNames(library->GetTypeTags()), (std::vector<std::string>{"Lead", "Pad"}));
    EXPECT_EQ(PictureTagNames(library->GetModeTags()), std::vector<std::string>{"Soft"});
    // The test adds no kind tags, so these two are there from the start.
    EXPECT_EQ(PictureTagNames(library->GetKindTags()), (std::vector<std::string>{"Instrument", "Sound"}));
    EXPECT_TRUE(library->GetRootTags("nothing").empty());
    // Parents are taken in the order given, with the children of each sorted by name: Lead gives
    // Warm, then Pad gives Analog and Warm. The shared child is listed twice.
    EXPECT_EQ(PictureTagNames(library->GetSubTags({lead, pad})), (std::vector<std::string>{"Warm", "Analog", "Warm"}));
    EXPECT_TRUE(library->GetSubTags({}).empty());
}

TEST_F(TagLibraryPicturesTest, CachePathsAreLowerCaseNamesInTheImageCache)
{
    const std::string folder = (DataFolder() / "imageCache").string();
    // The extension is replaced, the case lowered and the space kept. No such bank is written
    // here, so the path comes from the name alone.
    EXPECT_EQ(DatabaseV2::GetCachedImagePath("My Bank.vyf").ToString().ToStdString(), folder + "/my bank.jpg");
    EXPECT_EQ(DatabaseV2::GetCachedLogoPath("My Bank.vyf").ToString().ToStdString(), folder + "/my bank.svg");
}

TEST_F(TagLibraryPicturesTest, ProductLogoComesFromTheManifestAndStaysInsideTheBank)
{
    struct Case
    {
        const char* logo;
        const char* expected;
    };
    // A "." step is dropped from the result. "Art/../../x.svg" goes into Art, back to the bank's
    // root and then one step above it, so it gives no logo.
    const Case cases[] = {
        {"Art/logo.svg", "$Logo.vyf/Art/logo.svg"},
        {"Art/./logo.svg", "$Logo.vyf/Art/logo.svg"},
        {"Art", ""},             // a folder is not taken
        {"../Other.vyf/logo.svg", ""},
        {"Art/../../x.svg", ""},
        {"missing.svg", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logo);
        // Every case writes the same bank file again, so the volume of the case before has to go
        // first.
        UnmountSoundBank("Logo.vyf");
        MountSoundBank(WriteSoundBank(
            "Banks/Logo.vyf", {{"Art/logo.svg", "<svg/>"}},
            std::string("<Manifest><Main><ProductLogo>") + c.logo +
                "</ProductLogo><ProductName>../../etc</ProductName></Main></Manifest>"));
        // The product name in the manifest also climbs out of its folder, and it must have no
        // influence on the logo's path.
        EXPECT_EQ(DatabaseV2::GetProductLogoPath("Logo.vyf").ToString().ToStdString(), c.expected);
    }
    EXPECT_TRUE(DatabaseV2::GetProductLogoPath("NotMounted.vyf").IsEmpty());
}

TEST_F(TagLibraryPicturesTest, IndexingCopiesTheBannerOrTheLogoIntoTheCache)
{
    const std::shared_ptr<Volume> banner = MountSoundBank(
        WriteSoundBank("Banks/Banner Bank.vyf", {{"tagbrowser.jpg", "jpeg bytes"}, {"Art/logo.svg", "<svg/>"}},
                       "<Manifest><Main><ProductLogo>Art/logo.svg</ProductLogo></Main></Manifest>"));
    const std::shared_ptr<Volume> logo = MountSoundBank(
        WriteSoundBank("Banks/Logo Bank.vyf", {{"Art/logo.svg", "<svg/>"}},
                       "<Manifest><Main><ProductLogo>Art/logo.svg</ProductLogo></Main></Manifest>"));
    // The pictures are copied as part of indexing, so the cache is checked only after both calls.
    ASSERT_TRUE(library->IndexVolume(*banner, [](double) {}));
    ASSERT_TRUE(library->IndexVolume(*logo, [](double) {}));
    const std::filesystem::path cache = DataFolder() / "imageCache";
    // The bytes are no real JPEG, so they can arrive unchanged only if the file is copied without
    // being decoded.
    EXPECT_EQ(test::ReadFileBytes(cache / "banner bank.jpg"), "jpeg bytes");
    // This bank has a logo too, but the banner comes first and only one picture is cached. The
    // second bank has no banner and falls back to its logo.
    EXPECT_FALSE(std::filesystem::exists(cache / "banner bank.svg"));
    EXPECT_EQ(test::ReadFileBytes(cache / "logo bank.svg"), "<svg/>");
    EXPECT_FALSE(std::filesystem::exists(cache / "logo bank.jpg"));
}
} // namespace
} // namespace vyr
