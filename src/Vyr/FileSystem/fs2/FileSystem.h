#pragma once

#include "Vyr/FileSystem/fs2/FileObject.h"
#include "Vyr/FileSystem/fs2/Nodes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vyr
{
class Crypter;
}

namespace vyr::fs2
{
class ContainerFile;
class ContainerWriter;

/** A version-2 sound-bank container (".vyf"): a heap of typed records addressed by offset, a header at 0
    naming the root folder, an index tree per folder, names and data optionally enciphered, and an MD5
    digest of bytes 24 to the end in the header.

    Opened read-only, nothing is ever written: the file is read with positional reads only. Every record
    is read once, on demand, and kept until the file system closes. Everything read is checked against the
    container's length before it sizes anything; a record that does not read is absent.

    Writable (builders of containers only): a missing or empty file becomes a new, empty container;
    records registered with registerObject are written to their ids when the file system closes, and the
    digest after them. An existing file that is not a container is left alone (not valid).

    Threads: a read-only file system serves any number of threads at once (its object map is locked for
    the look-up only, never during a read). A writable one is built on one thread. */
class FileSystem
{
  public:
    static constexpr uint32_t kNewestVersion = 3;

    /** newContainerVersion: the version of a container created here (2 or 3). */
    FileSystem(const juce::File& file, bool readOnly, uint32_t newContainerVersion = kNewestVersion);
    ~FileSystem();

    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /** A header of version 2 or 3 was read (or created). */
    bool isValid() const;
    /** The header's version; 3 while there is none. */
    uint32_t getVersion() const;
    bool isReadOnly() const noexcept { return readOnly_; }
    const juce::File& getFile() const noexcept { return file_; }

    /** The node at a '/'-separated path from the root folder (empty components skipped); empty when a
        component is missing, when the path goes through a file, or when it comes back to a folder it
        passed (a damaged container's folders may form a cycle). folders, when given, receives the ids of
        the folders passed, the root first. */
    Handle<INode> lookup(std::string_view path, std::vector<uint64_t>* folders = nullptr);
    Handle<Header> getHeader() const { return header_; }

    /** The record at id, read on first request; null when it is past the end, of no known type, or does
        not read. */
    std::shared_ptr<FileObject> internalGetFileObject(uint64_t id);
    /** Enters an object made by a builder under its id (replacing any). */
    void registerObject(uint64_t id, std::shared_ptr<FileObject> object);
    /** Records and data are never freed. */
    void freeObject(uint64_t) {}
    void freeData(uint64_t) {}

    // ---- Writing side --------------------------------------------------------------------------------

    Handle<Header> createHeader(const std::string& name);
    /** A new folder with an empty tree. */
    Handle<Directory> createDirectory(const std::string& name);
    /** Reserves room for a record of size bytes (rounded up to 16 in version 2, to 17 from version 3) after
        a length word; returns the record's id. kNoId when read-only. */
    uint64_t allocate(uint64_t size);
    /** Null when read-only. */
    juce::OutputStream* getOutputStream() const noexcept;
    /** Whether names of new records are enciphered (header and file system together). */
    void setNamesEnciphered(bool enciphered);

    // ---- Ciphers and digest ----------------------------------------------------------------------------

    /** A new header cipher for a container of that volume name and version. */
    static std::unique_ptr<Crypter> SelectCipher(const std::string& volumeName, uint32_t version);
    /** The named cipher keyed with keyText; none for an empty key or an unknown name. */
    void setContentCipher(const std::string& cipherName, const std::string& keyText);
    std::shared_ptr<const Crypter> getHeaderCipher() const;
    std::shared_ptr<const Crypter> getContentCipher() const;
    /** The header cipher when names are enciphered, else null. */
    const Crypter* getNameCipher() const;

    /** MD5 of bytes 24 to the end; false when the file cannot be read. Writes two lines to standard output. */
    bool ComputeChecksum(std::array<uint8_t, 16>& digest);
    /** The digest equals the header's. */
    bool VerifyChecksum();

    /** The open container file that data streams share; null when it could not be opened. */
    std::shared_ptr<ContainerFile> getContainerFile() const { return container_; }
    /** The container's length in bytes (written data included). */
    uint64_t getContainerLength() const;

  private:
    void fillTo(uint64_t position);
    void writeBack();

    juce::File file_;
    bool readOnly_;
    std::unique_ptr<ContainerWriter> output_;
    std::shared_ptr<ContainerFile> container_;
    uint64_t containerLength_ = 0;

    Handle<Header> header_;
    std::shared_ptr<Header> headerObject_;
    bool namesEnciphered_ = true;

    /** A stretch of a read-only container read ahead for the records after the one that caused the read:
        the records of a folder's entries lie mostly one after the other, and reading each with a system
        call of its own made the first listing of a large bank slow. */
    struct RecordBlock
    {
        uint64_t start = 0;
        std::vector<uint8_t> bytes;
    };
    /** The block that holds id, read now unless the last one holds it; null when nothing reads. */
    std::shared_ptr<const RecordBlock> getRecordBlock(uint64_t id, uint64_t length);

    mutable std::recursive_mutex objectLock_;
    std::map<uint64_t, std::shared_ptr<FileObject>> objects_;
    /** Read-only containers only (a written one changes under it); guarded by objectLock_. */
    std::shared_ptr<const RecordBlock> recordBlock_;
    std::shared_ptr<const Crypter> headerCipher_;
    std::shared_ptr<const Crypter> contentCipher_;
};
} // namespace vyr::fs2
