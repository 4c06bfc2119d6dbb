#pragma once

#include "Vyr/Engine/Layers/LayerNodePool.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <boost/intrusive/list.hpp>
#include <boost/intrusive/set.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vyr
{
class BasicSynthElement;
class Element;
class HandleExclusiveGroupInterface;
class VoiceSource;

/** One exclusive group a voice joined: the table it is listed in and the group number it was listed under,
    kept so that the voice leaves exactly that entry even when the group number has changed since. */
struct LayerVoiceGroupEntry
{
    HandleExclusiveGroupInterface* table = nullptr;
    /** The element holding the table; compared, never followed: the voice leaves a table held above
        another layer only while its part still stands under it. */
    const Element* holder = nullptr;
    /** The keygroup or part whose group the voice joined. */
    const BasicSynthElement* member = nullptr;
    std::int32_t group = 0;
};

/*  Every voice of a layer, from its acquisition until it is freed, in three views kept in step: acquisition
    order (the front is the oldest voice), by the key of the start event and by note id (equal keys and equal
    ids in insertion order, so ranges of one key or one note id are oldest first).

    The set holds one reference to each voice context: freeing a node drops it, and the context goes back to
    its pool when nobody else holds it. Nodes come from the layer's node pool, so inserting and erasing never
    allocate once the pool has grown to the layer's largest number of voices.

    The acquisition order is also kept packed, as an array of the nodes (Packed): the voice loop reads the
    nodes a few voices ahead of its turn from it, where the list would have it follow each node's link and
    test each for the end. kPackedTail entries past the last node name the quiet node, which names no line
    and no data, so that the loop's looks ahead need no test either. The array grows with the node pool, a
    chunk's worth at a time.

    Threads: the layer's (the audio thread while rendering); no lock. */
class LayerVoiceSet
{
  public:
    /** What the voice loop reads of every voice at every block (the order hook, the voice, its source, its
        record and how far it has rendered) shares the node's first cache line: a node starts on a line of
        its own. The lines a block by the record reads follow on the next two, the voice's own on one and
        those the voices of its source share on the other, so that the loop asks for a steady voice's lines
        from those two lines alone; the lines its source's way reads after them. */
    struct alignas(64) Node
    {
        /** The lines a voice's blocks by its record read, of one kind (SteadyLinesOf), written out on a line
            of the node: entries not named point at the node itself, which the loop has in cache, so that the
            loop asks for all of them with no count. */
        static constexpr std::size_t kSteadyLines = 8;
        using SteadyLines = std::array<const void*, kSteadyLines>;

        Node(VoiceContextRef context, VoiceSource* player) noexcept
            : voice(std::move(context)), source(player), key(voice->GetKey()), noteId(voice->GetNoteId())
        {
            ClearSteadyLines();
        }
        /** The quiet node's: no voice, no source. */
        struct QuietTag
        {
        };
        explicit Node(QuietTag) noexcept : source(nullptr), key(-1), noteId(-1)
        {
            ClearSteadyLines();
        }

        /** Both steady lists back to none named. */
        void ClearSteadyLines() noexcept
        {
            ownSteadyLines.fill(this);
            sharedSteadyLines.fill(this);
            steadyShared = false;
        }

        boost::intrusive::list_member_hook<> orderHook;
        VoiceContextRef voice;
        VoiceSource* source;
        /** The source's record of the voice's steady blocks (VoiceSource::GetSteadyBlock), asked for with the
            lines; null before, or without one. */
        VoiceSteadyBlock* steady = nullptr;
        /** Where the voice keeps the address of its next block's first data line (VoiceSource::
            GetVoiceNextRead), or kNoNextRead: read as the voice before renders. */
        const void* const* nextRead = &kNoNextRead;
        /** The frames of the current block the voice has rendered, from the block's start: voices an event
            does not concern render on past it, so the voices of one layer stand at different frames. */
        std::uint32_t renderedTo = 0;
        /** Taken by a note-on that concerned no other voice: the voice may start before the voices ahead of
            it have rendered up to its note. */
        bool startsAlone = false;
        std::uint8_t numGroups = 0;
        bool linesNamed = false;
        /** How many of `lines` are named: the source names them from the front. */
        std::uint8_t lineCount = 0;
        /** The source named the lines its record's blocks read (VoiceSource::NameVoiceLines): the two steady
            lists hold them. Without, the loop asks for all the named lines of a steady voice too. */
        bool steadyNamed = false;
        /** The voice's last block was rendered by its source's record (its kernel's block): the next mostly
            is too. */
        bool steadyLast = false;
        /** The shared steady list names a line: without, the loop leaves the node's third line unread. */
        bool steadyShared = false;
        /** The lines were named again after the voice's first block by the record (Layer::NameNodeLines). */
        bool steadyRenamed = false;
        /** The lines a block by the record reads that no other voice of the source names (the voice's own
            states, its context), asked for a voice ahead whenever its last block went by the record; and
            those another voice of its source names too (the source's own fields, the sample's), asked for
            only when the voice before it plays from another source, whose render has not just read them. */
        alignas(64) SteadyLines ownSteadyLines;
        alignas(64) SteadyLines sharedSteadyLines;
        /** The lines the voice's blocks read, named by the source after the voice's first block (none
            before): the voice loop asks for them a voice ahead when its last block went the source's way. */
        alignas(64) VoiceSource::VoiceLines lines{};
        /** Copied at insertion: the views are ordered by them. */
        std::int32_t key;
        std::int32_t noteId;
        boost::intrusive::set_member_hook<> keyHook;
        boost::intrusive::set_member_hook<> noteIdHook;
        /** Keygroup level first, then part level. */
        std::array<LayerVoiceGroupEntry, 2> groups;
    };

    /** Where a node without a next read points its `nextRead`: at a null address, so that the voice loop
        tests the address alone. */
    static constexpr const void* kNoNextRead = nullptr;
    /** Entries past the last node in Packed, each the quiet node: as far as the voice loop looks ahead. */
    static constexpr std::size_t kPackedTail = 4;

  private:
    struct KeyOf
    {
        using type = std::int32_t;
        type operator()(const Node& node) const noexcept { return node.key; }
    };
    struct NoteIdOf
    {
        using type = std::int32_t;
        type operator()(const Node& node) const noexcept { return node.noteId; }
    };

  public:
    using OrderList = boost::intrusive::list<
        Node, boost::intrusive::member_hook<Node, boost::intrusive::list_member_hook<>, &Node::orderHook>,
        boost::intrusive::constant_time_size<true>>;
    using KeyView = boost::intrusive::multiset<
        Node, boost::intrusive::member_hook<Node, boost::intrusive::set_member_hook<>, &Node::keyHook>,
        boost::intrusive::key_of_value<KeyOf>>;
    using NoteIdView = boost::intrusive::multiset<
        Node, boost::intrusive::member_hook<Node, boost::intrusive::set_member_hook<>, &Node::noteIdHook>,
        boost::intrusive::key_of_value<NoteIdOf>>;

    /** Room for a chunk of nodes in the packed order. Threads: any but the audio thread. */
    LayerVoiceSet();
    ~LayerVoiceSet() { Clear(); }
    LayerVoiceSet(const LayerVoiceSet&) = delete;
    LayerVoiceSet& operator=(const LayerVoiceSet&) = delete;

    /** Files an initialised voice at the end of the acquisition order (its key and note id are read now);
        null when no node could be had. */
    Node* Insert(VoiceContextRef voice, VoiceSource* source);
    /** Unlinks the node from the three views and frees it, dropping the set's reference. */
    void Erase(Node& node) noexcept;
    /** Erases every node. */
    void Clear() noexcept;

    OrderList& InOrder() noexcept { return order; }
    const OrderList& InOrder() const noexcept { return order; }
    std::pair<KeyView::iterator, KeyView::iterator> WithKey(std::int32_t key)
    {
        return byKey.equal_range(key);
    }
    std::pair<NoteIdView::iterator, NoteIdView::iterator> WithNoteId(std::int32_t noteId)
    {
        return byNoteId.equal_range(noteId);
    }
    /** The node of a voice in the set, or null. */
    Node* Find(const VoiceContext& voice);

    std::size_t Size() const noexcept { return order.size(); }
    bool Empty() const noexcept { return order.empty(); }
    /** Room for `voices` voices in the node pool and the packed order, so that no insertion below that count
        takes memory from the heap. False when the heap refuses. Threads: any but the audio thread, with the
        layer's voice lock. */
    bool Reserve(std::size_t voices);
    /** The nodes in acquisition order (Size of them, the same order as InOrder), then kPackedTail times the
        quiet node: no voice, no source, no named line, no next read (kNoNextRead). Valid until the next
        insertion; an erasure moves the entries after the erased one down by one. */
    Node* const* Packed() const noexcept { return packed.data(); }

  private:
    /** Takes the node out of the three views and frees it; the packed order is the caller's. */
    void Unlink(Node& node) noexcept;
    static Node& QuietNode() noexcept;

    LayerNodePool<Node> pool;
    std::vector<Node*> packed;
    OrderList order;
    KeyView byKey;
    NoteIdView byNoteId;
};
} // namespace vyr
