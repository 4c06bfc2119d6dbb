/*
 * Checks which paths a filter accepts under its switches for files, folders and hidden names,
 * using real entries on a mounted native volume. It then checks that a subclass can narrow that
 * choice by overriding AcceptsEntry, which Accepts reaches with the entry's kind, and can change
 * the shown description.
 */
#include "Vyr/FileSystem/PathFilter.h"

#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

using vyr::Path;
using vyr::PathFilter;
using vyr::Volume;

TEST(PathFilter, AcceptsByKindAndHiddenName)
{
    vyr::test::TempFolder folder;
    // Declared after the folder and so destroyed before it. Paths resolve only while the mount
    // stands, and the filter needs that to learn whether an entry is a file or a folder.
    vyr::test::ScopedMount disk(std::make_shared<vyr::NativeFS>(folder.GetFile().getFileName().toRawUTF8(),
                                                                Path(folder.GetPathText().c_str()),
                                                                Volume::MediaFixedDisk));
    folder.WriteFile("a/b.wav", "x");
    folder.WriteFile("a/.DS_Store", "x");
    folder.Child("a/b").createDirectory();
    folder.Child("a/.git").createDirectory();
    const std::string base = folder.GetPathText() + "/";

    struct Case
    {
        const char* path; // under the folder, except for "$"
        bool files, folders, hidden;
        bool accepted;
    };
    // A missing entry is refused even with all switches on, as it is neither a file nor a folder.
    // "$" counts as a folder: it follows the second switch only.
    const Case cases[] = {
        {"a/b.wav", true, true, false, true},
        {"a/b", true, true, false, true},
        {"a/.DS_Store", true, true, false, false},
        {"a/.git", true, true, false, false},
        {"a/.DS_Store", true, true, true, true},
        {"a/.git", true, true, true, true},
        {"a/b.wav", false, true, true, false},
        {"a/b", true, false, true, false},
        {"a/missing.wav", true, true, true, false},
        {"a/b/", true, true, false, true}, // a folder written with '/' has an empty, unhidden name
        {"a/.git/", true, true, false, true},
        {"$", false, true, false, true},
        {"$", true, false, true, false},
    };
    for (const Case& c : cases)
    {
        const PathFilter filter(c.files, c.folders, c.hidden);
        const std::string text = c.path[0] == '$' ? std::string(c.path) : base + c.path;
        EXPECT_EQ(filter.Accepts(Path(text.c_str())), c.accepted)
            << c.path << " files " << c.files << " folders " << c.folders << " hidden " << c.hidden;
    }
}

TEST(PathFilter, DescriptionIsTheNameAndSubclassesNarrowTheBase)
{
    struct WavOnly : PathFilter
    {
        WavOnly() : PathFilter(true, true, false) {}
        bool AcceptsEntry(const Path& path, bool isDirectory) const override
        {
            // The base decides first, so a subclass can only take away. The extension test applies
            // to folders as well.
            return PathFilter::AcceptsEntry(path, isDirectory) && path.GetExtension() == vyr::String(".wav");
        }
        juce::String GetDescription(const juce::String& name) const override
        {
            // "Piano.wav" gives "Piano"; a name without a dot comes back whole.
            return name.upToLastOccurrenceOf(".", false, false);
        }
    };
    const std::unique_ptr<PathFilter> filter = std::make_unique<WavOnly>();
    EXPECT_EQ(PathFilter(true, true, true).GetDescription("Piano.vyrp"), juce::String("Piano.vyrp"));
    EXPECT_EQ(filter->GetDescription("Piano.wav"), juce::String("Piano"));
    // The extension fits, but the path leads to no existing entry, so the refusal comes from the
    // base.
    EXPECT_FALSE(filter->Accepts(Path("$Nowhere/a.wav")));
}
