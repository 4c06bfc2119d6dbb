#pragma once

#include "Vyr/Samples/Streaming/SampleDataBlock.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <memory>

namespace vyr
{
namespace detail
{
struct BlockStart
{
    using result_type = uint64_t;
    uint64_t operator()(const std::shared_ptr<SampleDataBlock>& block) const noexcept { return block->start; }
};

struct BlockIdentity
{
    using result_type = const SampleDataBlock*;
    const SampleDataBlock* operator()(const std::shared_ptr<SampleDataBlock>& block) const noexcept
    {
        return block.get();
    }
};
} // namespace detail

/** Blocks nobody holds, in three orders at once: by start frame (deepest last), by identity, and by when
    they entered. Threads: the streaming thread alone. */
using BlockCache = boost::multi_index_container<
    std::shared_ptr<SampleDataBlock>,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_non_unique<detail::BlockStart>,
        boost::multi_index::hashed_unique<detail::BlockIdentity>, boost::multi_index::sequenced<>>>;

enum BlockCacheOrder
{
    ByStart = 0,
    ByIdentity = 1,
    ByAge = 2,
};
} // namespace vyr
