#include "Vyr/FileSystem/PreferencesKeys.h"

#include "PreferencesTestSupport.h"
#include "Vyr/FileSystem/ConfigFile.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <set>
#include <string>

namespace
{
namespace prefs = vyr::prefs;
using vyr::String;

template <typename Keys, typename Visit> void ForEachKey(const Keys& keys, Visit visit)
{
    for (const auto* key : keys)
        visit(*key);
}
} // namespace

TEST(PreferencesKeys, NamesAreDistinctOnceCompleted)
{
    std::set<std::string> names;
    size_t count = 0;
    auto add = [&](const auto& key) {
        names.insert(prefs::KeyName(key.name).ToStdString());
        ++count;
    };
    ForEachKey(prefs::kIntKeys, add);
    ForEachKey(prefs::kBoolKeys, add);
    ForEachKey(prefs::kFloatKeys, add);
    ForEachKey(prefs::kTextKeys, add);
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(count, 46u);
}

TEST(PreferencesKeys, ContextNamesComplete)
{
    EXPECT_EQ(prefs::KeyName(prefs::kResultsShowVolume.name).ToStdString(), "LibraryBrowser.results.showVolume");
    EXPECT_EQ(prefs::KeyName(prefs::kQuerySortBy.name).ToStdString(), "LibraryBrowser.query.sortBy");
    EXPECT_EQ(prefs::KeyName(prefs::kQuerySortBy.name, "Other").ToStdString(), "Other.query.sortBy");
    // Read under either name, it is one key.
    EXPECT_EQ(prefs::KeyName(prefs::kDisplayResultsWhenSearchIsEmpty.name).ToStdString(),
              "LibraryBrowser.displayResultsWhenSearchIsEmpty");
    EXPECT_EQ(prefs::KeyName(prefs::kStreamingPreset.name).ToStdString(), "Streaming.preset");

    EXPECT_EQ(prefs::MakeDomain("com.maker", "Tessorin").ToStdString(), "com.maker.Tessorin");
    EXPECT_EQ(prefs::MakeDomain("com.maker", "Tessorin", "VST3").ToStdString(), "com.maker.Tessorin.VST3");
}

TEST(PreferencesKeys, EmptyAndMissingStoresGiveTheDefaults)
{
    vyr::ConfigFile store(String(vyr::test::UniquePreferencesDomain("keys")));
    for (const vyr::ConfigFile* source : {static_cast<const vyr::ConfigFile*>(&store),
                                          static_cast<const vyr::ConfigFile*>(nullptr)})
    {
        ForEachKey(prefs::kIntKeys, [&](const prefs::IntKey& key) {
            EXPECT_EQ(prefs::Read(source, key), key.defaultValue) << key.name;
        });
        ForEachKey(prefs::kBoolKeys, [&](const prefs::BoolKey& key) {
            EXPECT_EQ(prefs::Read(source, key), key.defaultValue) << key.name;
        });
        ForEachKey(prefs::kFloatKeys, [&](const prefs::FloatKey& key) {
            EXPECT_EQ(prefs::Read(source, key), key.defaultValue) << key.name;
        });
        ForEachKey(prefs::kTextKeys, [&](const prefs::TextKey& key) {
            EXPECT_EQ(prefs::Read(source, key).ToStdString(), prefs::DefaultOf(key).ToStdString()) << key.name;
        });
    }

    // Defaults the rest of the program relies on.
    EXPECT_EQ(prefs::Read(&store, prefs::kStreamingPreset), 2);
    EXPECT_EQ(prefs::Read(&store, prefs::kStreamingCacheSize), 40.0f);
    EXPECT_EQ(prefs::Read(&store, prefs::kDisplayMode), 1);
    EXPECT_EQ(prefs::Read(&store, prefs::kLibraryBrowserResizerPosition), -1.0f);
    EXPECT_EQ(prefs::Read(&store, prefs::kResultsVolumeWidth), 110);
    EXPECT_EQ(prefs::Read(&store, prefs::kResultsNameWidth), 150);
    EXPECT_EQ(prefs::Read(&store, prefs::kQueryKindTags).ToStdString(), "Instrument");
    EXPECT_EQ(prefs::Read(&store, prefs::kLibraryBrowserSelectedTab).ToStdString(), "Library");
    EXPECT_EQ(prefs::Read(&store, prefs::kLastMultiDir).ToStdString(),
              juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString());
    EXPECT_STREQ(prefs::kMidiKeyboardVisible.name, "MidiKeyboarVisible");
    EXPECT_EQ(prefs::kBrowserAutoclose.store, prefs::Store::Instance);
    EXPECT_EQ(prefs::kFolders.store, prefs::Store::Shared);
}

TEST(PreferencesKeys, WritesGoUnderTheCompletedName)
{
    vyr::ConfigFile store(String(vyr::test::UniquePreferencesDomain("keys")));
    prefs::Write(store, prefs::kQuerySortAsc, false);
    prefs::Write(store, prefs::kResultsNameWidth, 200);
    prefs::Write(store, prefs::kBrowserPreviewLevel, 0.5f);
    prefs::Write(store, prefs::kQueryVolumes, "A;B");
    EXPECT_FALSE(store.GetBool("LibraryBrowser.query.sortAsc", true));
    EXPECT_EQ(store.GetInt("LibraryBrowser.results.nameWidth", 0), 200);
    EXPECT_EQ(prefs::Read(&store, prefs::kBrowserPreviewLevel), 0.5f);
    EXPECT_EQ(prefs::Read(&store, prefs::kQueryVolumes).ToStdString(), "A;B");
    EXPECT_EQ(prefs::Read(&store, prefs::kQueryVolumes, "Other").ToStdString(), "");
}
