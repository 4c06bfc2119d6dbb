/*
 * Plays a loop's slice table as continuous sound by moving a position around a stretched timeline
 * of loopLength frames. SetSample attaches a source and fetches table and stretch through
 * SyncToLoop; StartSlice, PlaySingleSlice and Seek set the state that Render then advances. Slice
 * indices and output positions have meaning just for the current table and loopLength, so
 * SyncToLoop recomputes them when either changes. The renderer holds one table reference, swapped
 * in TakeTable and given back by the destructor.
 */
#include "Vyr/Samples/Scoopex/LoopRenderer.h"

#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr::Scoopex
{
LoopRenderer::LoopRenderer(const Loop& owner, MemoryPool& pool, uint32_t maxFrames, uint32_t maxChannels)
    : loop(owner)
{
    players[0] = pool.New<SliceRenderer>(pool, maxFrames, maxChannels);
    players[1] = pool.New<SliceRenderer>(pool, maxFrames, maxChannels);
    // A half-built pair is dropped as a whole, so one IsUsable test covers both players.
    if (players[0] == nullptr || players[1] == nullptr)
        players[0] = players[1] = nullptr;
}

LoopRenderer::~LoopRenderer()
{
    // The players live in the pool and own nothing; only the table needs giving back.
    Loop::ReleaseTable(table);
}

uint32_t LoopRenderer::GetSliceCount() const noexcept
{
    return table != nullptr ? static_cast<uint32_t>(table->slices.size()) : 0u;
}

uint32_t LoopRenderer::OutputPositionOfSlice(uint32_t index) const noexcept
{
    // Needs a table and an index below the slice count; callers check GetSliceCount first.
    return OutputPositionOf(*table, loopLength, table->slices[index].start);
}

uint32_t LoopRenderer::FirstSliceAtOrAfter(uint32_t outputPosition) const noexcept
{
    // Output positions grow with the slices' starts: the first at or after a position is found by halving.
    uint32_t low = 0;
    uint32_t high = GetSliceCount();
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (OutputPositionOfSlice(middle) < outputPosition)
            low = middle + 1;
        else
            high = middle;
    }
    // Past the last slice the answer wraps to slice 0, the next to sound. With slices at 0, 100
    // and 300, position 100 gives 1, while 350 drives low to 3 and gives 0.
    return low < GetSliceCount() ? low : 0u;
}

void LoopRenderer::TakeTable() noexcept
{
    if (table == loop.PeekTable())
        return;
    // The pointer kept is the one AcquireTable returns, not the peeked one, so the reference
    // released later is the one taken here.
    const SliceTable* taken = loop.AcquireTable();
    Loop::ReleaseTable(table);
    table = taken;
}

void LoopRenderer::SetSample(const LoopSource* newSource) noexcept
{
    mode = Idle;
    source = newSource;
    if (!IsUsable())
        return;
    players[0]->SetSample(newSource);
    players[1]->SetSample(newSource);
    if (newSource != nullptr)
        SyncToLoop();
}

void LoopRenderer::SyncToLoop() noexcept
{
    const SliceTable* before = table;
    TakeTable();
    const uint32_t count = GetSliceCount();
    if (count == 0)
    {
        mode = Idle;
        return;
    }
    const bool newTable = before != table;
    const LoopStretch wanted = ComputeStretch(*table, playingTempo);
    // The ratio is stored even when the length stays the same, because the next slice start
    // computes its gate from it.
    stretch.ratio = wanted.ratio;
    const uint32_t length = wanted.length;
    if (length == loopLength || length == 0)
    {
        // The slices may differ in a new table: the next one is found anew where the position stands.
        if (newTable)
            nextSlice = loopLength != 0 ? FirstSliceAtOrAfter(position) : 0u;
        return;
    }
    const double share = loopLength != 0 ? static_cast<double>(position) / static_cast<double>(loopLength) : 0.0;
    loopLength = length;
    stretch.length = length;
    // Scaling by length - 1 keeps the result inside the new timeline: position 300 of 1000 has
    // share 0.3, and a new length of 501 gives 500 * 0.3 = 150.
    auto moved = static_cast<uint32_t>(std::round(static_cast<double>(length - 1) * share));
    if (moved >= length)
        moved = 0;
    position = moved;
    nextSlice = FirstSliceAtOrAfter(moved);
}

void LoopRenderer::StartSlice(uint32_t index) noexcept
{
    const uint32_t count = GetSliceCount();
    if (loopLength == 0 || count == 0 || !IsUsable())
        return;
    players[0]->Reset();
    players[1]->Reset();
    pitch = 0.0f;
    mode = Sequence;
    playPosition = table->regionStart;
    // "SliceStart" has no range: any index plays one of the slices.
    nextSlice = index % count;
    // RenderSequence starts a slice when the position equals its output position, so this makes
    // the slice sound with the first rendered frame.
    position = OutputPositionOfSlice(nextSlice);
    nextPlayer = 0;
}

void LoopRenderer::PlaySingleSlice(uint32_t sampleFrame) noexcept
{
    if (!IsUsable())
        return;
    players[0]->Reset();
    players[1]->Reset();
    position = 0;
    pitch = 0.0f;
    const uint32_t count = GetSliceCount();
    for (uint32_t i = 0; i < count; ++i)
        if (table->slices[i].start == sampleFrame)
        {
            mode = SingleSlice;
            playPosition = sampleFrame;
            players[0]->Start(table->slices[i], GateOf(*table, table->slices[i].length, stretch.ratio), *table);
            players[0]->SetPitch(0.0f);
            return;
        }
}

void LoopRenderer::Seek(int32_t offset, uint32_t sliceIndex) noexcept
{
    const uint32_t count = GetSliceCount();
    if (loopLength == 0 || count == 0)
        return;
    // Signed 64-bit arithmetic carries negative offsets. With loopLength 1000, offset -2300 and a
    // slice at 800, o goes to -1300, -300, then 700, and the position becomes 1500 % 1000 = 500.
    const auto length = static_cast<int64_t>(loopLength);
    int64_t o = offset;
    if (o < 0)
        o += length;
    o %= length;
    if (o < 0)
        o += length;
    position = static_cast<uint32_t>((o + OutputPositionOfSlice(sliceIndex % count)) % length);
    nextSlice = FirstSliceAtOrAfter(position);
}

void LoopRenderer::SetPitch(float semitones) noexcept
{
    // Kept for slices that start later; players already sounding are changed at once below.
    pitch = semitones;
    if (!IsUsable())
        return;
    for (SliceRenderer* player : players)
        if (player->IsActive())
            player->SetPitch(semitones);
}

void LoopRenderer::StartOnPlayer(uint32_t playerIndex, uint32_t sliceIndex) noexcept
{
    const Slice& slice = table->slices[sliceIndex];
    players[playerIndex]->Start(slice, GateOf(*table, slice.length, stretch.ratio), *table);
    players[playerIndex]->SetPitch(pitch);
}

void LoopRenderer::Render(uint32_t n, float* const* channels, uint32_t count) noexcept
{
    switch (mode)
    {
    case Sequence:
        RenderSequence(n, channels, count);
        break;
    case SingleSlice:
        players[0]->Render(n, channels, count, 0, &playPosition);
        if (!players[0]->IsActive())
            mode = Idle;
        break;
    case Idle:
        break;
    }
}

void LoopRenderer::RenderSequence(uint32_t n, float* const* channels, uint32_t count) noexcept
{
    const uint32_t slices = GetSliceCount();
    if (slices == 0 || n == 0 || loopLength == 0)
        return;
    if (nextSlice >= slices)
        nextSlice %= slices;
    uint32_t done = 0;
    while (done < n)
    {
        uint32_t next = OutputPositionOfSlice(nextSlice);
        if (position == next)
        {
            StartOnPlayer(nextPlayer, nextSlice);
            nextSlice = (nextSlice + 1) % slices;
            nextPlayer = (nextPlayer + 1) % 2;
            next = OutputPositionOfSlice(nextSlice);
        }
        // nextPlayer was flipped at the last start, so the other player holds the newest slice,
        // and that one alone reports the play position.
        const uint32_t recent = (nextPlayer + 1) % 2;
        // Forward distance to the next slice around the loop end: position 900, next 100 and
        // length 1000 give 200. Ending the chunk exactly there is what lets the equality test
        // above fire.
        uint64_t gap = (uint64_t{next} + loopLength - position) % loopLength;
        // With a single slice, next is the slice just started, which comes round again after a
        // whole loop; a gap of 0 would never advance.
        if (gap == 0)
            gap = loopLength;
        const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(gap, n - done));
        for (uint32_t p = 0; p < 2; ++p)
            if (players[p]->IsActive())
                players[p]->Render(chunk, channels, count, done, p == recent ? &playPosition : nullptr);
        position = static_cast<uint32_t>((uint64_t{position} + chunk) % loopLength);
        done += chunk;
    }
}

std::optional<uint32_t> LoopRenderer::GetPlayPosition() const noexcept
{
    if (mode == Idle)
        return std::nullopt;
    return playPosition;
}
} // namespace vyr::Scoopex
