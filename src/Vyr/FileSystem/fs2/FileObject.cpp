/*
 * Turns stored records into objects and back. The factory reads a 32-bit tag, translates it for
 * the container's version, makes an object with the creator registered for that tag and lets it
 * read its own fields; writing starts from the reverse translation. Handles hold only an id and
 * resolve it through the file system, which calls the factory for a record it does not hold yet.
 */
#include "Vyr/FileSystem/fs2/FileObject.h"

#include "Vyr/FileSystem/fs2/BPTree.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/FileSystem/fs2/Nodes.h"

#include <mutex>

namespace vyr::fs2
{
uint32_t tags::stored(uint32_t tag, uint32_t version)
{
    if (version > 2)
        return tag;
    for (uint32_t index = 0; index < std::size(kAll); ++index)
    {
        // In version 2 the directory tag, at index 2, is stored as 0x32465956 + 2 = 0x32465958.
        if (kAll[index] == tag)
            return kHeader + index;
    }
    return tag;
}

uint32_t tags::fromStored(uint32_t value, uint32_t version)
{
    if (version > 2)
    {
        for (uint32_t tag : kAll)
        {
            if (tag == value)
                return tag;
        }
        return 0;
    }
    // A value below kHeader wraps to a huge unsigned index, so the one comparison below rejects
    // values on both sides of the range.
    const uint32_t index = value - kHeader;
    return index < std::size(kAll) ? kAll[index] : 0;
}

void FileObject::writeTo(juce::OutputStream& stream)
{
    writeU32(stream, tags::stored(typeId, fileSystem->getVersion()));
}

bool FileObject::readFrom(juce::InputStream&)
{
    return true;
}

std::shared_ptr<FileObject> HandleBase::getShared() const
{
    if (isEmpty())
        return nullptr;
    return fileSystem_->internalGetFileObject(id_);
}

void HandleBase::remove()
{
    std::shared_ptr<FileObject> object = getShared();
    // The flag lives on the shared object, so a second handle to the same record does not remove
    // its contents again.
    if (object != nullptr && !object->removed)
    {
        object->removeContents();
        object->removed = true;
        fileSystem_->freeObject(id_);
    }
    reset();
}

FileObjectFactory& FileObjectFactory::instance()
{
    static FileObjectFactory factory;
    static std::once_flag registered;
    std::call_once(registered,
                   []
                   {
                       factory.registerCreator(tags::kHeader, [](FileSystem* fs) { return std::make_unique<Header>(fs); });
                       factory.registerCreator(tags::kFile, [](FileSystem* fs) { return std::make_unique<File>(fs); });
                       factory.registerCreator(tags::kDirectory,
                                               [](FileSystem* fs) { return std::make_unique<Directory>(fs); });
                       BPTree::registerCreators(factory);
                   });
    return factory;
}

void FileObjectFactory::registerCreator(uint32_t tag, Creator creator)
{
    creators_.emplace(tag, std::move(creator));
}

std::unique_ptr<FileObject> FileObjectFactory::createFromStream(FileSystem* fileSystem, juce::InputStream& stream) const
{
    uint32_t value = 0;
    if (!readU32(stream, value))
        return nullptr;
    // While the header itself is being read the version counts as 3. That suits version 2 as well:
    // the header has index 0, so its stored tag is the same in both.
    const uint32_t tag = tags::fromStored(value, fileSystem->getVersion());
    const auto found = creators_.find(tag);
    if (tag == 0 || found == creators_.end())
        return nullptr;
    std::unique_ptr<FileObject> object = found->second(fileSystem);
    if (object == nullptr || !object->readFrom(stream))
        return nullptr;
    return object;
}
} // namespace vyr::fs2
