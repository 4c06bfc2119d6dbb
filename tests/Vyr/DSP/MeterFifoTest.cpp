/*
 * Passes floats through a ring from one writer to one reader and checks both indices as well as
 * the values. Write and WriteConstant append at the write index, Read takes from the read index,
 * and the distance between them is what waits. Equal indices mean empty, so a ring of 8 holds at
 * most 7 values; writing more pushes the read index on and loses the oldest. Resize has to come
 * before any of this has an effect.
 */
#include "support/AllocationCounter.h"

#include "Vyr/DSP/MeterFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
using vyr::MeterFifo;

// Consecutive values let each one tell its place in the stream. Single precision holds whole
// numbers exactly up to 2^24, far above the 200000 used below.
std::vector<float> Sequence(float first, std::uint32_t n)
{
    std::vector<float> values(n);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Empties the FIFO. The buffer has room for the full ring, and the count that Read returns trims
// it to what was really waiting.
std::vector<float> ReadAll(MeterFifo& fifo)
{
    std::vector<float> values(fifo.GetSize());
    values.resize(fifo.Read(values.data(), static_cast<std::uint32_t>(values.size())));
    return values;
}

TEST(MeterFifo, WritesWrapAndOverrunsDropTheOldest)
{
    struct Case
    {
        const char* name;
        std::uint32_t written; // values written before
        std::uint32_t taken;   // of which the consumer took
        std::uint32_t n;       // then written
        std::uint32_t writeIndex;
        std::uint32_t readIndex;
        float oldest; // the first value still waiting
    };
    // Size 8; the values written are 0, 1, 2, ... in order.
    const Case cases[] = {
        {"IntoEmpty", 0, 0, 3, 3, 0, 0.0f},         {"WrapsAndOverruns", 6, 2, 4, 2, 3, 3.0f},
        {"FillsTheWholeRing", 0, 0, 8, 0, 1, 1.0f}, {"LongerThanTheRing", 0, 0, 21, 5, 6, 14.0f},
        {"FitsExactly", 6, 6, 7, 5, 6, 6.0f},       {"NothingWritten", 6, 2, 0, 6, 2, 2.0f},
    };
    // In WrapsAndOverruns, 6 values are written, 2 taken and 4 more written. The write index
    // becomes 10 mod 8 = 2, and 8 values would wait where 7 fit, so value 2 is lost and reading
    // resumes at index 3. In LongerThanTheRing only the last seven of 21 values survive, 14 to 20.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeterFifo fifo;
        fifo.Resize(8);
        fifo.Write(Sequence(0.0f, c.written).data(), c.written);
        std::vector<float> discard(c.taken);
        ASSERT_EQ(fifo.Read(discard.data(), c.taken), c.taken);

        fifo.Write(Sequence(static_cast<float>(c.written), c.n).data(), c.n);

        EXPECT_EQ(fifo.GetWriteIndex(), c.writeIndex);
        EXPECT_EQ(fifo.GetReadIndex(), c.readIndex);
        // Adding the size first keeps the unsigned difference from going below zero: 2 + 8 - 3 =
        // 7.
        const std::uint32_t waiting = (c.writeIndex + 8 - c.readIndex) % 8;
        EXPECT_EQ(fifo.GetNumWaiting(), waiting);
        EXPECT_EQ(ReadAll(fifo), Sequence(c.oldest, waiting));
        EXPECT_EQ(fifo.GetNumWaiting(), 0u);
    }
}

TEST(MeterFifo, WriteConstantFillsAndReadTakesInPieces)
{
    MeterFifo fifo;
    fifo.Resize(8);
    fifo.WriteConstant(3, -400.0f);
    fifo.WriteConstant(0, 5.0f);
    fifo.Write(nullptr, 0);
    // Neither zero-length write counts, and the null pointer is accepted with a length of 0.
    EXPECT_EQ(fifo.GetNumWaiting(), 3u);
    fifo.WriteConstant(2, 0.0f);

    std::vector<float> first(2);
    EXPECT_EQ(fifo.Read(first.data(), 2), 2u);
    EXPECT_EQ(first, (std::vector<float>{-400.0f, -400.0f}));
    // The partial read left one -400 in place, ahead of the two zeros.
    EXPECT_EQ(ReadAll(fifo), (std::vector<float>{-400.0f, 0.0f, 0.0f}));
}

TEST(MeterFifo, ResizeEmpties)
{
    MeterFifo fifo;
    fifo.Resize(8);
    fifo.Write(Sequence(1.0f, 5).data(), 5);
    fifo.Resize(16);
    EXPECT_EQ(fifo.GetSize(), 16u);
    EXPECT_EQ(fifo.GetWriteIndex(), 0u);
    EXPECT_EQ(fifo.GetReadIndex(), 0u);
    EXPECT_TRUE(ReadAll(fifo).empty());
    // Fifteen values fill a ring of 16 without loss, which shows that the new size is in use.
    fifo.Write(Sequence(1.0f, 15).data(), 15);
    EXPECT_EQ(ReadAll(fifo), Sequence(1.0f, 15));
}

TEST(MeterFifo, UnsizedFifoTakesNothing)
{
    // An effect may write before it was first prepared with the FIFO attached: no ring, no position.
    MeterFifo fifo;
    const std::vector<float> values = Sequence(0.0f, 4);
    fifo.Write(values.data(), 4);
    fifo.WriteConstant(4, 1.0f);
    float out = -1.0f;
    EXPECT_EQ(fifo.Read(&out, 1), 0u);
    EXPECT_EQ(fifo.GetNumWaiting(), 0u);
    // A read that takes nothing leaves the caller's buffer as it was.
    EXPECT_EQ(out, -1.0f);
}

TEST(MeterFifo, WritingAllocatesNothing)
{
    MeterFifo fifo;
    fifo.Resize(48000);
    const std::vector<float> block = Sequence(0.0f, 512);
    vyr::test::ScopedAllocationCheck check;
    // The loop writes 204800 values into a ring of 48000 that nobody reads, so wrapping and
    // overrunning are covered by the check too.
    for (int i = 0; i < 200; ++i)
    {
        fifo.Write(block.data(), 512);
        fifo.WriteConstant(512, -400.0f);
    }
}

TEST(MeterFifo, ConsumerOnAnotherThreadGetsEveryValueInOrder)
{
    // The producer never overruns here (it waits for room, which a real producer would not): every value
    // must arrive once, in order, published only after it was written.
    constexpr std::uint32_t kTotal = 200000;
    // 37 does not divide 256, so blocks meet the end of the ring at changing offsets.
    constexpr std::uint32_t kBlock = 37;
    MeterFifo fifo;
    fifo.Resize(256);
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            std::vector<float> block(kBlock);
            for (std::uint32_t next = 0; next < kTotal;)
            {
                const std::uint32_t n = std::min(kBlock, kTotal - next);
                // One slot stays free, so the room is the size less one. Writing beyond it would
                // drop values the consumer has not seen.
                if (fifo.GetNumWaiting() + n > fifo.GetSize() - 1)
                {
                    std::this_thread::yield();
                    continue;
                }
                std::iota(block.begin(), block.begin() + n, static_cast<float>(next));
                fifo.Write(block.data(), n);
                next += n;
            }
            // Set after the last write. The consumer tests done before the waiting count, so once
            // it sees true, the final values are already counted and cannot be missed.
            done = true;
        });

    std::vector<float> buffer(64);
    float expected = 0.0f;
    bool inOrder = true;
    while (!done || fifo.GetNumWaiting() > 0)
    {
        const std::uint32_t n = fifo.Read(buffer.data(), 64);
        // After the first mismatch the short circuit stops expected from counting, so the final
        // total fails as well.
        for (std::uint32_t i = 0; i < n; ++i)
            inOrder = inOrder && buffer[i] == expected++;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, static_cast<float>(kTotal));
}
} // namespace
