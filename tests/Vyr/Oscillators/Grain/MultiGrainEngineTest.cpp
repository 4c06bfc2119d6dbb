// The multi-grain engine over the C heap or a pool: streams and their counts, the scheduler and its limits,
// position movement, per-stream setters, and the grain render (read, window, mix).

#include "Vyr/Oscillators/Grain/GrainEngine.h"
#include "Vyr/Oscillators/Grain/GrainRing.h"
#include "Vyr/Oscillators/Grain/GrainWindowTables.h"
#include "Vyr/Oscillators/Grain/MultiGrainEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vyr
{
namespace
{
// Drives the multi-grain engine directly, without an oscillator or a keygroup. Some tests use the
// public setters and then Process, and look at the streams after the block. Others write a
// stream's fields themselves and call Advance or RenderGrain, setting the onset time before the
// first grain and reading the rendered grain back from the engine. The source is a ramp in most of
// them, so a sample's value tells which frame it was read from. The final test leaves the engine
// aside and compares two mixing kernels of the ring. This block size bounds each Process call,
// since the output buffers hold no more.
constexpr int kMultiBlock = 256;
using Stream = MultiGrainEngine::Stream;

/** An engine of eight streams on the C heap over a ramp source (frame f holds f + 1, times the channel). */
struct MultiEngineRig
{
    explicit MultiEngineRig(int channels = 1, int sourceChannels = 1, int frames = 48000)
        : source(static_cast<std::size_t>(frames) * sourceChannels), outputs(channels, std::vector<float>(kMultiBlock))
    {
        // Frame 10 holds 11 in channel 0 and 22 in channel 1, so a read from the wrong frame or
        // the wrong channel shows up in the value.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < sourceChannels; ++c)
                source[static_cast<std::size_t>(f * sourceChannels + c)] = static_cast<float>(f + 1) * (c + 1);
        // The null allocator selects the C heap. Memory is set up by Init and Prepare before the
        // source is attached, and SetSource follows SetSourceTable because it fills an entry of
        // that table, which tests read as table.sources[0].
        engine.Init(nullptr, nullptr, channels, 8, 11);
        engine.Prepare(24000, 24000, kMultiBlock, 16.0, 48000.0);
        engine.SetSourceTable(table);
        engine.SetSource(0, source.data(), nullptr, frames, sourceChannels, 48000.0);
        for (auto& channel : outputs)
            pointers.push_back(channel.data());
    }

    void Process(int frames = kMultiBlock) { engine.Process(pointers.data(), static_cast<int>(pointers.size()), frames); }
    Stream& At(int i) { return *engine.GetStream(i); }
    /** Stream 0 alone, playing over [0, frames) with a period. */
    void PlayOne(double period, double length)
    {
        // The range covers the default 48000-frame source. A rig built with fewer frames would
        // need a range of its own.
        engine.SetStreamCount(1);
        engine.SetRange(0, 0.0, 48000.0);
        engine.SetGrainPeriod(0, period, 0.0);
        engine.SetGrainLength(0, length, 0.0);
        engine.SetPlaying(0, true);
    }

    // The engine is declared last and so is destroyed first, while the samples and the table it
    // points to still exist. The source may be overwritten in place but not resized, since the
    // engine was given its data pointer.
    std::vector<float> source;
    MultiGrainSourceTable<1> table;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> pointers;
    MultiGrainEngine engine;
};

// A range and a period alone do not start a stream; without SetPlaying there is no grain and the
// output stays exactly zero.
TEST(MultiGrainEngine, StreamsNeverTurnedOnStaySilent)
{
    MultiEngineRig s;
    s.engine.SetRange(-1, 0.0, 48000.0);
    s.engine.SetGrainPeriod(-1, 100.0, 0.0);
    s.Process();
    for (const float v : s.outputs[0])
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(s.engine.GetGrainCount(), 0u);
}

TEST(MultiGrainEngine, SetPlayingStartsAtTheNextBlockOnce)
{
    MultiEngineRig s;
    s.PlayOne(100.0, 50.0);
    s.engine.SetCentered(0, false);
    // PlayOne has already asked for playing, so this is a second request before the first block.
    // Together they must give one grain.
    s.engine.SetPlaying(0, true);
    s.Process(10);
    EXPECT_EQ(s.engine.GetGrainCount(), 1u);
    // The first onset is at frame 0 and the period is 100. The two blocks cover 20 frames, so no
    // second onset is due; a restart at the second block would move this value on to 110.
    EXPECT_EQ(s.At(0).nextOnset, 100.0);
    s.engine.SetPlaying(0, true);
    s.Process(10);
    EXPECT_EQ(s.At(0).nextOnset, 100.0) << "a second SetPlaying changes nothing";
}

// The first onset falls at frame 0, so after one frame nextOnset is the limited interval itself:
// period 1 becomes 2, and 2000000 becomes 960000, which is 20 seconds at 48 kHz.
TEST(MultiGrainEngine, IntervalsAreLimitedToTwoAnd960000Frames)
{
    for (const double period : {1.0, 2000000.0})
    {
        MultiEngineRig s;
        s.PlayOne(period, 4.0);
        s.Process(1);
        EXPECT_EQ(s.At(0).nextOnset, period < 2.0 ? 2.0 : 960000.0) << period;
    }
}

TEST(MultiGrainEngine, PositionWrapsAndReflectsAtTheRange)
{
    struct Case
    {
        int mode;
        double interval;
        double position;
        double speed;
        double sign;
    };
    // Mode 1 wraps 220 to 120; mode 2 reflects 440 to -40, 240 and then 160.
    for (const Case c : {Case{1, 30.0, 120.0, 1.0, 1.0}, Case{2, 250.0, 160.0, -1.0, -1.0}})
    {
        MultiEngineRig s;
        Stream& stream = s.At(0);
        stream.rangeStart = 100.0;
        stream.rangeEnd = 200.0;
        stream.loopMode = c.mode;
        stream.speed = 1.0;
        double at = 190.0;
        s.engine.Advance(stream, at, c.interval);
        EXPECT_DOUBLE_EQ(at, c.position) << c.mode;
        EXPECT_EQ(stream.speed, c.speed) << c.mode;
        EXPECT_EQ(stream.directionSign, c.sign) << c.mode;
    }
}

// 190 + 30 would pass the end, so the position is held at 200 and the speed becomes 0. The second
// Advance then has no speed to move by.
TEST(MultiGrainEngine, ModeZeroStopsAtTheEndAndAnEmptyRangePinsTheStart)
{
    MultiEngineRig s;
    Stream& stream = s.At(0);
    stream.rangeStart = 100.0;
    stream.rangeEnd = 200.0;
    stream.speed = 1.0;
    double at = 190.0;
    s.engine.Advance(stream, at, 30.0);
    EXPECT_EQ(at, 200.0);
    EXPECT_EQ(stream.speed, 0.0);
    s.engine.Advance(stream, at, 30.0);
    EXPECT_EQ(at, 200.0) << "stopped until the next SetSpeed";

    // With start equal to end there is no width to wrap or reflect by, so all three modes must put
    // the position on 300 and stop, even with a negative speed and a position outside the range.
    for (const int mode : {0, 1, 2})
    {
        Stream& pinned = s.At(1);
        pinned.rangeStart = pinned.rangeEnd = 300.0;
        pinned.loopMode = mode;
        pinned.speed = -2.0;
        double where = 10.0;
        s.engine.Advance(pinned, where, 5.0);
        EXPECT_EQ(where, 300.0) << mode;
        EXPECT_EQ(pinned.speed, 0.0) << mode;
    }
}

// The requests made with -1 come before the count is set to 3. Streams 3 and 4, which join when it
// rises to 5, must carry none of them: not playing, nothing pending, and a requested speed of 0.
TEST(MultiGrainEngine, StreamCountsThreeThenFive)
{
    MultiEngineRig s;
    s.engine.SetPlaying(-1, true);
    s.engine.SetSpeed(-1, 1.0);
    s.engine.SetPosition(-1, 500.0);
    s.engine.SetStreamCount(3);
    // A block runs after each change of count, before the active count is read.
    s.Process();
    EXPECT_EQ(s.engine.GetActiveCount(), 3);
    s.engine.SetStreamCount(5);
    s.Process();
    EXPECT_EQ(s.engine.GetActiveCount(), 5);
    for (const int i : {3, 4})
    {
        EXPECT_FALSE(s.At(i).playing) << i;
        EXPECT_FALSE(s.At(i).positionPending) << i;
        EXPECT_FALSE(s.At(i).speedPending) << i;
        EXPECT_EQ(s.At(i).requestedSpeed, 0.0) << i;
    }
}

TEST(MultiGrainEngine, SetterIndicesReachActiveStreamsOrOne)
{
    MultiEngineRig s;
    s.engine.SetStreamCount(3);
    s.Process();
    s.engine.SetGain(-1, 0.25);
    EXPECT_EQ(s.At(2).gain, 0.25);
    EXPECT_EQ(s.At(3).gain, 1.0) << "-1 reaches only the active streams";
    s.engine.SetGain(7, 0.5);
    EXPECT_EQ(s.At(7).gain, 0.5) << "an index reaches an inactive stream";
    // Index 8 is one past the last of the eight streams, so the call has to return without
    // touching a stream.
    s.engine.SetGain(8, 0.125);
    s.engine.SetTimeOffset(0, 1e9);
    // The offset is limited to 24000 frames, the figure given to Prepare, however large the
    // request.
    EXPECT_EQ(s.At(0).timeOffset, 24000.0);
    // A getter has to return something for a bad index, so 99 answers as stream 0 does.
    EXPECT_EQ(s.engine.GetPosition(99), s.engine.GetPosition(0));
}

TEST(MultiGrainEngine, CentredForwardAndReversedReads)
{
    MultiEngineRig s;
    Stream& stream = s.At(0);
    // Without fades the grain holds the ramp's values unscaled, and they can be compared exactly.
    stream.fadeInRelative = stream.fadeOutRelative = 0.0;
    stream.centered = true;
    s.engine.SetOnsetTime(0.0);
    s.engine.RenderGrain(stream, s.table.sources[0], 1000.0, 200.0);
    EXPECT_EQ(s.engine.GetGrainData()[0], 901.0f) << "a centred grain reads from 900";

    stream.centered = false;
    stream.reverse = true;
    s.engine.RenderGrain(stream, s.table.sources[0], 10.25, 4.0);
    // This pointer is used again after the next RenderGrain, so the test relies on the grain
    // buffer staying in place between renders.
    const float* g = s.engine.GetGrainData();
    EXPECT_EQ(s.engine.GetGrainFrames(), 4);
    EXPECT_EQ(std::vector<float>(g, g + 4), (std::vector<float>{14.0f, 13.0f, 12.0f, 11.0f}));
    // The reversed grain starts from its far edge, 10.25 + 4 = 14.25. It reads frames 13 down to
    // 10, and the origin is the 0.25 by which that edge lies past 14.
    EXPECT_DOUBLE_EQ(s.engine.GetGrainOrigin(), 0.25);

    stream.reverse = false;
    s.engine.RenderGrain(stream, s.table.sources[0], 10.25, 4.0);
    EXPECT_EQ(std::vector<float>(g, g + 4), (std::vector<float>{12.0f, 13.0f, 14.0f, 15.0f}));
    // Forward, the first whole frame after 10.25 is 11, which holds 12, and the origin is the
    // distance to it: 11 - 10.25 = 0.75.
    EXPECT_DOUBLE_EQ(s.engine.GetGrainOrigin(), 0.75);
}

// A grain that is too short or too quiet is left out of the ring, but a quiet one still makes its
// random draws. Otherwise, turning a stream down would change the random course of the grains
// after it.
TEST(MultiGrainEngine, OneFrameAndSilentGrainsWriteNothing)
{
    MultiEngineRig s;
    Stream& stream = s.At(0);
    stream.centered = false;
    s.engine.SetOnsetTime(0.0);
    EXPECT_EQ(s.engine.RenderGrain(stream, s.table.sources[0], 10.0, 1.0), 1.0);
    EXPECT_EQ(s.engine.GetGrainCount(), 0u);

    MultiEngineRig loud;
    // Both rigs were initialised alike and get the same jitters, so their generators can be
    // compared. The one-frame grain came before the jitters were set and must have left the
    // generator's state as it was.
    for (MultiEngineRig* rig : {&s, &loud})
    {
        Stream& each = rig->At(0);
        each.positionJitter = 10.0;
        each.lengthJitterRelative = 0.5;
        each.transpositionJitter = 100.0;
    }
    stream.gain = 0.000001;
    s.engine.RenderGrain(stream, s.table.sources[0], 500.0, 100.0);
    loud.engine.SetOnsetTime(0.0);
    loud.engine.RenderGrain(loud.At(0), loud.table.sources[0], 500.0, 100.0);
    EXPECT_EQ(s.engine.GetGrainCount(), 0u);
    EXPECT_EQ(loud.engine.GetGrainCount(), 1u);
    EXPECT_EQ(s.engine.GetRandom().GetState(), loud.engine.GetRandom().GetState()) << "the draws are spent";
}

// Two fades of 80 do not fit in 100 frames, so both shrink in proportion, 80 * 100 / 160 = 50, and
// meet in the middle.
TEST(MultiGrainEngine, FadesShrinkAndAFadeOutOnAFrameStartsAtTheTop)
{
    // The engine is handed raw pointers into these tables, so they must outlive it; static storage
    // also builds them just once.
    static const GrainWindowTables tables;
    MultiEngineRig s;
    Stream& stream = s.At(0);
    stream.centered = false;
    stream.fadeInRelative = stream.fadeOutRelative = 0.0;
    stream.fadeInAbsolute = stream.fadeOutAbsolute = 80.0;
    s.engine.SetOnsetTime(0.0);
    s.engine.RenderGrain(stream, s.table.sources[0], 100.0, 100.0);
    EXPECT_DOUBLE_EQ(s.engine.GetLastFadeIn(), 50.0);
    EXPECT_DOUBLE_EQ(s.engine.GetLastFadeOut(), 50.0);

    stream.fadeInAbsolute = 0.0;
    stream.fadeOutAbsolute = 50.0;
    s.engine.SetWindow(0, tables.squared.data(), tables.squared.data(), GrainWindowTables::kBits);
    s.engine.RenderGrain(stream, s.table.sources[0], 100.0, 100.0);
    const float* g = s.engine.GetGrainData();
    // The fade-out begins exactly at frame 50 of the grain. Index 49 is still the bare ramp value
    // of source frame 149, and index 50 is scaled by the table's last entry, as a fade-out reads
    // the table from its top downwards.
    EXPECT_EQ(g[49], 150.0f);
    EXPECT_FLOAT_EQ(g[50], 151.0f * tables.squared.back());
}

// A mono source is not copied to the second channel, which must stay exactly zero. The other way
// round, a one-channel engine takes channel 0 of a stereo source.
TEST(MultiGrainEngine, ChannelsBetweenSourceAndEngine)
{
    MultiEngineRig mono(2, 1);
    mono.PlayOne(100.0, 64.0);
    mono.Process();
    float left = 0.0f;
    for (std::size_t n = 0; n < kMultiBlock; ++n)
    {
        left = std::max(left, std::abs(mono.outputs[0][n]));
        ASSERT_EQ(mono.outputs[1][n], 0.0f);
    }
    EXPECT_GT(left, 0.0f);

    MultiEngineRig stereo(1, 2);
    stereo.At(0).centered = false;
    stereo.At(0).fadeInRelative = stereo.At(0).fadeOutRelative = 0.0;
    stereo.engine.SetOnsetTime(0.0);
    stereo.engine.RenderGrain(stereo.At(0), stereo.table.sources[0], 10.0, 4.0);
    EXPECT_EQ(stereo.engine.GetGrainChannelCount(), 1);
    // Frame 11 of channel 0 holds 12. If the grain were still interleaved, index 1 would be frame
    // 10 of channel 1, which is 22.
    EXPECT_EQ(stereo.engine.GetGrainData()[1], 12.0f) << "channel 0 only, frame after frame";
}

TEST(MultiGrainEngine, GrainsReachingPastTheSourceSoundAsOverWrittenSilence)
{
    // The same grains over a source and over that source inside written zeros: the silence outside the
    // source, which the render passes over, adds exactly what written zeros add.
    constexpr int kFrames = 2000;
    // The padding covers the furthest reach: 300 frames at ratio 3.3 are 990 source frames, fewer
    // than 1000 on either side.
    constexpr int kPad = 1000;
    static const GrainWindowTables windows;
    for (const int channels : {1, 2})
        for (const double ratio : {0.61, 1.7, 3.3})
            for (const float* window : {static_cast<const float*>(nullptr), windows.Get(1)})
            {
                MultiEngineRig plain(channels, channels, kFrames);
                MultiEngineRig padded(channels, channels, kFrames + 2 * kPad);
                // The constructor's ramp is overwritten in place, so the engine's pointer into the
                // vector stays valid. Both signals come from the same expression and are equal to
                // the bit.
                std::fill(padded.source.begin(), padded.source.end(), 0.0f);
                for (int f = 0; f < kFrames; ++f)
                    for (int c = 0; c < channels; ++c)
                        padded.source[static_cast<std::size_t>((f + kPad) * channels + c)] =
                            static_cast<float>(std::sin(0.05 * f + c));
                for (int f = 0; f < kFrames; ++f)
                    for (int c = 0; c < channels; ++c)
                        plain.source[static_cast<std::size_t>(f * channels + c)] =
                            static_cast<float>(std::sin(0.05 * f + c));
                for (MultiEngineRig* rig : {&plain, &padded})
                {
                    Stream& stream = rig->At(0);
                    stream.ratio = ratio;
                    rig->engine.SetWindow(0, window, window, GrainWindowTables::kBits);
                    // An onset between two frames makes the grains start at a fractional phase
                    // instead of exactly on a sample.
                    rig->engine.SetOnsetTime(0.3);
                    const double shift = rig == &padded ? kPad : 0.0;
                    rig->engine.RenderGrain(stream, rig->table.sources[0], 10.0 + shift, 300.0);
                    rig->engine.RenderGrain(stream, rig->table.sources[0], kFrames - 40.0 + shift, 300.0);
                    // Reverse is switched on after the two forward grains, so it affects the
                    // third, which starts near the front of the source.
                    stream.reverse = true;
                    rig->engine.RenderGrain(stream, rig->table.sources[0], 60.0 + shift, 250.0);
                }
                // Five blocks are 1280 frames, longer than 300 / 0.61, about 492, so the grains
                // are heard to their end and the cleared ring after them is compared too.
                for (int block = 0; block < 5; ++block)
                {
                    plain.Process();
                    padded.Process();
                    ASSERT_EQ(plain.outputs, padded.outputs) << channels << " channels, ratio " << ratio;
                }
            }
}

// Init gets null for its memory, and Prepare and Process are still called as usual. The outputs
// are filled with 7 beforehand, so any write, even of zeros, would show.
TEST(MultiGrainEngine, AnAllocatorThatRefusesLeavesASilentEngine)
{
    MultiGrainEngine engine;
    engine.Init([](void*, std::size_t, int, void*) -> void* { return nullptr; }, nullptr, 2, 8, 1);
    engine.Prepare(24000, 24000, kMultiBlock, 16.0, 48000.0);
    EXPECT_EQ(engine.GetCapacity(), 0);
    EXPECT_FALSE(engine.HasRing());
    std::vector<float> out(kMultiBlock, 7.0f);
    float* pointers[] = {out.data(), out.data()};
    engine.Process(pointers, 2, kMultiBlock);
    EXPECT_EQ(out[0], 7.0f) << "without a ring the outputs stay as they are";
}
TEST(GrainRing, TheStereoKernelMatchesTheOneChannelKernelBitForBit)
{
    // Rings that wrap during the grain, already holding sound, over both engines' tables and a range of steps.
    constexpr int kFrames = 700;
    constexpr int kRing = 1000;
    std::vector<float> grain((kFrames + 8) * 2);
    for (std::size_t i = 0; i < grain.size(); ++i)
        grain[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * (1.0 + 0.001 * static_cast<double>(i)));
    // Starts one stereo frame into the buffer, so that an interpolation kernel has a frame to read
    // before the first position. The spare frames at the end serve reads past the last one.
    const float* x = grain.data() + 2;
    for (const double ratio : {0.3154, 0.75, 1.0594630943592953, 2.5, 4.2})
        for (const std::uint64_t phase : {std::uint64_t{0}, std::uint64_t{0x9E3779B9}})
        {
            // The ring is filled beforehand with a cosine, so a kernel that overwrote instead of
            // adding would be caught. The copy below gives both kernels the same starting sound.
            std::vector<float> one(2 * kRing);
            for (std::size_t i = 0; i < one.size(); ++i)
                one[i] = static_cast<float>(std::cos(0.11 * static_cast<double>(i)));
            std::vector<float> pair = one;
            GrainRing single;
            single.Attach(one.data(), kRing, 2);
            GrainRing both;
            both.Attach(pair.data(), kRing, 2);
            const double whole = std::floor(ratio);
            // The step is 32.32 fixed point: 2.5 becomes 2 in the upper 32 bits and 0.5 * 2^32 in
            // the lower.
            const auto step = (static_cast<std::uint64_t>(whole) << 32) +
                              static_cast<std::uint64_t>((ratio - whole) * 4294967296.0);
            // Output frames are counted so that the reads stay inside the grain. Starting at 900
            // in a ring of 1000, even ratio 4.2 with its 165 frames wraps, and ratio 0.3154 with
            // 2206 goes round more than once.
            const auto frames = static_cast<long long>(std::floor((kFrames - 4) / ratio));
            const double gain = 0.8123;
            const int start = 900;
            const auto mixBoth = [&]<int kBits>(const GrainRing::Weights* table)
            {
                // The one-channel kernel runs once per channel, starting at x + c with a stride of
                // 2 over the interleaved grain; the pair kernel takes both channels in one pass.
                for (int c = 0; c < 2; ++c)
                    single.MixResampled<kBits>(single.Row(c), start, x + c, 2, frames, phase, step, gain, table);
                both.MixResampledPair<kBits>(both.Row(0), both.Row(1), start, x, frames, phase, step, gain, table);
                EXPECT_EQ(one, pair) << "ratio " << ratio << ", " << kBits << " bits";
            };
            // The bit count has to match the table passed with it. The second call mixes on top of
            // the first one's result, so a difference from the first would remain in the rings.
            mixBoth.operator()<10>(MultiGrainEngine::InterpolationTable().data());
            mixBoth.operator()<8>(GrainEngine::InterpolationTable().data());
        }
}

} // namespace
} // namespace vyr
