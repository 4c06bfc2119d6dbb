/*
 * Exercises saving an element to an XML document and loading it back, from memory and from files,
 * including the volumes such a document names. A save writes the element first and then a NeededFS
 * entry per volume recorded in the ElementIOContext; a load goes through the entries, mounts what
 * it can find and fills an XmlProbe that records what reached it. Mounted volumes, the volume
 * creators and the SoundBanksFolders preference are shared by the whole process. Each test
 * therefore runs SetUpProcessOnce first, directly or through the fixture, and takes out again the
 * volumes its documents mounted.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"
#include "Vyr/FileSystem/PageCacheTestSupport.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VolumeCreator.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace vyr
{
namespace
{
using test::FakeVolume;
using test::ScopedMount;
using test::TempFolder;
using test::XmlProbe;

// ---- Process set-up: preferences in a folder of the test's own, a creator of test volumes
// ---------------------

/** The search folders live in the preferences: the tests get a configuration folder of their own, named
    before the shared store is opened (nothing else in this program opens one) and removed at the end. */
class ConfigFolderEnvironment : public testing::Environment
{
  public:
    // The lambda runs on the first call only, so every caller gets the same folder and the
    // environment is registered once.
    static const std::filesystem::path& Folder()
    {
        static const std::filesystem::path folder = []
        {
            // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer,
            // and afterwards the string holds the real folder name used below.
            std::string pattern = (std::filesystem::temp_directory_path() / "vyr-doc-prefs-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
            // googletest takes ownership of the environment and deletes it, so it must not be
            // deleted here.
            testing::AddGlobalTestEnvironment(new ConfigFolderEnvironment);
            return std::filesystem::path(pattern);
        }();
        return folder;
    }

    void TearDown() override
    {
        // The stores are synchronised while their folder still exists; removing the folder first
        // would leave them without a place to write.
        PreferencesDomainStore::SynchronizeAll();
        // With an error_code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code error;
        std::filesystem::remove_all(Folder(), error);
    }
};

/** Files ending in ".vyrtest" are containers named after the file; one whose text begins with "invalid"
    is a broken one. */
class TestBankCreator : public VolumeCreator
{
  public:
    bool CanOpen(const Path& path) override { return path.GetExtension() == String(".vyrtest"); }
    // Returns null when the file cannot be opened. Otherwise the file name becomes the volume name
    // and the full path its base path, which is how the tests look a mounted volume up and check
    // which file it came from.
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        std::unique_ptr<InputStream> stream = path.CreateInputStream();
        if (stream == nullptr)
            return nullptr;
        auto volume = std::make_unique<FakeVolume>(path.GetFileName().CStr(), Volume::KindContainer,
                                                   path.ToString().CStr());
        // Only the first line is read. A broken container is still returned, with a failed status,
        // so direct/Broken.vyrtest ends in an "Invalid file" error and not in "File not found".
        if (stream->ReadLine().StartsWith("invalid"))
            volume->SetStatus(false, String());
        return volume;
    }
};

// Safe to call from every test: the static initialiser does the work once, and a second
// registration of the creator is avoided.
void SetUpProcessOnce()
{
    static const bool done = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<TestBankCreator>());
        // Has to come before Create, because it sets XDG_CONFIG_HOME; with the order reversed the
        // store could open in the user's own configuration folder.
        ConfigFolderEnvironment::Folder();
        ConfigFileHolder::Instance().Create("vyr-tests", "ElementDocumentTest");
        return true;
    }();
    (void)done;
}

// Gives each error the element still holds as "context: detail", in the order kept. An element
// without an extras block yields an empty list, and asking does not make the block.
std::vector<std::string> KeptErrors(const Element& element)
{
    std::vector<std::string> texts;
    if (const ElementExtras* extras = element.GetExtrasIfAny())
    {
        for (const auto& error : extras->keptErrors)
            texts.push_back(error->GetContext().ToStdString() + ": " + error->GetDetail().ToStdString());
    }
    return texts;
}

// The result has no terminating zero, so a load that succeeds from it has to rely on the size
// alone.
std::vector<char> Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Serves as both check and clean-up: it returns the base path of the named volume and takes it
// out, or returns an empty string when no such volume is mounted. The local shared_ptr keeps the
// volume alive until the function ends.
std::string Unmount(const char* volumeName)
{
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(volumeName);
    if (volume == nullptr)
        return std::string();
    const std::string base = volume->GetBasePath().ToString().ToStdString();
    VFSHolder::GetInstance()->Unmount(volume.get());
    return base;
}

/** A temporary folder reachable through a native volume of its own. */
class DocumentFiles : public testing::Test
{
  protected:
    DocumentFiles()
        : disk_(std::make_shared<NativeFS>(String(folder_.GetPathText()), Path(folder_.GetPathText().c_str()),
                                           Volume::MediaFixedDisk))
    {
        SetUpProcessOnce();
    }
    // The list is kept in preferences shared by all tests, so it is emptied here; otherwise the
    // next test would search folders that have been deleted.
    ~DocumentFiles() override { SearchPaths::WriteEntries("SoundBanksFolders", {}); }

    std::string At(const std::string& relative) const { return folder_.GetPathText() + "/" + relative; }

    // Must stay declared before disk_: the mount is built from this folder's path, and reverse
    // destruction takes the mount away before the folder goes.
    TempFolder folder_;
    ScopedMount disk_;
};

// ---- Writing
// --------------------------------------------------------------------------------------------------

TEST(ElementDocumentWrite, TheRootHoldsTheElementThenOneEntryPerNeededVolume)
{
    SetUpProcessOnce();
    auto bank = std::make_shared<FakeVolume>("BankA", Volume::KindContainer, "/banks/BankA.vyr");
    ScopedMount mounted(bank);
    test::PlainElement element("Plain", "x");

    ElementIOContext context;
    context.AddNeededVolume(bank.get(), "BankA");
    // The old content shows that a save replaces the buffer; an appending save would leave "old"
    // in front of the root.
    std::vector<char> out{'o', 'l', 'd'};
    SaveElementDocument(element, out, context);
    EXPECT_EQ(Text(out),
              "<VYR4>\n    <Plain Name=\"x\"/>\n    <NeededFS Source=\"/banks/BankA.vyr\"/>\n</VYR4>\n");

    // This context records no volume, so the missing NeededFS entry comes from that and not from
    // the legacy format. The flag changes the root name.
    ElementIOContext legacy;
    legacy.legacyFormat = true;
    SaveElementDocument(element, out, legacy);
    EXPECT_EQ(Text(out), "<HalvaneProgram>\n    <Plain Name=\"x\"/>\n</HalvaneProgram>\n");
}

// Six recorded volumes give four entries. BankA is recorded twice by pointer and once as the loose
// text "/banks/BankA.vyr", and all three come down to one source.
TEST(ElementDocumentWrite, EachSourceIsWrittenOnceAndAVolumeGoneSinceIsNamedByItsRecordedName)
{
    SetUpProcessOnce();
    auto bankA = std::make_shared<FakeVolume>("BankA", Volume::KindContainer, "/banks/BankA.vyr");
    auto bankB = std::make_shared<FakeVolume>("BankB", Volume::KindContainer, "/banks/BankB.vyr");
    // Never mounted, so its entry must be the recorded name "Gone.vyr" although the object itself
    // knows the path "/banks/Gone.vyr".
    FakeVolume notMounted("Gone.vyr", Volume::KindContainer, "/banks/Gone.vyr");
    ScopedMount mountedA(bankA);
    ScopedMount mountedB(bankB);
    test::PlainElement element("Plain", "x");

    ElementIOContext context;
    context.AddNeededVolume(bankB.get(), "BankB");
    context.AddNeededVolume(bankA.get(), "BankA");
    context.AddNeededVolume(bankA.get(), "BankA");
    context.AddNeededVolume(nullptr, "/loose/Bank C.vyr");
    context.AddNeededVolume(nullptr, "/banks/BankA.vyr");
    context.AddNeededVolume(&notMounted, "Gone.vyr");
    std::vector<char> out;
    SaveElementDocument(element, out, context);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(out.data(), out.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.RootElement();
    EXPECT_STREQ(root->FirstChildElement()->Name(), "Plain");
    std::vector<std::string> sources;
    for (auto* entry = root->FirstChildElement("NeededFS"); entry != nullptr;
         entry = entry->NextSiblingElement("NeededFS"))
        sources.push_back(entry->Attribute("Source"));
    // Compared as a set, which leaves the order of the entries open but also hides duplicates; the
    // count that follows catches those.
    EXPECT_EQ(
        std::set<std::string>(sources.begin(), sources.end()),
        (std::set<std::string>{"/banks/BankA.vyr", "/banks/BankB.vyr", "/loose/Bank C.vyr", "Gone.vyr"}));
    EXPECT_EQ(sources.size(), 4u);
    // Entries without a volume sort first, by their text.
    EXPECT_EQ(sources.front(), "/banks/BankA.vyr");
}

// Saves one probe both ways and loads both results. The values in the target probe, "Other" and
// its default level, have to be overwritten by the saved ones.
TEST_F(DocumentFiles, AFileHoldsWhatTheBytesHoldAndLoadsWithItsFolderAsBase)
{
    XmlProbe source("Saved");
    source.SetParameter(test::XmlProbeIds::Get().level, 0.125f);
    ElementIOContext context;
    std::vector<char> bytes;
    SaveElementDocument(source, bytes, context);

    // Nothing in the test creates the Programs folder, so the save has to make it.
    const Path file(At("Programs/one.vyrp").c_str());
    ASSERT_TRUE(SaveElementToFile(source, file, context));
    EXPECT_EQ(Text(bytes), folder_.Child("Programs/one.vyrp").loadFileAsString().toStdString());
    // A dollar followed by a name refers to a volume; when none is mounted under that name the
    // save returns false.
    EXPECT_FALSE(SaveElementToFile(source, Path("$NoSuchVolume/one.vyrp"), context));

    XmlProbe loaded("Other");
    ASSERT_TRUE(LoadElementFromFile(loaded, file, ElementLoadContext()));
    EXPECT_EQ(loaded.GetName().Get().ToStdString(), "Saved");
    EXPECT_FLOAT_EQ(loaded.Prototype().level, 0.125f);
    // The base folder is the one holding the file, without a trailing slash, and it is handed over
    // once.
    EXPECT_EQ(loaded.baseFolders, std::vector<std::string>{At("Programs")});
    EXPECT_EQ(loaded.documentFormats, std::vector<int>{DocumentFormat::current});
    EXPECT_EQ(loaded.postLoads, 1);

    XmlProbe fromMemory("Other");
    ASSERT_TRUE(LoadElementDocument(fromMemory, bytes, ElementLoadContext()));
    // Bytes in memory have no folder, so the probe is still told a base, but an empty one.
    EXPECT_EQ(fromMemory.baseFolders, std::vector<std::string>{""});
    EXPECT_TRUE(KeptErrors(fromMemory).empty());
}

// ---- Reading
// --------------------------------------------------------------------------------------------------

TEST(ElementDocumentRead, ADocumentThatCannotBeLoadedIsRefusedWithAnErrorAndChangesNothing)
{
    SetUpProcessOnce();
    struct Case
    {
        const char* text;
        std::vector<std::string> errors;
    };
    // The needed volumes are looked for whatever the document holds: one that cannot be mounted is reported
    // before the refusal.
    const std::string neverMounted = "Loading: Unable to mount the Volume from '/x/Never.vyrtest' (File not found)";
    // The element of a document is the first child of the root, whatever its name. With NeededFS
    // written first, that entry is taken for the element and refused as a type mismatch, while its
    // volume is looked for all the same. A document with only blanks or a comment counts as empty,
    // and malformed XML is reported with the line where parsing stopped.
    const Case cases[] = {
        {"", {"Loading: Unable to read the document (it is empty)"}},
        {"  \n ", {"Loading: Unable to read the document (it is empty)"}},
        {"<!-- nothing -->", {"Loading: Unable to read the document (it is empty)"}},
        {"<VYR4>\n<XmlProbe Name=\"x\">",
         {"Loading: Unable to read the document (not well-formed XML at line 2)"}},
        {"\x01\x02garbage", {"Loading: Unable to read the document (not well-formed XML at line 1)"}},
        {"<VYR4/>", {"Loading: Unable to read the document (it holds no element)"}},
        {"<VYR4><NeededFS Source=\"/x/Never.vyrtest\"/><Plain Name=\"other\"/></VYR4>",
         {neverMounted, "Loading: Unable to load a 'NeededFS' document into a 'XmlProbe'"}},
        {"<VYR4><Plain Name=\"other\"/><NeededFS Source=\"/x/Never.vyrtest\"/></VYR4>",
         {neverMounted, "Loading: Unable to load a 'Plain' document into a 'XmlProbe'"}},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("Kept");
        probe.SetParameter(test::XmlProbeIds::Get().level, 0.875f);
        // Setting the level may mark the probe as modified, so the mark is cleared; if it is set
        // after the load, the refused load touched the probe.
        probe.ClearModified();
        ElementIOContext saveContext;
        // The saved text stands for the whole state of the probe, so a single comparison covers
        // its name and parameters.
        const std::string before = test::SaveToText(probe, saveContext);

        EXPECT_FALSE(LoadElementDocument(probe, Bytes(c.text), ElementLoadContext())) << c.text;
        EXPECT_EQ(test::SaveToText(probe, saveContext), before) << c.text;
        EXPECT_FALSE(probe.IsModified()) << c.text;
        // The probe records a format when its own loading begins, so an empty list shows the
        // refusal came earlier.
        EXPECT_TRUE(probe.documentFormats.empty()) << c.text;
        EXPECT_EQ(KeptErrors(probe), c.errors) << c.text;
    }
    // A failed mount must leave no volume behind under the wanted name.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Never.vyrtest"), nullptr);

    // One probe takes both failures, which shows that errors add up in order and a later one does
    // not replace an earlier one.
    XmlProbe probe("Kept");
    EXPECT_FALSE(LoadElementDocument(probe, nullptr, 0, ElementLoadContext()));
    EXPECT_FALSE(LoadElementFromFile(probe, Path("$NoSuchVolume/x.vyrp"), ElementLoadContext()));
    EXPECT_EQ(KeptErrors(probe),
              (std::vector<std::string>{"Loading: Unable to read the document (it is empty)",
                                        "Loading: Unable to open '$NoSuchVolume/x.vyrp'"}));
}

// Only the root VYR4 selects the current format; an unknown name such as SomethingElse is read as
// legacy and not refused.
TEST(ElementDocumentRead, TheRootNameAloneDecidesTheFormat)
{
    struct Case
    {
        const char* text;
        int format;
    };
    const Case cases[] = {
        {"<VYR4><XmlProbe XmlProbeVersion=\"5\"/></VYR4>", DocumentFormat::current},
        {"<HalvaneProgram><XmlProbe XmlProbeVersion=\"5\"/></HalvaneProgram>", DocumentFormat::legacy},
        {"<SomethingElse><XmlProbe XmlProbeVersion=\"5\"/></SomethingElse>", DocumentFormat::legacy},
    };
    for (const Case& c : cases)
    {
        XmlProbe probe("P");
        ASSERT_TRUE(LoadElementDocument(probe, Bytes(c.text), ElementLoadContext())) << c.text;
        EXPECT_EQ(probe.documentFormats, std::vector<int>{c.format}) << c.text;
        // In a legacy document the version attribute is not taken over: the same "5" arrives as 5
        // under VYR4 and as -1 under the other two roots.
        EXPECT_EQ(probe.loadedVersions, std::vector<int>{c.format == DocumentFormat::current ? 5 : -1});
        EXPECT_EQ(probe.postLoads, 1);
    }
}

// The whole tree is walked before loading starts, so a listener can know the total from the
// outset, for instance to show progress.
TEST(ElementDocumentRead, TheListenerCountsEveryNodeBeforeAnyElementLoads)
{
    struct Recorder : ElementLoadListener
    {
        // The return value decides whether the element may load; false makes the whole load fail.
        bool ElementLoading(Element& element) override
        {
            seen.push_back("load " + element.GetTypeName().Get().ToStdString());
            return allow;
        }
        void NodeEntered(const tinyxml2::XMLElement& node) override
        {
            seen.push_back(std::string("node ") + node.Name());
        }
        std::vector<std::string> seen;
        bool allow = true;
    } listener;
    ElementLoadContext context;
    // The context holds a plain pointer, so the listener has to outlive the load.
    context.loadListener = &listener;
    const char* text = "<VYR4><XmlProbe Name=\"n\"><Properties a=\"1\"/></XmlProbe><NeededFS/></VYR4>";

    XmlProbe probe("P");
    listener.allow = false;
    EXPECT_FALSE(LoadElementDocument(probe, Bytes(text), context));
    EXPECT_EQ(probe.postLoads, 0);
    // Nodes come parent first in document order, with the root and the NeededFS entry included.
    // The load call is last, even though NeededFS stands after the XmlProbe node.
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"node VYR4", "node XmlProbe", "node Properties",
                                                       "node NeededFS", "load XmlProbe"}));
}

// ---- Volumes a document needs
// ---------------------------------------------------------------------------------

TEST_F(DocumentFiles, NeededVolumesAreFoundInTheSearchFoldersAndMounted)
{
    // Each file covers one way of finding a volume: a plain search folder, a dropped name prefix,
    // a subfolder with and without deep search, and a path that is still right.
    folder_.WriteFile("empty/readme.txt", "x");
    folder_.WriteFile("banks/Moved.vyrtest", "bank");
    folder_.WriteFile("banks/Old.vyrtest", "bank");
    folder_.WriteFile("deep/sub/Deep.vyrtest", "bank");
    folder_.WriteFile("flat/sub/Shallow.vyrtest", "bank");
    folder_.WriteFile("direct/Here.vyrtest", "bank");
    folder_.WriteFile("direct/Broken.vyrtest", "invalid");
    folder_.WriteFile("direct/notes.txt", "text");
    // The first flag decides whether subfolders are searched. It is set for "deep" and not for
    // "flat", so deep/sub/Deep.vyrtest is found and flat/sub/Shallow.vyrtest is not.
    SearchPaths::WriteEntries("SoundBanksFolders", {{Path(At("empty").c_str()), false, true, true, true},
                                                    {Path(At("banks").c_str()), false, true, true, true},
                                                    {Path(At("deep").c_str()), true, true, true, true},
                                                    {Path(At("flat").c_str()), false, true, true, true}});
    // Its base path differs from the one in the document; the matching file name alone is enough
    // for the entry to count as mounted.
    auto alreadyThere =
        std::make_shared<FakeVolume>("Mounted.vyrtest", Volume::KindContainer, "/elsewhere/Mounted.vyrtest");
    ScopedMount mounted(alreadyThere);

    // The /gone paths do not exist, so those volumes can only be found by file name.
    // HV_Old.vyrtest has no file of that name anywhere and is matched to banks/Old.vyrtest by
    // leaving out the leading "HV_".
    const std::string text = "<VYR4><XmlProbe Name=\"Loaded\" Level=\"0.25\"/>"
                             "<NeededFS Source=\"/gone/Mounted.vyrtest\"/>"
                             "<NeededFS Source=\"/gone/Moved.vyrtest\"/>"
                             "<NeededFS Source=\"/gone/HV_Old.vyrtest\"/>"
                             "<NeededFS Source=\"/gone/Deep.vyrtest\"/>"
                             "<NeededFS Source=\"/gone/Shallow.vyrtest\"/>"
                             "<NeededFS Source=\"" +
                             At("direct/Here.vyrtest") +
                             "\"/>"
                             "<NeededFS Source=\"" +
                             At("direct/Broken.vyrtest") +
                             "\"/>"
                             "<NeededFS Source=\"" +
                             At("direct/notes.txt") +
                             "\"/>"
                             "</VYR4>";
    XmlProbe probe("P");
    // Failed volumes do not stop the load.
    ASSERT_TRUE(LoadElementDocument(probe, Bytes(text), ElementLoadContext()));
    EXPECT_EQ(probe.GetName().Get().ToStdString(), "Loaded");
    EXPECT_FLOAT_EQ(probe.Prototype().level, 0.25f);

    EXPECT_EQ(Unmount("Moved.vyrtest"), At("banks/Moved.vyrtest"));
    EXPECT_EQ(Unmount("Old.vyrtest"), At("banks/Old.vyrtest"));
    EXPECT_EQ(Unmount("Deep.vyrtest"), At("deep/sub/Deep.vyrtest"));
    EXPECT_EQ(Unmount("Here.vyrtest"), At("direct/Here.vyrtest"));
    // Empty means not mounted. HV_Old is also absent under its written name, because the volume is
    // named after the file that was found.
    EXPECT_EQ(Unmount("Shallow.vyrtest"), "");
    EXPECT_EQ(Unmount("HV_Old.vyrtest"), "");
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Mounted.vyrtest"), alreadyThere);
    // One error per failed entry, in document order. A file that exists but gives no usable volume
    // is "Invalid file", whether its container is broken or, like notes.txt, the test creator
    // declines its extension.
    EXPECT_EQ(
        KeptErrors(probe),
        (std::vector<std::string>{
            "Loading: Unable to mount the Volume from '/gone/Shallow.vyrtest' (File not found)",
            "Loading: Unable to mount the Volume from '" + At("direct/Broken.vyrtest") + "' (Invalid file)",
            "Loading: Unable to mount the Volume from '" + At("direct/notes.txt") + "' (Invalid file)"}));
}

// A full round trip: the document records the old path, the file moves, and the search folders
// have to lead to the new place.
TEST_F(DocumentFiles, ASavedProgramFindsItsVolumeAgainAfterTheVolumeMoved)
{
    folder_.WriteFile("old place/Strings.vyrtest", "bank");
    String error;
    ASSERT_TRUE(Path(At("old place/Strings.vyrtest").c_str()).Mount(true, error));
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName("Strings.vyrtest");
    ASSERT_NE(volume, nullptr);

    XmlProbe program("Strings Program");
    ElementIOContext context;
    // The volume must still be mounted when the document is saved, since only then is its path
    // written and not the recorded name.
    context.AddNeededVolume(volume.get(), volume->GetName());
    std::vector<char> bytes;
    SaveElementDocument(program, bytes, context);
    VFSHolder::GetInstance()->Unmount(volume.get());
    // Drops the test's own reference too, so that the volume does not outlive its unmounting and
    // hold on to the old path.
    volume.reset();

    std::filesystem::create_directories(At("new place/nested"));
    std::filesystem::rename(At("old place/Strings.vyrtest"), At("new place/nested/Strings.vyrtest"));
    // The file now lies one level below this folder, so the entry needs the subfolder flag, its
    // first one.
    SearchPaths::WriteEntries("SoundBanksFolders", {{Path(At("new place").c_str()), true, true, true, true}});

    XmlProbe loaded("P");
    ASSERT_TRUE(LoadElementDocument(loaded, bytes, ElementLoadContext()));
    EXPECT_TRUE(KeptErrors(loaded).empty());
    EXPECT_EQ(Unmount("Strings.vyrtest"), At("new place/nested/Strings.vyrtest"));
}

// Mounting does not depend on the element being accepted: the load returns false with the type
// error only, yet the volume is there afterwards.
TEST_F(DocumentFiles, ADocumentOfAnotherTypeStillMountsItsVolumesAndChangesNothing)
{
    folder_.WriteFile("Other.vyrtest", "bank");
    const std::string text =
        "<VYR4><Plain Name=\"other\"/><NeededFS Source=\"" + At("Other.vyrtest") + "\"/></VYR4>";
    XmlProbe probe("Kept");
    ElementIOContext saveContext;
    const std::string before = test::SaveToText(probe, saveContext);
    EXPECT_FALSE(LoadElementDocument(probe, Bytes(text), ElementLoadContext()));
    EXPECT_EQ(test::SaveToText(probe, saveContext), before);
    EXPECT_EQ(KeptErrors(probe),
              std::vector<std::string>{"Loading: Unable to load a 'Plain' document into a 'XmlProbe'"});
    // The refused load does not take the volume out again, so the test has to.
    EXPECT_EQ(Unmount("Other.vyrtest"), At("Other.vyrtest"));
}

// In a legacy document a dollar in front of an absolute path, as in "$/tmp/x/Legacy.vyrtest",
// marks a native file. It has to be stripped, and the mounted base path is the plain one.
TEST_F(DocumentFiles, LegacyDocumentsNameNativeFilesWithALeadingDollar)
{
    folder_.WriteFile("Legacy.vyrtest", "bank");
    const std::string text =
        "<HalvaneProgram><XmlProbe/><NeededFS Source=\"$" + At("Legacy.vyrtest") + "\"/></HalvaneProgram>";
    XmlProbe probe("P");
    ASSERT_TRUE(LoadElementDocument(probe, Bytes(text), ElementLoadContext()));
    EXPECT_TRUE(KeptErrors(probe).empty());
    EXPECT_EQ(Unmount("Legacy.vyrtest"), At("Legacy.vyrtest"));
}

// Before its elements load, a document has the disk read the heads of the sample files it names (a relative
// one from the document's folder), not those of purged samples, which stay on the disk until asked for.
TEST_F(DocumentFiles, TheSampleFilesADocumentNamesAreReadAheadButNotPurgedOnes)
{
    const std::int64_t size = 1024 * 1024;
    const juce::MemoryBlock bytes(static_cast<size_t>(size), true);
    // Freshly written files sit in the page cache, where a read-ahead could not be told from the
    // writing. Both are dropped first, and the test is skipped where the file system does not
    // allow that.
    for (const char* name : {"Samples/named.wav", "Samples/purged.wav"})
    {
        folder_.Child(name).getParentDirectory().createDirectory();
        ASSERT_TRUE(folder_.Child(name).replaceWithData(bytes.getData(), bytes.getSize()));
        if (!test::DropFromCache(At(name)))
            GTEST_SKIP() << "this file system keeps the file in its cache";
    }
    // The relative path only resolves from the Programs folder, so this document is loaded from a
    // file; the purged one has an absolute path and can come from memory.
    folder_.WriteFile("Programs/named.vyrp", "<VYR4><XmlProbe SamplePath=\"../Samples/named.wav\"/></VYR4>");
    XmlProbe probe("P");
    ASSERT_TRUE(LoadElementFromFile(probe, Path(At("Programs/named.vyrp").c_str()), ElementLoadContext()));
    const std::string purged =
        "<VYR4><XmlProbe SamplePath=\"" + At("Samples/purged.wav") + "\" SamplePurged=\"1\"/></VYR4>";
    ASSERT_TRUE(LoadElementDocument(probe, Bytes(purged), ElementLoadContext()));

    // Both places lie well inside the 1 MiB file: its very start and 65536 bytes in, so reading
    // just the first page would not pass.
    EXPECT_EQ(test::PagesInCacheOnceRead(At("Samples/named.wav"), {0, 64 * 1024}),
              (std::vector<bool>{true, true}));
    EXPECT_EQ(test::PagesInCache(At("Samples/purged.wav"), {0}), std::vector<bool>{false});
}
} // namespace
} // namespace vyr
