// A layer whose voice lock another thread holds (a loader killing a keygroup's voices) skips its block
// without touching its voices, and plays the block's notes in the next one.
#include "InstrumentTestSupport.h"
#include "LayerVoiceLockHolder.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/PluckOscillator.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::LayerVoiceLockHolder;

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

/** Holds the layer's voice lock on a thread of its own for a while, then lets it go by itself. */
class TimedVoiceLockHolder
{
  public:
    TimedVoiceLockHolder(vyr::RecursiveLock& lock, std::chrono::milliseconds hold)
        : holder(
              [this, &lock, hold]
              {
                  lock.Lock();
                  held = true;
                  std::this_thread::sleep_for(hold);
                  lock.Unlock();
              })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~TimedVoiceLockHolder() { holder.join(); }

  private:
    std::atomic<bool> held{false};
    std::thread holder;
};

TEST(LayerVoiceLock, TheRenderingThreadKillsAKeygroupsVoicesWithoutWaitingForTheLock)
{
    // The thread that renders the layer kills outside its render, as a parameter set there does: with the
    // lock free the voices go at once; with another thread holding it the kill waits for the next block.
    for (const bool busy : {false, true})
    {
        Instrument rig;
        rig.AddSine();
        rig.Block({KeyDown(69)});
        ASSERT_EQ(rig.layer->GetVoiceCount(), 1u);
        std::chrono::steady_clock::duration took{};
        std::size_t left = 0;
        {
            std::unique_ptr<TimedVoiceLockHolder> editor;
            if (busy)
                editor = std::make_unique<TimedVoiceLockHolder>(rig.layer->GetVoiceLock(),
                                                                std::chrono::seconds(2));
            const auto start = std::chrono::steady_clock::now();
            static_cast<vyr::OscillatorKeygroupInterface*>(rig.keygroup)->KillVoices();
            took = std::chrono::steady_clock::now() - start;
            left = rig.layer->GetVoiceCount();
        }
        EXPECT_LT(took, std::chrono::milliseconds(500))
            << "busy " << busy << ": the render's thread never waits";
        EXPECT_EQ(left, busy ? 1u : 0u) << "busy " << busy;
        rig.Block();
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u) << "busy " << busy;
        EXPECT_EQ(vyr::test::instrument::Peak(rig.out, vyr::test::instrument::kBlockSize), 0.0f)
            << "busy " << busy << ": no voice of the keygroup plays in the next block";
    }
}

TEST(LayerVoiceLock, AStereoSwitchOnTheRenderingThreadNeverWaitsAndTheMessageThreadMakesIt)
{
    // A script's immediate write of "Stereo" on the audio thread, with the lock free or an editor holding
    // it: the write returns at once and the switch (the voices stopped, the buses sized anew) waits for
    // the message thread, which makes it as its queued notifications arrive.
    juce::MessageManager::getInstance();
    ASSERT_TRUE(vyr::AsyncParameterChannel::Open());
    vyr::AsyncParameterChannel::DeliverPending();
    struct StereoSwitchCase
    {
        bool busy;
        /** An editor sets "Stereo" off before the message thread comes: its newer value wins. */
        bool editorAfter;
    };
    for (const StereoSwitchCase each : {StereoSwitchCase{false, false}, StereoSwitchCase{true, false},
                                        StereoSwitchCase{true, true}})
    {
        const bool busy = each.busy;
        Instrument rig;
        auto noise = std::make_shared<vyr::NoiseOscillator>();
        rig.keygroup->AddOscillator(noise);
        std::chrono::steady_clock::duration took{};
        bool stereoAtOnce = true;
        std::thread audio(
            [&]
            {
                rig.Block({KeyDown(69)});
                std::unique_ptr<TimedVoiceLockHolder> editor;
                if (busy)
                    editor = std::make_unique<TimedVoiceLockHolder>(rig.layer->GetVoiceLock(),
                                                                    std::chrono::seconds(2));
                const auto start = std::chrono::steady_clock::now();
                noise->SetParameterDeferred(vyr::NoiseOscillator::GetStereoId(), true, false);
                took = std::chrono::steady_clock::now() - start;
                stereoAtOnce = noise->IsStereo();
            });
        audio.join();
        EXPECT_LT(took, std::chrono::milliseconds(500)) << "busy " << busy << ": the render's thread never waits";
        EXPECT_FALSE(stereoAtOnce) << "busy " << busy << ": no switch on the audio thread";
        EXPECT_EQ(rig.layer->GetVoiceCount(), 1u) << "busy " << busy;
        if (each.editorAfter)
            noise->SetParameter(vyr::NoiseOscillator::GetStereoId(), false);
        vyr::AsyncParameterChannel::DeliverPending();
        EXPECT_EQ(noise->IsStereo(), !each.editorAfter) << "busy " << busy;
        EXPECT_EQ(noise->GetNumChannels(), each.editorAfter ? 1 : 2) << "busy " << busy;
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u) << "busy " << busy << ": the voices sized for one channel went";
    }
}

TEST(LayerVoiceLock, AThreadNewToTheLayerNeverWaitsForTheLockInsideAnAudioCallback)
{
    // A host moves its processing to another thread, which applies a change before it renders the layer
    // there: the kill or the lower limit is left to the next render, as on the thread that rendered before.
    struct Case
    {
        const char* name;
        /** Runs on the new thread, with another thread holding the layer's voice lock. */
        void (*change)(Instrument&);
        /** Once the lock is free: whether the next block and a new key show the change made. */
        bool (*made)(Instrument&);
    };
    const Case cases[] = {
        {"AKeygroupsVoicesKilledInsideTheCallback",
         [](Instrument& rig)
         {
             const vyr::ScopedAudioCallback audio;
             static_cast<vyr::OscillatorKeygroupInterface*>(rig.keygroup)->KillVoices();
         },
         [](Instrument& rig)
         {
             rig.Block();
             return rig.layer->GetVoiceCount() == 0;
         }},
        {"ADeferredPolyphonyOfOneAppliedByTheBlock",
         [](Instrument& rig)
         {
             rig.program->SetParameterDeferred(vyr::Program::GetPolyphonyId(), std::int32_t{1}, true);
             rig.Block();
         },
         [](Instrument& rig)
         {
             rig.Block({KeyDown(72)});
             return rig.layer->GetVoices().InOrder().front().voice->IsStolen();
         }},
    };
    for (const Case& test : cases)
    {
        Instrument rig;
        rig.AddSine();
        rig.Block({KeyDown(69)});
        ASSERT_EQ(rig.layer->GetVoiceCount(), 1u);
        std::chrono::steady_clock::duration took{};
        {
            const TimedVoiceLockHolder editor(rig.layer->GetVoiceLock(), std::chrono::seconds(2));
            std::thread moved(
                [&]
                {
                    const auto start = std::chrono::steady_clock::now();
                    test.change(rig);
                    took = std::chrono::steady_clock::now() - start;
                });
            moved.join();
        }
        EXPECT_LT(took, std::chrono::milliseconds(500)) << test.name << ": the audio thread never waits";
        EXPECT_TRUE(test.made(rig)) << test.name;
    }
}
} // namespace

TEST(LayerVoiceLock, AStereoSwitchOwedByTheRenderingThreadReadsBackAsWritten)
{
    // A script writes "Stereo" on the audio thread and reads it back in the same callback, before the message
    // thread has made the switch: it reads what it wrote (as a deferred value reads back its pending value),
    // while the voices still render the channels their buses were sized for. Writes that undo one another
    // read back the last; an editor's value set before the delivery reads back and wins.
    juce::MessageManager::getInstance();
    ASSERT_TRUE(vyr::AsyncParameterChannel::Open());
    vyr::AsyncParameterChannel::DeliverPending();
    struct OwedReadCase
    {
        const char* name;
        std::shared_ptr<vyr::Oscillator> (*make)();
        vyr::ParameterId (*stereoId)();
    };
    const OwedReadCase oscillators[] = {
        {"noise", [] { return std::shared_ptr<vyr::Oscillator>(std::make_shared<vyr::NoiseOscillator>()); },
         &vyr::NoiseOscillator::GetStereoId},
        {"pluck", [] { return std::shared_ptr<vyr::Oscillator>(std::make_shared<vyr::PluckOscillator>()); },
         &vyr::PluckOscillator::GetStereoId},
        {"wavetable", [] { return std::shared_ptr<vyr::Oscillator>(std::make_shared<vyr::WaveTableOscillator>()); },
         &vyr::WaveTableOscillator::GetStereoId},
        {"minBLEP", [] { return std::shared_ptr<vyr::Oscillator>(std::make_shared<vyr::MinBlepGenerator>()); },
         [] { return vyr::MinBlepGenerator::GetParameterIds().stereo; }},
    };
    for (const OwedReadCase& c : oscillators)
        for (const bool editorAfter : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (editorAfter ? ", an editor's value after" : ""));
            Instrument rig;
            const std::shared_ptr<vyr::Oscillator> oscillator = c.make();
            rig.keygroup->AddOscillator(oscillator);
            const vyr::ParameterId id = c.stereoId();
            std::vector<bool> readBack;
            std::vector<int> channels;
            std::thread audio(
                [&]
                {
                    rig.Block({KeyDown(69)});
                    for (const bool written : {true, false, true})
                    {
                        oscillator->SetParameterDeferred(id, written, false);
                        readBack.push_back(oscillator->GetParameter<bool>(id));
                        channels.push_back(oscillator->GetNumChannels());
                    }
                });
            audio.join();
            EXPECT_EQ(readBack, (std::vector<bool>{true, false, true})) << "each write reads back at once";
            EXPECT_EQ(channels, (std::vector<int>{1, 1, 1})) << "the voices' channels wait for the message thread";
            if (editorAfter)
            {
                oscillator->SetParameter(id, false);
                EXPECT_FALSE(oscillator->GetParameter<bool>(id));
            }
            vyr::AsyncParameterChannel::DeliverPending();
            EXPECT_EQ(oscillator->GetParameter<bool>(id), !editorAfter);
            EXPECT_EQ(oscillator->GetNumChannels(), editorAfter ? 1 : 2) << "the switch made as it reads";
        }
}
