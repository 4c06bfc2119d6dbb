#include "Vyr/FileSystem/fs2/BPTree.h"

#include "Vyr/FileSystem/fs2/ContainerFile.h"
#include "Vyr/FileSystem/fs2/FileSystem.h"
#include "Vyr/FileSystem/fs2/NameField.h"

#include <algorithm>
#include <iostream>

namespace vyr::fs2
{
namespace
{
/** Length word, tag and count. */
constexpr uint64_t kNodeOverheadBytes = 16;
constexpr uint64_t kLeafTrailerBytes = 16;
} // namespace

// ---- Nodes ----------------------------------------------------------------------------------------------

void BPTree::Node::writeTo(juce::OutputStream& stream)
{
    FileObject::writeTo(stream);
    writeU32(stream, uint32_t(entries.size()));
    for (const Entry& entry : entries)
    {
        writeNameField(stream, entry.name, fileSystem->getNameCipher(), fileSystem->getVersion());
        writeU64(stream, entry.node.getId());
    }
}

bool BPTree::Node::readEntries(juce::InputStream& stream, uint64_t trailerBytes)
{
    entries.clear();
    uint32_t count = 0;
    if (!readU32(stream, count))
        return false;
    // The count is the file's word: it must fit in what is left of the container before anything is
    // sized by it.
    const juce::int64 total = stream.getTotalLength();
    const juce::int64 position = stream.getPosition();
    const uint64_t left = total > position ? uint64_t(total - position) : 0;
    const uint64_t needed = uint64_t(count) * kEntryBytes + trailerBytes;
    if (needed > left)
        return false;
    entries.reserve(count);
    const Crypter* cipher = fileSystem->getNameCipher();
    const uint32_t version = fileSystem->getVersion();
    for (uint32_t i = 0; i < count; ++i)
    {
        std::optional<std::string> name = readNameField(stream, cipher, version);
        uint64_t id = 0;
        if (!name || !readU64(stream, id))
            return false;
        entries.push_back(Entry{std::move(*name), Handle<INode>(fileSystem, id)});
    }
    return true;
}

uint64_t BPTree::Node::storedBytes() const
{
    const uint64_t trailer = leaf ? kLeafTrailerBytes : (entries.size() + 1) * 8;
    return kNodeOverheadBytes + entries.size() * kEntryBytes + trailer;
}

void BPTree::Node::removeContents()
{
    for (Entry& entry : entries)
        entry.node.remove();
    entries.clear();
}

void BPTree::Node::removeEntry(size_t index)
{
    if (index >= entries.size())
        return;
    entries[index].node.remove();
    entries.erase(entries.begin() + std::ptrdiff_t(index));
}

void BPTree::Node::print(const std::string& prefix) const
{
    std::cerr << prefix << "( ";
    for (const Entry& entry : entries)
        std::cerr << entry.name << " ";
    std::cerr << ")" << std::endl;
}

BPTree::InnerNode::InnerNode(FileSystem* fileSystem) : Node(fileSystem, tags::kInnerNode, false), children(1) {}

void BPTree::InnerNode::writeTo(juce::OutputStream& stream)
{
    Node::writeTo(stream);
    for (const Handle<Node>& child : children)
        writeU64(stream, child.getId());
}

bool BPTree::InnerNode::readFrom(juce::InputStream& stream)
{
    children.clear();
    if (!readEntries(stream, 8))
        return false;
    children.reserve(entries.size() + 1);
    for (size_t i = 0; i <= entries.size(); ++i)
    {
        uint64_t id = 0;
        if (!readU64(stream, id))
            return false;
        children.emplace_back(fileSystem, id);
    }
    return true;
}

void BPTree::InnerNode::removeContents()
{
    for (Handle<Node>& child : children)
        child.remove();
    children.clear();
    Node::removeContents();
}

void BPTree::InnerNode::removeEntry(size_t index)
{
    if (index >= entries.size() || index + 1 >= children.size())
        return;
    children[index + 1].remove();
    children.erase(children.begin() + std::ptrdiff_t(index + 1));
    Node::removeEntry(index);
}

void BPTree::InnerNode::print(const std::string& prefix) const
{
    Node::print(prefix);
    for (const Handle<Node>& child : children)
    {
        if (child.isEmpty())
            continue;
        if (const std::shared_ptr<Node> node = child.get())
            node->print(prefix + "\t");
    }
}

BPTree::LeafNode::LeafNode(FileSystem* fileSystem) : Node(fileSystem, tags::kLeafNode, true) {}

void BPTree::LeafNode::writeTo(juce::OutputStream& stream)
{
    Node::writeTo(stream);
    writeU64(stream, sideLink);
    writeU64(stream, nextLeaf);
}

bool BPTree::LeafNode::readFrom(juce::InputStream& stream)
{
    return readEntries(stream, kLeafTrailerBytes) && readU64(stream, sideLink) && readU64(stream, nextLeaf);
}

void BPTree::LeafNode::removeContents()
{
    sideLink = kNoId;
    nextLeaf = kNoId;
    Node::removeContents();
}

// ---- Iterator -------------------------------------------------------------------------------------------

const BPTree::Entry& BPTree::iterator::operator*() const
{
    // settle() guarantees an entry for every position other than end(); end() has none to give.
    static const Entry none;
    if (leafNode_ == nullptr || index_ >= leafNode_->entries.size())
        return none;
    return leafNode_->entries[index_];
}

void BPTree::iterator::becomeEnd()
{
    leaf_ = Handle<LeafNode>(leaf_.getFileSystem(), endLeafId_);
    leafNode_ = endLeafId_ == kNoId ? nullptr : leaf_.get();
    index_ = endIndex_;
}

void BPTree::iterator::moveTo(uint64_t id)
{
    leaf_ = Handle<LeafNode>(leaf_.getFileSystem(), id);
    leafNode_ = leaf_.get();
    index_ = 0;
    if (leafNode_ == nullptr || leafNode_->storedBytes() > budget_)
    {
        becomeEnd();
        return;
    }
    budget_ -= leafNode_->storedBytes();
}

void BPTree::iterator::settle()
{
    while (leafNode_ != nullptr && index_ >= leafNode_->entries.size())
    {
        if (leaf_.getId() == endLeafId_ || leafNode_->nextLeaf == kNoId)
        {
            becomeEnd();
            return;
        }
        moveTo(leafNode_->nextLeaf);
    }
}

BPTree::iterator& BPTree::iterator::operator++()
{
    if (leafNode_ == nullptr)
        return *this;
    if (index_ < leafNode_->entries.size())
        ++index_;
    // The last leaf stays at its count: that is end().
    if (leaf_.getId() != endLeafId_)
        settle();
    return *this;
}

// ---- Tree -----------------------------------------------------------------------------------------------

BPTree::BPTree(FileSystem* fileSystem) : FileObject(fileSystem, tags::kTree) {}

void BPTree::registerCreators(FileObjectFactory& factory)
{
    factory.registerCreator(tags::kTree, [](FileSystem* fs) { return std::make_unique<BPTree>(fs); });
    factory.registerCreator(tags::kInnerNode, [](FileSystem* fs) { return std::make_unique<InnerNode>(fs); });
    factory.registerCreator(tags::kLeafNode, [](FileSystem* fs) { return std::make_unique<LeafNode>(fs); });
}

void BPTree::writeTo(juce::OutputStream& stream)
{
    FileObject::writeTo(stream);
    writeU64(stream, root.getId());
    writeU64(stream, firstLeaf);
    writeU64(stream, lastLeaf);
}

bool BPTree::readFrom(juce::InputStream& stream)
{
    uint64_t rootId = 0;
    if (!readU64(stream, rootId) || !readU64(stream, firstLeaf) || !readU64(stream, lastLeaf))
        return false;
    root = Handle<Node>(fileSystem, rootId);
    return true;
}

void BPTree::removeContents()
{
    firstLeaf = kNoId;
    lastLeaf = kNoId;
    root.remove();
}

uint64_t BPTree::walkBudget() const
{
    return fileSystem->getContainerLength();
}

BPTree::iterator BPTree::end() const
{
    iterator result;
    result.leaf_ = Handle<LeafNode>(fileSystem, lastLeaf);
    result.leafNode_ = result.leaf_.get();
    if (result.leafNode_ == nullptr)
    {
        result.leaf_ = Handle<LeafNode>(fileSystem, kNoId);
        result.index_ = 0;
    }
    else
        result.index_ = uint32_t(result.leafNode_->entries.size());
    result.endLeafId_ = result.leafNode_ == nullptr ? kNoId : lastLeaf;
    result.endIndex_ = result.index_;
    return result;
}

BPTree::iterator BPTree::begin() const
{
    iterator result = end();
    if (result.endLeafId_ == kNoId)
        return result;
    result.budget_ = walkBudget();
    result.moveTo(firstLeaf);
    result.settle();
    return result;
}

BPTree::iterator BPTree::find(const std::string& name) const
{
    iterator result = end();
    if (root.isEmpty())
        return result;
    uint64_t budget = walkBudget();
    Handle<Node> current = root;
    for (;;)
    {
        const std::shared_ptr<Node> node = current.get();
        if (node == nullptr || node->storedBytes() > budget)
            return result;
        budget -= node->storedBytes();
        const auto byName = [](const Entry& entry, const std::string& key) { return entry.name < key; };
        if (!node->leaf)
        {
            const auto& inner = static_cast<const InnerNode&>(*node);
            const auto above = std::upper_bound(inner.entries.begin(), inner.entries.end(), name,
                                                [](const std::string& key, const Entry& entry) { return key < entry.name; });
            const auto index = size_t(above - inner.entries.begin());
            if (index >= inner.children.size())
                return result;
            current = inner.children[index];
            continue;
        }
        const auto at = std::lower_bound(node->entries.begin(), node->entries.end(), name, byName);
        if (at == node->entries.end() || at->name != name)
            return result;
        result.leaf_ = Handle<LeafNode>(fileSystem, current.getId());
        result.leafNode_ = std::static_pointer_cast<LeafNode>(node);
        result.index_ = uint32_t(at - node->entries.begin());
        return result;
    }
}
} // namespace vyr::fs2
