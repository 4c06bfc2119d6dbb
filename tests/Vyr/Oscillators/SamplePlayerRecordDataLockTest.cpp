// The sample data's lock as voices whose blocks the layer's loop renders by their records hold it: many
// keygroups, each with one voice (no pass open, so each record's block takes the player's pin itself) and its
// own sample, at 32-frame blocks, while an editor on another thread moves every sample's data to new memory
// (the old freed) and rewrites it; the last edit writes silence, which every voice must then read where the
// data lies now. No reader is left inside once the blocks end, and the records went on rendering the voices.
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace record_data_lock
{
using vyr::Keygroup;
using vyr::SamplePlayer;
using vyr::SampleRef;
using vyr::String;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::SamplerRig;

constexpr std::uint32_t kRecordLockFrames = 24000;
constexpr std::uint32_t kRecordLockBlock = 32;
constexpr int kRecordLockKeygroups = 8;

/** The rig's keygroup and seven more, each over every key with its own looped 16-bit sine read linearly
    under a fast envelope that settles: one note starts a steady voice in each, rendered by its record. */
class RecordLockRig : public SamplerRig
{
  public:
    RecordLockRig()
    {
        rig.program->SetStreaming(false);
        for (int k = 0; k < kRecordLockKeygroups; ++k)
        {
            Keygroup* keygroup = rig.keygroup;
            SamplePlayer* sampler = player;
            if (k > 0)
            {
                keygroup = new Keygroup(String());
                rig.layer->AddKeygroup(keygroup);
                auto made = std::make_shared<SamplePlayer>(String("Sample"));
                sampler = made.get();
                keygroup->AddOscillator(made);
            }
            std::vector<std::int16_t> values(kRecordLockFrames);
            for (std::uint32_t f = 0; f < kRecordLockFrames; ++f)
                values[f] = static_cast<std::int16_t>(std::lround(3000.0 * std::sin((0.03 + 0.004 * k) * f)));
            const std::string name = File(("record-lock-" + std::to_string(k) + ".wav").c_str());
            vyr::test::sampler::WriteSamplerWav(name, 1, 48000, values,
                                                vyr::test::sampler::WavLoop{0, 1000, kRecordLockFrames - 1});
            sampler->LoadSample(vyr::Path(String(name.c_str())));
            sampler->SetInterpolationMode(1);
            vyr::test::AddAmpEnvelope(*keygroup, {.attack = 0.002f, .decay = 0.01f, .sustain = 0.5f});
            keygroup->SetParameter(Keygroup::GetPanId(), -0.5f);
            players.push_back(sampler);
            keygroups.push_back(keygroup);
        }
    }

    /** The blocks the layer's loop rendered by the voices' records so far, over every keygroup. */
    std::uint64_t StandingBlocks() const
    {
        std::uint64_t blocks = 0;
        for (const auto& entry : rig.layer->GetVoices().InOrder())
            for (const Keygroup* keygroup : keygroups)
                blocks += keygroup->GetStandingBlocks(*entry.voice);
        return blocks;
    }

    bool LastSounds(std::size_t frames) const
    {
        return std::any_of(rig.out.end() - static_cast<std::ptrdiff_t>(frames), rig.out.end(),
                           [](float value) { return value != 0.0f; });
    }

    std::vector<SamplePlayer*> players;
    std::vector<Keygroup*> keygroups;
};

TEST(SamplePlayerRecordDataLock, AnEditorMovesEverySamplesDataWhileRecordVoicesPlayAndTheyReadItThere)
{
    RecordLockRig s;
    std::set<const SampleRef*> samples;
    for (const SamplePlayer* sampler : s.players)
        samples.insert(sampler->GetSample());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRecordLockKeygroups)) << "each keygroup its own sample";
    s.rig.Block({KeyDown(62)}, kRecordLockBlock);
    for (int b = 0; b < 200; ++b)
        s.rig.Block({}, kRecordLockBlock);
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), static_cast<std::size_t>(kRecordLockKeygroups));
    const std::uint64_t standingBefore = s.StandingBlocks();
    ASSERT_GT(standingBefore, 100u) << "the voices' blocks are rendered by their records";

    // As the editor's processing does, under each sample's write hold: the data grown past its end until it
    // lies in new memory (the old buffer freed), shrunk back and rewritten; the last round writes silence.
    constexpr int kRounds = 6;
    constexpr std::uint32_t kGrowth = 48000;
    constexpr int kMostGrowths = 256;
    std::atomic<int> rounds{0};
    std::atomic<int> blocks{0};
    std::atomic<int> moves{0};
    std::thread editor(
        [&]
        {
            const std::vector<float> tail(kGrowth, 0.5f);
            std::vector<float> values(kRecordLockFrames);
            for (int round = 1; round <= kRounds; ++round)
            {
                for (std::uint32_t f = 0; f < kRecordLockFrames; ++f)
                    values[f] = round == kRounds ? 0.0f : 0.2f * std::sin(0.02f * static_cast<float>(f * round));
                for (SamplePlayer* sampler : s.players)
                {
                    SampleRef& reference = *sampler->GetSample();
                    vyr::ScopedSampleDataWrite hold(reference.dataLock);
                    vyr::MemorySample& memory = *reference.GetMemorySample();
                    const void* before = memory.GetRawData();
                    int growths = 0;
                    do
                    {
                        memory.Insert(memory.GetInfo().frames, tail.data(), kGrowth);
                        ++growths;
                    } while (memory.GetRawData() == before && growths < kMostGrowths);
                    moves.fetch_add(memory.GetRawData() != before ? 1 : 0);
                    memory.Remove(kRecordLockFrames, memory.GetInfo().frames);
                    memory.WriteChannel(0, 0, values.data(), kRecordLockFrames);
                    reference.BumpVersion();
                }
                // Blocks begun after each round but the last render whole before the next.
                const int seen = blocks.load();
                rounds.fetch_add(1);
                while (round != kRounds && blocks.load() < seen + 4)
                    std::this_thread::yield();
            }
        });
    int sounding = 0;
    for (int b = 0; b < 200 || rounds.load() < kRounds; ++b)
    {
        s.rig.Block({}, kRecordLockBlock);
        sounding += s.LastSounds(kRecordLockBlock) ? 1 : 0;
        blocks.fetch_add(1);
    }
    editor.join();
    EXPECT_EQ(moves.load(), kRounds * kRecordLockKeygroups) << "every edit moved its sample's data";
    EXPECT_GT(sounding, 0) << "blocks between the edits play";
    const std::uint64_t standingAfterEdits = s.StandingBlocks();
    for (int b = 0; b < 100; ++b)
        s.rig.Block({}, kRecordLockBlock);
    EXPECT_FALSE(s.LastSounds(50 * kRecordLockBlock)) << "every voice reads the silence written last, where it lies now";
    EXPECT_GT(s.StandingBlocks(), standingAfterEdits + 50) << "the records render the voices again after the edits";
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), static_cast<std::size_t>(kRecordLockKeygroups))
        << "an edit only silences a block";
    for (SamplePlayer* sampler : s.players)
        EXPECT_EQ(sampler->GetSample()->dataLock.GetReaderCount(), 0u);
}
} // namespace record_data_lock
