/*
 * Checks that a node pool takes its memory in chunks of kNodesPerChunk nodes, that these come from
 * the elements' huge page heap when it has capacity, and that they return when the pool is
 * destroyed. One pool lives through all the steps, so chunks stay from step to step and the
 * expected counts are totals. Each step reserves, creates, checks and deletes its nodes.
 */
#include "Vyr/Engine/Layers/LayerNodePool.h"
#include "Vyr/Utils/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
/** A node as the voice set's: on a cache line of its own, counting its destructions. */
struct alignas(64) NodePoolTestNode
{
    explicit NodePoolTestNode(int value, int* destroyed) : value(value), destroyed(destroyed) {}
    ~NodePoolTestNode() { ++*destroyed; }
    int value;
    int* destroyed;
};
} // namespace

TEST(LayerNodePoolTest, ChunksLieOnTheElementsHugePageHeapGrowthIncludedAndGoBackWithThePool)
{
    vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
    // Empty under AddressSanitizer: the chunks then come from the normal heap.
    const bool heapServes = heap.GetCapacity() > 0;
    // The heap is shared, so block counts are measured against this starting value instead of
    // zero.
    const std::size_t before = heap.GetNumBlocksOut();
    constexpr std::size_t kPerChunk = vyr::LayerNodePool<NodePoolTestNode>::kNodesPerChunk;
    int destroyed = 0;
    {
        vyr::LayerNodePool<NodePoolTestNode> pool;
        struct NodePoolStep
        {
            const char* what;
            std::size_t reserve;
            std::size_t nodes;
            std::size_t chunks;
        };
        // One node more than a full chunk forces the second. The last step reserves four chunks'
        // worth, and its nodes reach into the fourth.
        const NodePoolStep steps[] = {
            {"the first chunk, made with the pool", 0, kPerChunk, 1},
            {"a chunk taken as a node needs it", 0, kPerChunk + 1, 2},
            {"chunks reserved ahead", 4 * kPerChunk, 3 * kPerChunk + 7, 4},
        };
        for (const NodePoolStep& step : steps)
        {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(pool.Reserve(step.reserve));
            std::vector<NodePoolTestNode*> nodes;
            for (std::size_t i = 0; i < step.nodes; ++i)
                nodes.push_back(pool.New(static_cast<int>(i), &destroyed));
            EXPECT_EQ(pool.GetNumChunks(), step.chunks);
            EXPECT_EQ(heap.GetNumBlocksOut(), before + (heapServes ? step.chunks : 0));
            for (std::size_t i = 0; i < nodes.size(); ++i)
            {
                ASSERT_NE(nodes[i], nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(nodes[i]) % 64, 0u);
                EXPECT_EQ(heap.Owns(nodes[i]), heapServes);
                EXPECT_EQ(nodes[i]->value, static_cast<int>(i));
            }
            // Nodes go back before the next step, which then starts with empty chunks.
            for (NodePoolTestNode* node : nodes)
                pool.Delete(node);
            EXPECT_EQ(destroyed, static_cast<int>(nodes.size()));
            destroyed = 0;
        }
    }
    EXPECT_EQ(heap.GetNumBlocksOut(), before) << "the chunks went back with the pool";
}
