// Version-2 sound-bank containers from outside: mounted as a volume, every folder listed, every file read
// to its end, the digest checked. The bank file is never written, no stream reads more bytes than the
// container holds, and nothing may crash, hang or allocate by a record's claim.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "BankBuilder/BankBuilder.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Utils/InputStream.h"

#include <string>
#include <vector>

namespace
{
using vyr::fuzz::Fail;

constexpr const char* kBankName = "Fuzzed.vyf";
constexpr const char* kContentKey = "content key of the fuzzed bank";
/** Deeper folders than any bank holds; a damaged one may nest without end through shared folders. */
constexpr int kDeepestFolder = 12;

juce::File BankFile()
{
    return juce::File((vyr::fuzz::ScratchFolder() / kBankName).string());
}

void Walk(vyr::Volume& volume, const vyr::Path& local, int depth, uint64_t containerBytes)
{
    std::vector<vyr::Path> entries;
    volume.List(local, entries);
    for (const vyr::Path& entry : entries)
    {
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
        if (stream == nullptr)
            continue;
        if (stream->GetLength() < 0 || uint64_t(stream->GetLength()) > containerBytes)
            Fail("a stream is longer than its container", child.ToString().View());
        uint64_t read = 0;
        char buffer[4096];
        for (int got; (got = stream->Read(buffer, sizeof buffer)) > 0;)
            read += uint64_t(got);
        if (read > containerBytes)
            Fail("a stream read more than its container holds", child.ToString().View());
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    static const bool keyed = []
    {
        vyr::CipherSettings::SetBankContentCipher(kBankName, {"light", kContentKey});
        return true;
    }();
    (void)keyed;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const juce::File file = BankFile();
    vyr::test::WriteBytes(file, input);
    {
        vyr::VyrFS2Volume volume(vyr::Path(file.getFullPathName().toRawUTF8()), false);
        if (volume.IsValid())
        {
            Walk(volume, vyr::Path(), 0, size);
            (void)volume.GetManifestValue("Main", "ProductName", "");
            (void)volume.CreateInputStream(vyr::Path("/.__manifest__./"));
            volume.VerifyChecksum();
        }
        else if (volume.GetErrorText().IsEmpty())
            Fail("a bank that does not mount says nothing");
    }
    if (vyr::test::ReadBytes(file) != input)
        Fail("mounting a bank wrote to it");
}

std::vector<std::string> Seeds()
{
    using vyr::test::BankEntry;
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
    vyr::test::WriteBank(file, {});
    seeds.push_back(vyr::test::ReadBytes(file));
    return seeds;
}
} // namespace

VYR_FUZZ_TARGET(BankContainer, Run, Seeds)
