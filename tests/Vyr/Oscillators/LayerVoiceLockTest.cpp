// A layer whose voice lock another thread holds (a loader killing a keygroup's voices) skips its block
// without touching its voices, and plays the block's notes in the next one.
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;

/** Holds the layer's voice lock on a thread of its own until released. */
class LayerVoiceLockHolder
{
  public:
    explicit LayerVoiceLockHolder(vyr::RecursiveLock& lock)
        : holder(
              [this, &lock]
              {
                  lock.Lock();
                  held = true;
                  while (!release.load())
                      std::this_thread::yield();
                  lock.Unlock();
              })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~LayerVoiceLockHolder()
    {
        release = true;
        holder.join();
    }

  private:
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder;
};

TEST(LayerVoiceLock, ABusyLayerSkipsItsBlockAndPlaysItsNotesInTheNext)
{
    Instrument rig;
    rig.AddSine();
    {
        LayerVoiceLockHolder busy(rig.layer->GetVoiceLock());
        rig.Block({KeyDown(69)});
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    }
    EXPECT_EQ(vyr::test::instrument::Peak(rig.out, 0), 0.0f) << "nothing of the skipped block";
    rig.Block();
    EXPECT_EQ(rig.layer->GetVoiceCount(), 1u) << "the parked note-on started its voice";
    EXPECT_GT(vyr::test::instrument::Peak(rig.out, vyr::test::instrument::kBlockSize), 0.4f);

    // A note-off parked the same way still ends the voice: none is left hanging.
    {
        LayerVoiceLockHolder busy(rig.layer->GetVoiceLock());
        rig.Block({KeyUp(69)});
    }
    rig.Run(0.2);
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    EXPECT_EQ(vyr::test::instrument::Peak(rig.out, rig.Rendered() - vyr::test::instrument::kBlockSize), 0.0f);
}
} // namespace
