// Every effect of the kit's catalog (tests/support/EffectKit/EffectCatalog.cpp) as the plug-in runs it: made
// by the element factory (or the catalog's maker) and played in a real layer, stereo at 48 kHz, in blocks of
// 32, 128 and 512 samples, as the layer's insert (one shared state, one voice sounding) and per voice in a
// keygroup (64 voices sounding, a state each). "per_sample" is the time per block over the block's samples
// (per voice for the per-voice rows), "cpu_per_audio_s" the CPU seconds per second of audio (per voice
// likewise), "arena_bytes" the largest voice arena reserved so far. The "None" rows are the same rig without an
// effect, the peer to subtract: the layer's, the keygroup's and the signal's own cost. The rig copies its signal
// in whole runs, with no arithmetic per sample that an effect's work could hide, so that a row less "None" is
// the effect's own cost.
//
// Peers of the dynamics in the same run, stereo noise at 48 kHz in the same blocks, on their own (nothing to
// subtract): BM_EffectPeer/JuceCompressor (juce::dsp::Compressor<float>), against which "CompExp" and "Swell"
// cost at most 2x and "FeedbackCompressor" at most 4x, and BM_EffectPeer/JuceNoiseGate
// (juce::dsp::NoiseGate<float>), against which "Ducker" costs at most 2x, and BM_EffectPeer/JuceLimiter
// (juce::dsp::Limiter<float>), against which "BrickwallLimiter" and "Maximizer" cost at most 2x.
//
// Peers of the equalisers, the same way: BM_EffectPeer/JuceIIR/<sections> runs 1, 3 or 8 juce::dsp::IIR::
// Filter<float> sections in series on each of two channels. Over the rig's "None" row, "ThreeBandShelves" and
// "Tilt" cost at most one section, "ThreeBandEq" three, "ParametricEQ" (all bands on) and "DigitalEq" (four
// 24 dB bands, eight double-precision sections) eight; the analysers cost nothing over "None" but
// "DynamicAnalyzer", at most 20 ns per frame.
//
// Peers of the delays, stereo noise at 48 kHz in the same blocks: BM_EffectPeer/JuceFeedbackDelay, one feedback
// delay per channel (juce::dsp::DelayLine<float, Lagrange3rd> read, a juce::dsp::IIR::Filter low-pass in the
// loop, a dry/wet mix), against which "StereoDelay", "PingPongDelay" and "FxDelay" (per line) cost at most
// 1.25x, "FatDelay" at most 1.25x four such lines, and "FeedbackMachine" at most 1.25x plus its chain's cost;
// and BM_EffectPeer/JuceSpringConvolution, juce::dsp::Convolution (non-uniform, a head of one block, as in
// ReverbBench.cpp) on the tape echo's spring response, mono, against which "TapeEchoMode11" costs at most 1.2x
// plus its echo path ("TapeEchoMode1").
// Peers of the record player, the speaking filters and the tape and track delays, stereo noise at 48 kHz in the
// same blocks: BM_EffectPeer/JuceIIRDouble/<sections> (juce::dsp::IIR::Filter<double> sections in series per
// channel), against which "Vinyl" (six double sections per channel sample and its per-sample loop) costs at
// most 1.5x six sections; BM_EffectPeer/JuceLadderVowel (juce::dsp::LadderFilter<float> and five double
// sections per channel), against which "TalkBox" costs at most 1.5x; BM_EffectPeer/JuceIIR/4 and /5, against
// which "VowelFilter" (4 formants) and "Vowels" (5) cost at most 1.2x; BM_EffectPeer/JuceLinearDelay
// (juce::dsp::DelayLine<float, Linear> at a constant whole delay), against which "TrackDelay" costs at most
// 1.2x; and BM_EffectPeer/JuceTapeRead (a Lagrange read, one std::sin and one double section per channel
// sample), against which "Zedo" costs at most 1.5x.
// Peer of the further reverbs: BM_EffectPeer/JuceReverb, juce::Reverb (Freeverb) at its defaults on stereo
// noise, against which "Diffusion" costs at most 0.25x; "VadavSingle" at most 3x and "VadavParallel" and
// "VadavSerial" (two passes) at most 6x; "Smear" (8 lines, 4 stages) at most 3x and "Smear16x8" at most 12x
// (over the rig's "None" row).
// The dual delays: "DualDelay" and "Bidelq" (every stage off) cost at most 1.25x two JuceFeedbackDelay lines
// (the peer's two channels); "BidelqAllStages" has every stage on. "DiffuseDelay" costs at most 1.25x
// BM_EffectPeer/DampedAllpassLoop, a straight loop of 16 damped allpasses per channel with the same feedback
// and mix. BM_NestedDelay/steady and BM_NestedDelay/crossfading run the Rorazo Durar's kernel on stereo noise
// with its junctions fixed and while it fades between two sets (32 junctions), at most 2x the steady cost.
// Peers of the rotary speakers: BM_EffectPeer/JuceDelayReads/<block>/<reads>, one juce::dsp::DelayLine<float,
// Linear> written once and read at <reads> moving fractional delays per frame, against which "Rotary2" at
// Order 3 without its box reverb ("Rotary2Dry", 2 x (44 + 5) paths) costs at most 1.5x 98 reads; and
// BM_EffectPeer/JuceRotaryConvolution, juce::dsp::Convolution on the cabinet response (stereo, 48 kHz),
// against which the box reverb ("Rotary2" over "Rotary2Dry") costs at most 1.2x.

#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/DSP/DiffuseDelayNestedDsp.h"
#include "Vyr/Effects/Delays/TapeEchoSpring.h"
#include "Vyr/Effects/Spatial/RotaryRateData.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include "JuceConvolutionPeer.h"
#include "EffectCounters.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using vyr::test::effects::EffectCase;
using vyr::test::effects::EffectRig;
using vyr::test::effects::Placement;

constexpr int kEffectVoices = 64;
constexpr std::size_t kEffectSignalLength = 48000;

/** Time per sample, and CPU seconds per second of audio at 48 kHz, over `samples` per iteration. */
void RunEffect(benchmark::State& state, const EffectCase* effect, Placement placement)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const int voices = placement == Placement::Insert ? 1 : kEffectVoices;
    // A catalog row may name its rate (the reducer's costliest case is at 44.1 kHz).
    EffectRig rig(placement, effect != nullptr ? effect->options.sampleRate : 48000.0f);
    rig.GetLayer().SetVoiceLimit(kEffectVoices);
    rig.SetLooping(true);
    if (effect != nullptr)
    {
        std::shared_ptr<vyr::Element> made = vyr::test::effects::MakeEffect(effect->type, effect->options);
        rig.Insert(made);
    }
    std::vector<vyr::Event> start;
    for (int v = 0; v < voices; ++v)
    {
        const int key = 30 + v;
        rig.SetSignal(key, vyr::test::effects::Noise(kEffectSignalLength, static_cast<std::uint32_t>(key), 0.5f));
        start.push_back(vyr::test::effects::NoteOnAt(0, key).event);
    }
    rig.RenderBlock(block, start);
    for (int warm = 0; warm < 64; ++warm)
        rig.RenderBlock(block, {});
    for (auto _ : state)
        rig.RenderBlock(block, {});
    vyr::bench::SetEffectCounters(state, static_cast<double>(block) * voices);
    // The largest per-voice arena any keygroup of the process has asked for so far: with this row's effect
    // the first to need more than the rows before it, its own voice memory, reserved up front.
    if (placement == Placement::PerVoice)
        state.counters["arena_bytes"] =
            static_cast<double>(vyr::VoiceContextPool::Instance().GetArenaBlockReserve());
}

/** The next block of the looping noise on the left, the right its inverse at half level, as the rig's
    oscillator plays it; moves the position on. */
void FillStereoNoise(std::vector<std::vector<float>>& channels, const std::vector<float>& noise,
                     std::size_t& position)
{
    const std::size_t block = channels[0].size();
    for (std::size_t n = 0; n < block; ++n)
    {
        channels[0][n] = noise[(position + n) % kEffectSignalLength];
        channels[1][n] = -0.5f * channels[0][n];
    }
    position = (position + block) % kEffectSignalLength;
}

/** A JUCE dynamics processor on a stereo block of noise, refilled each time as the rig's oscillator plays. */
template <class Processor> void RunPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    Processor processor;
    processor.setThreshold(-20.0f);
    processor.setRelease(100.0f);
    if constexpr (!std::is_same_v<Processor, juce::dsp::Limiter<float>>)
    {
        if constexpr (std::is_same_v<Processor, juce::dsp::Compressor<float>>)
            processor.setRatio(4.0f);
        else
            processor.setRatio(10.0f);
        processor.setAttack(10.0f);
    }
    processor.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        juce::dsp::AudioBlock<float> audio(pointers.data(), 2, block);
        processor.process(juce::dsp::ProcessContextReplacing<float>(audio));
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** juce::Reverb (Freeverb) on a stereo block of noise: the peer of the further reverbs ("Diffusion"). */
void RunJuceReverbPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    juce::Reverb reverb;
    reverb.setSampleRate(48000.0);
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        reverb.processStereo(channels[0].data(), channels[1].data(), static_cast<int>(block));
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** `sections` JUCE biquads in series per channel on a stereo block of noise, refilled each time. */
void RunIirPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto sections = static_cast<std::size_t>(state.range(1));
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter(48000.0, 1000.0f, 0.7f, 2.0f);
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (std::size_t k = 0; k < 2 * sections; ++k)
        filters.emplace_back(coefficients);
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            channels[0][n] = noise[(position + n) % kEffectSignalLength];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + block) % kEffectSignalLength;
        for (std::size_t c = 0; c < 2; ++c)
        {
            float* data = channels[c].data();
            for (std::size_t k = 0; k < sections; ++k)
            {
                juce::dsp::IIR::Filter<float>& filter = filters[c * sections + k];
                for (std::size_t n = 0; n < block; ++n)
                    data[n] = filter.processSample(data[n]);
            }
        }
        benchmark::DoNotOptimize(channels[0].data());
        benchmark::DoNotOptimize(channels[1].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** A feedback delay per channel as JUCE builds one: a Lagrange-read line, a low-pass in the loop, the mix. */
void RunFeedbackDelayPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 1};
    std::array<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>, 2> lines{
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>(480000),
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>(480000)};
    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
    for (std::size_t c = 0; c < 2; ++c)
    {
        lines[c].prepare(spec);
        lines[c].setDelay(480.5f);
        filters[c].coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, 5000.0);
        filters[c].prepare(spec);
    }
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t n = 0; n < block; ++n)
            {
                const float in = channels[c][n];
                const float delayed = lines[c].popSample(0);
                lines[c].pushSample(0, in + filters[c].processSample(0.5f * delayed));
                channels[c][n] = in + 0.5f * (delayed - in);
            }
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** Channel c through filters c x sections .. (c + 1) x sections - 1 in series, each sample widened to double. */
void RunDoubleSections(std::vector<juce::dsp::IIR::Filter<double>>& filters, std::size_t sections,
                       std::vector<std::vector<float>>& channels)
{
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (std::size_t k = 0; k < sections; ++k)
        {
            juce::dsp::IIR::Filter<double>& filter = filters[c * sections + k];
            for (float& sample : channels[c])
                sample = static_cast<float>(filter.processSample(static_cast<double>(sample)));
        }
}

/** `sections` JUCE double-precision biquads in series per channel, the float block widened per sample. */
void RunIirDoublePeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto sections = static_cast<std::size_t>(state.range(1));
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass(48000.0, 8000.0, 0.7);
    std::vector<juce::dsp::IIR::Filter<double>> filters;
    for (std::size_t k = 0; k < 2 * sections; ++k)
        filters.emplace_back(coefficients);
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        RunDoubleSections(filters, sections, channels);
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** JUCE's ladder and five double sections per channel: the talk box's two stages as JUCE would build them. */
void RunLadderVowelPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    juce::dsp::LadderFilter<float> ladder;
    ladder.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    ladder.setCutoffFrequencyHz(3000.0f);
    ladder.setResonance(0.6f);
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeBandPass(48000.0, 1000.0, 4.0);
    std::vector<juce::dsp::IIR::Filter<double>> filters;
    for (std::size_t k = 0; k < 10; ++k)
        filters.emplace_back(coefficients);
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::array<float*, 2> pointers{channels[0].data(), channels[1].data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        juce::dsp::AudioBlock<float> audio(pointers.data(), 2, block);
        ladder.process(juce::dsp::ProcessContextReplacing<float>(audio));
        RunDoubleSections(filters, 5, channels);
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** A JUCE linear-interpolating line per channel at a constant whole delay. */
void RunLinearDelayPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 1};
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    std::array<Line, 2> lines{Line(240000), Line(240000)};
    for (Line& line : lines)
    {
        line.prepare(spec);
        line.setDelay(590.0f);
    }
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t n = 0; n < block; ++n)
            {
                lines[c].pushSample(0, channels[c][n]);
                channels[c][n] = lines[c].popSample(0);
            }
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** Per channel sample a Lagrange read at a wobbling position, one std::sin and one JUCE double section. */
void RunTapeReadPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 1};
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    std::array<Line, 2> lines{Line(192001), Line(192001)};
    std::array<juce::dsp::IIR::Filter<double>, 2> filters;
    for (std::size_t c = 0; c < 2; ++c)
    {
        lines[c].prepare(spec);
        filters[c].coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass(48000.0, 5500.0, 0.38);
    }
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    std::uint64_t counter = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t n = 0; n < block; ++n)
            {
                const double wow = std::sin(static_cast<double>(counter + n) * 0.000261799);
                const float delayed = lines[c].popSample(0, 2880.0f + 4.8f * static_cast<float>(wow));
                const float in = channels[c][n];
                lines[c].pushSample(0, static_cast<float>(filters[c].processSample(in + 0.3 * delayed)));
                channels[c][n] = 0.5f * in + 0.5f * delayed;
            }
        counter += block;
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** The diffuse delay's network written plainly: per channel a feedback sum and 16 allpass stages, each
    with a one-pole damping on its delayed value, then the mix. */
void RunDampedAllpassPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kStages = 16;
    struct Stage
    {
        std::vector<float> buffer;
        std::size_t index = 0;
        float damped = 0.0f;
    };
    std::array<std::array<Stage, kStages>, 2> chains;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t k = 0; k < kStages; ++k)
            chains[c][k].buffer.assign(40 + 7 * k + 3 * c, 0.0f);
    const float g = 0.5f * 0.618034f;
    const float damping = 0.6f;
    float last[2] = {0.0f, 0.0f};
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        for (std::size_t n = 0; n < block; ++n)
        {
            const float y0 = last[0];
            const float y1 = last[1];
            for (std::size_t c = 0; c < 2; ++c)
            {
                const float in = channels[c][n];
                float o = 0.5f * (c == 0 ? y0 : y1) + 0.7f * in;
                for (Stage& s : chains[c])
                {
                    const float v = s.damped + (s.buffer[s.index] - s.damped) * damping;
                    s.damped = v;
                    const float w = o - g * v;
                    s.buffer[s.index] = w;
                    s.index = s.index + 1 == s.buffer.size() ? 0 : s.index + 1;
                    o = g * w + v;
                }
                last[c] = o;
                channels[c][n] = 0.7f * in + 0.7f * o;
            }
        }
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** The Rorazo Durar's kernel on stereo noise: its junctions fixed, or fading between two sets at every block. */
void RunNestedDelay(benchmark::State& state, bool crossfading)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> memory(vyr::DiffuseDelayNestedDsp::FloatsFor(2, 48000.0f));
    vyr::DiffuseDelayNestedDsp dsp;
    dsp.Prepare(2, 48000.0f, memory.data());
    dsp.delayTime = 0.03f;
    dsp.diffusion = 0.3f;
    // Uniform: no junction is silent, so that the steady set keeps all 16.
    dsp.shape = vyr::DiffuseDelayNestedDsp::kUniform;
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 7, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(block));
    float* io[2] = {channels[0].data(), channels[1].data()};
    std::size_t position = 0;
    // A fade of 0.1 s settles the first set.
    for (std::uint32_t done = 0; done < 9600; done += block)
    {
        FillStereoNoise(channels, noise, position);
        dsp.Process(io, 2, block);
    }
    std::int32_t seed = 0;
    for (auto _ : state)
    {
        FillStereoNoise(channels, noise, position);
        // Another seed moves every junction: each fade runs between two different sets, 32 junctions. A new
        // set waits while one fades, as the element's next block's does.
        if (crossfading && dsp.GetLine(0).GetFadeState() != vyr::NestedAllpassLine::kFadingWithWaiting)
        {
            seed = (seed + 1) % 101;
            dsp.seed = seed;
            dsp.rebuildPending = true;
        }
        dsp.Process(io, 2, block);
        benchmark::DoNotOptimize(channels[0].data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** JUCE's zero-latency convolution on the tape echo's spring, one channel. */
void RunSpringConvolutionPeer(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    const std::vector<float>& spring = vyr::TapeEchoSpringImpulse();
    const auto length = static_cast<int>(spring.size());
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{block}};
    convolution.prepare({48000.0, static_cast<juce::uint32>(block), 1});
    juce::AudioBuffer<float> ir(1, length);
    ir.copyFrom(0, 0, spring.data(), length);
    convolution.loadImpulseResponse(std::move(ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> audio(1, block);
    audio.copyFrom(0, 0, vyr::test::effects::Noise(static_cast<std::size_t>(block), 3, 0.5f).data(), block);
    vyr::bench::MeasureJuceConvolution(state, convolution, audio, length);
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** Interpolated reads of one line per frame, as the rotary speakers read their paths: the delays glide. */
void RunDelayReadsPeer(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto reads = static_cast<std::size_t>(state.range(1));
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line(48000);
    line.prepare({48000.0, static_cast<juce::uint32>(block), 1});
    const std::vector<float> noise = vyr::test::effects::Noise(kEffectSignalLength, 5, 0.5f);
    std::vector<float> delays(reads);
    for (std::size_t r = 0; r < reads; ++r)
        delays[r] = 20.0f + 7.3f * static_cast<float>(r);
    std::vector<float> out(block);
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            line.pushSample(0, noise[position]);
            position = position + 1 == noise.size() ? 0 : position + 1;
            float sum = 0.0f;
            for (std::size_t r = 0; r < reads; ++r)
            {
                delays[r] += 0.001f;
                sum += line.popSample(0, delays[r], false);
            }
            out[n] = sum;
            line.popSample(0, 0.0f, true);
        }
        for (float& d : delays)
            d = d > 400.0f ? 20.0f : d;
        benchmark::DoNotOptimize(out.data());
    }
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** JUCE's zero-latency convolution on the rotary cabinet's response at 48 kHz, stereo. */
void RunRotaryConvolutionPeer(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    const std::vector<float>& response = vyr::RotaryRateData::For(48000.0f)->GetCabinet();
    const auto length = static_cast<int>(response.size());
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{block}};
    convolution.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    juce::AudioBuffer<float> ir(1, length);
    ir.copyFrom(0, 0, response.data(), length);
    convolution.loadImpulseResponse(std::move(ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> audio(2, block);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom(c, 0, vyr::test::effects::Noise(static_cast<std::size_t>(block), 3 + c, 0.5f).data(), block);
    vyr::bench::MeasureJuceConvolution(state, convolution, audio, length);
    vyr::bench::SetEffectCounters(state, static_cast<double>(block));
}

/** One row per catalog effect, placement and block size, and the peers. */
const bool registered = []
{
    static const std::vector<EffectCase> catalog = vyr::test::effects::EffectCatalog();
    for (const Placement placement : {Placement::Insert, Placement::PerVoice})
    {
        const std::string where = placement == Placement::Insert ? "/insert" : "/64voices";
        benchmark::RegisterBenchmark(("BM_Effect/None" + where).c_str(), RunEffect, nullptr, placement)
            ->Arg(32)
            ->Arg(128)
            ->Arg(512);
        for (const EffectCase& effect : catalog)
            benchmark::RegisterBenchmark(("BM_Effect/" + effect.label + where).c_str(), RunEffect, &effect,
                                         placement)
                ->Arg(32)
                ->Arg(128)
                ->Arg(512);
    }
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceCompressor", RunPeer<juce::dsp::Compressor<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceNoiseGate", RunPeer<juce::dsp::NoiseGate<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceLimiter", RunPeer<juce::dsp::Limiter<float>>)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceIIR", RunIirPeer)->ArgsProduct({{32, 128, 512}, {1, 3, 4, 5, 8}});
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceIIRDouble", RunIirDoublePeer)->ArgsProduct({{32, 512}, {1, 6}});
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceLadderVowel", RunLadderVowelPeer)->Arg(32)->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceLinearDelay", RunLinearDelayPeer)->Arg(32)->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceTapeRead", RunTapeReadPeer)->Arg(32)->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceFeedbackDelay", RunFeedbackDelayPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceSpringConvolution", RunSpringConvolutionPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceReverb", RunJuceReverbPeer)->Arg(32)->Arg(128)->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/DampedAllpassLoop", RunDampedAllpassPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_NestedDelay/steady", RunNestedDelay, false)->Arg(32)->Arg(128)->Arg(512);
    benchmark::RegisterBenchmark("BM_NestedDelay/crossfading", RunNestedDelay, true)->Arg(32)->Arg(128)->Arg(512);
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceDelayReads", RunDelayReadsPeer)
        ->ArgsProduct({{32, 512}, {4, 8, 76, 98}});
    benchmark::RegisterBenchmark("BM_EffectPeer/JuceRotaryConvolution", RunRotaryConvolutionPeer)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    return true;
}();
} // namespace
