// The grain display's hand-over between the audio thread and a user interface.

#include "Vyr/Oscillators/GrainDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vyr
{
namespace
{
TEST(GrainDisplay, AReaderSeesWholeSnapshotsWhileTheWriterNeverWaits)
{
    GrainDisplay display;
    int voice = 0;
    std::atomic<bool> reading{true};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            while (reading.load())
            {
                const GrainDisplaySnapshot shown = display.Read();
                // Every field of one snapshot carries the same stamp.
                for (std::int32_t i = 0; i < shown.grainCount; ++i)
                    if (shown.grainPositions[i] != shown.streamStarts[0])
                        torn.fetch_add(1);
            }
        });
    const auto publish = [&](int n)
    {
        return display.Publish(&voice,
                               [n](GrainDisplaySnapshot& shown)
                               {
                                   shown.streamCount = 1;
                                   shown.streamStarts[0] = n;
                                   shown.grainCount = GrainDisplaySnapshot::kMaxGrains;
                                   for (double& position : shown.grainPositions)
                                       position = n;
                               });
    };
    // How many of these find the reader out of the way depends on the scheduler (none, on a loaded machine
    // under a sanitizer): the test asks only that none waits and that nothing read is torn.
    for (int n = 1; n <= 20000; ++n)
        publish(n);
    reading.store(false);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // With no reader the writer always gets through.
    EXPECT_TRUE(publish(20001));
    EXPECT_EQ(display.GetDisplayedVoice(), &voice);

    // Another voice's end leaves the snapshot; the shown voice's end empties it.
    int other = 0;
    display.Forget(&other);
    EXPECT_EQ(display.Read().grainCount, GrainDisplaySnapshot::kMaxGrains);
    display.Forget(&voice);
    EXPECT_EQ(display.Read().grainCount, 0);
    EXPECT_EQ(display.Read().streamCount, 0);
}
} // namespace
} // namespace vyr
