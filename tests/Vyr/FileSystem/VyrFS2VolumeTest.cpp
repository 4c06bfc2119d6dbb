// A version-2 sound bank as a volume: recognised by its first bytes, mounted read-only as "$" + its file
// name, listed, read and checked through ordinary paths, with the mount's error texts.
#include "BankBuilder/BankBuilder.h"
#include "VolumeTestSupport.h"

#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Utils/InputStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::BankEntry;

void RegisterCreatorOnce()
{
    static const bool registered = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<VyrFS2VolumeCreator>());
        return true;
    }();
    (void)registered;
}

std::vector<std::string> Fs2PathTexts(const std::vector<Path>& paths)
{
    std::vector<std::string> texts;
    for (const Path& path : paths)
        texts.push_back(path.ToString().ToStdString());
    return texts;
}

std::string ReadAll(InputStream& stream)
{
    std::string out;
    char buffer[333];
    for (int got; (got = stream.Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    return out;
}

class BankVolume : public testing::Test
{
  protected:
    BankVolume() { RegisterCreatorOnce(); }

    Path PathOf(const juce::File& file) const { return Path(file.getFullPathName().toRawUTF8()); }

    /** Writes the bank and mounts it; the volume is unmounted with the test. */
    std::shared_ptr<Volume> Mount(const juce::File& file, const std::vector<BankEntry>& entries,
                                  const test::BankOptions& options = {})
    {
        test::WriteBank(file, entries, options);
        String error;
        EXPECT_TRUE(PathOf(file).Mount(true, error)) << error.CStr();
        std::shared_ptr<Volume> volume =
            VFSHolder::GetInstance()->GetVolumeByName(file.getFileName().toRawUTF8());
        mounted_.push_back(volume);
        return volume;
    }

    ~BankVolume() override
    {
        for (const std::shared_ptr<Volume>& volume : mounted_)
        {
            if (volume != nullptr)
                VFSHolder::GetInstance()->Unmount(volume.get());
        }
    }

    test::TempFolder folder_;
    test::ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    std::vector<std::shared_ptr<Volume>> mounted_;
    const std::vector<BankEntry> entries_{
        {"Samples/b.wav", "bee"},
        {"Samples/a.wav", "ay"},
        {"Samples/Drums/", ""},
        {"Programs/Lead.vyrp", "<Program/>", 1},
        {".__manifest__.", test::ManifestBytes("<Manifest><Main><ProductName>Strings</ProductName>"
                                               "</Main></Manifest>")}};
};

TEST_F(BankVolume, OnlyFilesBeginningWithTheMagicAreRecognised)
{
    VyrFS2VolumeCreator creator;
    folder_.WriteFile("three.vyf", "VYF");
    folder_.WriteFile("older.vyf", "VyrFS container of the first version");
    folder_.WriteFile("junk.vyf", "VYF2 and nothing a header needs");
    folder_.Child("folder.vyf").createDirectory();
    // Opening a pipe to read it would wait for a writer.
    ASSERT_EQ(::mkfifo(folder_.Child("pipe.vyf").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.Child("pipe.vyf"))));
    EXPECT_FALSE(VyrFS2Volume(PathOf(folder_.Child("pipe.vyf")), true).IsValid());
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.Child("three.vyf"))));
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.Child("older.vyf"))));
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.Child("folder.vyf"))));
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.Child("missing.vyf"))));
    EXPECT_TRUE(creator.CanOpen(PathOf(folder_.Child("junk.vyf"))));

    String error;
    EXPECT_FALSE(PathOf(folder_.Child("junk.vyf")).Mount(true, error));
    EXPECT_EQ(error.ToStdString(),
              "'" + folder_.Child("junk.vyf").getFullPathName().toStdString() + "' isn't a valid VYF");
}

TEST_F(BankVolume, EveryMountFailureHasItsText)
{
    const std::string missing = folder_.Child("Missing.vyf").getFullPathName().toStdString();
    VyrFS2Volume notFound(Path(missing.c_str()), true);
    EXPECT_FALSE(notFound.IsValid());
    EXPECT_EQ(notFound.GetErrorText().ToStdString(), "'" + missing + "' VYF not found");

    const juce::File broken = folder_.Child("Broken.vyf");
    test::WriteBank(broken,
                    {{".__manifest__.", test::ManifestBytes("<Manifest/>") + test::LittleEndian32(1000)}});
    VyrFS2Volume manifest(PathOf(broken), true);
    EXPECT_FALSE(manifest.IsValid());
    EXPECT_EQ(manifest.GetErrorText().ToStdString(),
              "Can't read manifest in '" + broken.getFullPathName().toStdString() + "'");

    test::PatchBytes(broken, 4, test::LittleEndian32(4));
    VyrFS2Volume version(PathOf(broken), true);
    EXPECT_FALSE(version.IsValid());
    EXPECT_EQ(version.GetErrorText().ToStdString(),
              "'" + broken.getFullPathName().toStdString() + "' isn't a valid VYF");
}

TEST_F(BankVolume, AMountedBankListsAndReadsThroughItsRootPath)
{
    const std::shared_ptr<Volume> volume = Mount(folder_.Child("Strings.vyf"), entries_);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetKind(), Volume::KindContainer);
    EXPECT_EQ(volume->GetRootPath().ToString().ToStdString(), "$Strings.vyf");
    EXPECT_EQ(volume->GetDisplayName().ToStdString(), "Strings");
    EXPECT_FALSE(volume->IsWritable());

    std::vector<Path> listed;
    Path("$Strings.vyf").List(listed);
    EXPECT_EQ(Fs2PathTexts(listed),
              (std::vector<std::string>{"$Strings.vyf/.__manifest__.", "$Strings.vyf/Programs",
                                        "$Strings.vyf/Samples"}));
    listed.clear();
    volume->List(Path("/"), listed);
    EXPECT_EQ(listed.size(), 3u);
    listed.clear();
    Path("$Strings.vyf/Samples").List(listed);
    Path("$Strings.vyf/Samples").List(listed);
    EXPECT_EQ(Fs2PathTexts(listed),
              (std::vector<std::string>{"$Strings.vyf/Samples/Drums", "$Strings.vyf/Samples/a.wav",
                                        "$Strings.vyf/Samples/b.wav", "$Strings.vyf/Samples/Drums",
                                        "$Strings.vyf/Samples/a.wav", "$Strings.vyf/Samples/b.wav"}));
    listed.clear();
    Path("$Strings.vyf/Samples/a.wav").List(listed);
    Path("$Strings.vyf/Samples/Drums").List(listed);
    EXPECT_TRUE(listed.empty());

    const auto attributes = [](const char* path)
    {
        const PathAttributes a = Path(path).GetAttributes();
        return std::vector<bool>{a.exists, a.isDirectory, a.isFile, a.isWritable};
    };
    EXPECT_EQ(attributes("$Strings.vyf/Samples"), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(attributes("$Strings.vyf/Samples/./Drums/../a.wav"),
              (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(attributes("$Strings.vyf/Samples/c.wav"), (std::vector<bool>{false, false, false, false}));

    std::unique_ptr<InputStream> stream = Path("$Strings.vyf/Programs/Lead.vyrp").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), "<Program/>");
    EXPECT_EQ(ReadAll(*Path("$Strings.vyf/.__manifest__.").CreateInputStream()), entries_.back().data);
    EXPECT_EQ(Path("$Strings.vyf/Samples").CreateInputStream(), nullptr);
    EXPECT_EQ(Path("$Strings.vyf/Samples/c.wav").CreateInputStream(), nullptr);

    EXPECT_EQ(volume->GetManifestValue("Main", "ProductName", "none").ToStdString(), "Strings");
    EXPECT_EQ(volume->GetManifestValue("Main", "ProducerURL", "none").ToStdString(), "none");
    EXPECT_EQ(volume->GetManifestValue("Other", "ProductName", "none").ToStdString(), "none");

    EXPECT_EQ(Path("$Strings.vyf/Samples/new.wav").CreateOutputStream(false), nullptr);
    EXPECT_FALSE(Path("$Strings.vyf/Samples/New").CreateDirectory(true));
    EXPECT_FALSE(Path("$Strings.vyf/Samples/a.wav").Delete(false));
    EXPECT_TRUE(Path("$Strings.vyf/Samples/a.wav").Exists());
}

TEST_F(BankVolume, AListingWithKindsAgreesWithTheAttributesAndEveryFileReadsBackInALargeBank)
{
    // Hundreds of records with long names across nested folders, in tree nodes of kilobytes: records are
    // read through blocks read ahead, and some of them straddle a block's end.
    std::vector<BankEntry> entries;
    for (int folder = 0; folder < 3; ++folder)
    {
        for (int file = 0; file < 250; ++file)
        {
            const std::string name = "Folder " + std::to_string(folder) + "/Sub " + std::to_string(file % 4) +
                                     "/A rather long sample name that widens the records and the tree nodes "
                                     "holding them, number " +
                                     std::to_string(file) + ".wav";
            entries.push_back({name, "data of " + name});
        }
    }
    entries.push_back({"Folder 1/Empty/", ""});
    test::BankOptions options;
    options.nodeCapacity = 64;
    ASSERT_NE(Mount(folder_.Child("Large.vyf"), entries, options), nullptr);

    size_t files = 0;
    std::vector<Path> folders{Path("$Large.vyf")};
    while (!folders.empty())
    {
        const Path folder = folders.back();
        folders.pop_back();
        std::vector<Path> listed;
        std::vector<ListedPath> withKinds;
        folder.List(listed);
        folder.ListWithKinds(withKinds);
        ASSERT_EQ(withKinds.size(), listed.size()) << folder.ToString().CStr();
        for (size_t i = 0; i < listed.size(); ++i)
        {
            const ListedPath& entry = withKinds[i];
            EXPECT_EQ(entry.path.ToString().ToStdString(), listed[i].ToString().ToStdString());
            EXPECT_EQ(entry.isDirectory, entry.path.IsDirectory()) << entry.path.ToString().CStr();
            if (entry.isDirectory)
            {
                folders.push_back(entry.path);
                continue;
            }
            const std::string name =
                entry.path.ToString().ToStdString().substr(std::string("$Large.vyf/").size());
            if (name == ".__manifest__.")
                continue;
            std::unique_ptr<InputStream> stream = entry.path.CreateInputStream();
            ASSERT_NE(stream, nullptr) << name;
            EXPECT_EQ(ReadAll(*stream), "data of " + name);
            ++files;
        }
    }
    EXPECT_EQ(files, 750u);
}

TEST_F(BankVolume, ABankWithoutManifestMountsWithDefaults)
{
    const std::shared_ptr<Volume> volume = Mount(folder_.Child("Plain.vyf"), {{"a.wav", "a"}});
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetManifestValue("Main", "ProductName", "default").ToStdString(), "default");
}

TEST_F(BankVolume, ContentFilesReadOnceTheBankHasItsCipher)
{
    test::BankOptions options;
    options.version = 2;
    options.contentCipherName = "blowfish";
    options.contentKey = "the bank's own key";
    const std::vector<BankEntry> entries{{"locked.bin", "locked data", 2},
                                         {".__manifest__.", test::ManifestBytes("<Manifest/>")}};
    Mount(folder_.Child("Locked.vyf"), entries, options);
    EXPECT_EQ(Path("$Locked.vyf/locked.bin").CreateInputStream(), nullptr);
    VFSHolder::GetInstance()->Unmount(mounted_.back().get());

    CipherSettings::SetBankContentCipher("Locked.vyf", {"blowfish", "the bank's own key"});
    Mount(folder_.Child("Locked.vyf"), entries, options);
    std::unique_ptr<InputStream> stream = Path("$Locked.vyf/locked.bin").CreateInputStream();
    CipherSettings::ClearBankContentCipher("Locked.vyf");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), "locked data");
}

TEST_F(BankVolume, NamesThatWouldLeaveTheirFolderAreNotListed)
{
    const std::shared_ptr<Volume> volume =
        Mount(folder_.Child("Odd.vyf"),
              {{"../up.wav", "x"}, {"./here.wav", "y"}, {"a\\b.wav", "z"}, {"fine.wav", "w"}});
    std::vector<Path> listed;
    volume->List(Path(""), listed);
    EXPECT_EQ(Fs2PathTexts(listed), (std::vector<std::string>{"$Odd.vyf/fine.wav"}));
}

TEST_F(BankVolume, TheChecksumHoldsUntilAnyByteFromTwentyFourChanges)
{
    const juce::File file = folder_.Child("Checked.vyf");
    test::WriteBank(file, entries_);
    const std::string bytes = test::ReadBytes(file);
    {
        VyrFS2Volume volume(PathOf(file), true);
        EXPECT_TRUE(volume.VerifyChecksum());
    }
    for (size_t offset : {size_t(24), size_t(40), size_t(320), bytes.size() / 2, bytes.size() - 1})
    {
        test::WriteBytes(file, bytes);
        test::PatchBytes(file, offset, std::string(1, char(bytes[offset] ^ 0x10)));
        VyrFS2Volume volume(PathOf(file), true);
        EXPECT_FALSE(volume.VerifyChecksum()) << offset;
    }
    test::WriteBytes(file, bytes);
    test::PatchBytes(file, 23, std::string(1, char(bytes[23] ^ 0x10)));
    EXPECT_FALSE(VyrFS2Volume(PathOf(file), true).VerifyChecksum());
}

TEST_F(BankVolume, MountingReadingAndUnmountingNeverWriteTheBank)
{
    const juce::File file = folder_.Child("Untouched.vyf");
    test::WriteBank(file, entries_);
    const std::string before = test::ReadBytes(file);
    struct stat statusBefore = {};
    ::stat(file.getFullPathName().toRawUTF8(), &statusBefore);
    {
        // Asked for a writable volume, it still opens the bank read-only.
        std::unique_ptr<Volume> volume = VyrFS2VolumeCreator().CreateVolume(PathOf(file), false);
        ASSERT_TRUE(volume->IsValid());
        EXPECT_FALSE(volume->IsWritable());
        std::vector<Path> listed;
        volume->List(Path("Samples"), listed);
        ReadAll(*volume->CreateInputStream(Path("Programs/Lead.vyrp")));
        static_cast<VyrFS2Volume&>(*volume).VerifyChecksum();
    }
    struct stat statusAfter = {};
    ::stat(file.getFullPathName().toRawUTF8(), &statusAfter);
    EXPECT_EQ(test::ReadBytes(file), before);
    EXPECT_EQ(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
    EXPECT_EQ(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
}

TEST_F(BankVolume, AStreamOutlivesTheUnmountedVolume)
{
    const std::shared_ptr<Volume> volume = Mount(folder_.Child("Gone.vyf"), entries_);
    std::unique_ptr<InputStream> stream = Path("$Gone.vyf/Programs/Lead.vyrp").CreateInputStream();
    ASSERT_NE(stream, nullptr);
    VFSHolder::GetInstance()->Unmount(volume.get());
    mounted_.clear();
    EXPECT_EQ(ReadAll(*stream), "<Program/>");
}
} // namespace
} // namespace vyr
