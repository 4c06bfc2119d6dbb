// The layer's voice loop walks its voices by the packed order: every voice renders each frame of the block
// once, in slices that follow on from one another, while voices start, stop, are stolen, start alone at a
// frame inside the block, or render early with their key. The packed order stays the acquisition order with
// its quiet tail, and the pass counts the voices that neither fade nor stop.
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using vyr::Event;
using vyr::LayerVoiceSet;
using vyr::VoiceContext;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

/** A fake keygroup whose voices start alone and release alone while its renders stay private, as a
    keygroup's do, logging each render's voice, offset and frames. */
class VoiceLoopLoggingKeygroup : public FakeKeygroup
{
  public:
    struct Slice
    {
        const VoiceContext* voice;
        std::uint64_t offset;
        std::uint32_t frames;
    };

    bool StartsVoicesAlone(const Event&) const noexcept override { return VoicesHaveStayedPrivate(); }
    bool ReleasesVoicesAlone() const noexcept override { return ReleasesHaveStayedPrivate(); }

    void BeginVoice(vyr::RenderContext& context, VoiceContext& voice) override
    {
        startFrames[&voice] = context.GetSubBlockOffset();
        FakeKeygroup::BeginVoice(context, voice);
    }

    void RenderVoice(vyr::RenderContext& context, VoiceContext& voice, std::uint32_t frames) override
    {
        slices.push_back({&voice, context.GetSubBlockOffset(), frames});
        FakeKeygroup::RenderVoice(context, voice, frames);
    }

    std::vector<Slice> slices;
    /** The frame each voice started at, in the block it started in. */
    std::map<const VoiceContext*, std::uint64_t> startFrames;
};

constexpr std::uint32_t kVoiceLoopBlock = 256;

/** What went wrong in the block, or nothing: the packed order against the list, the count, and each voice's
    slices, which start where it stood (0, or the frame of the note that started it) and follow on to the
    block's end, or end with the slice in which it stopped. */
std::vector<std::string> CheckVoiceLoopBlock(const LayerRig& rig, const VoiceLoopLoggingKeygroup& keygroup,
                                             const std::map<const VoiceContext*, std::uint64_t>& startFrames,
                                             const std::vector<int>& stoppingKeys)
{
    std::vector<std::string> faults;
    const LayerVoiceSet& voices = rig.layer->GetVoices();
    LayerVoiceSet::Node* const* packed = voices.Packed();
    std::size_t index = 0;
    std::int32_t counted = 0;
    for (const LayerVoiceSet::Node& node : voices.InOrder())
    {
        if (packed[index] != &node)
            faults.push_back("packed entry " + std::to_string(index) + " is not the list's node");
        ++index;
        if (!node.voice->IsStolen() && node.voice->GetState() != VoiceContext::State::Stopping)
            ++counted;
    }
    for (std::size_t tail = 0; tail < LayerVoiceSet::kPackedTail; ++tail)
    {
        const LayerVoiceSet::Node& quiet = *packed[voices.Size() + tail];
        if (quiet.voice != nullptr || quiet.source != nullptr || quiet.lineCount != 0 ||
            *quiet.nextRead != nullptr)
            faults.push_back("tail entry " + std::to_string(tail) + " is not the quiet node");
    }
    if (rig.layer->GetCountedVoices() != counted)
        faults.push_back("counted " + std::to_string(rig.layer->GetCountedVoices()) + " of " +
                         std::to_string(counted));

    std::map<const VoiceContext*, std::uint64_t> reached;
    for (const auto& slice : keygroup.slices)
    {
        auto found = reached.find(slice.voice);
        const std::uint64_t from =
            found != reached.end() ? found->second
                                   : (startFrames.count(slice.voice) != 0 ? startFrames.at(slice.voice) : 0);
        if (slice.offset != from)
            faults.push_back("a slice at " + std::to_string(slice.offset) + " where its voice stood at " +
                             std::to_string(from));
        reached[slice.voice] = slice.offset + slice.frames;
    }
    for (const LayerVoiceSet::Node& node : voices.InOrder())
    {
        const bool stops =
            std::find(stoppingKeys.begin(), stoppingKeys.end(), node.key) != stoppingKeys.end();
        if (!stops && reached[node.voice.get()] != kVoiceLoopBlock)
            faults.push_back("a voice of key " + std::to_string(node.key) + " reached " +
                             std::to_string(reached[node.voice.get()]));
    }
    return faults;
}

TEST(LayerVoiceLoopTest, EveryVoiceRendersTheBlockOnceWhileVoicesComeAndGo)
{
    struct Block
    {
        std::vector<Event> events;
        /** The keys whose voices stop at their next render. */
        std::vector<int> stoppingKeys;
    };
    struct Case
    {
        const char* name;
        std::int32_t voiceLimit;
        std::vector<Block> blocks;
    };
    // A block takes so many note-ons at most (the queue keeps room for the layer's own events).
    const auto manyNotes = [](int first, int count)
    {
        std::vector<Event> events;
        for (int i = first; i < first + count; ++i)
            events.push_back(NoteOn(0, i % 128, 1 + i / 128));
        return events;
    };
    const std::vector<Case> cases = {
        // Past a chunk of nodes (the packed order grows), then a third stop in one pass: the first, some in
        // the middle and the last of the order among them.
        {"more voices than a node chunk",
         400,
         {{manyNotes(0, 200), {}},
          {manyNotes(200, 100), {}},
          {{}, {0, 3, 6, 42, 43, 99, 105, 126, 127}},
          {{}, {}}}},
        // Two voices over the limit: the oldest fade, counted out, and end as their fades run out.
        {"voices stolen",
         4,
         {{{NoteOn(0, 60), NoteOn(0, 61), NoteOn(0, 62), NoteOn(0, 63)}, {}},
          {{NoteOn(64, 64), NoteOn(64, 65)}, {}},
          {{}, {}},
          {{}, {}}}},
        // Note-ons that start their voices alone, at frames inside the block: the others render past them.
        {"voices added alone inside the block",
         16,
         {{{NoteOn(0, 60), NoteOn(0, 61)}, {}},
          {{NoteOn(100, 62), NoteOn(180, 63)}, {}},
          {{NoteOn(17, 64)}, {61}},
          {{}, {}}}},
        // Note-offs that concern only their key render its voices up to them, early; the key's voice that
        // stops there is freed by the early render.
        {"a key's voices rendered early",
         16,
         {{{NoteOn(0, 60), NoteOn(0, 61), NoteOn(0, 62), NoteOn(0, 63)}, {}},
          {{}, {}},
          {{NoteOff(90, 61), NoteOff(200, 62)}, {62}},
          {{NoteOff(30, 60), NoteOn(40, 70)}, {}},
          {{}, {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayerRig rig(48000.0f, c.voiceLimit);
        auto& keygroup = static_cast<VoiceLoopLoggingKeygroup&>(rig.Add(new VoiceLoopLoggingKeygroup()));
        keygroup.slices.reserve(4096);
        for (std::size_t b = 0; b < c.blocks.size(); ++b)
        {
            SCOPED_TRACE("block " + std::to_string(b));
            const Block& block = c.blocks[b];
            keygroup.endingKeys = block.stoppingKeys;
            keygroup.slices.clear();
            keygroup.startFrames.clear();
            rig.Render(block.events, kVoiceLoopBlock);
            const std::vector<std::string> faults =
                CheckVoiceLoopBlock(rig, keygroup, keygroup.startFrames, block.stoppingKeys);
            EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
        }
        if (std::string(c.name) == "more voices than a node chunk")
            EXPECT_LT(rig.layer->GetVoiceCount(), 300u) << "the stopping voices were freed";
    }
}
} // namespace
