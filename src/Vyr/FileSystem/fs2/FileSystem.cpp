/*
 * Opens or creates a container and hands out its records as shared objects. The constructor loads
 * the header at id 0, which gives the version, the header cipher and the root folder; later
 * requests go through internalGetFileObject, which keeps each loaded object in objects_. In a
 * writable container, allocate reserves room and writes only a length word, while the records stay
 * in memory until the destructor calls writeBack. That writes them by ascending id and then the
 * digest, which needs all other bytes in the file first.
 */
#include "Vyr/FileSystem/fs2/FileSystem.h"

#include "Vyr/FileSystem/Ciphers/BlowFish.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/Ciphers/StreamCypher.h"
#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"
#include "Vyr/FileSystem/fs2/NameField.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace vyr::fs2
{
namespace
{
constexpr int kOutputBufferBytes = 0x8000;
constexpr size_t kLongestNewName = 255;
constexpr size_t kFillChunkBytes = 256;
/** Large enough for hundreds of small records, small enough to cost little where records lie far apart. */
constexpr uint64_t kRecordBlockBytes = 0x4000;
constexpr const char* kRootFolderName = "Root";
} // namespace

FileSystem::FileSystem(const juce::File& file, bool readOnly, uint32_t newContainerVersion)
    : file_(file), readOnly_(readOnly)
{
    if (!readOnly_)
    {
        if (!file_.exists())
            file_.create();
        // The writer is opened before the reader below, so that a new file is already there when
        // it is opened for reading.
        output_ = ContainerWriter::open(file_, kOutputBufferBytes);
    }
    container_ = ContainerFile::open(file_);
    containerLength_ = container_ != nullptr ? container_->length() : 0;

    header_ = Handle<Header>(this, 0);
    // Loading the header takes the same path as any record, so container_ and containerLength_
    // have to be set by now.
    headerObject_ = header_.get();
    if (headerObject_ != nullptr)
    {
        namesEnciphered_ = headerObject_->namesEnciphered;
        // The key can depend on the header's name and version, so the cipher is chosen only after
        // the header is read. Until then getHeaderCipher and getNameCipher return null.
        headerCipher_ = SelectCipher(headerObject_->name, headerObject_->version);
        return;
    }
    // Only a missing or empty file becomes a new container: anything else is someone's data.
    if (readOnly_ || output_ == nullptr || container_ == nullptr || containerLength_ != 0)
    {
        // With headerObject_ null as well, the destructor skips writeBack and the file's contents
        // stay as they are.
        header_.reset();
        return;
    }
    const std::string name =
        file_.getFileNameWithoutExtension().substring(0, int(kLongestNewName)).toStdString();
    header_ = createHeader(name);
    headerObject_ = header_.get();
    // Set before the root folder is created, because allocate rounds sizes according to this
    // version.
    headerObject_->version = newContainerVersion == 2 ? 2 : kNewestVersion;
    headerCipher_ = SelectCipher(name, headerObject_->version);
    headerObject_->namesEnciphered = namesEnciphered_;
    headerObject_->root = createDirectory(kRootFolderName);
}

FileSystem::~FileSystem()
{
    if (!readOnly_ && output_ != nullptr && headerObject_ != nullptr)
        writeBack();
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    headerObject_.reset();
    objects_.clear();
}

bool FileSystem::isValid() const
{
    return headerObject_ != nullptr && headerObject_->version >= 2 && headerObject_->version <= 3;
}

uint32_t FileSystem::getVersion() const
{
    return headerObject_ != nullptr ? headerObject_->version : kNewestVersion;
}

uint64_t FileSystem::getContainerLength() const
{
    if (readOnly_ || container_ == nullptr)
        return containerLength_;
    // Bytes still in the writer's buffer are not part of the file's length. fillTo relies on this
    // flush to start at the true end and not overwrite data with noise.
    if (output_ != nullptr)
        output_->flush();
    return container_->length();
}

std::shared_ptr<FileObject> FileSystem::internalGetFileObject(uint64_t id)
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock_);
        const auto found = objects_.find(id);
        if (found != objects_.end())
            return found->second;
    }
    if (container_ == nullptr)
        return nullptr;
    const uint64_t length = getContainerLength();
    // This also turns away kNoId, which is the largest 64-bit value.
    if (id >= length)
        return nullptr;
    // Read without the lock: two threads may read the same record at once; the first one kept wins.
    const std::shared_ptr<const RecordBlock> block = readOnly_ ? getRecordBlock(id, length) : nullptr;
    const size_t offset = block != nullptr ? size_t(id - block->start) : 0;
    // The local block pointer keeps the bytes alive while the stream parses them, even if another
    // thread replaces recordBlock_ meanwhile.
    RecordStream stream(*container_, id, length, block != nullptr ? block->bytes.data() + offset : nullptr,
                        block != nullptr ? block->bytes.size() - offset : 0);
    std::shared_ptr<FileObject> object = FileObjectFactory::instance().createFromStream(this, stream);
    if (object == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    return objects_.emplace(id, std::move(object)).first->second;
}

std::shared_ptr<const FileSystem::RecordBlock> FileSystem::getRecordBlock(uint64_t id, uint64_t length)
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock_);
        // The start is compared first because the unsigned difference would wrap for a smaller id.
        // A full block starting at 0x1000 serves ids 0x1000 to 0x4FFF.
        if (recordBlock_ != nullptr && id >= recordBlock_->start &&
            id - recordBlock_->start < recordBlock_->bytes.size())
            return recordBlock_;
    }
    auto block = std::make_shared<RecordBlock>();
    block->start = id;
    block->bytes.resize(size_t(std::min<uint64_t>(kRecordBlockBytes, length - id)));
    // Cuts the block to the bytes actually read. A failed read leaves it empty, and the caller
    // then parses the record from the file without a block.
    block->bytes.resize(container_->read(id, block->bytes.data(), block->bytes.size()));
    if (block->bytes.empty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    recordBlock_ = block;
    return block;
}

void FileSystem::registerObject(uint64_t id, std::shared_ptr<FileObject> object)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    objects_[id] = std::move(object);
}

Handle<INode> FileSystem::lookup(std::string_view path, std::vector<uint64_t>* folders)
{
    if (headerObject_ == nullptr)
        return {};
    std::vector<uint64_t> passed;
    Handle<INode> current(headerObject_->root);
    size_t start = 0;
    // The bound includes path.size() so that the last component is handled: for "a/b" start goes
    // 0, 2, 4, and the loop ends after "b". An empty path makes one pass with an empty component
    // and yields the root.
    while (start <= path.size())
    {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty())
            continue;
        const std::shared_ptr<INode> node = current.get();
        if (node == nullptr || node->kind != INode::kFolderKind)
            return {};
        passed.push_back(current.getId());
        current = static_cast<const Directory&>(*node).find(std::string(component));
        const std::shared_ptr<INode> next = current.get();
        // Only folders are compared with the ids passed, the current parent included, so a folder
        // that lists itself is refused too.
        if (next == nullptr ||
            (next->kind == INode::kFolderKind && std::find(passed.begin(), passed.end(), current.getId()) != passed.end()))
            return {};
    }
    if (folders != nullptr)
    {
        // The id of the node found is added last, whatever its kind. When the look-up fails,
        // folders is left untouched.
        passed.push_back(current.getId());
        *folders = std::move(passed);
    }
    return current;
}

// ---- Writing side -----------------------------------------------------------------------------------------

juce::OutputStream* FileSystem::getOutputStream() const noexcept
{
    return output_.get();
}

Handle<Header> FileSystem::createHeader(const std::string& name)
{
    auto header = std::make_shared<Header>(this);
    header->version = kNewestVersion;
    header->namesEnciphered = true;
    header->name = name;
    header->nextFree = Header::kFirstAllocation;
    // Nothing is written here: the header exists only in the object map until writeBack.
    registerObject(0, header);
    return Handle<Header>(this, 0);
}

Handle<Directory> FileSystem::createDirectory(const std::string& name)
{
    const uint64_t id = allocate(Directory::kRecordBytes);
    if (id == kNoId)
        return {};
    registerObject(id, std::make_shared<Directory>(this, name));
    return Handle<Directory>(this, id);
}

uint64_t FileSystem::allocate(uint64_t size)
{
    // The upper limit on size keeps the rounding and the sum for nextFree from overflowing through
    // a huge request.
    if (readOnly_ || output_ == nullptr || headerObject_ == nullptr || size > (uint64_t(1) << 48))
        return kNoId;
    // A size of 20 becomes 32 in version 2 and 34 in version 3; an exact multiple stays as it is.
    const uint64_t rounded = getVersion() <= 2 ? (size + 15) / 16 * 16 : (size + 16) / 17 * 17;
    const uint64_t position = headerObject_->nextFree;
    // Closes the gap up to the new length word. The room of an earlier record not written yet is
    // filled with noise here and overwritten by writeBack.
    fillTo(position);
    output_->setPosition(juce::int64(position));
    writeU64(*output_, rounded);
    // With position 1000 and a rounded size of 34, the length word takes 1000 to 1007, the
    // record's id is 1008 and the next free position is 1042.
    headerObject_->nextFree = position + rounded + 8;
    return position + 8;
}

void FileSystem::fillTo(uint64_t position)
{
    uint64_t length = getContainerLength();
    uint8_t noise[kFillChunkBytes];
    // The length is counted on here instead of asked for again, which would flush after each
    // chunk. A gap of 600 bytes is written as 256, 256 and 88; no gap writes nothing.
    while (length < position)
    {
        const auto count = size_t(std::min<uint64_t>(position - length, kFillChunkBytes));
        fillWithNoise(noise, count);
        for (size_t i = 0; i < count; ++i)
            noise[i] = uint8_t(noise[i] % 255);
        output_->setPosition(juce::int64(length));
        output_->write(noise, count);
        length += count;
    }
}

void FileSystem::setNamesEnciphered(bool enciphered)
{
    namesEnciphered_ = enciphered;
    if (headerObject_ != nullptr)
        headerObject_->namesEnciphered = enciphered;
}

void FileSystem::writeBack()
{
    std::map<uint64_t, std::shared_ptr<FileObject>> objects;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock_);
        // A copy of the map lets the records be written without holding the lock, and its shared
        // pointers keep the objects alive meanwhile.
        objects = objects_;
    }
    for (const auto& [id, object] : objects)
    {
        if (object == nullptr || object->removed)
            continue;
        // The map is ordered by id, so the file grows forward and only the gap before a record
        // beyond the current end needs filling.
        fillTo(id);
        output_->setPosition(juce::int64(id));
        object->writeTo(*output_);
    }
    output_->flush();
    std::array<uint8_t, 16> digest{};
    // The digest is taken from the file, not from the objects, hence the flush before it. The
    // header was written before the digest was known, so its digest bytes are overwritten in
    // place.
    if (ComputeChecksum(digest))
    {
        headerObject_->digest = digest;
        output_->setPosition(juce::int64(Header::kDigestOffset));
        output_->write(digest.data(), digest.size());
        output_->flush();
    }
}

// ---- Ciphers and digest -----------------------------------------------------------------------------------

std::unique_ptr<Crypter> FileSystem::SelectCipher(const std::string& volumeName, uint32_t version)
{
    const CipherSettings settings = CipherSettings::Get();
    // Version 2 uses one key whatever the volume is called.
    if (version <= 2)
    {
        auto cipher = std::make_unique<BlowFish>();
        cipher->SetKey(settings.containerKeyV2);
        return cipher;
    }
    // From version 3 the key is the hexadecimal text of a SHA-256 over the prefix and the volume
    // name. A different name gives a different key, so the name must be exactly the one in the
    // header.
    const std::string text = settings.containerKeyPrefixV3 + volumeName;
    const juce::String keyText = juce::SHA256(text.data(), text.size()).toHexString();
    auto cipher = std::make_unique<StreamCypher>();
    cipher->SetKey(keyText.toStdString());
    return cipher;
}

void FileSystem::setContentCipher(const std::string& cipherName, const std::string& keyText)
{
    std::shared_ptr<Crypter> cipher;
    if (!keyText.empty())
    {
        cipher = CreateCrypter(cipherName, true);
        if (cipher != nullptr)
            cipher->SetKey(keyText);
    }
    // The cipher is keyed before it is swapped in, so no thread sees it half set up. A thread
    // still using the previous one holds its own reference.
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    contentCipher_ = std::move(cipher);
}

std::shared_ptr<const Crypter> FileSystem::getHeaderCipher() const
{
    // Needs no lock, since the cipher is set only in the constructor.
    return headerCipher_;
}

std::shared_ptr<const Crypter> FileSystem::getContentCipher() const
{
    std::lock_guard<std::recursive_mutex> guard(objectLock_);
    return contentCipher_;
}

const Crypter* FileSystem::getNameCipher() const
{
    // The raw pointer is owned by the file system and must not be kept beyond it.
    return namesEnciphered_ ? headerCipher_.get() : nullptr;
}

bool FileSystem::ComputeChecksum(std::array<uint8_t, 16>& digest)
{
    if (container_ == nullptr)
        return false;
    if (output_ != nullptr)
        output_->flush();
    // Starts after the leading header bytes, and MD5 reads the stream to its end, so each call
    // reads nearly the whole file.
    RecordStream stream(*container_, Header::kDigestedFrom);
    std::cout << "computing MD5 checksum" << std::endl;
    const juce::MD5 md5(stream);
    const juce::MemoryBlock raw = md5.getRawChecksumData();
    if (raw.getSize() != digest.size())
        return false;
    std::memcpy(digest.data(), raw.getData(), digest.size());
    std::cout << "MD5: " << md5.toHexString() << std::endl;
    return true;
}

bool FileSystem::VerifyChecksum()
{
    if (headerObject_ == nullptr)
        return false;
    std::array<uint8_t, 16> digest{};
    return ComputeChecksum(digest) && digest == headerObject_->digest;
}
} // namespace vyr::fs2
