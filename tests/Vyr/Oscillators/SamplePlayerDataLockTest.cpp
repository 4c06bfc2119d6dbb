// The sample data's read lock as a keygroup's voice pass holds it for all the pass's voices (engine, part,
// program, layer, two keygroups whose players share one pooled sample): let go before every block ends,
// whatever the block's passes did (voices started mid-block, a note-off's pass over its key's voices, voices
// ending inside a pass); every voice silent for a block an edit runs into; and, on two threads or more, an
// editor rewriting the sample while the voices play, which no voice may read while the edit runs, an editor
// moving the data to new memory (the old freed), after which the voices read the new, and voices starting
// while the pool hands the sample out again and the editor raises its version after its edit.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::Event;
using vyr::SamplePlayer;
using vyr::SampleRef;
using vyr::String;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;

constexpr std::uint32_t kFrames = 12000;
constexpr std::uint32_t kBlock = 64;

/** The rig's keygroup and a second one over the same keys, both playing one sine from memory (one pooled
    reference), looped over its second half when asked: a note starts a voice in each. */
class SharedSampleRig : public SamplerRig
{
  public:
    explicit SharedSampleRig(bool looped = false)
    {
        rig.program->SetStreaming(false);
        std::optional<vyr::test::sampler::WavLoop> loop;
        if (looped)
            loop = vyr::test::sampler::WavLoop{0, static_cast<std::int32_t>(kFrames / 2), kFrames - 1};
        LoadWav("sine.wav", 48000, SamplerSine(kFrames, 441.0, 48000.0), loop);
        auto* second = new vyr::Keygroup(String());
        rig.layer->AddKeygroup(second);
        auto made = std::make_shared<SamplePlayer>(String("Sample"));
        other = made.get();
        second->AddOscillator(made);
        other->LoadSample(player->GetSamplePathValue());
    }

    SampleRef& Reference() const { return *player->GetSample(); }

    /** Keys 36 to 43 struck in one block: 16 voices, 8 a keygroup. */
    void StrikeEightKeys()
    {
        std::vector<Event> chord;
        for (int key = 36; key < 44; ++key)
            chord.push_back(KeyDown(key));
        rig.Block(chord, kBlock);
    }

    /** Whether any frame of the last `frames` rendered sounds. */
    bool LastSounds(std::size_t frames) const
    {
        return std::any_of(rig.out.end() - static_cast<std::ptrdiff_t>(frames), rig.out.end(),
                           [](float value) { return value != 0.0f; });
    }

    SamplePlayer* other = nullptr;
};

struct PassCase
{
    const char* name;
    /** The events of block b (empty: none). */
    std::vector<Event> (*events)(int block);
    int blocks;
    /** Voices left after the last block; -1: any. */
    int voicesLeft = -1;
};

TEST(SamplePlayerDataLock, EveryPassLetsTheDataGoBeforeItsBlockEnds)
{
    const PassCase cases[] = {
        {"eight voices a keygroup, all struck at the block's start",
         [](int block) { return block == 0 ? std::vector<Event>{KeyDown(60), KeyDown(61), KeyDown(62), KeyDown(63),
                                                                KeyDown(64), KeyDown(65), KeyDown(66), KeyDown(67)}
                                           : std::vector<Event>{}; },
         8},
        {"voices struck inside blocks while others play (passes to the note, then from it)",
         [](int block) { return std::vector<Event>{KeyDown(60 + block, 5 + 7 * block)}; }, 8},
        {"note-offs inside blocks (a pass over the key's voices, then one over all)",
         [](int block)
         {
             if (block == 0)
                 return std::vector<Event>{KeyDown(60), KeyDown(61), KeyDown(62)};
             return std::vector<Event>{KeyUp(59 + block, 17)};
         },
         4},
        // 12,000 frames at steps of 1 and 2: the voices end inside the passes of blocks 93 and 187.
        {"voices whose sample runs out inside a pass", [](int block)
         { return block == 0 ? std::vector<Event>{KeyDown(60), KeyDown(72)} : std::vector<Event>{}; }, 200, 0},
    };
    for (const PassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedSampleRig s;
        ASSERT_EQ(s.player->GetSample(), s.other->GetSample()) << "one pooled reference";
        bool sounded = false;
        for (int b = 0; b < c.blocks; ++b)
        {
            s.rig.Block(c.events(b), kBlock);
            sounded = sounded || s.LastSounds(kBlock);
            ASSERT_EQ(s.Reference().dataLock.GetReaderCount(), 0u) << "block " << b;
        }
        EXPECT_TRUE(sounded) << "the voices read the data";
        if (c.voicesLeft >= 0)
            EXPECT_EQ(s.rig.layer->GetVoiceCount(), static_cast<std::size_t>(c.voicesLeft));
    }
}

TEST(SamplePlayerDataLock, EveryVoiceIsSilentForABlockAnEditRunsIntoAndPlaysOnAfter)
{
    SharedSampleRig s;
    s.rig.Block({KeyDown(60), KeyDown(64), KeyDown(67)}, kBlock);
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 6u);
    s.Reference().dataLock.EnterWrite();
    s.rig.Block({}, kBlock);
    s.rig.Block({KeyDown(70, 10)}, kBlock);
    EXPECT_FALSE(s.LastSounds(2 * kBlock)) << "no voice reads while the edit runs, a voice struck since neither";
    EXPECT_EQ(s.Reference().dataLock.GetReaderCount(), 0u);
    s.Reference().dataLock.ExitWrite();
    s.rig.Block({}, kBlock);
    EXPECT_TRUE(s.LastSounds(kBlock));
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 8u) << "the voices waited out the edit";
}

TEST(SamplePlayerDataLock, AnEditorRewritesTheSampleWhileManyVoicesPlay)
{
    // Looped: however many blocks the test takes to see its edits, no voice reaches the sample's end.
    SharedSampleRig s(true);
    s.StrikeEightKeys();
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 16u);

    // In place, as the editor's processing does: the frames under the voices change, never the length.
    std::atomic<bool> playing{true};
    std::atomic<int> edits{0};
    std::thread editor(
        [&]
        {
            std::vector<float> values(kFrames);
            for (int round = 0; playing.load(); ++round)
            {
                for (std::uint32_t f = 0; f < kFrames; ++f)
                    values[f] = 0.25f * std::sin(0.01f * static_cast<float>(f + round));
                vyr::ScopedSampleDataWrite hold(s.Reference().dataLock);
                s.Reference().GetMemorySample()->WriteChannel(0, 0, values.data(), kFrames);
                s.Reference().BumpVersion();
                edits.fetch_add(1);
            }
        });
    int sounding = 0;
    for (int b = 0; b < 150 || edits.load() < 3; ++b)
    {
        s.rig.Block({}, kBlock);
        sounding += s.LastSounds(kBlock) ? 1 : 0;
    }
    playing = false;
    editor.join();
    EXPECT_EQ(s.Reference().dataLock.GetReaderCount(), 0u);
    EXPECT_GT(sounding, 0) << "blocks between the edits play";
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 16u) << "an edit only silences a block";
}

TEST(SamplePlayerDataLock, AnEditorMovesTheDataToNewMemoryAndTheVoicesReadItThere)
{
    SharedSampleRig s(true);
    s.StrikeEightKeys();
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 16u);

    // Each edit grows the sample past the loop, shrinks it back and writes new frames; the last writes silence,
    // so a voice still reading an old buffer would sound. The heap grows a buffer in place while the memory
    // after it is free, so a growth may keep the data where it was (each shrink leaves room after it): the first
    // edit and the last grow on, step by step, until the data lies in new memory (the old buffer freed), which
    // it must once that room is used up.
    constexpr int kEdits = 12;
    constexpr std::uint32_t kGrowth = 96000;
    constexpr int kMostGrowths = 256;
    std::atomic<int> edits{0};
    std::atomic<int> blocks{0};
    bool firstMoved = false;
    bool lastMoved = false;
    std::thread editor(
        [&]
        {
            const std::vector<float> tail(kGrowth, 0.5f);
            std::vector<float> values(kFrames);
            for (int round = 1; round <= kEdits; ++round)
            {
                for (std::uint32_t f = 0; f < kFrames; ++f)
                    values[f] = round == kEdits ? 0.0f : 0.25f * std::sin(0.01f * static_cast<float>(f * round));
                {
                    vyr::ScopedSampleDataWrite hold(s.Reference().dataLock);
                    vyr::MemorySample& memory = *s.Reference().GetMemorySample();
                    const void* before = memory.GetRawData();
                    const bool mustMove = round == 1 || round == kEdits;
                    int growths = 0;
                    do
                    {
                        memory.Insert(memory.GetInfo().frames, tail.data(), kGrowth);
                        ++growths;
                    } while (mustMove && memory.GetRawData() == before && growths < kMostGrowths);
                    const bool moved = memory.GetRawData() != before;
                    firstMoved = firstMoved || (round == 1 && moved);
                    lastMoved = lastMoved || (round == kEdits && moved);
                    memory.Remove(kFrames, memory.GetInfo().frames);
                    memory.WriteChannel(0, 0, values.data(), kFrames);
                    s.Reference().BumpVersion();
                }
                // Two blocks begun after each edit but the last: at least one renders whole between it and the
                // next, however the threads are scheduled (the render stops once it has seen the last edit).
                const int seen = blocks.load();
                edits.fetch_add(1);
                while (round != kEdits && blocks.load() < seen + 2)
                    std::this_thread::yield();
            }
        });
    int sounding = 0;
    for (int b = 0; b < 100 || edits.load() < kEdits; ++b)
    {
        s.rig.Block({}, kBlock);
        sounding += s.LastSounds(kBlock) ? 1 : 0;
        blocks.fetch_add(1);
    }
    editor.join();
    EXPECT_TRUE(firstMoved) << "the first edit moved the data";
    EXPECT_TRUE(lastMoved) << "the last edit moved the data";
    EXPECT_GT(sounding, 0) << "blocks between the edits play";
    s.rig.Block({}, kBlock);
    s.rig.Block({}, kBlock);
    EXPECT_FALSE(s.LastSounds(2 * kBlock)) << "every voice reads the silence written last, where it lies now";
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 16u) << "an edit only silences a block";
    EXPECT_EQ(s.Reference().dataLock.GetReaderCount(), 0u);
}

TEST(SamplePlayerDataLock, VoicesStartWhileThePoolHandsTheSampleOutAgainAndEditsRaiseItsVersion)
{
    SharedSampleRig s;
    SampleRef& reference = s.Reference();
    const std::int32_t users = reference.GetMemoryUsers();

    // Another element loading the same file (a pooled load again) and an edit's version raised after its write,
    // as the editor does, while voices start: each start reads both outside any hold.
    std::atomic<bool> playing{true};
    std::atomic<int> rounds{0};
    std::thread editor(
        [&]
        {
            while (playing.load())
            {
                SampleRef* again = SampleRef::Acquire(reference.GetPath(), SampleRef::kInMemory);
                {
                    vyr::ScopedSampleDataWrite hold(reference.dataLock);
                }
                reference.BumpVersion();
                SampleRef::Release(again, SampleRef::kInMemory);
                rounds.fetch_add(1);
                std::this_thread::yield();
            }
        });
    int sounding = 0;
    for (int b = 0; b < 200 || rounds.load() < 20; ++b)
    {
        const int key = 36 + b % 8;
        s.rig.Block({KeyUp(key), KeyDown(key, 7)}, kBlock);
        sounding += s.LastSounds(kBlock) ? 1 : 0;
    }
    playing = false;
    editor.join();
    EXPECT_GT(sounding, 0) << "blocks between the edits play";
    EXPECT_TRUE(reference.IsLoaded());
    EXPECT_EQ(reference.GetMemoryUsers(), users) << "every pooled load went back";
    EXPECT_EQ(reference.dataLock.GetReaderCount(), 0u);
}
} // namespace
