#pragma once

#include "Vyr/FileSystem/fs2/FileObject.h"
#include "Vyr/FileSystem/fs2/Nodes.h"

#include <string>
#include <vector>

namespace vyr::fs2
{
/** A folder's index: a B+ tree from entry names to INode ids, its nodes records of the container. The
    system only reads trees; builders of containers fill them. Entries are in byte order of their UTF-8
    names (code point order); in an inner node child i holds the names from entry i - 1 up to, not
    including, entry i, and the leaves are chained from the first to the last.

    A damaged container may hold entry counts that cannot fit, or children and leaf links that form a
    cycle: such a node does not read (nothing found, nothing listed past it), and a descent or a walk of
    the leaves stops once it has passed through more node bytes than the container holds.

    Threads: any, once read. */
class BPTree : public FileObject
{
  public:
    static constexpr uint64_t kRecordBytes = 28;
    /** Name field and INode id. */
    static constexpr uint64_t kEntryBytes = 264;

    struct Entry
    {
        std::string name;
        Handle<INode> node;
    };

    class LeafNode;

    class Node : public FileObject
    {
      public:
        Node(FileSystem* fileSystem, uint32_t typeId, bool leaf) : FileObject(fileSystem, typeId), leaf(leaf) {}
        static bool accepts(uint32_t tag) { return tag == tags::kInnerNode || tag == tags::kLeafNode; }

        void writeTo(juce::OutputStream& stream) override;
        void removeContents() override;
        virtual void removeEntry(size_t index);
        virtual void print(const std::string& prefix) const;
        /** The bytes of the record with its length word, as a descent counts them. */
        uint64_t storedBytes() const;

        const bool leaf;
        std::vector<Entry> entries;

      protected:
        /** Reads the count and the entries, the count checked against the bytes left in the container for
            the entries and trailerBytes more. */
        bool readEntries(juce::InputStream& stream, uint64_t trailerBytes);
    };

    class InnerNode : public Node
    {
      public:
        explicit InnerNode(FileSystem* fileSystem);
        static bool accepts(uint32_t tag) { return tag == tags::kInnerNode; }

        void writeTo(juce::OutputStream& stream) override;
        bool readFrom(juce::InputStream& stream) override;
        void removeContents() override;
        void removeEntry(size_t index) override;
        void print(const std::string& prefix) const override;

        /** One more than the entries. */
        std::vector<Handle<Node>> children;
    };

    class LeafNode : public Node
    {
      public:
        explicit LeafNode(FileSystem* fileSystem);
        static bool accepts(uint32_t tag) { return tag == tags::kLeafNode; }

        void writeTo(juce::OutputStream& stream) override;
        bool readFrom(juce::InputStream& stream) override;
        void removeContents() override;

        /** Stored and read, never followed. */
        uint64_t sideLink = kNoId;
        uint64_t nextLeaf = kNoId;
    };

    /** A position in the leaves: a leaf and an index into its entries. A valid position other than end()
        always names an entry (empty leaves are passed over). */
    class iterator
    {
      public:
        const Entry& operator*() const;
        const Entry* operator->() const { return &**this; }
        iterator& operator++();
        bool operator!=(const iterator& other) const { return index_ != other.index_ || leafId() != other.leafId(); }
        bool operator==(const iterator& other) const { return !(*this != other); }

      private:
        friend class BPTree;
        uint64_t leafId() const { return leafNode_ == nullptr ? kNoId : leaf_.getId(); }
        void moveTo(uint64_t id);
        void settle();
        void becomeEnd();

        Handle<LeafNode> leaf_;
        std::shared_ptr<LeafNode> leafNode_;
        uint32_t index_ = 0;
        uint64_t endLeafId_ = kNoId;
        uint32_t endIndex_ = 0;
        /** Node bytes that may still be walked before the walk must be in a cycle. */
        uint64_t budget_ = 0;
    };

    explicit BPTree(FileSystem* fileSystem);
    static bool accepts(uint32_t tag) { return tag == tags::kTree; }
    /** The tree, inner node and leaf creators. */
    static void registerCreators(FileObjectFactory& factory);

    void writeTo(juce::OutputStream& stream) override;
    bool readFrom(juce::InputStream& stream) override;
    void removeContents() override;

    /** The entry of exactly that name (byte-wise), or end(). */
    iterator find(const std::string& name) const;
    iterator begin() const;
    /** The last leaf at its entry count; without a readable last leaf, no leaf at index 0. */
    iterator end() const;

    Handle<Node> root;
    uint64_t firstLeaf = kNoId;
    uint64_t lastLeaf = kNoId;

  private:
    uint64_t walkBudget() const;
};
} // namespace vyr::fs2
