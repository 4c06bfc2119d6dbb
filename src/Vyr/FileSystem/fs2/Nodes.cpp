/*
 * Writes and reads the container's fixed-size records for the header, folders and files, and opens
 * a file's data as a stream. The records lead to one another by id: the header holds the root
 * folder's, a folder its index tree's, and the tree's entries lead on to folders and files. A file
 * points to its data by offset. Field order must match between each writeTo and readFrom, but
 * readFrom starts behind the record's 4-byte tag, which has to be consumed before the call.
 */
#include "Vyr/FileSystem/fs2/Nodes.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/FileSystem/fs2/NameField.h"
#include "Vyr/FileSystem/fs2/Streams.h"

#include <algorithm>
#include <cstring>

namespace vyr::fs2
{
// ---- Header ---------------------------------------------------------------------------------------------

Header::Header(FileSystem* fileSystem) : FileObject(fileSystem, tags::kHeader) {}

// The base class's 4 bytes and 4 + 16 + 8 + 8 + 8 + 256 + 1 here make the 305 of kRecordBytes. The
// digest lands at offset 8 and the field after it at 24, so kDigestOffset and kDigestedFrom depend
// on this order.
void Header::writeTo(juce::OutputStream& stream)
{
    FileObject::writeTo(stream);
    writeU32(stream, version);
    stream.write(digest.data(), digest.size());
    writeU64(stream, reserved);
    writeU64(stream, nextFree);
    writeU64(stream, root.getId());
    uint8_t field[kNameFieldBytes];
    const size_t count = std::min(name.size(), kNameFieldBytes);
    std::memcpy(field, name.data(), count);
    // A name of 256 bytes or more fills the field and gets no 0 byte; a 5-byte name gets its 0 at
    // index 5 and 250 bytes of filler.
    if (count < kNameFieldBytes)
    {
        field[count] = 0;
        fillWithNoise(field + count + 1, kNameFieldBytes - count - 1);
    }
    stream.write(field, sizeof field);
    stream.writeByte(namesEnciphered ? 1 : 0);
}

bool Header::readFrom(juce::InputStream& stream)
{
    uint64_t rootId = 0;
    uint8_t field[kNameFieldBytes];
    uint8_t flag = 0;
    if (!readU32(stream, version) || !readBytes(stream, digest.data(), digest.size()) || !readU64(stream, reserved) ||
        !readU64(stream, nextFree) || !readU64(stream, rootId) || !readBytes(stream, field, sizeof field) ||
        !readU8(stream, flag))
        return false;
    // Set after the whole record has been read, as are the name and the flag; the fields before
    // them go straight into the members and may have changed when a short record returns false.
    root = Handle<Directory>(fileSystem, rootId);
    // Without a 0 byte, find returns the field's end and the name takes all 256 bytes.
    const auto* end = std::find(field, field + kNameFieldBytes, uint8_t(0));
    name.assign(reinterpret_cast<const char*>(field), size_t(end - field));
    namesEnciphered = flag != 0;
    return true;
}

void Header::removeContents()
{
    root.remove();
}

// ---- INode ----------------------------------------------------------------------------------------------

void INode::writeTo(juce::OutputStream& stream)
{
    FileObject::writeTo(stream);
    writeNameField(stream, name, fileSystem->getNameCipher(), fileSystem->getVersion());
}

bool INode::readFrom(juce::InputStream& stream)
{
    std::optional<std::string> text = readNameField(stream, fileSystem->getNameCipher(), fileSystem->getVersion());
    if (!text)
        return false;
    name = std::move(*text);
    return true;
}

// ---- Directory ------------------------------------------------------------------------------------------

Directory::Directory(FileSystem* fileSystem) : INode(fileSystem, tags::kDirectory, kFolderKind) {}

Directory::Directory(FileSystem* fileSystem, const std::string& folderName) : Directory(fileSystem)
{
    name = folderName;
    // One id ties the steps together: it reserves the tree record's space, registers the new tree
    // object and becomes the handle this folder stores.
    const uint64_t treeId = fileSystem->allocate(BPTree::kRecordBytes);
    fileSystem->registerObject(treeId, std::make_shared<BPTree>(fileSystem));
    tree = Handle<BPTree>(fileSystem, treeId);
}

void Directory::writeTo(juce::OutputStream& stream)
{
    INode::writeTo(stream);
    writeU64(stream, tree.getId());
}

bool Directory::readFrom(juce::InputStream& stream)
{
    uint64_t treeId = 0;
    if (!INode::readFrom(stream) || !readU64(stream, treeId))
        return false;
    tree = Handle<BPTree>(fileSystem, treeId);
    return true;
}

void Directory::removeContents()
{
    tree.remove();
}

Handle<INode> Directory::find(const std::string& entryName) const
{
    const std::shared_ptr<BPTree> index = tree.get();
    if (index == nullptr)
        return {};
    const BPTree::iterator found = index->find(entryName);
    if (found == index->end())
        return {};
    return (*found).node;
}

// ---- File -----------------------------------------------------------------------------------------------

File::File(FileSystem* fileSystem) : INode(fileSystem, tags::kFile, kFileKind) {}

void File::writeTo(juce::OutputStream& stream)
{
    INode::writeTo(stream);
    writeU64(stream, size);
    writeU64(stream, dataOffset);
    // Stored as one signed byte: -1 is written as 255 and comes back as -1 through the int8_t cast
    // in readFrom.
    stream.writeByte(char(int8_t(cipherKind)));
}

bool File::readFrom(juce::InputStream& stream)
{
    uint8_t kind = 0;
    if (!INode::readFrom(stream) || !readU64(stream, size) || !readU64(stream, dataOffset) || !readU8(stream, kind))
        return false;
    cipherKind = int8_t(kind);
    return true;
}

void File::removeContents()
{
    fileSystem->freeData(dataOffset);
}

std::unique_ptr<juce::InputStream> File::createInputStream() const
{
    std::shared_ptr<const Crypter> cipher;
    if (cipherKind == 1)
        cipher = fileSystem->getHeaderCipher();
    else if (cipherKind != 0)
        cipher = fileSystem->getContentCipher();
    if (cipherKind != 0 && cipher == nullptr)
        return nullptr;
    std::shared_ptr<ContainerFile> container = fileSystem->getContainerFile();
    if (container == nullptr)
        return nullptr;

    // Size and offset are the file's word only: the stream never reaches past the container's end.
    const uint64_t containerLength = container->length();
    // An offset at or past the container's end gives an empty stream. With a container of 10000
    // bytes, offset 9000 and size 5000, 1000 bytes are available and plainLength is 1000.
    const uint64_t available = dataOffset < containerLength ? containerLength - dataOffset : 0;
    const uint64_t plainLength = std::min(size, available);
    const uint64_t base = dataOffset < containerLength ? dataOffset : containerLength;
    if (cipherKind == 0)
        return std::make_unique<InputStream>(std::move(container), base, plainLength);

    // Deciphering needs whole blocks, so the window is rounded up past the plain length: 1000
    // plain bytes take 2 blocks, a window of 1024. If the container ends sooner, the window is cut
    // and the stream pads the last block.
    const uint64_t blocks = (plainLength + kBlockBytes - 1) / kBlockBytes;
    const uint64_t windowLength = std::min(blocks * kBlockBytes, available);
    auto window = std::make_unique<InputStream>(std::move(container), base, windowLength);
    return std::make_unique<CryptedInputStream>(std::move(window), std::move(cipher), plainLength, base,
                                                fileSystem->getVersion());
}
} // namespace vyr::fs2
