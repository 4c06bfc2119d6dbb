// The older sampler's program files: the repair of stray bytes by extension, the banks mounted before the
// program loads (searched for in the sound-bank folders, always recursively), the attributes the caller's
// load overrides, and files refused by their first bytes before anything is read whole or mounted.
#include "ImportTestSupport.h"

#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VolumeCreator.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Utils/InputStream.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr
{
namespace
{
using test::FakeVolume;
using test::ScopedMount;
using test::TempFolder;

/** Files ending in ".hvbank" mount as containers named after the file. */
class HalvaneBankCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override { return path.GetExtension() == String(".hvbank"); }
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        // A path with no file behind it gives no volume, so a missing bank stays unmounted.
        if (!path.Exists())
            return nullptr;
        // The volume's name is the file name with its extension, which is what IsMounted and
        // Unmount must be given; the full path becomes its base path.
        return std::make_unique<FakeVolume>(path.GetFileName().CStr(), Volume::KindContainer,
                                            path.ToString().CStr());
    }
};

void SetUpProcessOnce()
{
    // The initializer of a static local runs once per process, however many tests come through
    // here. The holder is shared by all of them, so a plain call would register another creator
    // for each test.
    static const bool done = []
    {
        RegisterSynthElementTypes();
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<HalvaneBankCreator>());
        ConfigFileHolder::Instance().Create("vyr-tests", "HalvaneProgramFileTest");
        return true;
    }();
    (void)done;
}

/** A wrapper around a program with the given attributes, needing the given banks. */
std::string Wrapper(const std::string& programAttributes, const std::vector<std::string>& banks,
                    const char* root = "HalvaneProgram")
{
    std::string text = std::string("<") + root + ">\n";
    // Banks are written ahead of the program. With no attributes the program element is left out
    // altogether, which gives a wrapper that names banks and nothing else.
    for (const std::string& bank : banks)
        text += "  <NeededFS Source=\"" + bank + "\"/>\n";
    if (!programAttributes.empty())
        text += "  <Program " + programAttributes + "/>\n";
    return text + "</" + root + ">\n";
}

bool IsMounted(const std::string& name)
{
    return VFSHolder::GetInstance()->GetVolumeByName(String(name)) != nullptr;
}

void Unmount(const std::string& name)
{
    // The shared pointer keeps the volume alive across the call, which takes a raw pointer. Does
    // nothing when no volume has that name, and is needed after each test that mounts a bank,
    // since mounts outlive the fixture.
    if (std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(name)))
        VFSHolder::GetInstance()->Unmount(volume.get());
}

class HalvaneProgramFile : public testing::Test
{
  protected:
    HalvaneProgramFile()
        : disk(std::make_shared<NativeFS>(String(folder.GetPathText()), Path(folder.GetPathText().c_str()),
                                          Volume::MediaFixedDisk))
    {
        SetUpProcessOnce();
    }
    // The search folders are a process-wide setting; left in place, they would point the next test
    // at this test's folder.
    ~HalvaneProgramFile() override { SearchPaths::WriteEntries(String("SoundBanksFolders"), {}); }

    Path Write(const std::string& relative, const std::string& bytes)
    {
        const juce::File file = folder.Child(relative.c_str());
        // Parent folders are created as needed, so a test can name a deep path at once. Writing a
        // name again replaces the file, which the loops over p.hvp rely on.
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.data(), bytes.size());
        return Path(At(relative).c_str());
    }
    std::string At(const std::string& relative) const { return folder.GetPathText() + "/" + relative; }
    std::shared_ptr<Element> Load(const Path& file, bool streaming = false)
    {
        return LoadHalvaneProgram(file, streaming, nullptr);
    }

    // Has to stay ahead of disk, which is built from its path. Destruction runs the other way
    // round, so the mount goes before the folder it shows.
    TempFolder folder;
    ScopedMount disk;
};

std::string WithStrayBytes(const std::string& text)
{
    std::string damaged;
    for (char c : text)
    {
        damaged += c;
        // Each '<' is followed by a zero byte and 0xE0, so every tag is broken. The length 2 is
        // passed because the zero would otherwise end the literal.
        if (c == '<')
            damaged += std::string("\0\xE0", 2);
    }
    return damaged;
}

TEST_F(HalvaneProgramFile, StrayBytesAreRepairedOnlyInFilesOfTheOlderSamplersExtensionAnyLetterCase)
{
    const std::string damaged = WithStrayBytes(Wrapper("DisplayName=\"Keys\"", {}));
    struct Case
    {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"a.HVP", true}, Case{"b.hvp", true}, Case{"c.Hvp", true}, Case{"d.xml", false},
                          Case{"e", false}})
    {
        SCOPED_TRACE(c.name);
        // The same damaged bytes are used in each case, so the extension alone decides whether
        // they are repaired and load.
        EXPECT_EQ(Load(Write(c.name, damaged)) != nullptr, c.loads);
    }
    // The undamaged text loads whatever the extension.
    EXPECT_NE(Load(Write("f.xml", Wrapper("DisplayName=\"Keys\"", {}))), nullptr);
}

TEST_F(HalvaneProgramFile, AForeignRootIsRefusedBeforeAnyBankIsMounted)
{
    // The bank exists and is named by its full path, so nothing but the refused root can keep it
    // from being mounted.
    Write("banks/Foreign.hvbank", "bank");
    const std::string bank = At("banks/Foreign.hvbank");
    const std::size_t before = VFSHolder::GetInstance()->GetVolumes().size();
    // A different name, the right name with one letter more, and the right name in lower case: the
    // root must match as a whole and by case.
    for (const char* root : {"VYR4", "HalvaneProgramX", "halvaneprogram"})
    {
        SCOPED_TRACE(root);
        EXPECT_EQ(Load(Write("p.hvp", Wrapper("DisplayName=\"x\"", {bank}, root))), nullptr);
    }
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumes().size(), before);
    EXPECT_FALSE(IsMounted("Foreign.hvbank"));
}

TEST_F(HalvaneProgramFile, ANeededBankIsFoundDeepInASearchFolderWhoseRecursiveFlagIsOff)
{
    Write("library/a/b/c/Deep.hvbank", "bank");
    // The first folder was never created, so the search has to get past it to the second, where
    // the bank lies three levels down.
    SearchPaths::WriteEntries(String("SoundBanksFolders"),
                              {SearchPaths::Entry(Path(At("empty").c_str()), false, true, false, false),
                               SearchPaths::Entry(Path(At("library").c_str()), false, true, false, false)});
    // The stored path leads nowhere; the bank can be found by its file name alone.
    const std::shared_ptr<Element> program =
        Load(Write("p.hvp", Wrapper("DisplayName=\"x\"", {"/nowhere/else/Deep.hvbank"})));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(IsMounted("Deep.hvbank"));
    // Comparing the base path shows that the copy in the library was mounted, not merely some
    // volume of that name.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName(String("Deep.hvbank"))->GetBasePath().ToString().ToStdString(),
              At("library/a/b/c/Deep.hvbank"));
    Unmount("Deep.hvbank");
}

TEST_F(HalvaneProgramFile, AWrapperWithoutProgramMountsItsBanksAndGivesNothing)
{
    Write("banks/Only.hvbank", "bank");
    // Null stands for the missing program, not for a failed mount: the bank that exists is mounted
    // all the same, and the one that does not is passed over.
    EXPECT_EQ(Load(Write("p.hvp", Wrapper("", {At("banks/Only.hvbank"), "/missing/Missing.hvbank"}))), nullptr);
    EXPECT_TRUE(IsMounted("Only.hvbank"));
    EXPECT_FALSE(IsMounted("Missing.hvbank"));
    Unmount("Only.hvbank");
}

TEST_F(HalvaneProgramFile, StreamingAndProgramPathComeFromTheLoadNotTheFile)
{
    const Path file = Write("Keys.hvp", Wrapper("DisplayName=\"Stored\" Streaming=\"true\" "
                                                "ProgramPath=\"/old/place.hvp\" Polyphony=\"12\"",
                                                {}));
    // The file says streaming is on, so the round with false is the one that shows the caller's
    // value winning. Polyphony, which the load does not override, keeps the stored 12.
    for (bool streaming : {false, true})
    {
        SCOPED_TRACE(streaming);
        const std::shared_ptr<Element> element = Load(file, streaming);
        ASSERT_NE(element, nullptr);
        auto& program = static_cast<Program&>(*element);
        EXPECT_EQ(program.IsStreaming(), streaming);
        EXPECT_EQ(program.GetProgramPathText().ToStdString(), At("Keys.hvp"));
        EXPECT_EQ(program.GetParameter<std::int32_t>(Program::GetPolyphonyId()), 12);
        // The loader of files takes the extension off; this reader keeps the whole name.
        EXPECT_EQ(program.GetDisplayName().ToStdString(), "Keys.hvp");
    }
}

/** Counts what is read through it. */
class CountingVolume : public test::MemoryVolume
{
  public:
    CountingVolume() : MemoryVolume("Counting", KindNative) {}
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        std::unique_ptr<InputStream> inner = MemoryVolume::CreateInputStream(localPath);
        // A missing file stays null instead of becoming a wrapper around nothing, so loaders see
        // the same answer as from a plain MemoryVolume.
        if (inner == nullptr)
            return nullptr;
        // The stream adds to the volume's counter through a reference, so it must not outlive the
        // volume.
        return std::make_unique<Counted>(std::move(inner), bytesRead);
    }
    std::int64_t bytesRead = 0;

  private:
    class Counted : public InputStream
    {
      public:
        Counted(std::unique_ptr<InputStream> stream, std::int64_t& count) : inner(std::move(stream)), total(count) {}
        bool Seek(uint64_t position) override { return inner->Seek(position); }
        int64_t GetPosition() override { return inner->GetPosition(); }
        bool IsExhausted() override { return inner->IsExhausted(); }
        // Seeking and skipping are passed on without being counted; the total covers bytes handed
        // out by Read.
        bool Skip(int64_t count) override { return inner->Skip(count); }
        int64_t GetLength() override { return inner->GetLength(); }
        int Read(void* destination, int size) override
        {
            const int read = inner->Read(destination, size);
            // A failed read may return a negative number, which must not lower the total.
            total += std::max(read, 0);
            return read;
        }

      private:
        std::unique_ptr<InputStream> inner;
        std::int64_t& total;
    };
};

TEST(HalvaneProgramFileHead, FilesThatCannotBeginADocumentAreRefusedFromTheirFirstBytes)
{
    SetUpProcessOnce();
    auto volume = std::make_shared<CountingVolume>();
    ScopedMount mounted(volume);
    std::string sample = "RIFF";
    // resize keeps the four leading bytes and fills the rest, giving a sample of 8388608 bytes.
    sample.resize(8 << 20, '\x7f');
    volume->files["big.wav"] = test::Bytes(sample.begin(), sample.end());
    // A byte order mark and white space may come before the root; the early check has to look past
    // them and not refuse the file.
    const std::string bom = "\xEF\xBB\xBF \r\n\t";
    volume->files["bom.hvp"] = test::ToBytes(bom + Wrapper("DisplayName=\"x\"", {}));
    volume->files["empty.hvp"] = {};
    // Blank for its whole length, so no document ever begins, unlike the few blanks in bom.hvp.
    volume->files["blank.hvp"] = test::ToBytes(std::string(10000, ' '));

    // Every converter before the sample builder looks at a large sample's first bytes only.
    EXPECT_EQ(LoadHalvaneProgram(Path("$Counting/big.wav"), false, nullptr), nullptr);
    EXPECT_FALSE(IsLegacyMultiFile(Path("$Counting/big.wav")));
    EXPECT_EQ(LoadLegacyPreset(Path("$Counting/big.wav"), false, nullptr), nullptr);
    // One counter runs across all three calls, so together they may read 65536 bytes, 1/128 of the
    // sample. Checked before the next loads, which add to the same total.
    EXPECT_LE(volume->bytesRead, 65536);
    EXPECT_NE(LoadHalvaneProgram(Path("$Counting/bom.hvp"), false, nullptr), nullptr);
    EXPECT_EQ(LoadHalvaneProgram(Path("$Counting/empty.hvp"), false, nullptr), nullptr);
    EXPECT_EQ(LoadHalvaneProgram(Path("$Counting/blank.hvp"), false, nullptr), nullptr);
    // No such entry exists in the volume, so this covers the stream that cannot be opened at all.
    EXPECT_EQ(LoadHalvaneProgram(Path("$Counting/absent.hvp"), false, nullptr), nullptr);
}
} // namespace
} // namespace vyr
