/*
 * Checks path handling that works on text alone, without volumes being mounted. Most tests run a
 * table of inputs and expected texts, where nullptr stands for a null string as distinct from an
 * empty one. They settle how slashes are stored, compared, split and joined, and which calls
 * change the path they are made on.
 */
#include "Vyr/FileSystem/Path.h"

#include <gtest/gtest.h>

#include <string>

using vyr::Path;
using vyr::String;

namespace
{
// nullptr expects the null string; any text expects that text (an empty one: null or empty).
void ExpectText(const String& actual, const char* expected, const char* what, const char* path)
{
    // Null needs its own check because ToStdString yields a plain std::string, which has no null
    // state to compare.
    if (expected == nullptr)
        EXPECT_TRUE(actual.IsNull()) << what << " of '" << path << "' is '" << actual.CStr() << "', not null";
    else
        EXPECT_EQ(actual.ToStdString(), expected) << what << " of '" << path << "'";
}
} // namespace

// Only backslashes change; double and trailing slashes are stored as given. A path is absolute
// when it starts with "/" or "$", or with a letter and a colon, so "z:" is absolute and "1:/x" is
// not.
TEST(Path, ConstructionTurnsBackslashesAndKeepsEverythingElse)
{
    struct Case
    {
        const char* text;
        const char* stored;
        bool absolute;
    };
    const Case cases[] = {
        {"C:\\x\\y", "C:/x/y", true},
        {"x\\y", "x/y", false},
        {"/a//b/", "/a//b/", true},
        {"$Resource/X", "$Resource/X", true},
        {"$", "$", true},
        {"z:", "z:", true},
        {"1:/x", "1:/x", false},
        {"./a.wav", "./a.wav", false},
        {"", "", false},
    };
    for (const Case& c : cases)
    {
        const Path path(c.text);
        EXPECT_EQ(path.ToString().ToStdString(), c.stored) << c.text;
        EXPECT_EQ(path.IsAbsolute(), c.absolute) << c.text;
        EXPECT_EQ(Path(String(c.text)).ToString().ToStdString(), c.stored) << c.text;
    }

    // The cast selects the const char* constructor, which must turn a null pointer into a null
    // string rather than an empty one.
    const Path null(static_cast<const char*>(nullptr));
    EXPECT_TRUE(null.ToString().IsNull());
    EXPECT_TRUE(Path().ToString().IsNull());
    EXPECT_FALSE(null.IsAbsolute());
}

// Each side loses at most one slash before comparing. "a//" and "a/" become "a/" and "a" and so
// still differ, while "/" becomes empty and equals both "" and the null path.
TEST(Path, EqualityDropsOneTrailingSlashAndIsCaseSensitive)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"/a/", "/a", true},  {"/", "", true},        {"/A", "/a", false},   {"a//", "a", false},
        {"a//", "a/", false}, {"$R/x", "$R/x", true}, {"a/b", "a\\b", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Path(c.a) == Path(c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(Path(c.a) != Path(c.b), !c.equal) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(Path("/") == Path());
}

// An extension starts at the last dot of the last part, so the dot in "a.b/c" does not count, and
// neither does one that opens the name, as in ".hidden". The stem of ".hidden" is empty all the
// same. A trailing slash means there is no file name. The volume name is the first part without
// its dollar, and it is empty for paths below "/" or "$/".
TEST(Path, NameParts)
{
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* extension;
        const char* stem;
        const char* withoutExtension;
        const char* parent;
        const char* volumeName;
    };
    const Case cases[] = {
        {"/", "/", nullptr, "/", "/", "/", ""},
        {"$Resource", "Resource", nullptr, "Resource", "$Resource", nullptr, "Resource"},
        {"$Resource/", nullptr, nullptr, nullptr, "$Resource/", nullptr, "Resource"},
        {"$Resource/x", "x", nullptr, "x", "$Resource/x", "$Resource", "Resource"},
        {"$", nullptr, nullptr, nullptr, "$", nullptr, ""},
        {"a/b.c", "b.c", ".c", "b", "a/b", "a", "a"},
        {".hidden", ".hidden", nullptr, "", "", nullptr, ".hidden"},
        {"a/.hidden", ".hidden", nullptr, "", "a/", "a", "a"},
        {"a.tar.gz", "a.tar.gz", ".gz", "a.tar", "a.tar", nullptr, "a.tar.gz"},
        {"a.b/c", "c", nullptr, "c", "a.b/c", "a.b", "a.b"},
        {"a/c.d", "c.d", ".d", "c", "a/c", "a", "a"},
        {"a/b/", nullptr, nullptr, nullptr, "a/b/", "a", "a"},
        {"/a", "a", nullptr, "a", "/a", "/", ""},
        {"/Users/x", "x", nullptr, "x", "/Users/x", "/Users", ""},
        {"C:/x", "x", nullptr, "x", "C:/x", "C:", "C:"},
        {"$/Users/me/a.wav", "a.wav", ".wav", "a", "$/Users/me/a", "$/Users/me", ""},
        {"plain", "plain", nullptr, "plain", "plain", nullptr, "plain"},
        {"a/b.", "b.", ".", "b", "a/b", "a", "a"},
    };
    for (const Case& c : cases)
    {
        const Path path(c.path);
        ExpectText(path.GetFileName(), c.fileName, "GetFileName", c.path);
        ExpectText(path.GetExtension(), c.extension, "GetExtension", c.path);
        ExpectText(path.GetFileNameWithoutExtension(), c.stem, "GetFileNameWithoutExtension", c.path);
        ExpectText(path.WithoutExtension(), c.withoutExtension, "WithoutExtension", c.path);
        ExpectText(path.GetParent().ToString(), c.parent, "GetParent", c.path);
        ExpectText(path.GetVolumeName(), c.volumeName, "GetVolumeName", c.path);
    }
}

// One call takes away one slash, so "a//" becomes "a/". The root "/" is left alone, since removing
// its slash would leave no path.
TEST(Path, RemoveTrailingSlashKeepsTheRootWhole)
{
    EXPECT_EQ(Path("/").RemoveTrailingSlash().ToString().ToStdString(), "/");
    EXPECT_EQ(Path("a/").RemoveTrailingSlash().ToString().ToStdString(), "a");
    EXPECT_EQ(Path("a//").RemoveTrailingSlash().ToString().ToStdString(), "a/");
    EXPECT_EQ(Path("a").RemoveTrailingSlash().ToString().ToStdString(), "a");
    EXPECT_TRUE(Path().RemoveTrailingSlash().ToString().IsNull());
}

// At the seam one slash is dropped from each side, if present, and one is put in. "a//" with "/b"
// therefore gives "a//b", keeping the inner slash of the left side. The slash is added even when a
// side is empty: null with "b" gives "/b", and "a" with "" gives "a/".
TEST(Path, AppendPutsExactlyOneSlashAtTheSeam)
{
    struct Case
    {
        const char* left;
        const char* right;
        const char* joined;
    };
    const Case cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a", "/b", "a/b"},
        {nullptr, "b", "/b"},
        {"", "/b", "/b"},
        {"a", "", "a/"},
        {"a/", "", "a/"},
        {"a/", "b/", "a/b/"},
        {"a//", "/b", "a//b"},
        {"/", "x", "/x"},
        {"$Res", "x\\y", "$Res/x/y"},
    };
    for (const Case& c : cases)
    {
        Path left(c.left);
        // Kept for comparison: GetChild must leave its path alone, while Append changes it and
        // returns the same object so that calls can be chained.
        const Path original = left;
        EXPECT_EQ(left.GetChild(Path(c.right)).ToString().ToStdString(), c.joined)
            << c.left << " + " << c.right;
        EXPECT_TRUE(left.ToString() == original.ToString()) << "GetChild changed its path";
        Path& same = left.Append(Path(c.right));
        EXPECT_EQ(&same, &left);
        EXPECT_EQ(left.ToString().ToStdString(), c.joined) << c.left << " + " << c.right;
    }
}

// A copy may share its text with the original, so Append has to write to text of its own or the
// original would change too.
TEST(Path, AppendOnACopyLeavesTheSharedTextAlone)
{
    const Path original("a/b");
    Path copy = original;
    copy.Append(Path("c"));
    EXPECT_EQ(original.ToString().ToStdString(), "a/b");
    EXPECT_EQ(copy.ToString().ToStdString(), "a/b/c");
}

// Join puts a slash between the texts without looking at either side, so "a/" with "b" gives
// "a//b" where Append gives "a/b". Backslashes in the added text are still turned.
TEST(Path, JoinDoesNotFoldSlashes)
{
    EXPECT_EQ(Path("a/").Join("b").ToString().ToStdString(), "a//b");
    EXPECT_EQ(Path("a").Join("/b").ToString().ToStdString(), "a//b");
    EXPECT_EQ(Path("a").Join("x\\y").ToString().ToStdString(), "a/x/y");
    EXPECT_EQ(Path().Join("b").ToString().ToStdString(), "/b");
}
