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
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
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
    /** The envelope's decay and release (seconds): a slow one keeps the gain ramping through the record's
        blocks. */
    float decay = 0.05f;
    std::optional<float> release;
    std::uint32_t frames = kRecordProgressFrames;
    /** Blocks rendered after the change. */
    int blocksAfter = kRecordProgressBlocks - kRecordProgressChangeBlock;
};

struct RecordProgressRun
{
    std::vector<float> left;
    std::vector<float> right;
    /** The player's shown position after each block. */
    std::vector<double> shown;
    /** The envelope's shown value after each block, and whether it is valid. */
    std::vector<float> envelopeShown;
    std::vector<bool> envelopeShownValid;
    /** The first voice's blocks by its record before the change. */
    std::uint32_t recordBefore = 0;
};

RecordProgressRun PlayRecordProgress(const RecordProgressCase& c, std::uint32_t channels, bool general)
{
    SamplerRig s(static_cast<std::uint16_t>(std::max(c.frames, static_cast<std::uint32_t>(vyr::test::instrument::kBlockSize))));
    s.rig.program->SetStreaming(false);
    WriteSamplerWav(s.File("progress.wav"), channels, 48000, SamplerSine(48000, 523.0, 48000.0, channels),
                    std::nullopt);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("progress.wav").c_str())));
    s.player->SetInterpolationMode(1);
    vyr::DAHDSR& envelope = vyr::test::AddAmpEnvelope(
        *s.rig.keygroup, {.attack = 0.005f, .decay = c.decay, .sustain = 0.3f, .release = c.release});
    s.rig.keygroup->SetParameter(Keygroup::GetPanId(), channels == 1 ? 0.4f : 0.0f);
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    if (c.setUp)
        c.setUp(s);
    RecordProgressRun run;
    for (int b = 0; b < kRecordProgressChangeBlock + c.blocksAfter; ++b)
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
        s.rig.Block(events, c.frames);
        for (std::uint32_t n = 0; n < c.frames; ++n)
        {
            run.left.push_back(s.rig.LastBlock(0, n));
            run.right.push_back(s.rig.LastBlock(1, n));
        }
        run.shown.push_back(s.player->GetPlayPosition());
        run.envelopeShown.push_back(envelope.GetLatestValue());
        run.envelopeShownValid.push_back(envelope.IsLatestValueValid());
    }
    return run;
}

/** Every case on one and two channels: by the record and the general way, the same samples, shown play
    positions and shown envelope values, the record taken before the change. */
template <typename Cases> void ExpectRecordRampAsGeneral(const Cases& cases)
{
    for (const std::uint32_t channels : {1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        for (const RecordProgressCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << c.frames);
            const RecordProgressRun record = PlayRecordProgress(c, channels, false);
            const RecordProgressRun general = PlayRecordProgress(c, channels, true);
            EXPECT_GT(record.recordBefore, 20u * kRecordProgressFrames / c.frames)
                << "the layer's loop rendered the voice by its record";
            EXPECT_EQ(general.recordBefore, 0u);
            EXPECT_EQ(record.left, general.left);
            EXPECT_EQ(record.right, general.right);
            EXPECT_EQ(record.shown, general.shown);
            EXPECT_EQ(record.envelopeShown, general.envelopeShown);
            EXPECT_EQ(record.envelopeShownValid, general.envelopeShownValid);
        }
    }
}

TEST(KeygroupRecordProgress, AnEnvelopeRampingOnTheRecordSoundsAndShowsAsTheGeneralWay)
{
    // The record moves the envelope's ramp and the gain's lines on its own copy: whatever reads or moves
    // them mid-ramp must find them as the general way leaves them.
    using vyr::Layer;
    const auto keys = [](std::vector<vyr::Event> events) { return [events](SamplerRig&) { return events; }; };
    const auto playMode = [](std::int32_t mode)
    { return [mode](SamplerRig& s) { s.rig.layer->SetParameter(Layer::GetPlayModeId(), static_cast<float>(mode)); }; };
    std::vector<RecordProgressCase> cases;
    for (const std::uint32_t frames : {32u, 64u, 128u, 256u, 512u})
    {
        const int scale = static_cast<int>(frames / kRecordProgressFrames);
        // Decays whose ends fall inside a block, well after the change and a few blocks after it.
        cases.push_back({"a slow decay through the blocks", {}, {}, 8.0f, 0.05f, frames});
        cases.push_back({"a decay ending mid-block after the change", {}, {}, 0.1397f * static_cast<float>(scale),
                         0.05f, frames, 60});
        cases.push_back({"a release mid-block, its ramp run to its end", {}, keys({KeyUp(62, 5), KeyUp(66, 9)}), 8.0f,
                         0.02f * static_cast<float>(scale), frames, 80});
        cases.push_back({"a release at the block's start, mid-decay", {}, keys({KeyUp(62)}), 8.0f, 1.0f, frames});
    }
    cases.push_back({"a third note, which the envelope shows from then on", {}, keys({KeyDown(69)}), 8.0f});
    cases.push_back({"a third note stealing the oldest voice",
                     [](SamplerRig& s) { s.rig.program->SetParameter(vyr::Program::GetPolyphonyId(), 2); },
                     keys({KeyDown(69, 11)}), 8.0f});
    cases.push_back({"legato: the voice re-targeted to a new key", playMode(Layer::kMonoPortamento),
                     keys({KeyDown(69)}), 8.0f});
    cases.push_back({"mono retrigger: a new key's voice", playMode(Layer::kMonoRetrigger), keys({KeyDown(69, 6)}),
                     8.0f});
    cases.push_back({"the envelope's decay edited mid-ramp",
                     {},
                     [](SamplerRig& s)
                     {
                         s.rig.keygroup->FindElement(vyr::String("Amp. Env"))
                             ->SetParameter(vyr::DAHDSR::GetParameterIds().decayTime, 2.0f);
                         return std::vector<vyr::Event>{};
                     },
                     8.0f});
    cases.push_back({"the envelope read by the pan's modulation as well",
                     {},
                     [](SamplerRig& s)
                     {
                         vyr::test::ConnectAmpEnvelope(*s.rig.keygroup, "PanMod", Keygroup::GetPanId(), 0.25f);
                         return std::vector<vyr::Event>{};
                     },
                     8.0f});
    // A loop over most of the file keeps the voices sounding through the longest runs.
    for (RecordProgressCase& c : cases)
        c.setUp = [first = c.setUp](SamplerRig& s)
        {
            s.player->SetPlaybackOptions(RecordProgressLoop(1000, 40000));
            if (first)
                first(s);
        };
    ExpectRecordRampAsGeneral(cases);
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
