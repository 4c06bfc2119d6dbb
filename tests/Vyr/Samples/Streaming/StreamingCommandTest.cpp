/*
 * Compares the order in which the command queue serves its commands with a plain search over those
 * still waiting. The same fourteen commands are pushed and taken in three rhythms, so the queue is
 * tested while it only drains, while it grows and drains, and while it holds one command at a
 * time. Each command carries its arrival index in its position field, which tells apart commands
 * of equal kind and time stamp.
 */
#include "Vyr/Samples/Streaming/StreamingCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace vyr;

namespace
{
struct QueuedCommandCase
{
    int32_t kind;
    uint64_t timeStamp;
};

StreamingCommand MakeQueuedCommand(const QueuedCommandCase& queued, std::size_t arrival)
{
    StreamingCommand command;
    command.kind = queued.kind;
    command.timeStamp = queued.timeStamp;
    command.position = arrival; // carried through the queue to name the command
    return command;
}
} // namespace

TEST(StreamingCommandQueue, ServesTheSmallestKeyFirstAndEqualKeysInArrivalOrderWhateverTheTurns)
{
    constexpr uint64_t kFar = std::numeric_limits<uint64_t>::max();
    // Reads, registrations and unregistrations by time stamp (the farthest clamped below the last key);
    // releases, settings and quit last, in arrival order.
    const std::vector<QueuedCommandCase> commands = {
        {StreamingCommand::ReadBlock, 50},       {StreamingCommand::ReleaseBlock, 0},
        {StreamingCommand::ReadBlock, 20},       {StreamingCommand::SettingsChanged, 0},
        {StreamingCommand::RegisterStream, 20},  {StreamingCommand::ReadBlock, kFar},
        {StreamingCommand::ReleaseBlock, 5},     {StreamingCommand::UnregisterStream, 10},
        {StreamingCommand::ReadBlock, kFar - 1}, {StreamingCommand::Quit, 0},
        {StreamingCommand::ReadBlock, 0},        {StreamingCommand::ReleaseBlock, 1},
        {StreamingCommand::ReadBlock, 20},       {StreamingCommand::ReleaseBlock, 0},
    };
    // With everything pushed first, the takes begin with command 10 (stamp 0) and 7 (stamp 10),
    // then 2, 4 and 12, which share stamp 20 and leave in arrival order although their kinds
    // differ.
    struct Rhythm
    {
        const char* name;
        std::size_t pushesATake;
    };
    for (const Rhythm rhythm : {Rhythm{"all pushed first", commands.size()}, Rhythm{"three pushed a take", 3},
                                Rhythm{"one pushed a take", 1}})
    {
        SCOPED_TRACE(rhythm.name);
        StreamingCommandQueue queue;
        std::vector<bool> waiting(commands.size(), false);
        std::size_t pushed = 0;
        std::size_t taken = 0;
        while (taken < commands.size())
        {
            // Once all commands are pushed this loop does nothing, and the remaining turns only
            // take. At three a take, the queue holds 3, 5, 7, 9 and 10 commands before the first
            // five takes.
            for (std::size_t i = 0; i < rhythm.pushesATake && pushed < commands.size(); ++i, ++pushed)
            {
                queue.Push(MakeQueuedCommand(commands[pushed], pushed));
                waiting[pushed] = true;
            }
            // The rule, by a plain search: the smallest key among the waiting, the earliest arrival on a tie.
            std::size_t expected = commands.size();
            // The strict comparison keeps the earlier arrival on equal keys. An expected index
            // equal to the size means none was found yet, and it is tested first so that it never
            // indexes the list.
            for (std::size_t i = 0; i < commands.size(); ++i)
                if (waiting[i] && (expected == commands.size() ||
                                   MakeQueuedCommand(commands[i], i).GetKey() <
                                       MakeQueuedCommand(commands[expected], expected).GetKey()))
                    expected = i;
            ASSERT_EQ(queue.GetSize(), pushed - taken);
            ASSERT_EQ(queue.Top().position, expected);
            // Top leaves the command in the queue, so the take must return the very command that
            // Top showed.
            const StreamingCommand served = queue.TakeTop();
            EXPECT_EQ(served.position, expected) << "take " << taken;
            EXPECT_EQ(served.kind, commands[expected].kind);
            waiting[expected] = false;
            ++taken;
        }
        EXPECT_TRUE(queue.IsEmpty());
    }
}
