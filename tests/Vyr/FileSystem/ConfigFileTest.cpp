/*
 * Checks the typed settings store on a domain made for each test: reads with defaults, writes of
 * each kind, length limits and change signals. The fixture's store and its raw table look at the
 * same domain, so a test can plant blocks the typed setters would not write and read them back
 * through the store. Other tests open a second store on the domain, or let one go out of scope, to
 * follow a value between objects and into the file. The last test covers the holder that makes one
 * store and keeps it.
 */
#include "Vyr/FileSystem/ConfigFile.h"

#include "PreferencesTestSupport.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/PreferencesFileFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::ConfigFile;
using vyr::PreferencesDomainStore;
using vyr::PreferencesValue;
using vyr::String;

class ConfigFileTest : public ::testing::Test
{
  protected:
    // Must stay above config: members are initialised in declaration order, and config is built
    // from this string.
    String domain = String(vyr::test::UniquePreferencesDomain("config"));
    ConfigFile config{domain};

    // Reaches the table that config itself reads, which lets a test store a data block of any size
    // where SetFloat stores only floats.
    std::shared_ptr<PreferencesDomainStore> Table() const
    {
        return PreferencesDomainStore::ForDomain(domain.ToStdString());
    }
};

struct KeyRecorder : vyr::Trackable
{
    void OnKey(const String& key) { keys.push_back(key.ToStdString()); }
    std::vector<std::string> keys;
};
} // namespace

TEST_F(ConfigFileTest, AbsentKeysGiveTheDefaultOfEachCall)
{
    // Two defaults for one absent key show that a read neither stores its default nor remembers
    // it.
    EXPECT_EQ(config.GetInt("Streaming.preset", 2), 2);
    EXPECT_EQ(config.GetInt("Streaming.preset", 3), 3);
    EXPECT_EQ(config.GetInteger("Streaming.preset", 1), 1);
    EXPECT_TRUE(config.GetBool("Browser.autoPlay", true));
    EXPECT_FALSE(config.GetBool("Browser.autoPlay", false));
    EXPECT_EQ(config.GetFloat("UIScaling", 1.25f), 1.25f);
    EXPECT_EQ(config.GetString("LastMultiDir", "/home").ToStdString(), "/home");
    EXPECT_TRUE(config.GetString("LastMultiDir", String()).IsNull());
}

TEST_F(ConfigFileTest, ValuesRoundTripByType)
{
    config.SetInt("int", -123456);
    EXPECT_EQ(config.GetInt("int", 0), -123456);
    config.SetInteger("int", 7);
    EXPECT_EQ(config.GetInteger("int", 0), 7);

    config.SetBool("bool", true);
    EXPECT_TRUE(config.GetBool("bool", false));
    EXPECT_EQ(config.GetInt("bool", 0), 1); // booleans are numbers
    config.SetBool("bool", false);
    EXPECT_EQ(config.GetInt("bool", 9), 0);
    config.SetInt("five", 5);
    EXPECT_TRUE(config.GetBool("five", false));

    for (const float value : {0.1f, -0.0f, 40.0f, 1e-40f, 3.4e38f})
    {
        config.SetFloat("float", value);
        // Compares bits because -0.0f == 0.0f would hide a lost sign. The default 0.5f is none of
        // the tested values, so falling back to it would show.
        EXPECT_EQ(std::bit_cast<uint32_t>(config.GetFloat("float", 0.5f)), std::bit_cast<uint32_t>(value));
    }

    const char* texts[] = {"plain", "Caf\xC3\xA9 \xE2\x82\xAC", "\xFF\xFE not UTF-8", "lines\r\nand\ttabs"};
    for (const char* text : texts)
    {
        config.SetString("text", text);
        EXPECT_EQ(config.GetString("text", "default").ToStdString(), text);
    }
}

TEST_F(ConfigFileTest, TextEdgeCases)
{
    // The empty text reads back as a null string, not as the default.
    config.SetString("empty", "");
    EXPECT_TRUE(config.GetString("empty", "default").IsNull());
    config.SetString("null", String());
    EXPECT_TRUE(config.GetString("null", "default").IsNull());

    // A text is stored up to its first zero byte.
    config.SetString("zero", String("ab\0cd", 5, false));
    EXPECT_EQ(config.GetString("zero", "default").ToStdString(), "ab");

    // The limit is inclusive: a text of kMaxStoredLength bytes reads back whole, one byte more
    // reads as null. It does not fall back to the default, so a caller can tell it from an absent
    // key but not from an empty text.
    const struct
    {
        size_t length;
        bool readable;
    } cases[] = {{1, true}, {ConfigFile::kMaxStoredLength, true}, {ConfigFile::kMaxStoredLength + 1, false}};
    for (const auto& c : cases)
    {
        const std::string text(c.length, 'x');
        config.SetString("long", String(text));
        const String read = config.GetString("long", "default");
        if (c.readable)
            EXPECT_EQ(read.Length(), c.length);
        else
            EXPECT_TRUE(read.IsNull()) << c.length;
    }
}

TEST_F(ConfigFileTest, FloatBlocksOfOtherSizes)
{
    auto table = Table();
    // The block fills the float from its low end: 0x12 becomes the lowest byte and 0x34 the next
    // on a little-endian machine.
    table->Set("two", PreferencesValue::Data(std::string("\x12\x34", 2)));
    const float two = config.GetFloat("two", 9.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(two), 0x00003412u); // the two high bytes are zero

    // The first four bytes are 0x3F800000 in little-endian order, which is 1.0f; the last two are
    // ignored.
    table->Set("six", PreferencesValue::Data(std::string("\x00\x00\x80\x3F\x01\x02", 6)));
    EXPECT_EQ(config.GetFloat("six", 9.0f), 1.0f);

    // Unlike an empty text, an empty block gives the default, and so does one above the length
    // limit. A block of exactly the limit is still read: its first four zero bytes make 0.0f.
    table->Set("empty", PreferencesValue::Data(""));
    EXPECT_EQ(config.GetFloat("empty", 9.0f), 9.0f);
    table->Set("huge", PreferencesValue::Data(std::string(ConfigFile::kMaxStoredLength + 1, '\0')));
    EXPECT_EQ(config.GetFloat("huge", 9.0f), 9.0f);
    table->Set("largest", PreferencesValue::Data(std::string(ConfigFile::kMaxStoredLength, '\0')));
    EXPECT_EQ(config.GetFloat("largest", 9.0f), 0.0f);
}

TEST_F(ConfigFileTest, AValueOfAnotherKindGivesTheDefault)
{
    config.SetInt("number", 3);
    config.SetString("text", "3");
    config.SetFloat("float", 3.0f);
    // Nothing is converted between kinds: the number 3 is not printed as text, and the text "3" is
    // not parsed as a number.
    EXPECT_EQ(config.GetString("number", "default").ToStdString(), "default");
    EXPECT_EQ(config.GetFloat("number", 0.5f), 0.5f);
    EXPECT_EQ(config.GetInt("text", -1), -1);
    EXPECT_TRUE(config.GetBool("text", true));
    EXPECT_FALSE(config.GetBool("float", false));
    EXPECT_EQ(config.GetInt("float", -1), -1);
}

TEST_F(ConfigFileTest, StoreObjectsOfOneDomainShareTheirValues)
{
    ConfigFile other(domain);
    config.SetInt("Streaming.preset", 0);
    EXPECT_EQ(other.GetInt("Streaming.preset", 2), 0);
    {
        // A short-lived store (as the favourite places open): its write is seen at once and survives its
        // merge and the long-lived store's.
        ConfigFile shortLived(domain);
        EXPECT_EQ(shortLived.GetInt("Streaming.preset", 2), 0);
        shortLived.SetString("Folders", "<Folders/>");
    }
    EXPECT_EQ(config.GetString("Folders", "").ToStdString(), "<Folders/>");
    config.SetBool("standardPlaces.mounted", true);
    ASSERT_TRUE(config.Synchronize());

    const auto disk = vyr::PreferencesFileFormat::Decode(
        vyr::test::ReadWholeFile(PreferencesDomainStore::FileForDomain(domain.ToStdString())));
    ASSERT_TRUE(disk.has_value());
    // Streaming.preset, Folders and standardPlaces.mounted, written through two different stores.
    EXPECT_EQ(disk->size(), 3u);

    ConfigFile otherDomain(domain + ".VST3");
    EXPECT_EQ(otherDomain.GetInt("Streaming.preset", 2), 2);
}

TEST_F(ConfigFileTest, ClosingAStoreWritesItsDomain)
{
    const std::string ownDomain = vyr::test::UniquePreferencesDomain("closing");
    const auto file = PreferencesDomainStore::FileForDomain(ownDomain);
    {
        // Both tables are built directly instead of through ForDomain, so the second cannot share
        // memory with the first and must get its value from the file.
        ConfigFile store(std::make_shared<PreferencesDomainStore>(ownDomain, file, false));
        EXPECT_EQ(store.GetDomain().ToStdString(), ownDomain);
        store.SetFloat("Streaming.cacheSize", 64.0f);
        // A Set changes only memory here; the file appears when the store is destroyed at the end
        // of this block.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    ConfigFile reopened(std::make_shared<PreferencesDomainStore>(ownDomain, file, false));
    EXPECT_EQ(reopened.GetFloat("Streaming.cacheSize", 40.0f), 64.0f);
}

TEST_F(ConfigFileTest, EveryWriteAnnouncesItsKey)
{
    KeyRecorder recorder;
    config.keyChanged.Connect(&recorder, &KeyRecorder::OnKey);
    config.SetInt("a", 1);
    config.SetInt("a", 1); // unchanged value: still announced
    config.SetBool("b", true);
    config.SetFloat("c", 1.0f);
    config.SetString("d", "x");
    config.SetInteger("e", 2);
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"a", "a", "b", "c", "d", "e"}));

    // Another store object of the domain announces through its own signal only.
    ConfigFile other(domain);
    other.SetInt("a", 2);
    EXPECT_EQ(recorder.keys.size(), 6u);
}

TEST_F(ConfigFileTest, BoundValuesFollowTheirKey)
{
    // Declared before the bound value whose callback writes to it, so it is destroyed after it.
    std::vector<float> seen;
    ConfigFile::Value<float> scaling(config, "UIScaling", 1.0f, [&seen](const float& value) { seen.push_back(value); });
    ConfigFile::Value<String> folders(config, "Folders", String());
    ConfigFile::Value<bool> mounted(config, "standardPlaces.mounted", false);
    ConfigFile::Value<int> preset(config, "Streaming.preset", 2);

    EXPECT_EQ(scaling.Get(), 1.0f);
    EXPECT_EQ(preset.Get(), 2);
    scaling.Set(1.5f);
    config.SetFloat("UIScaling", 2.0f);
    config.SetFloat("ScriptScaling", 3.0f); // another key: no call
    // One call per write to the key, whether it went through the bound value or the store, and
    // none for the starting value.
    EXPECT_EQ(seen, (std::vector<float>{1.5f, 2.0f}));
    EXPECT_EQ(scaling.Get(), 2.0f);

    folders.Set("<Folders/>");
    mounted.Set(true);
    preset.Set(0);
    EXPECT_EQ(config.GetString("Folders", "").ToStdString(), "<Folders/>");
    EXPECT_TRUE(config.GetBool("standardPlaces.mounted", false));
    EXPECT_EQ(config.GetInt("Streaming.preset", 2), 0);

    {
        // A holder that dies first disconnects itself.
        ConfigFile::Value<float> shortLived(config, "UIScaling", 1.0f, [](const float&) { FAIL(); });
    }
    config.SetFloat("UIScaling", 1.0f);
    // The remaining holder of the key still hears the write; a call to the dead one would have
    // failed the test.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ConfigFileHolder, MakesTheSharedStoreOnce)
{
    vyr::ConfigFileHolder holder;
    EXPECT_EQ(holder.Get(), nullptr);

    const std::string prefix = vyr::test::UniquePreferencesDomain("holder");
    holder.Create(String(prefix), "Tessorin");
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder.Get()->GetDomain().ToStdString(), prefix + ".Tessorin");

    vyr::ConfigFile* first = holder.Get();
    // A second Create changes nothing: the pointer and the domain stay those of the first call, so
    // pointers handed out earlier remain valid.
    holder.Create("com.other", "Product");
    EXPECT_EQ(holder.Get(), first);
    EXPECT_EQ(holder.Get()->GetDomain().ToStdString(), prefix + ".Tessorin");

    EXPECT_EQ(&vyr::ConfigFileHolder::Instance(), &vyr::ConfigFileHolder::Instance());
}
