// Loading programs from files on any volume: the order of the converters, zipped and plain documents, the
// names programs get, the samples folder of legacy multis, broken archives, and the modified flag.
#include "ImportTestSupport.h"

#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Import/ZippedProgramDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::Element;
using vyr::ElementLoadListener;
using vyr::Path;
using vyr::Program;
using vyr::Volume;
using vyr::test::Bytes;
using vyr::test::FailureListener;
using vyr::test::MemoryVolume;
using vyr::test::MountedVolume;
using vyr::test::ProgramDocument;
using vyr::test::ZipArchive;

// The marker tells where an element came from: the stub converters in Recording store their own
// name in it, and the documents built by ProgramDocument are expected to carry the text passed to
// it.
std::string Marker(const std::shared_ptr<Element>& element)
{
    return element->GetProperty(vyr::String("marker")).GetString(vyr::String()).ToStdString();
}

// The cast is unchecked, so the element must be a non-null Program; tests assert that it is not
// null before they ask for the name.
std::string DisplayName(const std::shared_ptr<Element>& element)
{
    return static_cast<Program&>(*element).GetDisplayName().ToStdString();
}

// The path is local to the volume, without a mount path or volume name in front. The listener may
// be left out, and then a failure shows only as a null result.
std::shared_ptr<Element> Load(Volume& volume, const char* local, ElementLoadListener* listener = nullptr)
{
    return vyr::LoadVolumeElement(volume, Path(local), true, listener);
}

/** Puts the default converters back after a test replaced them. */
class ConvertersGuard
{
  public:
    // Must be constructed before SetProgramConverters is called, because it copies whatever set is
    // installed at that moment. The stubs refer to a vector local to the test, so they must not
    // stay installed after it ends.
    ConvertersGuard() : saved(vyr::GetProgramConverters()) {}
    ~ConvertersGuard() { vyr::SetProgramConverters(saved); }

  private:
    vyr::ProgramConverters saved;
};

/** Converters that note each call and refuse, except the one named in `accept`. */
vyr::ProgramConverters Recording(std::vector<std::string>& calls, const std::string& accept = "")
{
    vyr::RegisterSynthElementTypes();
    // Each stub outlives this function, so `accept` is captured by value. `calls` is captured by
    // reference and belongs to the caller, who must keep it alive while the converters are
    // installed.
    const auto made = [&calls, accept](const char* which) -> std::shared_ptr<Element>
    {
        // Noted before the decision, so a converter that refuses appears in the log as well.
        calls.push_back(which);
        if (accept != which)
            return nullptr;
        auto program = std::make_shared<Program>();
        program->SetProperty(vyr::String("marker"), vyr::ElementProperty(vyr::String(which), true));
        return program;
    };
    vyr::ProgramConverters converters;
    converters.loadHalvaneProgram = [made](const Path&, bool, ElementLoadListener*) { return made("halvane"); };
    // Asks the real check instead of a stub, so the bytes of the test file decide whether
    // loadLegacyMultiFile is reached.
    converters.isLegacyMultiFile = [&calls](const Path& file)
    {
        calls.push_back("is multi");
        return vyr::IsLegacyMultiFile(file);
    };
    converters.loadLegacyMultiFile = [made, &calls](const Path&, bool, const Path& samples, ElementLoadListener*)
    {
        // A multi therefore adds two entries, first the samples folder it was given and then
        // "multi".
        calls.push_back("samples " + samples.ToString().ToStdString());
        return made("multi");
    };
    converters.loadLegacyPreset = [made](const Path&, bool, ElementLoadListener*) { return made("preset"); };
    converters.buildProgramForSample = [made](const Path&) { return made("sample"); };
    return converters;
}
} // namespace

TEST(VolumeElementLoaderTest, AMultiHeaderIsOfferedToEveryConverterInOrder)
{
    ConvertersGuard guard;
    std::vector<std::string> calls;
    vyr::SetProgramConverters(Recording(calls));
    MountedVolume disk("Disk", Volume::KindNative, "/A");
    // The leading "mult" is enough for the real check to say yes, while the rest gives no
    // converter anything to load.
    disk->files["B/m.multi"] = vyr::test::ToBytes("mult\x05 not a multi this reader knows");
    FailureListener listener;
    EXPECT_EQ(Load(*disk, "B/m.multi", &listener), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"halvane", "is multi", "samples /A", "multi", "preset", "sample"}))
        << "on a native disk the samples are two folders up";
    // The listener gets the full path, made of the mount path /A and the local path B/m.multi.
    EXPECT_EQ(listener.failedFile, "/A/B/m.multi");
    EXPECT_NE(listener.reason.find("Couldn't load the file '/A/B/m.multi'"), std::string::npos) << listener.reason;

    // The first converter that accepts ends the chain.
    calls.clear();
    // Replaces the first recording set; the guard still holds the set from before the test, so one
    // guard covers both.
    vyr::SetProgramConverters(Recording(calls, "preset"));
    std::shared_ptr<Element> preset = Load(*disk, "B/m.multi");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(Marker(preset), "preset");
    EXPECT_EQ(calls.back(), "preset");
}

TEST(VolumeElementLoaderTest, ALegacyMultiInAContainerLooksForItsSamplesWhereTheManifestSays)
{
    ConvertersGuard guard;
    std::vector<std::string> calls;
    vyr::SetProgramConverters(Recording(calls));
    MountedVolume bank("Strings.vyf", Volume::KindContainer);
    bank->files["Multis/Ens/m"] = vyr::test::ToBytes("mult");
    // The result is ignored because every stub refuses; only the log matters here.
    Load(*bank, "Multis/Ens/m");
    // Entry 0 is "halvane" and entry 1 is "is multi", so the samples folder is entry 2.
    EXPECT_EQ(calls[2], "samples $Strings.vyf/Multis/Ens") << "no manifest value: the file's own folder";

    calls.clear();
    bank->manifest["Sounds/Samples"] = "Samples\\Strings";
    Load(*bank, "Multis/Ens/m");
    // The manifest value counts from the root of the volume, not from Multis/Ens, and its
    // backslash has become a slash.
    EXPECT_EQ(calls[2], "samples $Strings.vyf/Samples/Strings");

    calls.clear();
    // Without the header neither a samples entry nor "multi" is logged, but the chain still goes
    // on to the preset and sample converters.
    bank->files["Multis/Ens/p"] = vyr::test::ToBytes("<not a multi/>");
    Load(*bank, "Multis/Ens/p");
    EXPECT_EQ(calls, (std::vector<std::string>{"halvane", "is multi", "preset", "sample"}));
}

TEST(VolumeElementLoaderTest, AZippedDocumentLoadsNamedAfterTheArchiveAndWinsOverAConverter)
{
    ConvertersGuard guard;
    std::vector<std::string> calls;
    // This stub would accept the file and mark its program "sample", so a "zipped" marker proves
    // that the document was preferred.
    vyr::SetProgramConverters(Recording(calls, "sample"));
    MountedVolume disk("Disk", Volume::KindNative, "/Disk");
    for (const int compression : {0, 9})
    {
        SCOPED_TRACE(compression);
        disk->files["Keys/Zipped.vyrp"] =
            ZipArchive({{"inner.vyrp", ProgramDocument("zipped"), compression}, {"second", ProgramDocument("no")}});
        std::shared_ptr<Element> program = Load(*disk, "Keys/Zipped.vyrp");
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(Marker(program), "zipped") << "the first entry, not the converter's program";
        // The name comes from Zipped.vyrp, not from the entry inner.vyrp inside it.
        EXPECT_EQ(DisplayName(program), "Zipped");
        EXPECT_EQ(static_cast<Program&>(*program).GetProgramPath(), "/Disk/Keys/Zipped.vyrp");
        EXPECT_FALSE(program->IsModified());
    }
}

TEST(VolumeElementLoaderTest, BrokenArchivesGiveNullAndSayWhy)
{
    // No converters are replaced in this test, so the installed ones take part in each load.
    MountedVolume disk("Disk", Volume::KindNative, "/Disk");
    const Bytes good = ZipArchive({{"a.vyrp", ProgramDocument("zipped"), 0}});
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes longer = good;
    // Only the declared size changes: it is 100 bytes more than the entry really holds, so reading
    // has to stop short.
    vyr::test::DeclareFirstEntrySize(longer, static_cast<std::uint32_t>(ProgramDocument("zipped").size() + 100));
    Bytes huge = good;
    // 0xC0000000 is 3 GiB, which needs an unsigned 32-bit value; the size alone must be enough to
    // refuse the entry.
    vyr::test::DeclareFirstEntrySize(huge, 0xC0000000u);

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* why;
    };
    const Case cases[] = {
        {"empty archive", ZipArchive({}), "not a program file"},
        {"bad first entry", ZipArchive({{"a.txt", vyr::test::ToBytes("hello"), 9}, {"b.vyrp", ProgramDocument("b")}}),
         "first entry is not a program document"},
        {"truncated", truncated, ""},
        {"entry shorter than declared", longer, "where it declares"},
        {"entry beyond the limit", huge, "more than the"},
        {"sfz", vyr::test::ToBytes("<region> sample=a.wav\n"), "not a program file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        disk->files["file"] = c.bytes;
        FailureListener listener;
        EXPECT_EQ(Load(*disk, "file", &listener), nullptr);
        // One reason text carries both parts: the general message with the full path, and the
        // specific cause checked next.
        EXPECT_NE(listener.reason.find("Couldn't load the file '/Disk/file'"), std::string::npos);
        EXPECT_NE(listener.reason.find(c.why), std::string::npos) << listener.reason;
    }

    // Other samplers' programs are offered to every step like any file, and nothing takes them.
    disk->files["Kit.sfz"] = vyr::test::ToBytes("<region> sample=kick.wav\n");
    // Spelled out byte by byte because it contains zero bytes, at which a plain C string would
    // end.
    disk->files["Kit.exs"] = Bytes{'\x0F', '\0', '\0', '\x01', 'T', 'B', 'O', 'S'};
    EXPECT_EQ(Load(*disk, "Kit.sfz"), nullptr);
    EXPECT_EQ(Load(*disk, "Kit.exs"), nullptr);

    Bytes entry;
    vyr::String why;
    // This call has to come first, while `entry` has never held anything; after the next call its
    // capacity could no longer prove that nothing was allocated.
    EXPECT_EQ(vyr::ReadFirstZipEntry(huge.data(), huge.size(), entry, why), vyr::ZippedDocumentResult::Refused);
    EXPECT_EQ(entry.capacity(), 0u) << "nothing allocated for a declared size beyond the limit";
    EXPECT_EQ(vyr::ReadFirstZipEntry(longer.data(), longer.size(), entry, why), vyr::ZippedDocumentResult::Refused);
    EXPECT_TRUE(entry.empty()) << "nothing left behind";
}

TEST(VolumeElementLoaderTest, ProgramFilesDropTheirExtensionAndOtherFilesKeepIt)
{
    MountedVolume disk("Disk", Volume::KindNative, "/Disk");
    // Case matters when an extension is dropped: .vyrp goes but .VYRP stays, and .hvp and .Hvp go
    // but .HVP stays.
    const struct
    {
        const char* file;
        const char* name;
    } cases[] = {
        {"Piano.vyrp", "Piano"}, {"Piano.VYRP", "Piano.VYRP"}, {"Loop.wav", "Loop.wav"},  {"Pad.tzrp", "Pad"},
        {"Old.hvp", "Old"},      {"Old.Hvp", "Old"},           {"Old.HVP", "Old.HVP"},    {"sfz.exs", "sfz.exs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Every file gets the same document, so differences in the display name can come only from
        // the file name.
        disk->files[c.file] = ProgramDocument("plain");
        std::shared_ptr<Element> program = Load(*disk, c.file);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(DisplayName(program), c.name);
        EXPECT_EQ(Marker(program), "plain");
        EXPECT_FALSE(program->IsModified()) << "named and given its path while loading, yet not modified";
    }
}

TEST(VolumeElementLoaderTest, TheDefaultConvertersRefuseAndLeaveThePlainDocumentToLoad)
{
    MountedVolume disk("Disk", Volume::KindNative, "/Disk");
    disk->files["a.vyrp"] = ProgramDocument("plain");
    disk->files["m"] = vyr::test::ToBytes("mult");
    // A path on a volume that is not mounted answers false instead of failing.
    EXPECT_TRUE(vyr::IsLegacyMultiFile(Path("$nowhere/x")) == false);
    std::shared_ptr<Element> program = Load(*disk, "a.vyrp");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Marker(program), "plain");
    EXPECT_EQ(Load(*disk, "m"), nullptr);
}
