// What a script reads of the samples behind a running keygroup's oscillators: a sample player's one-second
// sample, its loop, a lock another thread holds, a damaged rate, and the slices of a loop-slicing oscillator's
// one-bar loop; members asked of the wrong oscillator answer nothing.
#include "ScriptTestSupport.h"

#include "Vyr/Oscillators/LupexTestSupport.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
// Sets up a keygroup with three oscillators, the rig's own plus a sample player and a loop slicer
// playing wav files written here, and names them noise, player and loop in the script. Tests pass
// Lua rows to Expect, where a null second field marks a chunk that should succeed and a text names
// the expected error. Between calls they change the sample or its locks from C++, and the next
// read has to reflect that.
class SampleInfoTest : public ::testing::Test
{
  protected:
    SampleInfoTest()
    {
        // The locals share their names with the members, hence this-> below. The members are plain
        // pointers to objects that the keygroup keeps.
        auto player = std::make_shared<SamplePlayer>(String("Player"));
        auto loop = std::make_shared<LupexOscillator>(String("Loop"));
        this->player = player.get();
        this->loop = loop.get();
        rig.keygroup->AddOscillator(player);
        rig.keygroup->AddOscillator(loop);
        {
            // The inner scope closes the stream, so the whole file is written before LoadSample
            // opens it. 44100 mono frames at 44100 Hz make exactly one second.
            std::ofstream file(files.File("second.wav"), std::ios::binary);
            file << Pcm16WavBytes(44100, 1, Pcm16Frames(44100, [](int) { return 1000.0; }));
        }
        this->player->LoadSample(Path(String(files.File("second.wav").c_str())));
        lupex::WriteLupexBeatWav(files.File("beats.wav"), lupex::LupexBeatLoopData());
        this->loop->LoadSample(Path(String(files.File("beats.wav").c_str())));
        // Loaded last, because the main chunk indexes the oscillators that were just added. EXPECT
        // is used since the ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(rig.LoadSource(std::string(kPassThrough) +
                                   "local o = Program.layers[1].keygroups[1].oscillators\n"
                                   "noise, player, loop = o[1], o[2], o[3]"))
            << logs.Text();
    }

    void Expect(std::initializer_list<ChunkCase> cases)
    {
        RunChunkCases(*rig.script, cases, [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });
    }

    // Declared before rig, so it is destroyed after the oscillators that loaded from it.
    sampler::SamplerFiles files;
    LogFolder logs;
    ScriptRig rig;
    SamplePlayer* player = nullptr;
    LupexOscillator* loop = nullptr;
};

TEST_F(SampleInfoTest, ASamplePlayerDescribesItsSampleInMilliseconds)
{
    ASSERT_TRUE(player->IsSampleLoaded());
    Expect({
        {"local i = player.sampleInfo; assert(i.name == 'second', i.name)\n"
         "assert(i.duration == 1000 and i.samplerate == 44100 and i.channels == 1 and i.bits == 16)\n"
         "assert(i.start == 0 and math.abs(i['end'] - 1000) < 1e-9 and i.basenote == 60 and i.finetune == 0)\n"
         "assert(i.looped == false and i.loopStart == nil and i.loopEnd == nil and i.type == 0)",
         nullptr},
        {"assert(player.purged == false and noise.purged == false and this.purged == false)", nullptr},
        {"assert(noise.sampleInfo == nil and this.sampleInfo == nil)", nullptr},
        {"assert(player.numSlices == 0 and player.lupexInfo == nil and player:getSliceInfo(1) == nil)", nullptr},
        {"assert(this.numSlices == 0 and this:getSliceInfo(1) == nil)", nullptr},
        {"player:getSliceInfo('1')", "No matching overload found"},
        {"player:getSliceInfo()", "No matching overload found"},
    });

    // A reference into the live sample, so the edits show in the next sampleInfo. At 44100 Hz,
    // frame 11025 lies at 250 ms and frame 22050 at 500 ms.
    SamplePlaybackOptions& options = player->GetSample()->GetInfo().playbackOptions;
    options.loopEnabled = true;
    options.loop.start = 11025;
    options.loop.end = 22050;
    Expect({{"local i = player.sampleInfo; assert(i.looped and i.loopStart == 250 and i.loopEnd == 500)", nullptr}});
    options.loopEnabled = false;

    // A damaged description without a rate gives nothing rather than infinite times.
    player->GetSample()->GetInfo().sampleRate = 0.0f;
    Expect({{"assert(player.sampleInfo == nil)", nullptr}});
    player->GetSample()->GetInfo().sampleRate = 44100.0f;
}

TEST_F(SampleInfoTest, ALockHeldOnAnotherThreadGivesNothingAndTheOwnThreadReadsThrough)
{
    // held reports that the other thread owns the lock, and done lets it go. Without the first,
    // the script could read before the lock is taken.
    std::binary_semaphore held{0};
    std::binary_semaphore done{0};
    std::thread editor(
        [&]
        {
            std::lock_guard<std::recursive_mutex> hold(player->GetSampleLock());
            held.release();
            done.acquire();
        });
    held.acquire();
    // The read has to give up at once: done is released only after this call, so a read that
    // waited for the lock would hang the test.
    Expect({{"assert(player.sampleInfo == nil, 'busy')", nullptr}});
    done.release();
    // Joining makes sure that the lock has been released before the next read.
    editor.join();
    Expect({{"assert(player.sampleInfo.duration == 1000, 'free again')", nullptr}});
    {
        // The mutex is recursive, so a read on the thread that already holds it succeeds.
        std::lock_guard<std::recursive_mutex> hold(player->GetSampleLock());
        Expect({{"assert(player.sampleInfo.duration == 1000, 'the holder itself counts one more level')",
                 nullptr}});
    }
    // The sample's own read lock, taken by a writer, gives nothing as well.
    player->GetSample()->dataLock.EnterWrite();
    Expect({{"assert(player.sampleInfo == nil)", nullptr}});
    player->GetSample()->dataLock.ExitWrite();
}

TEST_F(SampleInfoTest, ALoopSlicerDescribesItsBarAndItsSlices)
{
    ASSERT_NE(loop->GetLoop(), nullptr);
    // Slices count from 1, so 0 and 5 both fall outside the four, and 1.9 is cut to 1. The bar
    // lasts 2000 ms, which gives each of its four beats 500 ms; slice 3 therefore starts at beat
    // 2, or 1000 ms.
    Expect({
        {"assert(loop.numSlices == 4, loop.numSlices)", nullptr},
        {"local i = loop.lupexInfo; assert(i.numerator == 4 and i.denominator == 4 and i.bars == 1)\n"
         "assert(i.beats == 0 and i.numSlices == 4 and type(i.synced) == 'boolean')",
         nullptr},
        {"assert(loop:getSliceInfo(0) == nil and loop:getSliceInfo(5) == nil and loop:getSliceInfo(-1) == nil)\n"
         "assert(loop:getSliceInfo(0/0) == nil and loop:getSliceInfo(1e300) == nil)",
         nullptr},
        {"local s = loop:getSliceInfo(1); assert(s.start == 0 and s.duration == 500 and s.beatPos == 0)\n"
         "assert(s.beatDuration == 1 and loop:getSliceInfo(1.9).start == 0)",
         nullptr},
        {"local s = loop:getSliceInfo(3); assert(s.beatPos == 2 and s.start == 1000, s.beatPos)", nullptr},
        {"local i = loop.sampleInfo; assert(i.samplerate == 48000 and i.duration == 2000)", nullptr},
    });

    // Damaged loop data without a beat unit has no beat scale: nothing rather than infinite beats.
    Scoopex::LoopTiming timing = loop->GetLoop()->timing;
    // Only the beat unit of the copied timing changes. lupexInfo still answers and shows the 0 as
    // its denominator, while getSliceInfo, which needs a beat scale, gives nil.
    timing.beatUnit = 0;
    loop->GetLoop()->UpdateTiming(timing);
    Expect({{"assert(loop.lupexInfo.denominator == 0 and loop:getSliceInfo(1) == nil)", nullptr}});
}
} // namespace
} // namespace vyr::test::script
