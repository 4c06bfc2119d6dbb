/*
 * Builds the container in stages, each working on what the one before left on disk. Format lays
 * down a bare volume, a writable mount adds the manifest, a second one adds the entries under the
 * content cipher, and a read-only mount collects the inode numbers and sizes. Only then are the
 * first bytes patched and the file split, since the earlier stages use the whole container. The
 * content cipher is kept in CipherSettings under the bank's file name, so the previous setting is
 * saved and put back around the writing. The two position functions mount the finished, unsplit
 * file anew on each call.
 */
#include "BankBuilder/VersionOneBankBuilder.h"

#include "BankBuilder/BankBuilder.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/MultiFile.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/fs1/Device.h"
#include "Vyr/FileSystem/fs1/FileTable.h"
#include "Vyr/FileSystem/fs1/Folder.h"
#include "Vyr/FileSystem/fs1/INode.h"
#include "Vyr/FileSystem/fs1/INodeTable.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Utils/OutputStream.h"

#include <cstring>
#include <stdexcept>

namespace vyr::test
{
namespace
{
Path PathOf(const juce::File& file)
{
    return Path(String(file.getFullPathName().toStdString()));
}

// Always throws, so code after a failed check may rely on the condition it tested.
void Fail(const std::string& what)
{
    throw std::runtime_error("version-1 bank: " + what);
}

/** The container with its root folder (holding only ".."), its inode table and group bitmaps written. */
void Format(const juce::File& file, const VersionOneOptions& options)
{
    auto superBlock = std::make_unique<VyrFS::SuperBlock>();
    superBlock->version = options.version;
    superBlock->blockSize = options.blockSize;
    superBlock->maxInodes = options.maxInodes;
    superBlock->label = String(options.label);
    auto device = std::make_unique<VyrFS::Device>();
    // The device takes over the superblock, and the table below takes over the device; from then
    // on both are reached through the table.
    if (!device->Open(std::move(superBlock), PathOf(file), true))
        Fail("cannot start " + file.getFullPathName().toStdString());
    VyrFS::INodeTable table(std::move(device));
    VyrFS::INode* root = table.Allocate();
    if (root == nullptr)
        Fail("no root inode");
    root->kind = VyrFS::INode::kFolderKind;
    const uint64_t number = root->GetNumber();
    // The length is given because the text holds a zero byte, at which a plain conversion would
    // stop. With the 8-byte number added, the entry has 12 bytes; the root's ".." leads back to
    // the root itself.
    std::string entry = std::string("\x02\x00..", 4);
    entry.append(reinterpret_cast<const char*>(&number), 8);
    root->dataPosition = 0;
    // The contents go first, then the inode's record; a short write counts as a failure.
    if (root->Write(entry.data(), uint32_t(entry.size())) != entry.size() || !root->WriteRecord())
        Fail("cannot write the root folder");
    table.Release(root);
    // The superblock must name the root before it is written in the next step. The number was
    // copied earlier, so the released inode is not touched again.
    table.GetDevice().GetSuperBlock().rootInode = number;
    if (!table.GetDevice().WriteSuperBlock() || !table.GetDevice().WriteGroupBitmaps() || !table.Write())
        Fail("cannot write the tables");
}

void WriteFile(VyrFS& volume, const std::string& path, const std::string& data)
{
    std::unique_ptr<OutputStream> stream = volume.CreateOutputStream(Path(String(path)), false);
    // For empty data, creating the stream is enough, and no write is tried. The stream closes when
    // the function returns, before the next file is begun.
    if (stream == nullptr || (!data.empty() && !stream->Write(data.data(), int(data.size()))))
        Fail("cannot write " + path);
}

void Split(const juce::File& file, uint64_t partSize)
{
    std::string bytes = ReadBytes(file);
    // The part size field follows the label: 42 + its length, 8 more bytes.
    uint16_t labelBytes = 0;
    // With a 4-byte label the part size lies at 50 + 4 = 54. It is changed in memory before the
    // cutting, so the parts already carry it.
    std::memcpy(&labelBytes, bytes.data() + 40, 2);
    std::memcpy(bytes.data() + 50 + labelBytes, &partSize, 8);
    // The part size must not be 0, or the loop would never end; the caller checks that. 10000
    // bytes in parts of 4096 give three parts, the last one holding 1808 bytes.
    for (uint32_t part = 0; uint64_t(part) * partSize < bytes.size(); ++part)
    {
        const Path partPath = MultiFile::PartPath(PathOf(file), part);
        WriteBytes(juce::File(partPath.ToString().ToJuceString()), bytes.substr(size_t(part * partSize), size_t(partSize)));
    }
}

std::unique_ptr<VyrFS> MountWritable(const juce::File& file)
{
    auto volume = std::make_unique<VyrFS>(PathOf(file), false);
    // A volume can be valid and still not writable, so both are checked here rather than at the
    // first write.
    if (!volume->IsValid() || !volume->IsWritable())
        Fail("cannot mount " + file.getFullPathName().toStdString() + " writable");
    return volume;
}
} // namespace

VersionOneLayout WriteVersionOneBank(const juce::File& file, const std::vector<VersionOneEntry>& entries,
                                     const VersionOneOptions& options)
{
    // The container is written and read back through paths, which need the native disks mounted.
    if (VFSHolder::GetInstance()->GetVolumeByName(String("/")) == nullptr)
        VFSHolder::GetInstance()->MountNativeVolumes();
    // Removes numbered parts left by an earlier split, so they cannot be mistaken for parts of the
    // new bank. Stops at the first number that has no file.
    for (uint32_t part = 1; part < 1000; ++part)
    {
        const juce::File partFile(MultiFile::PartPath(PathOf(file), part).ToString().ToJuceString());
        if (!partFile.existsAsFile())
            break;
        partFile.deleteFile();
    }
    const std::string bankName = file.getFileName().toStdString();
    // Kept for putting back later; the setting is then cleared so that the manifest is written
    // plain.
    const auto previousCipher = CipherSettings::GetBankContentCipher(bankName);
    CipherSettings::ClearBankContentCipher(bankName);
    Format(file, options);
    std::string manifestXml = options.manifestXml;
    // The entries are enciphered only once a manifest is there, so a cipher without a given
    // manifest gets a minimal one.
    if (manifestXml.empty() && !options.cipherName.empty())
        manifestXml = "<Manifest><Main><ProductName>Bank</ProductName></Main></Manifest>";
    // The mount is a temporary that ends with this statement, so the manifest's volume is closed
    // before the cipher is set and the bank mounted again.
    if (!manifestXml.empty())
        WriteFile(*MountWritable(file), VyrFS::kManifestName, ManifestBytes(manifestXml));
    if (!options.cipherName.empty())
        CipherSettings::SetBankContentCipher(bankName, {options.cipherName, options.key});
    VersionOneLayout layout;
    {
        std::unique_ptr<VyrFS> volume = MountWritable(file);
        for (const VersionOneEntry& entry : entries)
        {
            // A trailing '/' marks a folder and is cut off: "a/b/" makes the folder a/b, while
            // "a/b.txt" first makes a and then writes the file.
            const bool folder = !entry.path.empty() && entry.path.back() == '/';
            const std::string path = folder ? entry.path.substr(0, entry.path.size() - 1) : entry.path;
            const size_t slash = path.rfind('/');
            if (folder)
            {
                if (!volume->CreateDirectory(Path(String(path)), true))
                    Fail("cannot make " + path);
            }
            else
            {
                if (slash != std::string::npos && !volume->CreateDirectory(Path(String(path.substr(0, slash))), true))
                    Fail("cannot make the folder of " + path);
                WriteFile(*volume, path, entry.data);
            }
        }
    }
    // Tests that use the same file name afterwards find the setting they had before, or none.
    if (previousCipher)
        CipherSettings::SetBankContentCipher(bankName, *previousCipher);
    else
        CipherSettings::ClearBankContentCipher(bankName);
    {
        // A new mount, made after the writable one is closed, so the layout reflects what was
        // stored.
        VyrFS volume(PathOf(file), true);
        VyrFS::FileTable& table = *volume.GetFileTable();
        layout.dataStart = table.GetDevice().GetSuperBlock().DataStart();
        layout.length = table.GetDevice().GetContainerBytes();
        // Tries the path as a folder first, then as a file, and releases whichever was opened. A
        // path that opens as neither gets no key, as with the manifest when none was written.
        auto note = [&layout, &table](const std::string& path)
        {
            if (VyrFS::Folder* folder = table.OpenFolder(path))
            {
                layout.inodes[path] = folder->inodeNumber;
                table.Release(folder);
            }
            else if (VyrFS::File* opened = table.OpenFile(path))
            {
                layout.inodes[path] = opened->inodeNumber;
                table.Release(opened);
            }
        };
        note("");
        note(VyrFS::kManifestName);
        for (const VersionOneEntry& entry : entries)
        {
            std::string path = entry.path;
            while (!path.empty() && path.back() == '/')
                path.pop_back();
            // Notes each folder on the way too: "a/b/c.txt" notes "a" and "a/b" here, and the
            // whole path after the loop. Folders shared by several entries simply set the same key
            // again.
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                note(path.substr(0, slash));
            note(path);
        }
    }
    // Comes after the last mount here, so building runs on the usual magic, and before the split,
    // so the parts carry the new one. At most five bytes are replaced, which leaves the fields
    // behind them alone.
    if (options.magic != "VyrFS")
        PatchBytes(file, 0, options.magic.substr(0, 5));
    if (options.partSize != 0)
        Split(file, options.partSize);
    return layout;
}
// The inode table is itself kept in blocks, so the record's offset in the table is split into a
// table block, looked up for its place in the container, and a rest within it. If records took 128
// bytes and blocks 4096, inode 40 would start at byte 5120: table block 1, offset 1024.
uint64_t VersionOneRecordPosition(const juce::File& file, uint64_t inodeNumber)
{
    VyrFS volume(PathOf(file), true);
    if (volume.GetFileTable() == nullptr)
        Fail("cannot mount " + file.getFullPathName().toStdString());
    VyrFS::INodeTable& table = volume.GetFileTable()->GetINodeTable();
    const VyrFS::SuperBlock& superBlock = table.GetDevice().GetSuperBlock();
    const uint64_t byte = inodeNumber * VyrFS::SuperBlock::kInodeBytes;
    return superBlock.BlockPosition(table.GetBlockOfInodes(byte / superBlock.blockSize)) + byte % superBlock.blockSize;
}

// Needs no table lookup, as the number already counts the container's blocks; the superblock alone
// turns it into a byte position.
uint64_t VersionOneBlockPosition(const juce::File& file, uint64_t block)
{
    VyrFS volume(PathOf(file), true);
    if (volume.GetFileTable() == nullptr)
        Fail("cannot mount " + file.getFullPathName().toStdString());
    return volume.GetFileTable()->GetDevice().GetSuperBlock().BlockPosition(block);
}
} // namespace vyr::test
