// A sample voice through the whole instrument (engine, part, program, layer, keygroup) on both processor
// paths: the eight-lane loops (AVX2: the readers' windows and gathers, the steady route's eight-lane mix
// kernels) and the baseline (the readers' one-frame loops, the four-lane mix kernels). The two must give the
// same bits in both output channels, block for block, whatever the voice does: one or two channels, a step
// below 1, of 1 (whole frames copied), between 1 and 2, between 2 and 4 and past 4, each interpolation, loop
// ends and turns and crossfades inside blocks, a gain held (at 1 or not) or riding on its envelope's ramps, a
// pan held at the centre, off it, or hard to one side, and edits of the gain and the pan while it plays.
#include "SamplePlayerTestSupport.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace sample_path_bits
{
using vyr::Int16ConversionPath;
using vyr::Keygroup;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::WriteSamplerWav;

/** How the keygroup's gain moves: held by no envelope (the keygroup's gain alone), or by its envelope's
    attack, decay to a sustain and release (ramps drawn by the mix as gain lines, the sustain held). */
enum class PathBitsGain
{
    kHeld,
    kEnvelope,
};

struct PathBitsCase
{
    const char* what;
    std::uint32_t channels = 1;
    /** The note played: 60 reads the file at its own pitch (a step of 1 at the file's rate of 48000). */
    int key = 62;
    std::uint32_t fileRate = 48000;
    std::int32_t interpolation = 1;
    float gain = 0.8f;
    float pan = -0.5f;
    std::int32_t panLaw = 0;
    PathBitsGain moves = PathBitsGain::kEnvelope;
    /** The envelope's decay (seconds): a long one keeps the gain's lines ramping through long blocks. */
    float decay = 0.05f;
    std::uint32_t blockFrames = 128;
    std::uint32_t fileFrames = 30000;
    /** A loop of the file (its start and end frames), with a crossfade of that many frames when not 0. */
    std::optional<SampleLoop> loop;
    std::uint32_t crossfade = 0;
    /** Edits deferred to the block they reach, in the middle of the note: the gain's and the pan's. */
    bool editsGainAndPan = false;
    /** Whether the voice's blocks take the steady lane at all (not while a gain's ramp ends between the
        slots of its lines, nor for a stereo voice off the centre). */
    bool steadyLane = true;
    /** A second note with the first (0: none): with two voices in the keygroup's pass, the oscillator's
        kernel mixes their steady blocks as it reads them where the processor runs the eight lanes. */
    int secondKey = 0;
    /** Further notes with the first two (0: none): several of one player's voices in the keygroup's pass,
        whose steady blocks the kernel mixes one after another into the same bus under the pass's one hold. */
    std::array<int, 3> moreKeys{};
};

constexpr int kPathBitsBlocks = 90;
constexpr int kPathBitsReleaseBlock = 60;
constexpr int kPathBitsEditBlock = 40;

/** Both channels of every block, and what took the planned ways. */
struct PathBitsPlayed
{
    std::vector<float> left;
    std::vector<float> right;
    int steadyBlocks = 0;
    std::uint64_t plannedBlocks = 0;
    /** The first voice's blocks its oscillator's kernel mixed, up to the release. */
    std::uint32_t mixedBlocks = 0;
};

/** A wave with some of everything: two partials and a slow swell, the channels apart. */
std::vector<std::int16_t> PathBitsWave(std::uint32_t frames, std::uint32_t channels)
{
    std::vector<std::int16_t> values;
    values.reserve(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            const double t = static_cast<double>(f);
            const double value = 0.45 * std::sin(0.0577 * t * (1.0 + 0.31 * c)) + 0.3 * std::sin(0.41 * t + c) *
                                                                                      std::sin(0.0011 * t);
            values.push_back(static_cast<std::int16_t>(std::lround(32767.0 * value)));
        }
    return values;
}

PathBitsPlayed PlayOnPath(const PathBitsCase& c, Int16ConversionPath path)
{
    EXPECT_TRUE(vyr::SetInt16ConversionPath(path));
    PathBitsPlayed played;
    SamplerRig s(static_cast<std::uint16_t>(
        std::max<std::uint32_t>(c.blockFrames, vyr::test::instrument::kBlockSize)));
    s.rig.program->SetStreaming(false);
    WriteSamplerWav(s.File("bits.wav"), c.channels, c.fileRate, PathBitsWave(c.fileFrames, c.channels));
    s.player->LoadSample(vyr::Path(vyr::String(s.File("bits.wav").c_str())));
    s.player->SetInterpolationMode(c.interpolation);
    if (c.loop)
    {
        SamplePlaybackOptions options(0, 0);
        options.loopEnabled = true;
        options.loop = *c.loop;
        options.loop.crossfadeEnabled = c.crossfade != 0;
        if (c.crossfade != 0)
            options.loop.SetCrossfadeLength(c.crossfade, true);
        s.player->SetPlaybackOptions(options);
    }
    Keygroup& keygroup = *s.rig.keygroup;
    if (c.moves == PathBitsGain::kEnvelope)
        vyr::test::AddAmpEnvelope(keygroup, {.attack = 0.01f, .decay = c.decay, .sustain = 0.5f, .release = 0.04f});
    keygroup.SetParameter(Keygroup::GetGainId(), c.gain);
    keygroup.SetParameter(Keygroup::GetPanId(), c.pan);
    keygroup.SetParameter(Keygroup::GetPanLawId(), c.panLaw);
    for (int b = 0; b < kPathBitsBlocks; ++b)
    {
        if (c.editsGainAndPan && b == kPathBitsEditBlock)
        {
            keygroup.SetParameterDeferred(Keygroup::GetGainId(), c.gain * 0.7f, true);
            if (c.channels == 1)
                keygroup.SetParameterDeferred(Keygroup::GetPanId(), c.pan + 0.3f, true);
        }
        if (c.editsGainAndPan && b == kPathBitsEditBlock + 5 && c.channels == 1)
            keygroup.SetParameterDeferred(Keygroup::GetPanId(), c.pan, true);
        const auto& voices = s.rig.layer->GetVoices().InOrder();
        if (!voices.empty() && keygroup.IsVoiceSteady(*voices.front().voice))
            ++played.steadyBlocks;
        std::vector<vyr::Event> events;
        if (b == 0)
            events.push_back(KeyDown(c.key, 3));
        if (b == 0 && c.secondKey != 0)
            events.push_back(KeyDown(c.secondKey, 3));
        for (const int key : c.moreKeys)
            if (b == 0 && key != 0)
                events.push_back(KeyDown(key, 3));
        if (b == kPathBitsReleaseBlock)
        {
            if (!voices.empty())
                played.mixedBlocks = keygroup.GetOscillatorMixedBlocks(*voices.front().voice);
            events.push_back(KeyUp(c.key, 17));
            if (c.secondKey != 0)
                events.push_back(KeyUp(c.secondKey, 17));
            for (const int key : c.moreKeys)
                if (key != 0)
                    events.push_back(KeyUp(key, 17));
        }
        s.rig.Block(events, c.blockFrames);
        for (std::uint32_t n = 0; n < c.blockFrames; ++n)
        {
            played.left.push_back(s.rig.LastBlock(0, n));
            played.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    played.plannedBlocks = s.player->GetPlannedBlockCount();
    return played;
}

/** The first frame where the two differ in their bits, or their size. */
std::size_t FirstDifferentBits(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        if (std::memcmp(&a[n], &b[n], sizeof(float)) != 0)
            return n;
    return std::min(a.size(), b.size());
}

TEST(SamplePlayerPathBits, ASampleVoiceGivesTheSameBitsOnBothProcessorPaths)
{
    if (!vyr::CpuSupportsAvx2())
        GTEST_SKIP() << "no AVX2 on this processor: one path only";
    struct PathKept
    {
        ~PathKept() { vyr::SetInt16ConversionPath(usual); }
        Int16ConversionPath usual = vyr::GetInt16ConversionPath();
    } const kept;
    const PathBitsCase cases[] = {
        // Steps: two semitones up (between 1 and 2), an octave down (0.5), the file's own pitch (1: whole
        // frames), a file at 44100 at its own pitch (below 1, not a whole frame), steps between 2 and 4 and
        // past 4.
        {.what = "mono, a step between 1 and 2"},
        {.what = "stereo, a step between 1 and 2", .channels = 2, .pan = 0.0f},
        {.what = "mono, a step of 0.5", .key = 48},
        {.what = "stereo, a step of 0.5", .channels = 2, .key = 48, .pan = 0.0f},
        {.what = "mono, a step of 1", .key = 60},
        {.what = "stereo, a step of 1", .channels = 2, .key = 60, .pan = 0.0f},
        {.what = "mono, a file at 44100 at its own pitch", .key = 60, .fileRate = 44100},
        {.what = "stereo, a file at 44100, a step of 2", .channels = 2, .key = 72, .fileRate = 44100, .pan = 0.0f},
        {.what = "mono, a step between 2 and 4", .key = 79},
        {.what = "stereo, a step between 2 and 4", .channels = 2, .key = 79, .pan = 0.0f},
        {.what = "mono, a step past 4", .key = 91},
        {.what = "stereo, a step past 4", .channels = 2, .key = 91, .pan = 0.0f},
        // Interpolations.
        {.what = "mono, nearest", .key = 65, .interpolation = 0},
        {.what = "stereo, nearest, a step past 4", .channels = 2, .key = 88, .interpolation = 0, .pan = 0.0f},
        {.what = "mono, cubic", .key = 65, .interpolation = 2},
        {.what = "stereo, cubic", .channels = 2, .key = 55, .interpolation = 2, .pan = 0.0f},
        {.what = "stereo, cubic, a step between 2 and 4", .channels = 2, .key = 80, .interpolation = 2,
         .pan = 0.0f},
        // Gains and pans: held at 1 and not, the linear law, the centre, a hard pan (a silent side).
        {.what = "mono, a held gain", .moves = PathBitsGain::kHeld},
        {.what = "mono, a held gain of 1 at the centre", .gain = 1.0f, .pan = 0.0f, .moves = PathBitsGain::kHeld},
        {.what = "stereo, a held gain of 1", .channels = 2, .gain = 1.0f, .pan = 0.0f, .moves = PathBitsGain::kHeld},
        {.what = "stereo, a held gain", .channels = 2, .gain = 0.6f, .pan = 0.0f, .moves = PathBitsGain::kHeld},
        {.what = "mono, the linear law", .pan = 0.35f, .panLaw = 1},
        {.what = "mono, hard right", .pan = 1.0f},
        {.what = "stereo, off the centre (its balance)", .channels = 2, .pan = 0.4f, .steadyLane = false},
        {.what = "mono, gain and pan edited while it plays", .key = 64, .editsGainAndPan = true},
        {.what = "stereo, gain edited while it plays", .channels = 2, .key = 57, .pan = 0.0f, .editsGainAndPan = true},
        // Block lengths off the mix's lanes and the gain lines' slots.
        {.what = "mono, blocks of 100", .blockFrames = 100},
        {.what = "stereo, blocks of 37, a held gain", .channels = 2, .key = 67, .pan = 0.0f, .moves = PathBitsGain::kHeld,
         .blockFrames = 37},
        {.what = "mono, blocks of 37", .key = 67, .blockFrames = 37, .steadyLane = false},
        {.what = "mono, blocks of 256, cubic", .key = 58, .interpolation = 2, .blockFrames = 256},
        // Two notes in short blocks of whole slots, whose steady blocks the kernel mixes as it reads them,
        // the gain's lines drawn for the block: one slot and two, through windows of frames and by a load
        // per position.
        {.what = "stereo, two notes, blocks of 32, a step of 0.5", .channels = 2, .key = 48, .pan = 0.0f,
         .blockFrames = 32, .secondKey = 43},
        {.what = "mono, two notes, blocks of 32", .blockFrames = 32, .secondKey = 65},
        {.what = "stereo, two notes, blocks of 64", .channels = 2, .pan = 0.0f, .blockFrames = 64, .secondKey = 66},
        {.what = "mono, two notes, blocks of 64, steps between 2 and 4", .key = 79, .blockFrames = 64,
         .secondKey = 82},
        {.what = "stereo, two notes, blocks of 64, steps below 1", .channels = 2, .key = 48, .pan = 0.0f,
         .blockFrames = 64, .secondKey = 53},
        {.what = "stereo, two notes, blocks of 128, a held gain of 1", .channels = 2, .gain = 1.0f, .pan = 0.0f,
         .moves = PathBitsGain::kHeld, .secondKey = 69},
        // Several of one player's voices in short blocks: the first voice's block writes over the bus and the
        // others add to it, each at its own step, gain and pan; ramping lines, a held gain of 1, a held gain,
        // mono and stereo, steps below 1 and between 2 and 4, one voice whose blocks take another way.
        {.what = "stereo, four notes, blocks of 32", .channels = 2, .pan = 0.0f, .blockFrames = 32, .secondKey = 65,
         .moreKeys = {69, 74}},
        {.what = "stereo, four notes, blocks of 32, a held gain of 1", .channels = 2, .key = 55, .gain = 1.0f,
         .pan = 0.0f, .moves = PathBitsGain::kHeld, .blockFrames = 32, .secondKey = 59, .moreKeys = {64, 71}},
        {.what = "stereo, four notes, blocks of 32, a held gain", .channels = 2, .key = 50, .gain = 0.7f,
         .pan = 0.0f, .moves = PathBitsGain::kHeld, .blockFrames = 32, .secondKey = 57, .moreKeys = {62, 80}},
        {.what = "mono, five notes, blocks of 32", .blockFrames = 32, .secondKey = 63, .moreKeys = {66, 70, 79}},
        {.what = "mono, four notes, blocks of 32, a held gain", .key = 48, .moves = PathBitsGain::kHeld,
         .blockFrames = 32, .secondKey = 52, .moreKeys = {67, 83}},
        {.what = "stereo, four notes, blocks of 64, steps below 1", .channels = 2, .key = 43, .pan = 0.0f,
         .blockFrames = 64, .secondKey = 48, .moreKeys = {53, 57}},
        {.what = "stereo, four notes, blocks of 32, one at the file's own pitch", .channels = 2, .pan = 0.0f,
         .blockFrames = 32, .secondKey = 66, .moreKeys = {60, 69}},
        // The longest blocks the kernel draws the gain's lines for, a slow decay ramping through each.
        {.what = "stereo, two notes, blocks of 512, a slow decay", .channels = 2, .pan = 0.0f, .decay = 8.0f,
         .blockFrames = 512, .fileFrames = 70000, .secondKey = 66},
        {.what = "mono, two notes, blocks of 512, steps below 1, a slow decay", .key = 48, .decay = 8.0f,
         .blockFrames = 512, .fileFrames = 40000, .secondKey = 53},
        // Loop ends and turns inside blocks, and a crossfade zone.
        {.what = "mono, a forward loop", .fileFrames = 4000, .loop = SampleLoop(SampleLoop::Forward, 1500, 3700)},
        {.what = "stereo, a forward loop, a step between 2 and 4", .channels = 2, .key = 78, .pan = 0.0f,
         .fileFrames = 4000, .loop = SampleLoop(SampleLoop::Forward, 1000, 3900)},
        {.what = "mono, an alternating loop, cubic", .key = 55, .interpolation = 2, .fileFrames = 4000,
         .loop = SampleLoop(SampleLoop::Alternate, 1200, 2900)},
        {.what = "stereo, an alternating loop", .channels = 2, .key = 66, .pan = 0.0f, .fileFrames = 4000,
         .loop = SampleLoop(SampleLoop::Alternate, 1000, 3000)},
        {.what = "mono, a crossfaded loop", .key = 61, .fileFrames = 5000,
         .loop = SampleLoop(SampleLoop::Forward, 1000, 4000), .crossfade = 700},
        {.what = "stereo, a crossfaded loop, cubic", .channels = 2, .key = 63, .interpolation = 2, .pan = 0.0f,
         .fileFrames = 5000, .loop = SampleLoop(SampleLoop::Forward, 1000, 4000), .crossfade = 600},
        {.what = "mono, a step of 1 through a forward loop", .key = 60, .fileFrames = 3000,
         .loop = SampleLoop(SampleLoop::Forward, 700, 2500)},
    };
    for (const PathBitsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PathBitsPlayed wide = PlayOnPath(c, Int16ConversionPath::Avx2);
        const PathBitsPlayed baseline = PlayOnPath(c, Int16ConversionPath::Baseline);
        ASSERT_EQ(wide.left.size(), baseline.left.size());
        const std::size_t left = FirstDifferentBits(wide.left, baseline.left);
        EXPECT_EQ(left, wide.left.size()) << "left differs from frame " << left << ", block " << left / c.blockFrames
                                          << ": " << wide.left[left] << " against " << baseline.left[left];
        const std::size_t right = FirstDifferentBits(wide.right, baseline.right);
        EXPECT_EQ(right, wide.right.size()) << "right differs from frame " << right << ", block "
                                            << right / c.blockFrames << ": " << wide.right[right] << " against "
                                            << baseline.right[right];
        // Both runs take the same ways: the planned blocks and the steady lane alike.
        EXPECT_EQ(wide.steadyBlocks, baseline.steadyBlocks);
        EXPECT_EQ(wide.plannedBlocks, baseline.plannedBlocks);
        EXPECT_GT(wide.plannedBlocks, static_cast<std::uint64_t>(kPathBitsBlocks / 4)) << "blocks planned";
        if (c.steadyLane)
            EXPECT_GT(wide.steadyBlocks, kPathBitsBlocks / 4) << "blocks on the steady lane";
        if (c.secondKey != 0)
            EXPECT_GT(wide.mixedBlocks, static_cast<std::uint32_t>(kPathBitsBlocks / 4))
                << "blocks the oscillator's kernel mixed";
        float loudest = 0.0f;
        for (std::size_t n = 0; n < wide.left.size(); ++n)
            loudest = std::max({loudest, std::fabs(wide.left[n]), std::fabs(wide.right[n])});
        EXPECT_GT(loudest, 0.1f) << "the voice was heard";
    }
}
} // namespace sample_path_bits
