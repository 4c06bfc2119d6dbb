// The sample player's choice between memory and disk, and streamed voices through the instrument: they play
// what memory playback plays, allocate nothing once warm, and end cleanly when their blocks are late. REX
// loops and loop slices never stream; an edit that needs memory switches a streaming player over while
// another thread renders it. A program that starts streaming moves only the samples that can stream.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/Readers/RexLibrary.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "support/AllocationCounter.h"
#include "support/FakeRex/FakeRexFile.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::Path;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::SamplePlayer;
using vyr::StreamingEngine;
using vyr::String;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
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

/** Renders a sine of `channels` channels (stereo unless told) through a player, streaming or not, with an
    offline render that may wait. */
std::vector<float> SamplerRenderStreamed(bool streaming, int key, std::uint32_t fileRate,
                                         std::uint32_t channels = 2)
{
    SamplerRig s;
    s.rig.program->SetStreaming(streaming);
    s.rig.context.offline = true;
    WriteSamplerWav(s.File("long.wav"), channels, fileRate,
                    SamplerSine(fileRate * 2, 220.0, fileRate, channels));
    s.player->LoadSample(Path(String(s.File("long.wav").c_str())));
    EXPECT_EQ(s.player->IsRenderingFromDisk(), streaming);
    s.player->WaitForPreload();
    s.rig.Block({KeyDown(key)});
    s.rig.Run(1.2);
    s.rig.Block({KeyUp(key)});
    return s.rig.out;
}

/** A streamed voice against the same voice played from memory: the same samples within rounding, and heard.
 */
void ExpectPlaysWhatMemoryPlays(const std::vector<float>& memory, const std::vector<float>& streamed)
{
    ASSERT_EQ(memory.size(), streamed.size());
    double largest = 0.0;
    for (std::size_t n = 0; n < memory.size(); ++n)
        largest = std::max(largest, static_cast<double>(std::abs(memory[n] - streamed[n])));
    EXPECT_LT(largest, 1e-6);
    EXPECT_GT(vyr::test::instrument::Peak(streamed, 0), 0.4f);
}

TEST(SamplePlayerStreaming, StreamedVoicesPlayWhatMemoryPlays)
{
    SamplerStreamingEngine engine;
    for (const int key : {60, 67})
    {
        SCOPED_TRACE(key);
        const std::vector<float> memory = SamplerRenderStreamed(false, key, 44100);
        const std::vector<float> streamed = SamplerRenderStreamed(true, key, 44100);
        ExpectPlaysWhatMemoryPlays(memory, streamed);
    }
}

TEST(SamplePlayerStreaming, StreamedVoicesOfAnyWidthPlayWhatMemoryPlays)
{
    // A mono voice takes the readers' one-channel way, four channels their general one.
    SamplerStreamingEngine engine;
    for (const std::uint32_t channels : {1u, 4u})
    {
        SCOPED_TRACE(channels);
        const std::vector<float> memory = SamplerRenderStreamed(false, 64, 44100, channels);
        const std::vector<float> streamed = SamplerRenderStreamed(true, 64, 44100, channels);
        ExpectPlaysWhatMemoryPlays(memory, streamed);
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

namespace
{
/** The stand-in REX library loaded for the test's lifetime. */
class SamplerFakeRexLibrary
{
  public:
    SamplerFakeRexLibrary() { loaded = vyr::RexLibrary::LoadFrom(vyr::String(VYR_FAKE_REX_LIBRARY)); }
    ~SamplerFakeRexLibrary() { vyr::RexLibrary::Unload(); }
    bool loaded = false;
};

/** Renders key 60 for `seconds` from the file at path, with the program streaming or not. */
std::vector<float> SamplerRenderFile(SamplerRig& s, const std::string& path, bool streaming, double seconds)
{
    s.rig.program->SetStreaming(streaming);
    s.player->LoadSample(vyr::Path(vyr::String(path.c_str())));
    s.player->WaitForPreload();
    s.Play(60, seconds);
    return s.rig.out;
}

TEST(SamplePlayerStreaming, RexLoopsLoadInMemoryAndPlayTheirSlices)
{
    SamplerStreamingEngine engine;
    SamplerFakeRexLibrary rex;
    ASSERT_TRUE(rex.loaded);
    // One quarter note at 120 BPM, mono at the engine's rate: slice 1 (value 1) then slice 2 (value 2) at
    // the eighth note, 12,000 frames each.
    vyr::test::FakeRexScript script;
    script.info = {1, 48000, 2, 0, 120000, vyr::test::FakeRexTicks(1.0), 4, 4, 0};
    script.slices = {{0, 12000}, {vyr::test::FakeRexTicks(0.5), 12000}};
    const std::vector<std::uint8_t> bytes = vyr::test::FakeRexFile(script);

    std::vector<float> outputs[2];
    for (const bool streaming : {false, true})
    {
        SCOPED_TRACE(streaming ? "program streams" : "program in memory");
        SamplerRig s;
        const std::string path = s.File("loop.rx2");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        outputs[streaming] = SamplerRenderFile(s, path, streaming, 0.6);
        ASSERT_TRUE(s.player->IsReady());
        EXPECT_FALSE(s.player->IsStreamingActive());
        EXPECT_FALSE(s.player->IsRenderingFromDisk());
        const std::vector<float>& out = outputs[streaming];
        ASSERT_GT(out.size(), 24000u);
        EXPECT_GT(out[6000], 0.1f);
        EXPECT_FLOAT_EQ(out[18000], 2.0f * out[6000]) << "the second slice follows the first";
        EXPECT_EQ(vyr::test::instrument::Peak(out, 24100), 0.0f) << "the loop ends after its quarter note";
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(SamplePlayerStreaming, AProgramThatStartsStreamingMovesOnlyWhatCanStream)
{
    // The switch judges each held sample by its description: a plain file streams, a REX loop stays in
    // memory and keeps playing, and switching back brings the plain file into memory again.
    SamplerStreamingEngine engine;
    SamplerFakeRexLibrary rex;
    ASSERT_TRUE(rex.loaded);
    vyr::test::FakeRexScript script;
    script.info = {1, 48000, 2, 0, 120000, vyr::test::FakeRexTicks(1.0), 4, 4, 0};
    script.slices = {{0, 12000}, {vyr::test::FakeRexTicks(0.5), 12000}};
    const std::vector<std::uint8_t> bytes = vyr::test::FakeRexFile(script);

    struct Case
    {
        const char* file;
        bool streams;
    };
    for (const Case& c : {Case{"plain.wav", true}, Case{"loop.rx2", false}})
    {
        SCOPED_TRACE(c.file);
        SamplerRig s;
        const std::string path = s.File(c.file);
        if (c.streams)
            WriteSamplerWav(path, 2, 48000, SamplerSine(48000, 220.0, 48000, 2));
        else
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        s.rig.program->SetStreaming(false);
        s.player->LoadSample(Path(String(path.c_str())));
        ASSERT_TRUE(s.player->IsReady());
        ASSERT_FALSE(s.player->IsStreamingActive());

        s.rig.program->SetStreaming(true);
        EXPECT_TRUE(s.player->IsReady());
        EXPECT_EQ(s.player->IsStreamingActive(), c.streams);
        s.player->WaitForPreload();
        s.Play(60, 0.2);
        EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.1f) << "it sounds after the switch";

        s.rig.program->SetStreaming(false);
        EXPECT_TRUE(s.player->IsReady());
        EXPECT_FALSE(s.player->IsStreamingActive());
    }
}

/** A loop of four decaying bursts, 12,000 frames apart at 48 kHz, of 300, 600, 900 and 1,200 Hz. */
std::vector<std::int16_t> SamplerBurstLoop()
{
    std::vector<std::int16_t> values(48000, 0);
    for (std::size_t n = 0; n < values.size(); ++n)
    {
        const double hertz = 300.0 * static_cast<double>(n / 12000 + 1);
        const double t = static_cast<double>(n % 12000);
        values[n] = static_cast<std::int16_t>(
            std::lround(16384.0 * std::exp(-t / 4000.0) * std::sin(2.0 * M_PI * hertz * t / 48000.0)));
    }
    return values;
}

TEST(SamplePlayerStreaming, ALoopSliceNeverStreamsAndPlaysItsSlice)
{
    SamplerStreamingEngine engine;
    SamplerRig s;
    const std::vector<std::int16_t> values = SamplerBurstLoop();
    WriteSamplerWav(s.File("loop.wav"), 1, 48000, values);

    // Where the loop library cuts the third slice of the file.
    const std::shared_ptr<vyr::SampleReader> reader =
        vyr::Path(vyr::String(s.File("loop.wav").c_str())).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    const std::unique_ptr<vyr::MemorySample> whole(reader->LoadIntoMemory());
    const vyr::Scoopex::Loop loop(whole.get(), false);
    ASSERT_EQ(loop.slices.size(), 4u);
    const vyr::Scoopex::Slice slice = loop.slices[2];
    EXPECT_NEAR(static_cast<double>(slice.start), 24000.0, 200.0);

    ASSERT_TRUE(s.rig.program->IsStreaming());
    const std::vector<float> out = SamplerRenderFile(s, s.File("2?loop.wav"), true, 0.4);
    ASSERT_TRUE(s.player->IsReady());
    EXPECT_FALSE(s.player->IsStreamingActive());
    EXPECT_FALSE(s.player->IsRenderingFromDisk());
    // The slice as the loop's slice player renders it, 16-bit, from its first frame, and nothing after it (a
    // voice without a loop ends on the frame before Stop). Between the gate's fades (0.2 ms in, 20 ms out),
    // that is the loop's own frames.
    vyr::SampleRef* rendered =
        vyr::SampleRef::FindPooled(vyr::Path(vyr::String(s.File("2?loop.wav").c_str())));
    ASSERT_NE(rendered, nullptr);
    ASSERT_NE(rendered->GetMemorySample(), nullptr);
    const std::uint32_t frames = rendered->GetInfo().frames;
    EXPECT_EQ(rendered->GetInfo().bitsPerSample, 16u);
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(slice.length), 1.0);
    for (std::uint32_t n = 0; n + 1 < frames; ++n)
    {
        float value = 0.0f;
        rendered->GetMemorySample()->GetValue(n, 0, value);
        ASSERT_EQ(out[n], value) << n;
        if (n >= 200 && n + 1000 < frames)
            ASSERT_NEAR(out[n], static_cast<float>(values[slice.start + n]) / 32768.0f, 1.5f / 32768.0f) << n;
    }
    EXPECT_EQ(vyr::test::instrument::Peak(out, frames), 0.0f);
    const auto hertz = vyr::test::instrument::MeasureFrequency(out, 0, 4800);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 900.0, 5.0);
}

struct SamplerStreamingEdit
{
    const char* name;
    std::function<void(SamplePlayer&)> edit;
};

/** A loop with a crossfade, which only memory plays, set by an editor that then reports its change. */
void SamplerEditCrossfadedLoop(SamplePlayer& player)
{
    vyr::SamplePlaybackOptions options(0, 0);
    options.loopEnabled = true;
    options.loop = vyr::SampleLoop(vyr::SampleLoop::Forward, 2000, 30000);
    options.loop.crossfadeEnabled = true;
    options.loop.SetCrossfadeLength(500, true);
    player.SetPlaybackOptions(options);
    player.OnPlaybackOptionsChanged();
}

TEST(SamplePlayerStreaming, AnEditWhileAVoiceStreamsSwitchesToMemory)
{
    SamplerStreamingEngine engine;
    const SamplerStreamingEdit edits[] = {
        {"reverse on", [](SamplePlayer& player) { player.SetReverse(true); }},
        {"crossfaded loop", SamplerEditCrossfadedLoop},
    };
    for (const SamplerStreamingEdit& test : edits)
    {
        SCOPED_TRACE(test.name);
        SamplerRig s;
        s.rig.context.offline = true;
        WriteSamplerWav(s.File("edit.wav"), 2, 48000, SamplerSine(48000 * 2, 220.0, 48000.0, 2));
        s.player->LoadSample(vyr::Path(vyr::String(s.File("edit.wav").c_str())));
        ASSERT_TRUE(s.player->IsRenderingFromDisk());
        s.player->WaitForPreload();

        // The audio thread plays a streamed voice while the editor's thread makes its edit.
        std::atomic<int> blocks{0};
        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                s.rig.Block({KeyDown(60)});
                while (!stop.load())
                {
                    s.rig.Block();
                    blocks.fetch_add(1);
                }
            });
        while (blocks.load() < 40)
            std::this_thread::yield();
        test.edit(*s.player);
        const int after = blocks.load();
        while (blocks.load() < after + 40)
            std::this_thread::yield();
        stop = true;
        audio.join();

        EXPECT_FALSE(s.player->IsRenderingFromDisk());
        EXPECT_TRUE(s.player->IsStreamingSuspended());
        // The edit cuts the voice (a change of mode kills it) and adds nothing of its own.
        EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u);
        EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.4f);
        for (const float value : s.rig.out)
            ASSERT_LE(std::abs(value), 0.51f);

        // A new note plays from memory what a player that never streamed plays after the same edit.
        s.rig.out.clear();
        s.Play(60, 0.8);
        SamplerRig memory;
        memory.rig.program->SetStreaming(false);
        memory.player->LoadSample(vyr::Path(vyr::String(s.File("edit.wav").c_str())));
        test.edit(*memory.player);
        memory.Play(60, 0.8);
        ASSERT_EQ(s.rig.out.size(), memory.rig.out.size());
        EXPECT_GT(vyr::test::instrument::Peak(memory.rig.out, 0), 0.4f);
        for (std::size_t n = 0; n < s.rig.out.size(); ++n)
            ASSERT_EQ(s.rig.out[n], memory.rig.out[n]) << n;
    }
}

TEST(SamplePlayerStreaming, AStreamingPlayerPlayingFromMemoryKeepsItsSampleAsTheOtherModesComeAndGo)
{
    // Loaded while no engine ran, the player stands in from memory for its streamed load. Players of the same
    // file in both modes come later and go again: the memory sample must stay while it plays from it.
    struct Case
    {
        const char* name;
        bool streamedPlayerLeavesFirst;
    };
    for (const Case& c : {Case{"the memory player leaves", false}, Case{"both leave", true}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(StreamingEngine::Get(), nullptr);
        SamplerRig standIn;
        // Long enough that its memory goes back to the system when freed.
        const std::string path = standIn.File("standin.wav");
        WriteSamplerWav(path, 2, 48000, SamplerSine(96000, 220.0, 48000, 2));
        standIn.rig.program->SetStreaming(true);
        standIn.player->LoadSample(Path(String(path.c_str())));
        ASSERT_TRUE(standIn.player->IsStreamingActive());
        ASSERT_FALSE(standIn.player->IsRenderingFromDisk());
        standIn.rig.Block({KeyDown(60)});

        {
            SamplerStreamingEngine engine;
            auto streamed = std::make_unique<SamplerRig>();
            streamed->rig.program->SetStreaming(true);
            streamed->player->LoadSample(Path(String(path.c_str())));
            ASSERT_TRUE(streamed->player->IsRenderingFromDisk());
            streamed->player->WaitForPreload();
            SamplerRig memory;
            memory.rig.program->SetStreaming(false);
            memory.player->LoadSample(Path(String(path.c_str())));
            ASSERT_FALSE(memory.player->IsStreamingActive());
            if (c.streamedPlayerLeavesFirst)
                streamed.reset();
            memory.player->PurgeSample(false);
        }
        vyr::SampleRef* reference = vyr::SampleRef::FindPooled(Path(String(path.c_str())));
        ASSERT_NE(reference, nullptr);
        if (reference->GetMemorySample() == nullptr)
        {
            ADD_FAILURE() << "the memory sample went while the standing-in player plays from it";
            standIn.player->PurgeSample(false);
            continue;
        }
        standIn.rig.out.clear();
        standIn.rig.Run(0.5);
        EXPECT_GT(vyr::test::instrument::Peak(standIn.rig.out, 0), 0.4f);
        for (const float value : standIn.rig.out)
            ASSERT_LE(std::abs(value), 0.51f);
    }
}
} // namespace
