/*
 * Tests favourites: volumes that map a name such as $FavDocs onto another folder, and the code
 * that saves them to a settings domain and brings them back. A typical test stores a list, or
 * mounts favourites itself, then calls load or save and compares the registry with the stored XML.
 * The registry and HOME belong to the whole process, so the fixture unmounts favourites and
 * restores the variable after each test. A listed favourite whose target cannot be opened becomes
 * a placeholder that keeps its name and path.
 */
#include "Vyr/FileSystem/FavouritePlaces.h"

#include "FolderWalkTestVolume.h"
#include "PreferencesTestSupport.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/FavouritePlaceholder.h"
#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VolumeCreator.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"
#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::ScopedMount;
using test::Text;

// Joined to maker_ with a dot, this names the settings domain in which Store and ReadFolders meet
// the code under test.
const char* const kProduct = "Tessorin";
const char* const kImageMagic = "FAVTESTIMAGE";

/** Accepts files that begin with the test magic; "…BAD" after it makes an invalid volume. */
class TestImageCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override { return Head(path).rfind(kImageMagic, 0) == 0; }
    // Names the volume after the file, not after any name in the stored list. A file marked BAD
    // still yields a volume, but one whose status is false; the loader has to look at the status
    // and not only at the pointer.
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        auto volume = std::make_unique<test::TreeVolume>(path.GetFileName(), Volume::KindContainer, path);
        if (Head(path).find("BAD") != std::string::npos)
            volume->SetStatus(false, "broken image");
        return volume;
    }

  private:
    // Reads at most 32 bytes, enough for the 12 letters of the magic and a short word after it. A
    // stream that cannot be opened or a failed read gives an empty text, so such a file is not
    // accepted.
    static std::string Head(const Path& path)
    {
        std::unique_ptr<InputStream> input = path.CreateInputStream();
        char bytes[32] = {};
        const int count = input != nullptr ? input->Read(bytes, sizeof(bytes)) : 0;
        return std::string(bytes, static_cast<std::size_t>(count > 0 ? count : 0));
    }
};

/** Records the names the registry announces as mounted, in order. */
class MountRecorder : public Trackable
{
  public:
    explicit MountRecorder(VFSHolder& registry)
    {
        registry.volumeMounted.Connect(this, &MountRecorder::OnMounted);
    }
    void OnMounted(Volume* volume) { names.push_back(volume->GetName().ToStdString()); }
    std::vector<std::string> names;
};

class FavouritePlacesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The registry lasts for the whole process while SetUp runs for each test, so without the
        // flag the creator would be registered again and again.
        static std::once_flag creatorRegistered;
        std::call_once(
            creatorRegistered,
            [] { VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<TestImageCreator>()); });
        // An unset HOME leaves previousHome_ empty, and TearDown then unsets the variable instead
        // of restoring an empty text.
        if (const char* home = std::getenv("HOME"))
            previousHome_ = home;
        ::setenv("HOME", (scratch_ / "home").c_str(), 1);
        // HOME now points into the scratch folder, so these three folders are the only standard
        // places that exist for the test.
        for (const char* folder : {"home/Desktop", "home/Documents", "home/Music", "places/Docs/sub"})
            std::filesystem::create_directories(scratch_ / folder);
        test::WriteWholeFile(scratch_ / "places/Docs/sub/a.wav", "A");
    }

    void TearDown() override
    {
        UnmountFavourites();
        if (previousHome_)
            ::setenv("HOME", previousHome_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Removes only volumes marked as favourites. Favourites a test mounts unmarked are held by a
    // ScopedMount, which takes them out itself.
    static void UnmountFavourites()
    {
        for (const std::shared_ptr<Volume>& volume : Registry().GetVolumes())
            if (volume->IsFavorite())
                Registry().Unmount(volume.get());
    }

    static VFSHolder& Registry() { return *VFSHolder::GetInstance(); }

    std::string Native(const std::string& relative) const { return (scratch_ / relative).string(); }

    // Plays an earlier session: the store closes before the load, and the text is found again
    // under the same domain and key.
    void Store(const std::string& folders)
    {
        ConfigFile store(String(maker_ + "." + kProduct));
        store.SetString("Folders", String(folders));
    }

    std::string ReadFolders()
    {
        ConfigFile store(String(maker_ + "." + kProduct));
        return store.GetString("Folders", String()).ToStdString();
    }

    // Native paths such as the scratch folder's resolve through this volume. TearDown runs before
    // members are destroyed, so the favourites leave first.
    ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    test::ScratchFolder scratch_{"vyr-favourites"};
    const std::string maker_ = test::UniquePreferencesDomain("favourites");
    std::optional<std::string> previousHome_;
};

TEST_F(FavouritePlacesTest, StandardPlacesAreMountedOnFirstRunAndComeBackFromTheSavedList)
{
    {
        MountRecorder recorder(Registry());
        FavouritePlaces::MountStandardPlaces(Registry(), String(maker_), kProduct);
        EXPECT_EQ(recorder.names, (std::vector<std::string>{"Desktop", "Documents", "Music"}));
    }
    for (const char* name : {"Desktop", "Documents", "Music"})
    {
        const std::shared_ptr<Volume> volume = Registry().GetVolumeByName(name);
        ASSERT_NE(volume, nullptr) << name;
        EXPECT_NE(dynamic_cast<Favorite*>(volume.get()), nullptr);
        EXPECT_TRUE(volume->IsFavorite());
        EXPECT_EQ(Text(volume->GetBasePath()), Native(std::string("home/") + name));
    }
    {
        ConfigFile store(String(maker_ + "." + kProduct));
        // The flag records that the first run is done; the later calls to MountStandardPlaces then
        // mount nothing.
        EXPECT_TRUE(store.GetBool("standardPlaces.mounted", false));
    }

    // An instance goes away: the places are saved.
    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    const std::string saved = ReadFolders();
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
    EXPECT_NE(saved.find("\r\n"), std::string::npos);
    for (const char* name : {"Desktop", "Documents", "Music"})
        EXPECT_NE(saved.find(std::string("<Folder Name=\"") + name + "\" Path=\"" +
                             Native(std::string("home/") + name) + "\"/>"),
                  std::string::npos)
            << saved;

    // The next start: the standard-places step does nothing, the saved list brings them back.
    UnmountFavourites();
    FavouritePlaces::MountStandardPlaces(Registry(), String(maker_), kProduct);
    EXPECT_EQ(Registry().GetVolumeByName("Desktop"), nullptr);
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    for (const char* name : {"Desktop", "Documents", "Music"})
    {
        const std::shared_ptr<Volume> volume = Registry().GetVolumeByName(name);
        ASSERT_NE(volume, nullptr) << name;
        EXPECT_NE(dynamic_cast<Favorite*>(volume.get()), nullptr);
        EXPECT_TRUE(volume->IsFavorite());
    }

    // A standard place the user removed stays removed.
    Registry().Unmount(Registry().GetVolumeByName("Music").get());
    // The list is now saved without Music. Since the standard step is skipped and the load knows
    // only the list, nothing can bring it back.
    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    UnmountFavourites();
    FavouritePlaces::MountStandardPlaces(Registry(), String(maker_), kProduct);
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    EXPECT_EQ(Registry().GetVolumeByName("Music"), nullptr);
    EXPECT_NE(Registry().GetVolumeByName("Desktop"), nullptr);
}

TEST_F(FavouritePlacesTest, StoredListIsReadElementByElement)
{
    const std::string docs = Native("places/Docs");
    test::WriteWholeFile(scratch_ / "places/good.img", std::string(kImageMagic) + " ok");
    test::WriteWholeFile(scratch_ / "places/bad.img", std::string(kImageMagic) + " BAD");
    test::WriteWholeFile(scratch_ / "places/plain.txt", "just text");
    // Any root element is accepted. The entries are handled in order, so the first FavDocs takes
    // the name and the later one with /elsewhere is refused.
    Store("<?xml version=\"1.0\"?>\r\n<AnyRoot>\r\n"
          "  <Folder Name=\"FavDocs\" Path=\"$" +
          docs +
          "\"/>\r\n" // "$" + native path is stripped
          "  <Other Name=\"FavOther\" Path=\"" +
          docs +
          "\"/>\r\n" // another element name: skipped
          "  <Folder Name=\"FavGone\" Path=\"/no/such/folder\"/>\r\n"
          "  <DiskImage Name=\"ignored\" Path=\"" +
          Native("places/good.img") +
          "\"/>\r\n"
          "  <DiskImage Name=\"FavBad\" Path=\"" +
          Native("places/bad.img") +
          "\"/>\r\n"
          "  <Folder Name=\"FavText\" Path=\"" +
          Native("places/plain.txt") +
          "\"/>\r\n"
          "  <Folder Name=\"FavDocs\" Path=\"/elsewhere\"/>\r\n" // name taken: refused
          "  <Folder Name=\"\" Path=\"" +
          docs +
          "\"/>\r\n" // no usable name
          "  <Folder Name=\"a/b\" Path=\"" +
          docs +
          "\"/>\r\n"
          "  <Folder Path=\"" +
          docs +
          "\"/>\r\n"
          "</AnyRoot>\r\n");

    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);

    const std::shared_ptr<Volume> docsVolume = Registry().GetVolumeByName("FavDocs");
    ASSERT_NE(dynamic_cast<Favorite*>(docsVolume.get()), nullptr);
    EXPECT_EQ(Text(docsVolume->GetBasePath()), docs);
    EXPECT_EQ(Registry().GetVolumeByName("FavOther"), nullptr);

    // Three reasons for a placeholder: the folder is missing, the image's volume reports a bad
    // status, or the path is a plain file that is no image.
    for (const char* placeholder : {"FavGone", "FavBad", "FavText"})
    {
        const std::shared_ptr<Volume> volume = Registry().GetVolumeByName(placeholder);
        ASSERT_NE(dynamic_cast<DummyFavorite*>(volume.get()), nullptr) << placeholder;
        EXPECT_EQ(volume->GetMediaType(), Volume::MediaMissing);
        EXPECT_TRUE(volume->IsFavorite());
    }
    // The stored path is kept even though nothing is there, so a later save writes it back
    // unchanged.
    EXPECT_EQ(Text(Registry().GetVolumeByName("FavGone")->GetBasePath()), "/no/such/folder");

    // The list called it "ignored"; the name comes from the volume the creator made.
    const std::shared_ptr<Volume> image = Registry().GetVolumeByName("good.img");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetKind(), Volume::KindContainer);
    EXPECT_TRUE(image->IsFavorite());

    std::vector<Path> entries;
    Path("$FavGone").List(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(Path("$FavGone/x").GetAttributes().exists);

    // Saved again: placeholders as folders, the image as a disk image, the skipped element gone.
    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    const std::string saved = ReadFolders();
    EXPECT_NE(saved.find("<Folder Name=\"FavGone\" Path=\"/no/such/folder\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<DiskImage Name=\"good.img\" Path=\"" + Native("places/good.img") + "\"/>"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("FavOther"), std::string::npos);
}

TEST_F(FavouritePlacesTest, UnreadableListsMountNothing)
{
    for (const std::string& text : {std::string("not xml at all"), std::string("<Folders><Folder"),
                                    std::string(200, '<') + "x", std::string(5000, 'x')})
    {
        Store(text);
        FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    }
    // Nested far deeper than any real list.
    std::string deep;
    // A reader that calls itself once per level would need 100000 nested calls here and could
    // exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    Store(deep);
    const std::size_t before = Registry().GetVolumes().size();
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    EXPECT_EQ(Registry().GetVolumes().size(), before);
}

TEST_F(FavouritePlacesTest, AFavouriteThatIsNotTextIsRefusedAndTheOthersComeBackUnchanged)
{
    // Stored by an older version in Latin-1: saving it as text would change it ("\xC9" became a tab), so
    // after a restart it would name another folder. It is refused; the valid one comes back byte for byte.
    std::filesystem::create_directories(scratch_ / "places" / "\xC3\xA9t\xC3\xA9");
    // The UTF-8 bytes C3 A9 are one letter, é. The single byte C9 used below begins a two-byte
    // sequence that is never finished, so it is not valid UTF-8.
    const std::string valid = Native("places/\xC3\xA9t\xC3\xA9");
    // The first entry has a bad name with a good path, the second a good name with a bad path, so
    // each is refused for one reason only.
    Store("<Folders><Folder Name=\"\xC9tude\" Path=\"" + Native("places/Docs") +
          "\"/><Folder Name=\"FavDocs\" Path=\"" + Native("places/\xC9") +
          "\"/><Folder Name=\"Fav\xC3\xA9t\xC3\xA9\" Path=\"" + valid + "\"/></Folders>");
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    EXPECT_EQ(Registry().GetVolumeByName("\xC9tude"), nullptr);
    EXPECT_EQ(Registry().GetVolumeByName("FavDocs"), nullptr);
    const std::shared_ptr<Volume> kept = Registry().GetVolumeByName("Fav\xC3\xA9t\xC3\xA9");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Text(kept->GetBasePath()), valid);

    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    UnmountFavourites();
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    // The second load reads what the save wrote, which proves that both directions keep the bytes.
    const std::shared_ptr<Volume> reloaded = Registry().GetVolumeByName("Fav\xC3\xA9t\xC3\xA9");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(Text(reloaded->GetBasePath()), valid);

    // Added by the browsers, such a favourite is refused the same way.
    auto added = std::make_shared<Favorite>(String("Latin\xE9"), Path(String(Native("places/Docs"))));
    added->SetFavorite(true);
    // The path is valid here, so the name alone makes the registry refuse it; the check is not
    // limited to loading.
    EXPECT_FALSE(Registry().Mount(added));
}

TEST_F(FavouritePlacesTest, OnlyVolumesMarkedAsFavouriteAreSaved)
{
    auto bank =
        std::make_shared<test::TreeVolume>("FavUnmarkedBank.vyf", Volume::KindContainer, Path("/x.vyf"));
    ScopedMount mountedBank(bank);
    // A Favorite is not marked on creation; only SetFavorite(true) makes it one to save.
    auto unmarked = std::make_shared<Favorite>("FavUnmarked", Path(String(Native("places/Docs"))));
    ScopedMount mountedUnmarked(unmarked);

    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    const std::string saved = ReadFolders();
    // Both volume names begin with this text, so one search covers the bank and the unmarked
    // favourite.
    EXPECT_EQ(saved.find("FavUnmarked"), std::string::npos);
    // The root mounted by the fixture is not a favourite either. The list element is written even
    // with nothing in it.
    EXPECT_EQ(saved.find("Name=\"/\""), std::string::npos);
    EXPECT_NE(saved.find("<Folders"), std::string::npos);
}

TEST_F(FavouritePlacesTest, FavouriteOnAnotherFavouriteIsSavedAfterIt)
{
    // "FavA" lies on "FavB": name order would write it first, and loading it would find no "FavB" yet.
    auto b = std::make_shared<Favorite>("FavB", Path(String(Native("places"))));
    auto a = std::make_shared<Favorite>("FavA", Path("$FavB/Docs"));
    a->SetFavorite(true);
    b->SetFavorite(true);
    ASSERT_TRUE(Registry().Mount(b));
    ASSERT_TRUE(Registry().Mount(a));
    FavouritePlaces::SaveFavorites(Registry(), String(maker_), kProduct);
    const std::string saved = ReadFolders();
    // FavA's own path contains $FavB, but its name comes before its path in the element, so this
    // comparison fails if FavA is written first.
    EXPECT_LT(saved.find("FavB"), saved.find("FavA")) << saved;

    UnmountFavourites();
    FavouritePlaces::LoadFavorites(Registry(), String(maker_), kProduct);
    // Had FavA been loaded before FavB, it would have come back as a placeholder and this cast
    // would give null.
    EXPECT_NE(dynamic_cast<Favorite*>(Registry().GetVolumeByName("FavA").get()), nullptr);
    // Resolves in two steps: $FavA/sub/a.wav becomes $FavB/Docs/sub/a.wav, and that becomes
    // places/Docs/sub/a.wav in the scratch folder.
    EXPECT_TRUE(Path("$FavA/sub/a.wav").GetAttributes().isFile);
}

TEST_F(FavouritePlacesTest, FavouriteForwardsEveryOperationToItsTarget)
{
    ScopedMount docs(std::make_shared<Favorite>("FavFwd", Path(String(Native("places/Docs")))));

    std::vector<Path> entries;
    Path("$FavFwd/sub").List(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Text(entries[0]), "$FavFwd/sub/a.wav"); // never the native path

    const PathAttributes attributes = Path("$FavFwd/sub/a.wav").GetAttributes();
    EXPECT_TRUE(attributes.exists && attributes.isFile);
    EXPECT_EQ(Text(Path("$FavFwd/sub/a.wav").GetAbsolutePath()), Native("places/Docs/sub/a.wav"));

    {
        // true appends: the file held "A", so it ends as "AB". The block closes the stream before
        // the file is read back.
        std::unique_ptr<OutputStream> out = Path("$FavFwd/sub/a.wav").CreateOutputStream(true);
        ASSERT_NE(out, nullptr);
        out->Write("B", 1);
    }
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "places/Docs/sub/a.wav"), "AB");
    {
        // false starts the file afresh, so only "C" is left.
        std::unique_ptr<OutputStream> out = Path("$FavFwd/sub/a.wav").CreateOutputStream(false);
        ASSERT_NE(out, nullptr);
        out->Write("C", 1);
    }
    EXPECT_EQ(test::ReadWholeFile(scratch_ / "places/Docs/sub/a.wav"), "C");
    std::unique_ptr<InputStream> in = Path("$FavFwd/sub/a.wav").CreateInputStream();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->ReadEntireStreamAsString().ToStdString(), "C");

    EXPECT_TRUE(Path("$FavFwd/new/deeper").CreateDirectory(true));
    EXPECT_TRUE(std::filesystem::is_directory(scratch_ / "places/Docs/new/deeper"));
    // The folder still holds deeper, so it must be removed with its content.
    EXPECT_TRUE(Path("$FavFwd/new").Delete(true));
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "places/Docs/new"));
}

TEST_F(FavouritePlacesTest, CycleOfFavouritesAnswersLikeAMissingFolder)
{
    // FavLoop points into itself: $FavLoop/a becomes $FavLoop/x/a, then $FavLoop/x/x/a, growing
    // without end. FavPing and FavPong send each path back and forth. Each operation has to stop
    // following the chain by itself.
    ScopedMount loop(std::make_shared<Favorite>("FavLoop", Path("$FavLoop/x")));
    ScopedMount ping(std::make_shared<Favorite>("FavPing", Path("$FavPong")));
    ScopedMount pong(std::make_shared<Favorite>("FavPong", Path("$FavPing")));
    for (const char* path : {"$FavLoop/a", "$FavPing/a"})
    {
        std::vector<Path> entries;
        Path(path).List(entries);
        EXPECT_TRUE(entries.empty());
        EXPECT_FALSE(Path(path).GetAttributes().exists);
        EXPECT_EQ(Path(path).CreateInputStream(), nullptr);
        EXPECT_FALSE(Path(path).CreateDirectory(true));
    }
}

TEST(FavouritePlaceholder, AnswersEveryOperationWithNothing)
{
    DummyFavorite placeholder("Gone", Path("/gone"));
    EXPECT_EQ(placeholder.GetKind(), Volume::KindFavorite);
    EXPECT_EQ(placeholder.GetMediaType(), Volume::MediaMissing);
    // A new placeholder is unmarked; the ones loaded from a list are marked as favourites, so that
    // they are saved again.
    EXPECT_FALSE(placeholder.IsReadable() || placeholder.IsWritable() || placeholder.IsFavorite());
    std::vector<Path> entries;
    placeholder.List(Path(), entries);
    EXPECT_TRUE(entries.empty());
    const PathAttributes attributes = placeholder.GetAttributes(Path("x"));
    EXPECT_FALSE(attributes.exists || attributes.isDirectory || attributes.isFile || attributes.isWritable);
    EXPECT_EQ(placeholder.CreateInputStream(Path("x")), nullptr);
    EXPECT_EQ(placeholder.CreateOutputStream(Path("x"), false), nullptr);
    EXPECT_FALSE(placeholder.CreateDirectory(Path("x"), true));
    EXPECT_FALSE(placeholder.Delete(Path("x"), true));
}
} // namespace
} // namespace vyr
