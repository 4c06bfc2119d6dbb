// While the layer's loop renders a steady sample voice by its record, the record holds the voice's read
// (where it stands, the count to its next boundary, where its next block reads) and the oscillator's state is
// behind; it gets the read back before anything else reads it. Whatever reaches such a voice mid-note (a
// release, a steal, a tuning, an edit of the sample's options that resyncs the read, a loop end its count
// runs out at) must sound exactly as on a voice that never takes the record (the same keygroup with a unity
// insert), and the play position a display follows must read the same after every block.
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace record_progress
{
using vyr::Keygroup;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WriteSamplerWav;

constexpr std::uint32_t kRecordProgressFrames = 32;
constexpr int kRecordProgressChangeBlock = 200;
constexpr int kRecordProgressBlocks = kRecordProgressChangeBlock + 40;

/** A loop over part of the file, its end reached by the voices' reads well before the change. */
SamplePlaybackOptions RecordProgressLoop(std::uint32_t start, std::uint32_t end)
{
    SamplePlaybackOptions options(0, 0);
    options.loopEnabled = true;
    options.loop.start = start;
    options.loop.end = end;
    options.loop.type = SampleLoop::Forward;
    return options;
}

struct RecordProgressCase
{
    const char* what;
    /** Before the first note (may be empty). */
    std::function<void(SamplerRig&)> setUp;
    /** At the change block, before it renders (may be empty); the events it returns go into that block. */
    std::function<std::vector<vyr::Event>(SamplerRig&)> change;
};

struct RecordProgressRun
{
    std::vector<float> left;
    std::vector<float> right;
    /** The player's shown position after each block. */
    std::vector<double> shown;
    /** The first voice's blocks by its record before the change. */
    std::uint32_t recordBefore = 0;
};

RecordProgressRun PlayRecordProgress(const RecordProgressCase& c, std::uint32_t channels, bool general)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    WriteSamplerWav(s.File("progress.wav"), channels, 48000, SamplerSine(48000, 523.0, 48000.0, channels),
                    std::nullopt);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("progress.wav").c_str())));
    s.player->SetInterpolationMode(1);
    vyr::test::AddAmpEnvelope(*s.rig.keygroup, {.attack = 0.005f, .decay = 0.05f, .sustain = 0.3f});
    s.rig.keygroup->SetParameter(Keygroup::GetPanId(), channels == 1 ? 0.4f : 0.0f);
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    if (c.setUp)
        c.setUp(s);
    RecordProgressRun run;
    for (int b = 0; b < kRecordProgressBlocks; ++b)
    {
        std::vector<vyr::Event> events;
        // Two voices: the pass holds the sample for both.
        if (b == 0)
            events = {KeyDown(62), KeyDown(66)};
        if (b == kRecordProgressChangeBlock)
        {
            const auto& voices = s.rig.layer->GetVoices().InOrder();
            run.recordBefore = voices.empty() ? 0 : s.rig.keygroup->GetStandingBlocks(*voices.front().voice);
            if (c.change)
                events = c.change(s);
        }
        s.rig.Block(events, kRecordProgressFrames);
        for (std::uint32_t n = 0; n < kRecordProgressFrames; ++n)
        {
            run.left.push_back(s.rig.LastBlock(0, n));
            run.right.push_back(s.rig.LastBlock(1, n));
        }
        run.shown.push_back(s.player->GetPlayPosition());
    }
    return run;
}

TEST(KeygroupRecordProgress, WhatReachesAVoiceOnItsRecordSoundsAsTheGeneralWay)
{
    const RecordProgressCase cases[] = {
        {"nothing but the note", {}, {}},
        {"the first voice released", {}, [](SamplerRig&) { return std::vector<vyr::Event>{KeyUp(62, 7)}; }},
        {"the last voice released at the block's start",
         {},
         [](SamplerRig&) { return std::vector<vyr::Event>{KeyUp(66)}; }},
        {"a third note stealing the oldest voice",
         [](SamplerRig& s) { s.rig.program->SetParameter(vyr::Program::GetPolyphonyId(), 2); },
         [](SamplerRig&) { return std::vector<vyr::Event>{KeyDown(69, 11)}; }},
        {"the oscillator's fine tune",
         {},
         [](SamplerRig& s)
         {
             s.player->SetFineTune(23);
             return std::vector<vyr::Event>{};
         }},
        {"a loop set on the sample, which resyncs the reads",
         {},
         [](SamplerRig& s)
         {
             s.player->SetPlaybackOptions(RecordProgressLoop(1000, 3000));
             return std::vector<vyr::Event>{};
         }},
        {"a loop whose end the voices' counts run out at",
         [](SamplerRig& s) { s.player->SetPlaybackOptions(RecordProgressLoop(2000, 7001)); },
         [](SamplerRig&) { return std::vector<vyr::Event>{KeyUp(62, 20)}; }},
    };
    for (const std::uint32_t channels : {1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        for (const RecordProgressCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            const RecordProgressRun record = PlayRecordProgress(c, channels, false);
            const RecordProgressRun general = PlayRecordProgress(c, channels, true);
            EXPECT_GT(record.recordBefore, 20u) << "the layer's loop rendered the voice by its record";
            EXPECT_EQ(general.recordBefore, 0u);
            EXPECT_EQ(record.left, general.left);
            EXPECT_EQ(record.right, general.right);
            EXPECT_EQ(record.shown, general.shown);
        }
    }
}
} // namespace record_progress
