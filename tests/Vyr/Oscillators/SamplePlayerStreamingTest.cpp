// The sample player's choice between memory and disk, and streamed voices through the instrument: they play
// what memory playback plays, allocate nothing once warm, and end cleanly when their blocks are late.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::Path;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::SamplePlayer;
using vyr::StreamingEngine;
using vyr::String;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WriteSamplerWav;

/** The streaming engine running for the test's lifetime. */
class SamplerStreamingEngine
{
  public:
    SamplerStreamingEngine() { StreamingEngine::Acquire(); }
    ~SamplerStreamingEngine() { StreamingEngine::Release(); }
};

/** Renders a stereo sine through a player, streaming or not, with an offline render that may wait. */
std::vector<float> SamplerRenderStreamed(bool streaming, int key, std::uint32_t fileRate)
{
    SamplerRig s;
    s.rig.program->SetStreaming(streaming);
    s.rig.context.offline = true;
    WriteSamplerWav(s.File("long.wav"), 2, fileRate, SamplerSine(fileRate * 2, 220.0, fileRate, 2));
    s.player->LoadSample(Path(String(s.File("long.wav").c_str())));
    EXPECT_EQ(s.player->IsRenderingFromDisk(), streaming);
    s.player->WaitForPreload();
    s.rig.Block({KeyDown(key)});
    s.rig.Run(1.2);
    s.rig.Block({KeyUp(key)});
    return s.rig.out;
}

TEST(SamplePlayerStreaming, StreamedVoicesPlayWhatMemoryPlays)
{
    SamplerStreamingEngine engine;
    for (const int key : {60, 67})
    {
        SCOPED_TRACE(key);
        const std::vector<float> memory = SamplerRenderStreamed(false, key, 44100);
        const std::vector<float> streamed = SamplerRenderStreamed(true, key, 44100);
        ASSERT_EQ(memory.size(), streamed.size());
        double largest = 0.0;
        for (std::size_t n = 0; n < memory.size(); ++n)
            largest = std::max(largest, static_cast<double>(std::abs(memory[n] - streamed[n])));
        EXPECT_LT(largest, 1e-6);
        EXPECT_GT(vyr::test::instrument::Peak(streamed, 0), 0.4f);
    }
}

TEST(SamplePlayerStreaming, OnlyPlainForwardSamplesStream)
{
    SamplerStreamingEngine engine;
    struct Case
    {
        const char* name;
        const char* file;
        float sampleStart;
        bool crossfade;
        std::int32_t playRelease;
        bool reverse;
        bool streams;
    };
    for (const Case& test : {Case{"plain", "a.wav", 0.0f, false, 1, false, true},
                             Case{"question mark", "a?.wav", 0.0f, false, 1, false, false},
                             Case{"sample start", "a.wav", 0.25f, false, 1, false, false},
                             Case{"crossfade", "a.wav", 0.0f, true, 1, false, false},
                             Case{"release leaves the loop", "a.wav", 0.0f, false, 0, false, false},
                             Case{"reverse", "a.wav", 0.0f, false, 1, true, false}})
    {
        SCOPED_TRACE(test.name);
        SamplerRig s;
        WriteSamplerWav(s.File(test.file), 1, 44100, SamplerSine(44100, 220.0, 44100.0),
                        vyr::test::sampler::WavLoop{0, 1000, 20000});
        s.player->SetParameter(SamplePlayer::GetSampleStartId(), test.sampleStart);
        s.player->SetReverse(test.reverse);
        if (test.crossfade || test.playRelease == 0)
        {
            SamplePlaybackOptions options(0, 0);
            options.loopEnabled = true;
            options.playRelease = test.playRelease;
            options.loop = SampleLoop(SampleLoop::Forward, 1000, 20000);
            options.loop.crossfadeEnabled = test.crossfade;
            options.loop.SetCrossfadeLength(100, true);
            // The options a document would give: the player's own from the start.
            tinyxml2::XMLDocument document;
            tinyxml2::XMLElement* node = document.NewElement("SamplePlayer");
            vyr::SamplePlayer writer;
            writer.SetPlaybackOptions(options);
            writer.WritePlaybackOptions(node, true);
            s.player->ReadPlaybackOptions(node);
        }
        s.player->LoadSample(Path(String(s.File(test.file).c_str())));
        // The file with '?' in its name is refused by the reader; the test is made before any reading.
        if (std::string(test.file) == "a.wav")
        {
            ASSERT_TRUE(s.player->IsReady());
        }
        EXPECT_EQ(s.player->IsStreamingActive(), test.streams);
        EXPECT_EQ(s.player->IsRenderingFromDisk(), test.streams);
    }
}

TEST(SamplePlayerStreaming, SwitchingReverseOnGoesBackToMemory)
{
    SamplerStreamingEngine engine;
    SamplerRig s;
    WriteSamplerWav(s.File("r.wav"), 1, 44100, SamplerSine(44100, 220.0, 44100.0));
    s.player->LoadSample(Path(String(s.File("r.wav").c_str())));
    ASSERT_TRUE(s.player->IsRenderingFromDisk());
    s.player->SetReverse(true);
    EXPECT_FALSE(s.player->IsRenderingFromDisk());
    EXPECT_TRUE(s.player->IsStreamingSuspended());
    EXPECT_EQ(s.player->GetPlaybackOptions().playDirection, 1);
    s.Play(60, 0.05);
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.1f);
    // A new load clears the suspension.
    s.player->SetReverse(false);
    s.player->LoadSample(Path(String(s.File("r.wav").c_str())));
    EXPECT_TRUE(s.player->IsRenderingFromDisk());
}

TEST(SamplePlayerStreaming, LateBlocksEndTheVoiceWithoutWaiting)
{
    // A realtime render never waits: the cursor's look-ahead cannot keep up with a test that renders far
    // faster than real time, and voices whose blocks are late end instead of stalling.
    SamplerStreamingEngine engine;
    SamplerRig s;
    WriteSamplerWav(s.File("late.wav"), 2, 44100, SamplerSine(44100 * 20, 220.0, 44100.0, 2));
    s.player->LoadSample(Path(String(s.File("late.wav").c_str())));
    ASSERT_TRUE(s.player->IsRenderingFromDisk());
    s.player->WaitForPreload();
    s.rig.Block({KeyDown(84)});
    for (int block = 0; block < 4000 && s.rig.layer->GetVoiceCount() > 0; ++block)
        s.rig.Block();
    for (const float value : s.rig.out)
        ASSERT_TRUE(std::isfinite(value));
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.1f);
}

TEST(SamplePlayerStreaming, StreamedVoicesAllocateNothingOnceWarm)
{
    SamplerStreamingEngine engine;
    SamplerRig s;
    s.rig.context.offline = true;
    WriteSamplerWav(s.File("warm.wav"), 2, 48000, SamplerSine(48000 * 4, 220.0, 48000.0, 2));
    s.player->LoadSample(Path(String(s.File("warm.wav").c_str())));
    ASSERT_TRUE(s.player->IsRenderingFromDisk());
    s.player->WaitForPreload();
    const std::vector<vyr::Event> chord{KeyDown(60), KeyDown(64), KeyDown(67)};
    const std::vector<vyr::Event> chordOff{KeyUp(60), KeyUp(64), KeyUp(67)};
    s.rig.Block(chord);
    s.rig.Run(0.2);
    s.rig.Block(chordOff);
    s.rig.Run(0.05);
    s.rig.out.reserve(s.rig.out.size() + 96000);
    {
        vyr::test::ScopedAllocationCheck check;
        s.rig.Block(chord);
        s.rig.Run(0.5);
    }
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.Rendered() - 4800), 0.1f);
}
} // namespace

namespace
{
TEST(SamplePlayerStreaming, StreamedVoicesMayOutliveThePluginsHoldOnTheEngine)
{
    // A host may destroy the engine's elements after the plug-in let go of the streaming engine: the player
    // keeps the streaming engine alive for its voices' cursors.
    auto engine = std::make_unique<SamplerStreamingEngine>();
    {
        SamplerRig s;
        s.rig.context.offline = true;
        WriteSamplerWav(s.File("held.wav"), 2, 48000, SamplerSine(48000 * 2, 220.0, 48000.0, 2));
        s.player->LoadSample(Path(String(s.File("held.wav").c_str())));
        ASSERT_TRUE(s.player->IsRenderingFromDisk());
        s.player->WaitForPreload();
        s.Play(60, 0.1);
        ASSERT_EQ(s.rig.layer->GetVoiceCount(), 1u);
        engine.reset();
        EXPECT_NE(StreamingEngine::Get(), nullptr) << "the player still uses it";
        s.rig.Run(0.05);
    }
    EXPECT_EQ(StreamingEngine::Get(), nullptr) << "and lets it go with its last voice";
}
} // namespace
