// Sound-bank containers from outside, by their first bytes: version-2 and version-1 containers and legacy
// banks, each mounted as its volume, every folder listed, every file read to its end (the version-2 digest
// checked), a legacy bank's samples read and presets converted. The bank file is never written, no stream
// reads more bytes than the container holds, and nothing may crash, hang or allocate by a record's claim.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "BankBuilder/BankBuilder.h"
#include "BankBuilder/VersionOneBankBuilder.h"
#include "LegacyBankWriter.h"
#include "LegacyRecordWriter.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Import/Vyr1Volume.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/InputStream.h"

#include <cstring>

#include <string>
#include <vector>

namespace BankContainerFuzzing
{
using vyr::fuzz::Fail;

// Run registers the content key under this very name and writes the container under it, so both
// have to keep using the one constant.
constexpr const char* kBankName = "Fuzzed.vyf";
constexpr const char* kLegacyBankName = "Fuzzed.dat";
/** The sample names the legacy seeds hold. */
constexpr const char* kLegacySampleNames[] = {"Kick", "Snare", "KickslashHardquestion"};
// Seeds enciphers contents with this key and Run registers the same one, so the fuzzer starts from
// banks whose contents can be deciphered.
constexpr const char* kContentKey = "content key of the fuzzed bank";
/** Deeper folders than any bank holds; a damaged one may nest without end through shared folders. */
constexpr int kDeepestFolder = 12;

/** Version-1 and legacy banks are opened through paths, which need the native disks mounted. */
void MountNativeDisksOnce()
{
    // A function-local static runs its initialiser once per process, however many inputs Run is
    // given; the bool only carries that.
    static const bool mounted = []
    {
        // Mounts only when no volume answers to "/", so native volumes mounted earlier in the
        // process are not mounted a second time.
        if (vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String("/")) == nullptr)
            vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        return true;
    }();
    (void)mounted;
}

juce::File BankFile(const char* name = kBankName)
{
    return juce::File((vyr::fuzz::ScratchFolder() / name).string());
}

// Visits the folder at local and everything below it. The root is depth 0 and a folder is entered
// while depth is below 12, so the entries of a folder at depth 12 are still checked but its
// subfolders are not opened. That bound ends the recursion when damaged folders refer to each
// other.
void Walk(vyr::Volume& volume, const vyr::Path& local, int depth, uint64_t containerBytes)
{
    std::vector<vyr::Path> entries;
    volume.List(local, entries);
    for (const vyr::Path& entry : entries)
    {
        // Only the last part of a listed path is used, joined to the folder being walked: in
        // "Samples", an entry ending in "Piano" becomes "Samples/Piano". At the root, local is
        // empty and the bare name is the whole path.
        const vyr::Path child = local.IsEmpty() ? vyr::Path(entry.GetFileName()) : local.GetChild(vyr::Path(entry.GetFileName()));
        const vyr::PathAttributes attributes = volume.GetAttributes(child);
        if (!attributes.exists)
            Fail("a listed entry does not exist", child.ToString().View());
        if (attributes.isWritable)
            Fail("a bank entry is writable", child.ToString().View());
        if (attributes.isDirectory)
        {
            if (depth < kDeepestFolder)
                Walk(volume, child, depth + 1, containerBytes);
            continue;
        }
        std::unique_ptr<vyr::InputStream> stream = volume.CreateInputStream(child);
        // Refusing to open a listed file is a valid answer for a damaged bank; the limits below
        // apply to streams that do open.
        if (stream == nullptr)
            continue;
        // The length is tested before any byte is read, because it may come straight from a
        // damaged record. For a container of 1000 bytes, a stream length of 1001 fails.
        if (stream->GetLength() < 0 || uint64_t(stream->GetLength()) > containerBytes)
            Fail("a stream is longer than its container", child.ToString().View());
        uint64_t read = 0;
        char buffer[4096];
        // Zero and negative results both end the loop, so a read error counts as the end of the
        // stream. The bytes are counted apart from GetLength, since a stream could deliver more
        // than it announced.
        for (int got; (got = stream->Read(buffer, sizeof buffer)) > 0;)
            read += uint64_t(got);
        if (read > containerBytes)
            Fail("a stream read more than its container holds", child.ToString().View());
    }
}

// Takes whatever Run recognises as no other kind, so most damaged headers arrive here. A refused
// mount is fine as long as it leaves an error text.
void RunVersionTwo(const juce::File& file, const std::string& input)
{
    vyr::VyrFS2Volume volume(vyr::Path(file.getFullPathName().toRawUTF8()), false);
    if (volume.IsValid())
    {
        Walk(volume, vyr::Path(), 0, input.size());
        (void)volume.GetManifestValue("Main", "ProductName", "");
        (void)volume.CreateInputStream(vyr::Path("/.__manifest__./"));
        // The answer is dropped on purpose: changed bytes normally fail the digest, and what is
        // tested is that computing it ends without fault.
        volume.VerifyChecksum();
    }
    else if (volume.GetErrorText().IsEmpty())
        Fail("a bank that does not mount says nothing");
}

// A bank that does not mount is simply passed over here; unlike in RunVersionTwo, no error text is
// demanded.
void RunVersionOne(const juce::File& file, const std::string& input)
{
    // Read-only, as the product mounts banks.
    vyr::VyrFS volume(vyr::Path(file.getFullPathName().toRawUTF8()), true);
    if (!volume.IsValid())
        return;
    Walk(volume, vyr::Path(), 0, input.size());
    (void)volume.GetManifestValue("Main", "ProductName", "");
    // The manifest is asked for by its reserved name and held to the same size limit as the walked
    // files; a bank without one passes.
    if (std::unique_ptr<vyr::InputStream> manifest = volume.CreateInputStream(vyr::Path(vyr::VyrFS::kManifestName)))
        if (manifest->GetLength() < 0 || uint64_t(manifest->GetLength()) > input.size())
            Fail("the manifest is longer than its container");
}

// Exercises three separate paths of one mounted bank: listing its folders, converting the presets
// at its top level, and loading samples by name.
void RunLegacyBank(const juce::File& file, const std::string& input)
{
    vyr::Vyr1Volume volume(vyr::Path(file.getFullPathName().toRawUTF8()));
    if (!volume.IsValid())
        return;
    // A count above the number of bytes in the file can only be a record's claim, as no sample
    // fits in less than a byte.
    if (volume.GetSampleCount() > input.size())
        Fail("a legacy bank holds more samples than bytes");
    std::vector<vyr::Path> presets;
    volume.List(vyr::Path(), presets);
    for (const vyr::Path& preset : presets)
    {
        const vyr::Path local(preset.GetFileName());
        // Folders are listed one level down and no further; only entries at the top level go on to
        // LoadElement.
        if (volume.GetAttributes(local).isDirectory)
        {
            std::vector<vyr::Path> inner;
            volume.List(local, inner);
            continue;
        }
        (void)volume.LoadElement(local, true, nullptr);
    }
    // Samples are asked for by fixed names, not by what the bank lists. The third is how the seed
    // sample stored as "Kick/Hard?" is addressed, with its slash and question mark spelled out.
    for (const char* name : kLegacySampleNames)
    {
        // A SampleException is an accepted refusal of a damaged sample, and the loop goes on to
        // the next name. An exception of another type is not caught here and leaves Run.
        try
        {
            std::shared_ptr<vyr::SampleReader> reader = volume.CreateSampleReader(vyr::Path(name));
            if (reader == nullptr)
                continue;
            std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
        }
        catch (const vyr::SampleException&)
        {
        }
    }
}

// Writes the input to a scratch file, picks a reader by the first bytes, and compares the file
// afterwards. Each memcmp is guarded by a size test, so an input of three bytes is never read past
// its end; it goes to RunVersionTwo, as does an empty one.
void Run(const std::uint8_t* data, std::size_t size)
{
    static const bool keyed = []
    {
        // Disks and key are set up before the first bank is opened, since the static is
        // initialised ahead of the dispatch below.
        MountNativeDisksOnce();
        vyr::CipherSettings::SetBankContentCipher(kBankName, {"light", kContentKey});
        return true;
    }();
    (void)keyed;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const bool legacy = size >= 4 && (std::memcmp(data, "VYR ", 4) == 0 || std::memcmp(data, "TreM", 4) == 0);
    const juce::File file = BankFile(legacy ? kLegacyBankName : kBankName);
    vyr::test::WriteBytes(file, input);
    if (legacy)
        RunLegacyBank(file, input);
    else if (size >= 5 && (std::memcmp(data, "VyrFS", 5) == 0 || std::memcmp(data, "VYR S", 5) == 0))
        RunVersionOne(file, input);
    else
        RunVersionTwo(file, input);
    // The volumes are locals of the functions above and are destroyed by now, so a write made
    // while closing a bank is noticed too.
    if (vyr::test::ReadBytes(file) != input)
        Fail("mounting a bank wrote to it");
}

std::vector<std::string> Seeds()
{
    using vyr::test::BankEntry;
    // Version-2 banks carry the manifest as an ordinary entry named ".__manifest__."; the
    // version-1 writer below takes its XML as an option instead.
    const std::string manifest =
        vyr::test::ManifestBytes("<Manifest><Main><ProductName>Seed</ProductName></Main></Manifest>");
    const std::vector<BankEntry> entries{{"Samples/Piano/C3.wav", std::string(700, 'c'), 1},
                                         {"Samples/Piano/D3.wav", "d3", 2},
                                         {"Samples/b.wav", "bee"},
                                         {"Samples/Empty/", ""},
                                         {"Programs/Lead.vyrp", "<VYR4/>", 1},
                                         {".__manifest__.", manifest}};
    std::vector<std::string> seeds;
    const juce::File file = juce::File((vyr::fuzz::ScratchFolder() / "Seed.vyf").string());
    // Gives four banks: two versions, each with plain and with enciphered names. Node capacity
    // changes along with the names, 3 for plain and 1 for enciphered. All are written to one file,
    // so its bytes must be collected before the next pass.
    for (uint32_t version : {2u, 3u})
    {
        for (bool enciphered : {false, true})
        {
            vyr::test::BankOptions options;
            options.version = version;
            options.namesEnciphered = enciphered;
            options.nodeCapacity = enciphered ? 1 : 3;
            options.contentCipherName = "light";
            options.contentKey = kContentKey;
            vyr::test::WriteBank(file, entries, options);
            seeds.push_back(vyr::test::ReadBytes(file));
        }
    }
    // A bank without entries, for the empty listing.
    vyr::test::WriteBank(file, {});
    seeds.push_back(vyr::test::ReadBytes(file));

    // Version-1 banks of a small geometry, so that the fuzzer's inputs stay short.
    const juce::File one = juce::File((vyr::fuzz::ScratchFolder() / "Seed1.vyf").string());
    // With blocks of 512 bytes the first file needs at least three (two hold 1024 of its 1500),
    // while the second fits in one.
    const std::vector<vyr::test::VersionOneEntry> files{{"Samples/Piano/C3.wav", std::string(1500, 'c')},
                                                        {"Samples/b.wav", "bee"},
                                                        {"Samples/Empty/", ""},
                                                        {"Programs/Lead.vyrp", "<VYR4/>"}};
    for (const char* cipher : {"", "light", "blowfish"})
    {
        vyr::test::VersionOneOptions options;
        options.blockSize = 512;
        options.maxInodes = 64;
        options.cipherName = cipher;
        options.key = kContentKey;
        options.manifestXml = "<Manifest><Main><ProductName>Seed</ProductName></Main></Manifest>";
        vyr::test::WriteVersionOneBank(one, files, options);
        seeds.push_back(vyr::test::ReadBytes(one));
    }
    vyr::test::VersionOneOptions older;
    older.blockSize = 512;
    older.maxInodes = 16;
    older.magic = "VYR S";
    // 9000 bytes need at least 18 blocks of 512, as 17 hold only 8704.
    vyr::test::WriteVersionOneBank(one, {{"a", std::string(9000, 'a')}}, older);
    seeds.push_back(vyr::test::ReadBytes(one));

    // Legacy banks of every header version, and a later part of a split bank.
    std::vector<vyr::test::LegacySampleRecord> samples(3);
    samples[0].name = "Kick";
    samples[0].left.assign(40, 1000);
    samples[1].name = "Snare";
    samples[1].channels = 2;
    samples[1].left.assign(30, 200);
    samples[1].right.assign(30, -200);
    samples[1].loopField = 1;
    samples[1].loopLength = 10;
    samples[2].name = "Kick/Hard?";
    samples[2].left.assign(8, -7);
    // The keygroup names "Kick", the first sample above, so converting the preset refers to a
    // sample the same bank holds.
    const std::vector<char> multi = vyr::test::WriteLegacyMulti(vyr::test::LegacyMulti({vyr::test::LegacyKeygroup("Kick")}));
    // One folder with a preset and an empty folder inside, then a preset at the top level.
    // RunLegacyBank loads only the latter and merely lists the folder.
    const std::vector<vyr::test::LegacyPresetNode> presets{
        {"Folder", true, {{"", false, {}, multi}, {"Empty", true, {}, {}}}, {}}, {"", false, {}, multi}};
    // Version 1 takes the "TreM" magic and the others "VYR ", so both openings that Run treats as
    // legacy are among the seeds.
    for (int version = 0; version <= 3; ++version)
    {
        vyr::test::LegacyBankOptions options;
        options.storedVersion = version;
        options.magic = version == 1 ? "TreM" : "VYR ";
        seeds.push_back(vyr::test::LegacyBankBytes(samples, presets, options));
    }
    vyr::test::LegacyBankOptions split;
    split.splitPart = true;
    seeds.push_back(vyr::test::LegacyBankBytes(samples, {}, split));
    return seeds;
}
} // namespace BankContainerFuzzing

VYR_FUZZ_TARGET(BankContainer, BankContainerFuzzing::Run, BankContainerFuzzing::Seeds)
