// Legacy banks as volumes: header versions and split parts, the preset tree as folders and files, samples
// found by their escaped names, split banks merging into part 1, presets loading as programs whose samples
// load through the volume, the tree read once when first walked, and banks that lie or are damaged.
#include "../FileSystem/VolumeTestSupport.h"
#include "LegacyImportSupport.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/Vyr1Volume.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"

#include "support/LegacyBankWriter.h"
#include "support/LegacyRecordWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

namespace vyr
{
namespace
{
using test::LegacyBankOptions;
using test::LegacyPresetNode;
using test::LegacySampleRecord;

// Creates missing parent folders and replaces an existing file, which lets tests rewrite the same
// bank. Binary mode keeps newline bytes as they are on every platform.
void WriteFileBytes(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Keeps the order of the input, so comparisons against the result also check the order in which a
// volume lists its entries.
std::vector<std::string> LegacyNames(const std::vector<Path>& paths)
{
    std::vector<std::string> names;
    for (const Path& path : paths)
        names.push_back(path.GetFileName().ToStdString());
    return names;
}

// The left channel is a ramp in which frame i holds first + i, so a single value identifies both
// the sample and the frame: Kick starts at 100 and its frame 10 holds 110. Callers must keep first
// + frames within the 16-bit range.
LegacySampleRecord Sample(const std::string& name, int16_t first, size_t frames = 64)
{
    LegacySampleRecord record;
    record.name = name;
    record.left.assign(frames, 0);
    for (size_t i = 0; i < frames; ++i)
        record.left[i] = int16_t(first + int(i));
    return record;
}

// Builds a leaf of the preset tree: a multi with one keygroup that refers to its sample by name.
// The name is not checked here, so the bank has to contain that sample for it to load.
LegacyPresetNode Preset(const std::string& name, const std::string& sampleName)
{
    VYR1MultiInfo multi = test::LegacyMulti({test::LegacyKeygroup(sampleName)});
    multi.name = name;
    return {name, false, {}, test::WriteLegacyMulti(multi)};
}

// A folder carries children and no record, the reverse of what Preset builds.
LegacyPresetNode Folder(const std::string& name, std::vector<LegacyPresetNode> children)
{
    return {name, true, std::move(children), {}};
}

// Rewinds first, so the result does not depend on earlier reads. If no frame can be read, the
// expectation fails and 0 is returned.
int16_t FirstValue(SampleReader& reader)
{
    int16_t value = 0;
    reader.Seek(0);
    EXPECT_EQ(1u, reader.ReadFrames(&value, 1, 0));
    return value;
}

class LegacyBankVolume : public testing::Test
{
  protected:
    LegacyBankVolume() { test::RegisterLegacyImportTypes(); }
    // Unmounts by name and skips names that are not found, such as a part that merged into another
    // volume or a mount that failed. This body runs before the members are destroyed, so the banks
    // go while the root mount and the temporary folder still exist.
    ~LegacyBankVolume() override
    {
        for (const std::string& name : mounted_)
            if (std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(name)))
                VFSHolder::GetInstance()->Unmount(volume.get());
    }

    juce::File Bank(const char* name = "Bank.dat") const { return folder_.Child(name); }
    Path PathOf(const juce::File& file) const { return Path(String(file.getFullPathName().toStdString())); }

    // Writes the bank and opens it directly, without mounting it. Tests that use this pass local
    // paths to the volume itself; paths such as $Bank.dat/Kick need MountBank.
    std::unique_ptr<Vyr1Volume> Open(const std::vector<LegacySampleRecord>& samples,
                                     const std::vector<LegacyPresetNode>& presets, const LegacyBankOptions& options = {},
                                     const char* name = "Bank.dat")
    {
        WriteFileBytes(Bank(name), test::LegacyBankBytes(samples, presets, options));
        return std::make_unique<Vyr1Volume>(PathOf(Bank(name)));
    }

    // The bank file must already be written. The name is remembered before the mount is tried, so
    // the destructor looks for it whatever the outcome.
    bool MountBank(const char* name, String& error)
    {
        test::RegisterVolumeCreatorOnce<Vyr1VolumeCreator>();
        mounted_.push_back(name);
        return PathOf(Bank(name)).Mount(true, error);
    }

    // Members are destroyed in reverse order, so the root mount declared below is gone before this
    // folder is.
    test::TempFolder folder_;
    // Mounts the whole native file system, so that the absolute paths made by PathOf resolve.
    test::ScopedMount root_{std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk)};
    std::vector<std::string> mounted_;
    // Ramps starting at 100 and 200 with 64 frames each do not overlap, so any value tells which
    // of the two was read.
    const std::vector<LegacySampleRecord> samples_{Sample("Kick", 100), Sample("Snare", 200)};
    const std::vector<LegacyPresetNode> presets_{
        Folder("Drums", {Preset("Rock Kit", "Kick"), Folder("Empty", {})}), Preset("Lead", "Snare")};
};

TEST_F(LegacyBankVolume, HeaderVersionsAndSplitPartsChooseTheLayoutTheRestIsReadWith)
{
    const struct
    {
        int32_t stored;
        bool split;
        // A split part reads as version 3 even when its header stores 1 or 2; without the split,
        // the stored version is used as it is.
        int effective;
    } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {3, false, 3}, {1, true, 3}, {2, true, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << (c.split ? " split" : ""));
        LegacyBankOptions options;
        options.storedVersion = c.stored;
        options.splitPart = c.split;
        std::unique_ptr<Vyr1Volume> volume = Open(samples_, presets_, options);
        ASSERT_TRUE(volume->IsValid());
        EXPECT_EQ(c.effective, volume->GetEffectiveVersion());
        EXPECT_EQ(2u, volume->GetSampleCount());
        // Snare is the second sample, so reaching its value 200 needs the entry table and the data
        // position to be read with the right layout.
        std::shared_ptr<SampleReader> reader = volume->CreateSampleReader(Path("Snare"));
        ASSERT_NE(nullptr, reader);
        EXPECT_EQ(200, FirstValue(*reader));
        std::vector<Path> listed;
        volume->List(Path(), listed);
        // The same presets are handed to the writer in every case, but only versions up to 2 list
        // a tree from the bank itself.
        if (c.effective <= 2)
            EXPECT_EQ((std::vector<std::string>{"Drums", "Lead"}), LegacyNames(listed));
        else
            EXPECT_TRUE(listed.empty());
    }
}

TEST_F(LegacyBankVolume, NamesAreFieldsOfTheVolumeAndTheCreatorKnowsTheMagics)
{
    std::unique_ptr<Vyr1Volume> volume = Open(samples_, presets_, {}, "Strings.dat");
    EXPECT_EQ("Strings.dat", volume->GetName().ToStdString());
    EXPECT_EQ("Strings", volume->GetDisplayName().ToStdString());
    EXPECT_EQ(Volume::KindContainer, volume->GetKind());
    EXPECT_FALSE(volume->IsWritable());
    // Lead exists as a preset, yet it offers no raw stream; presets are reached through
    // LoadElement instead.
    EXPECT_EQ(nullptr, volume->CreateInputStream(Path("Lead")));
    EXPECT_EQ(nullptr, volume->CreateOutputStream(Path("Lead"), false));
    EXPECT_FALSE(volume->CreateDirectory(Path("New"), false));
    EXPECT_FALSE(volume->Delete(Path("Lead"), false));
    Vyr1VolumeCreator creator;
    // Both the magic and the version count: "VYR " is accepted with version 2 but not with 4, and
    // "VYRS" is refused although version 2 is fine.
    const struct
    {
        std::string magic;
        int32_t version;
        bool opens;
    } cases[] = {{"VYR ", 2, true}, {"TreM", 0, true}, {"TreM", 3, true}, {"VYR ", 4, false}, {"VYRS", 2, false}};
    for (const auto& c : cases)
    {
        LegacyBankOptions options;
        options.magic = c.magic;
        options.storedVersion = c.version;
        WriteFileBytes(Bank(), test::LegacyBankBytes(samples_, presets_, options));
        EXPECT_EQ(c.opens, creator.CanOpen(PathOf(Bank()))) << c.magic << c.version;
    }
    // Three bytes are fewer than the four of a magic, so the creator must cope with a file that
    // ends inside it.
    WriteFileBytes(Bank(), "VYR");
    EXPECT_FALSE(creator.CanOpen(PathOf(Bank())));
    EXPECT_FALSE(creator.CanOpen(PathOf(folder_.GetFile())));
}

TEST_F(LegacyBankVolume, SamplesAreFoundByEscapedNamesAndALaterDuplicateWins)
{
    // The last name is built with an explicit length of 7, because its NUL would otherwise end the
    // literal at "Cut". Its remaining bytes must not become part of the name.
    std::unique_ptr<Vyr1Volume> volume =
        Open({Sample("Kick/Hard?", 1), Sample("a\\b*", 2), Sample("Same", 3), Sample("Same", 4),
              Sample(std::string(70, 'n'), 5), Sample("x/y", 6), Sample("xslashy", 7), Sample("Caf\xE9 Vox", 8),
              Sample(std::string("Cut\0Off", 7), 9)},
             presets_);
    // Names are 8-bit text up to a NUL; two stored names that escape alike are one name, the later wins.
    for (const auto& [name, first] : std::vector<std::pair<std::string, int16_t>>{{"KickslashHardquestion", 1},
                                                                                {"aantislashbstar", 2},
                                                                                {"Same", 4},
                                                                                {std::string(63, 'n'), 5},
                                                                                {"xslashy", 7},
                                                                                {"Caf\xC3\xA9 Vox", 8},
                                                                                {"Cut", 9}})
    {
        // The lookup here goes through a Samples folder, while the attributes below are asked with
        // the bare name; both must find the same entry.
        std::shared_ptr<SampleReader> reader = volume->CreateSampleReader(Path(String("Samples/" + name)));
        ASSERT_NE(nullptr, reader) << name;
        EXPECT_EQ(first, FirstValue(*reader)) << name;
        const PathAttributes attributes = volume->GetAttributes(Path(String(name)));
        EXPECT_TRUE(attributes.exists && attributes.isFile && !attributes.isDirectory && !attributes.isWritable);
    }
    // The stored spelling does not work as a path; only the escaped form KickslashHardquestion
    // finds the sample.
    EXPECT_EQ(nullptr, volume->CreateSampleReader(Path("Kick/Hard?")));
    EXPECT_EQ(nullptr, volume->CreateSampleReader(Path("Missing")));
    EXPECT_EQ(nullptr, volume->CreateSampleReader(Path("CutOff")));
    // Nine records are written, but the two called "Same" share one name, and "x/y" escapes to
    // "xslashy", which is also stored, leaving seven.
    EXPECT_EQ(7u, volume->GetSampleCount());
}

TEST_F(LegacyBankVolume, ThePresetTreeListsAndAnswersAttributesLikeFolders)
{
    std::unique_ptr<Vyr1Volume> volume = Open(samples_, presets_);
    std::vector<Path> drums;
    volume->List(Path("Drums"), drums);
    // Entries come in the order they are stored, not sorted, which is why "Rock Kit" precedes
    // "Empty".
    EXPECT_EQ((std::vector<std::string>{"Rock Kit", "Empty"}), LegacyNames(drums));
    // List takes a local path but returns full ones that start with the volume name.
    EXPECT_EQ("$Bank.dat/Drums/Rock Kit", drums[0].ToString().ToStdString());
    std::vector<Path> nothing;
    volume->List(Path("Drums/Missing"), nothing);
    // Lead is a preset, so walking below it yields nothing, just like a folder that does not
    // exist.
    volume->List(Path("Lead/Deeper"), nothing);
    EXPECT_TRUE(nothing.empty());
    // Only Drums has the second flag set; the empty folder answers with the same flags as a
    // preset.
    test::ExpectReadOnlyAttributes(*volume, {{"Drums", true, true, true},       {"Drums/Rock Kit", true, false, true},
                 {"Drums/Empty", true, false, true}, {"Lead", true, false, true},
                 {"Drums/Missing", false, false, false}});
}

TEST_F(LegacyBankVolume, ThePresetTreeIsReadOnceByWhicheverThreadWalksItFirst)
{
    // The mount leaves the tree on disk; browsers on several threads asking at once all see it whole.
    std::unique_ptr<Vyr1Volume> volume = Open(samples_, presets_);
    // Sized before any thread starts, so the references handed to the threads stay valid and each
    // thread fills a vector of its own.
    std::vector<std::vector<Path>> listed(4);
    std::vector<std::thread> browsers;
    for (std::vector<Path>& into : listed)
        browsers.emplace_back([&volume, &into] { volume->List(Path("Drums"), into); });
    // All threads must have finished before their vectors are read below.
    for (std::thread& browser : browsers)
        browser.join();
    for (const std::vector<Path>& into : listed)
        EXPECT_EQ((std::vector<std::string>{"Rock Kit", "Empty"}), LegacyNames(into));
}

TEST_F(LegacyBankVolume, APresetLoadsAsAProgramWhoseSampleLoadsThroughTheVolume)
{
    WriteFileBytes(Bank(), test::LegacyBankBytes(samples_, presets_));
    String error;
    ASSERT_TRUE(MountBank("Bank.dat", error)) << error.CStr();
    std::shared_ptr<Element> program = Path("$Bank.dat/Drums/Rock Kit").LoadElement(true, nullptr);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ("$Bank.dat/Drums/Rock Kit", test::StringOf(*program, "ProgramPath"));
    EXPECT_EQ("Rock Kit", test::StringOf(*program, "DisplayName"));
    Keygroup* keygroup = test::KeygroupAt(*program, 0, 0);
    ASSERT_NE(nullptr, keygroup);
    const auto* player = dynamic_cast<SampleBasedOscillator*>(test::OscillatorOf(*keygroup));
    ASSERT_NE(nullptr, player);
    const Path samplePath = player->GetSamplePathValue();
    // The preset sits inside Drums, but its sample path points straight at the volume, because
    // samples are found by name alone.
    EXPECT_EQ("$Bank.dat/Kick", samplePath.ToString().ToStdString());
    std::shared_ptr<SampleReader> reader = samplePath.CreateSampleReader();
    ASSERT_NE(nullptr, reader);
    // LoadIntoMemory returns a raw pointer that the caller has to free, so it is wrapped at once.
    std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
    ASSERT_NE(nullptr, sample);
    float value = 0.0f;
    sample->GetValue(10, 0, value);
    // Frame 10 of Kick holds 100 + 10 = 110, which becomes 110 / 32768, about 0.00336. The
    // tolerance is far below one 16-bit step of about 0.00003, so a neighbouring frame would fail.
    EXPECT_NEAR(110.0f / 32768.0f, value, 1e-6f);
    EXPECT_EQ(nullptr, Path("$Bank.dat/Drums").LoadElement(true, nullptr));
    EXPECT_EQ(nullptr, Path("$Bank.dat/Drums/Missing").LoadElement(true, nullptr));
}

TEST_F(LegacyBankVolume, ASplitBankMountedPartOneFirstIsOneVolumeWithItsPresetsBesideTheParts)
{
    LegacyBankOptions split;
    split.splitPart = true;
    WriteFileBytes(Bank("Strings1.dat"), test::LegacyBankBytes({Sample("Violin", 10)}, {}, split));
    WriteFileBytes(Bank("Strings2.dat"), test::LegacyBankBytes({Sample("Cello", 20)}, {}, split));
    VYR1MultiInfo multi = test::LegacyMulti({test::LegacyKeygroup("Cello")});
    const std::vector<char> record = test::WriteLegacyMulti(multi);
    // Split parts carry no tree here, so presets are looked up on disk beside them, in a folder
    // named after the shared name "Strings". What lies below the inner Presets folder becomes the
    // tree of the volume. The range constructor keeps the zero bytes of the record.
    WriteFileBytes(folder_.Child("Strings Presets/Presets/Low/Cellos.mlt"), std::string(record.begin(), record.end()));
    String error;
    ASSERT_TRUE(MountBank("Strings1.dat", error)) << error.CStr();
    // Mounting part 2 reports success although it adds no volume: its samples go into
    // Strings1.dat, and its own name stays unknown.
    ASSERT_TRUE(MountBank("Strings2.dat", error)) << error.CStr();
    EXPECT_EQ(nullptr, VFSHolder::GetInstance()->GetVolumeByName("Strings2.dat"));
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName("Strings1.dat");
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ("Strings", volume->GetDisplayName().ToStdString());
    std::shared_ptr<SampleReader> cello = Path("$Strings1.dat/Cello").CreateSampleReader();
    ASSERT_NE(nullptr, cello);
    // Cello is stored only in the second file with 20 as its first value, so this read has to
    // reach that file through the volume of part 1.
    EXPECT_EQ(20, FirstValue(*cello));
    EXPECT_NE(nullptr, Path("$Strings1.dat/Violin").CreateSampleReader());
    std::vector<Path> listed;
    volume->List(Path("Low"), listed);
    EXPECT_EQ((std::vector<std::string>{"Cellos.mlt"}), LegacyNames(listed));
    EXPECT_TRUE(volume->GetAttributes(Path("Low")).isDirectory);
    std::shared_ptr<Element> program = Path("$Strings1.dat/Low/Cellos.mlt").LoadElement(true, nullptr);
    ASSERT_NE(nullptr, program);
    // The program path stays virtual and does not reveal the native preset folder.
    EXPECT_EQ("$Strings1.dat/Low/Cellos.mlt", test::StringOf(*program, "ProgramPath"));
}

TEST_F(LegacyBankVolume, ALaterPartMountedAloneIsAVolumeOfItsOwn)
{
    LegacyBankOptions split;
    split.splitPart = true;
    WriteFileBytes(Bank("Strings2.dat"), test::LegacyBankBytes({Sample("Cello", 20)}, {}, split));
    String error;
    // Part 1 is not mounted, so there is nothing to merge into and the part keeps its own name.
    ASSERT_TRUE(MountBank("Strings2.dat", error)) << error.CStr();
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName("Strings2.dat");
    ASSERT_NE(nullptr, volume);
    // The display name drops the part number along with the extension, the same as for part 1.
    EXPECT_EQ("Strings", volume->GetDisplayName().ToStdString());
    EXPECT_NE(nullptr, Path("$Strings2.dat/Cello").CreateSampleReader());
}

TEST_F(LegacyBankVolume, ReadersOfPartOneKeepWorkingWhileALaterPartMerges)
{
    LegacyBankOptions split;
    split.splitPart = true;
    std::vector<LegacySampleRecord> first;
    // The prefixes A and B keep the names of the two parts apart, so no entry replaces another
    // when they merge.
    for (int i = 0; i < 50; ++i)
        first.push_back(Sample("A" + std::to_string(i), int16_t(i)));
    WriteFileBytes(Bank("Keys1.dat"), test::LegacyBankBytes(first, {}, split));
    std::vector<LegacySampleRecord> second;
    for (int i = 0; i < 500; ++i)
        second.push_back(Sample("B" + std::to_string(i), int16_t(i)));
    WriteFileBytes(Bank("Keys2.dat"), test::LegacyBankBytes(second, {}, split));
    String error;
    ASSERT_TRUE(MountBank("Keys1.dat", error));
    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    // Resolves every path afresh through the mounted volume, so lookups keep running while the
    // merge adds entries. Steps of 7 give i = 0, 7, ... 49, eight names per pass.
    std::thread reader(
        [&]
        {
            while (!stop.load())
                for (int i = 0; i < 50; i += 7)
                    if (Path(String("$Keys1.dat/A" + std::to_string(i))).CreateSampleReader() == nullptr)
                        ++missing;
        });
    ASSERT_TRUE(MountBank("Keys2.dat", error));
    // Set only after the mount has returned, so the reader runs until the merge is complete; the
    // join then makes the final count of misses available.
    stop.store(true);
    reader.join();
    EXPECT_EQ(0, missing.load());
    auto* volume = dynamic_cast<Vyr1Volume*>(VFSHolder::GetInstance()->GetVolumeByName("Keys1.dat").get());
    ASSERT_NE(nullptr, volume);
    // 50 samples from part 1 and 500 from part 2.
    EXPECT_EQ(550u, volume->GetSampleCount());
}

TEST_F(LegacyBankVolume, CountsAndNestingFromTheFileAreBoundedByTheBytesThere)
{
    LegacyBankOptions lying;
    // The largest signed 32-bit value, so the stated count cannot be used for allocating or
    // looping without a check against the file size.
    lying.statedEntries = 0x7FFFFFFF;
    std::unique_ptr<Vyr1Volume> volume = Open(samples_, presets_, lying);
    // Past the real entries the tree's bytes read as entries too, as far as the file goes.
    const size_t bankBytes = test::LegacyBankBytes(samples_, presets_, lying).size();
    // The limit follows the file's real length: the two true samples plus one for each 148 bytes,
    // however many entries the header states.
    EXPECT_LE(volume->GetSampleCount(), 2 + bankBytes / 148);
    EXPECT_NE(nullptr, volume->CreateSampleReader(Path("Snare")));
    // Wraps one preset in 200 folders, all named F, to go deeper than the reader follows.
    LegacyPresetNode deep = Preset("Bottom", "Kick");
    for (int i = 0; i < 200; ++i)
        deep = Folder("F", {deep});
    volume = Open(samples_, {deep});
    EXPECT_TRUE(volume->IsValid());
    std::string path = "F";
    // The path starts with one F and the loop adds kDeepestFolder - 3 more, so it names a folder
    // kDeepestFolder - 2 levels down, which must still answer as a directory. One level further
    // the listing has to be empty, because the rest of the nesting is cut off.
    for (int depth = 1; depth < Vyr1Volume::kDeepestFolder - 2; ++depth)
        path += "/F";
    EXPECT_TRUE(volume->GetAttributes(Path(String(path))).isDirectory);
    std::vector<Path> deepest;
    volume->List(Path(String(path + "/F")), deepest);
    EXPECT_TRUE(deepest.empty());
    // Cutting the tree short costs no samples.
    EXPECT_EQ(2u, volume->GetSampleCount());
}

TEST_F(LegacyBankVolume, TruncatedAndFlippedBanksNeverCrashOrLoadWhatIsNotThere)
{
    const std::string original = test::LegacyBankBytes(samples_, presets_);
    std::vector<std::string> damaged;
    // Adding 1 keeps the step from being zero and limits this to at most 37 cuts. The first cut is
    // at 0, so an empty file is among them.
    for (size_t cut = 0; cut < original.size(); cut += original.size() / 37 + 1)
        damaged.push_back(original.substr(0, cut));
    for (size_t at = 0; at < original.size(); at += original.size() / 53 + 1)
    {
        std::string flipped = original;
        // XOR with a value other than zero always changes the byte, so each of these copies really
        // differs from the original.
        flipped[at] = char(flipped[at] ^ 0x5A);
        damaged.push_back(flipped);
    }
    for (const std::string& bytes : damaged)
    {
        WriteFileBytes(Bank(), bytes);
        // Used without asking IsValid, because listing, attributes and loading have to cope with a
        // bank that could not be read.
        Vyr1Volume volume(PathOf(Bank()));
        // A std::function, so that the lambda can call itself by name.
        std::function<void(const Path&, int)> walk = [&](const Path& local, int depth)
        {
            std::vector<Path> entries;
            volume.List(local, entries);
            for (const Path& entry : entries)
            {
                // Listed entries are full paths, so only the last name is appended to the local
                // one. The root is an empty path and needs the name alone.
                const Path child = local.IsEmpty() ? Path(entry.GetFileName()) : local.GetChild(Path(entry.GetFileName()));
                // The depth limit ends the walk even if damaged data keeps producing folders; a
                // directory at the limit is passed to LoadElement like a preset.
                if (volume.GetAttributes(child).isDirectory && depth < 40)
                    walk(child, depth + 1);
                else
                    (void)volume.LoadElement(child, true, nullptr);
            }
        };
        walk(Path(), 0);
        for (const char* name : {"Kick", "Snare"})
        {
            // A SampleException is an accepted answer to damaged data. Any other exception leaves
            // the loop and fails the test.
            try
            {
                if (std::shared_ptr<SampleReader> reader = volume.CreateSampleReader(Path(name)))
                    std::unique_ptr<MemorySample>(reader->LoadIntoMemory());
            }
            catch (const SampleException&)
            {
            }
        }
    }
}
} // namespace
} // namespace vyr
