#pragma once

#include "Vyr/Samples/Streaming/SampleDataBlock.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <memory>

namespace vyr
{
/** A cached block with the keys its orders compare, kept beside it: placing a block in the order by start
    compares it with a dozen others, and a key read through each one's handle would be a dozen more cache
    misses. A cached block's start never changes. */
struct CachedBlock
{
    explicit CachedBlock(std::shared_ptr<SampleDataBlock> handle) noexcept
        : start(handle->start), identity(handle.get()), block(std::move(handle))
    {
    }

    uint64_t start;
    const SampleDataBlock* identity;
    std::shared_ptr<SampleDataBlock> block;
};

namespace detail
{
using CachedBlockStart = boost::multi_index::member<CachedBlock, uint64_t, &CachedBlock::start>;
using CachedBlockIdentity =
    boost::multi_index::member<CachedBlock, const SampleDataBlock*, &CachedBlock::identity>;
} // namespace detail

/** Blocks nobody holds, in three orders at once: by start frame (deepest last), by identity, and by when
    they entered. Threads: the streaming thread alone. */
using BlockCache = boost::multi_index_container<
    CachedBlock,
    boost::multi_index::indexed_by<boost::multi_index::ordered_non_unique<detail::CachedBlockStart>,
                                   boost::multi_index::hashed_unique<detail::CachedBlockIdentity>,
                                   boost::multi_index::sequenced<>>>;

enum BlockCacheOrder
{
    ByStart = 0,
    ByIdentity = 1,
    ByAge = 2,
};
} // namespace vyr
