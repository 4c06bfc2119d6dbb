#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vyr::fs2
{
class FileSystem;

/** Type tags: the first 32-bit value of every record. Version 3 stores them whole; version 2 stores the
    header tag plus the class's index (the order below). */
namespace tags
{
inline constexpr uint32_t kHeader = 0x32465956; // "VYF2"
inline constexpr uint32_t kFile = 0x675850e4;
inline constexpr uint32_t kDirectory = 0x2fba3632;
inline constexpr uint32_t kTree = 0x1847b398;
inline constexpr uint32_t kInnerNode = 0x4f9c82ab;
inline constexpr uint32_t kLeafNode = 0x3ca86aaf;
inline constexpr uint32_t kAll[] = {kHeader, kFile, kDirectory, kTree, kInnerNode, kLeafNode};

/** The tag as stored in a container of that version. */
uint32_t stored(uint32_t tag, uint32_t version);
/** The full tag that a stored value stands for in a container of that version; 0 when none. */
uint32_t fromStored(uint32_t value, uint32_t version);
} // namespace tags

/** "No record": ids are offsets, all ones is none. */
inline constexpr uint64_t kNoId = ~uint64_t(0);

/** A record of the container, loaded from or written to its id (the offset of its type tag).

    Threads: read once and then only read, on any thread; a writable container is built on one thread. */
class FileObject
{
  public:
    FileObject(FileSystem* fileSystem, uint32_t typeId) : typeId(typeId), fileSystem(fileSystem) {}
    virtual ~FileObject() = default;

    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    /** The record from its tag on, at the stream's position. */
    virtual void writeTo(juce::OutputStream& stream);
    /** The fields after the tag. False when the record is cut short or cannot be valid: the object is then
        not made. */
    virtual bool readFrom(juce::InputStream& stream);
    /** Gives up what the object owns in the file. */
    virtual void removeContents() {}

    uint32_t typeId;
    FileSystem* fileSystem;
    bool removed = false;
};

/** A reference to a record by id. Resolving asks the file system, which reads each record once and keeps
    it until it closes; a handle keeps no object of its own, so handles inside shared records are safe to
    resolve from several threads. A handle with no file system or the id kNoId is empty. */
class HandleBase
{
  public:
    HandleBase() = default;
    HandleBase(FileSystem* fileSystem, uint64_t id) : fileSystem_(fileSystem), id_(id) {}

    bool isEmpty() const noexcept { return fileSystem_ == nullptr || id_ == kNoId; }
    uint64_t getId() const noexcept { return id_; }
    FileSystem* getFileSystem() const noexcept { return fileSystem_; }
    /** The record, loaded on demand; null for an empty handle or a record that cannot be read. */
    std::shared_ptr<FileObject> getShared() const;
    void reset() noexcept { id_ = kNoId; }
    /** Removes the record's contents (writable containers) and resets the handle. */
    void remove();

  protected:
    FileSystem* fileSystem_ = nullptr;
    uint64_t id_ = kNoId;
};

/** A handle to a record of class T (or a class derived from it); get() is null when the record is of
    another class. T::accepts(tag) says which tags are T. */
template <typename T>
class Handle : public HandleBase
{
  public:
    Handle() = default;
    Handle(FileSystem* fileSystem, uint64_t id) : HandleBase(fileSystem, id) {}
    template <typename U>
    explicit Handle(const Handle<U>& other) : HandleBase(other.getFileSystem(), other.getId())
    {
    }

    std::shared_ptr<T> get() const
    {
        std::shared_ptr<FileObject> object = getShared();
        if (object == nullptr || !T::accepts(object->typeId))
            return nullptr;
        return std::static_pointer_cast<T>(object);
    }
};

/** Makes the object of a record's class from its tag. The six classes of the format are registered on
    first use, in the order of their version-2 indices.

    Threads: any. */
class FileObjectFactory
{
  public:
    using Creator = std::function<std::unique_ptr<FileObject>(FileSystem*)>;

    static FileObjectFactory& instance();

    /** A tag already present keeps its first creator. */
    void registerCreator(uint32_t tag, Creator creator);
    /** Reads the stored tag at the stream's position and the record after it; null for a tag that is not
        one of the format's, one without a creator, or a record that does not read. */
    std::unique_ptr<FileObject> createFromStream(FileSystem* fileSystem, juce::InputStream& stream) const;

  private:
    FileObjectFactory() = default;
    std::map<uint32_t, Creator> creators_;
};
} // namespace vyr::fs2
