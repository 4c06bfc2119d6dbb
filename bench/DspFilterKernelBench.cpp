// The shared filter kernels on their own, against JUCE's dsp module in the same run, at 48 kHz, mono and
// stereo, in blocks of 32 and 512 samples. "channel_sample" is the time of one channel for one sample:
//   - BiQuadHelper (a low-pass), over a channel's block and sample by sample with the channels interleaved
//     (as the rotary speaker runs it), against one juce::dsp::IIR::Filter<float> per channel run the same two
//     ways (process, processSample): at most the JUCE section;
//   - mathOptim::IIRFilter<double> with 1, 2 and 4 second-order sections and the fourth-order direct form,
//     against as many juce::dsp::IIR::Filter<double> per channel: at most 1.5 times JUCE;
//   - the six-band resonator network (wandering delays, coupled in a ring of rotations) against six
//     juce::dsp::DelayLine<float, Linear> lines with a juce::dsp::FirstOrderTPTFilter in each loop: at most
//     1.5 times JUCE;
//   - the window maximum with windows of 2 and 960 values ("value" per value): the long window at most twice
//     the short one, the queue's amortised constant time;
//   - the designers, time per design;
//   - BiquadState::ProcessLanes over 8 and 16 band-pass sections (16: the two channels of a batch of eight
//     band-limited grains), 32 and 128 samples a call, as the grain oscillator runs them ("channel_sample" per
//     section).
// Every timed block is checked for heap allocations (the row fails if any).

#include "TimedBlocks.h"

#include "Vyr/DSP/BiQuadHelper.h"
#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/ButterworthSections.h"
#include "Vyr/DSP/HarmonicResonatorNetwork.h"
#include "Vyr/DSP/IIRFilter.h"
#include "Vyr/DSP/MovingAverages.h"
#include "Vyr/DSP/WindowMaximum.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"

#include <juce_dsp/juce_dsp.h>

#include "LoopingSignals.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kKernelRate = 48000.0;
constexpr float kKernelCutoff = 2000.0f;

std::vector<float> KernelNoise(std::size_t n, unsigned seed, float level = 0.5f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    std::vector<float> x(n);
    for (float& v : x)
        v = uniform(generator);
    return x;
}

/** Per channel a block of noise, refilled before every block so that no row runs on its own output. */
template <typename Sample> struct KernelSignals : vyr::bench::LoopingSignals<Sample>
{
    KernelSignals(int channels, std::uint32_t block)
        : vyr::bench::LoopingSignals<Sample>(KernelNoise(4800, 3), static_cast<std::size_t>(channels), block)
    {
    }
};

void SetChannelSampleCounter(benchmark::State& state, std::uint32_t block, int channels)
{
    state.counters["channel_sample"] =
        benchmark::Counter(static_cast<double>(block) * channels,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Body> void TimeKernel(benchmark::State& state, std::uint32_t block, int channels, Body&& body)
{
    juce::ScopedNoDenormals denormalsOff;
    for (int warm = 0; warm < 64; ++warm)
        body();
    if (vyr::bench::TimeBlocksWithoutAllocation(state, body))
        SetChannelSampleCounter(state, block, channels);
}

// ---- Per-sample biquad
// -------------------------------------------------------------------------------------

/** perSample: the channels interleaved sample by sample (ProcessSample), as the rotary speaker runs it;
    otherwise a channel's run at a time (ProcessBlock). */
void BM_BiQuadHelper(benchmark::State& state, int channels, bool perSample)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<float> signals(channels, block);
    vyr::BiQuadHelper<vyr::BiQuadType::LowPass> filter(channels);
    filter.SetSampleRate(static_cast<float>(kKernelRate));
    filter.SetFrequency(kKernelCutoff);
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   if (perSample)
                   {
                       for (std::uint32_t n = 0; n < block; ++n)
                           for (int c = 0; c < channels; ++c)
                           {
                               float& x = signals.pointers[static_cast<std::size_t>(c)][n];
                               x = filter.ProcessSample(c, x);
                           }
                       return;
                   }
                   for (int c = 0; c < channels; ++c)
                       filter.ProcessBlock(c, signals.pointers[static_cast<std::size_t>(c)], block);
               });
}

/** perSample: processSample with the channels interleaved, the form the helper's ProcessSample rows compare
    with; otherwise each channel's block through process. */
void BM_JuceIirFloat(benchmark::State& state, int channels, bool perSample)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<float> signals(channels, block);
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(kKernelRate, kKernelCutoff, 0.5f);
    std::vector<juce::dsp::IIR::Filter<float>> filters(static_cast<std::size_t>(channels));
    for (auto& filter : filters)
    {
        filter.coefficients = coefficients;
        filter.prepare({kKernelRate, block, 1});
    }
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   if (perSample)
                   {
                       for (std::uint32_t n = 0; n < block; ++n)
                           for (std::size_t c = 0; c < filters.size(); ++c)
                               signals.pointers[c][n] = filters[c].processSample(signals.pointers[c][n]);
                       return;
                   }
                   for (std::size_t c = 0; c < filters.size(); ++c)
                   {
                       juce::dsp::AudioBlock<float> audio(&signals.pointers[c], 1, block);
                       filters[c].process(juce::dsp::ProcessContextReplacing<float>(audio));
                   }
               });
}

// ---- Double-precision IIR ---------------------------------------------------------------------------------

/** Butterworth sections as taps of the double filter (b0 b1 b2 a0 a1 a2 per section). */
std::vector<double> CascadeTaps(std::size_t sections)
{
    vyr::BiquadSectionList list;
    vyr::DesignButterworthSections(2 * sections, 0, list, 1, kKernelCutoff / static_cast<float>(kKernelRate));
    std::vector<double> taps;
    for (const auto& s : list)
        taps.insert(taps.end(), {s.b0, s.b1, s.b2, 1.0, s.a1, s.a2});
    return taps;
}

/** sections > 0: a cascade of that many; 0: the fourth-order direct form. */
void BM_IirDouble(benchmark::State& state, int channels, std::uint32_t sections)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<double> signals(channels, block);
    std::vector<mathOptim::IIRFilter<double>> filters;
    filters.reserve(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
    {
        if (sections > 0)
            filters.emplace_back(2, CascadeTaps(sections).data(), sections);
        else
        {
            // The two sections multiplied out: b = b' * b'', a = a' * a''.
            const std::vector<double> t = CascadeTaps(2);
            std::vector<double> direct(10, 0.0);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    direct[static_cast<std::size_t>(i + j)] +=
                        t[static_cast<std::size_t>(i)] * t[static_cast<std::size_t>(6 + j)];
                    direct[static_cast<std::size_t>(5 + i + j)] +=
                        t[static_cast<std::size_t>(3 + i)] * t[static_cast<std::size_t>(9 + j)];
                }
            filters.emplace_back(4, direct.data(), 1);
        }
    }
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   for (std::size_t c = 0; c < filters.size(); ++c)
                       filters[c].Process(signals.pointers[c], signals.pointers[c], block);
               });
}

void BM_JuceIirDouble(benchmark::State& state, int channels, std::uint32_t sections)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<double> signals(channels, block);
    const std::vector<double> taps = CascadeTaps(sections);
    std::vector<juce::dsp::IIR::Filter<double>> filters(static_cast<std::size_t>(channels) * sections);
    for (std::size_t f = 0; f < filters.size(); ++f)
    {
        const double* t = taps.data() + 6 * (f % sections);
        filters[f].coefficients = new juce::dsp::IIR::Coefficients<double>(t[0], t[1], t[2], 1.0, t[4], t[5]);
        filters[f].prepare({kKernelRate, block, 1});
    }
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
                   {
                       juce::dsp::AudioBlock<double> audio(&signals.pointers[c], 1, block);
                       for (std::size_t s = 0; s < sections; ++s)
                           filters[c * sections + s].process(
                               juce::dsp::ProcessContextReplacing<double>(audio));
                   }
               });
}

// ---- Six-band resonator network
// ----------------------------------------------------------------------------

constexpr std::size_t kKernelBands = vyr::HarmonicResonatorsFilter::kBands;
/** The six bands' delays: a chord on 110 Hz. */
constexpr std::array<float, kKernelBands> kBandDelays = {436.4f, 346.4f, 291.3f, 218.2f, 173.2f, 145.6f};
constexpr float kBandFeedback = 0.995f;
constexpr float kBandToneHz = 6000.0f;

void BM_ResonatorNetwork(benchmark::State& state, int channels)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<float> signals(channels, block);
    std::vector<vyr::HarmonicResonatorsFilter::FDN> networks(static_cast<std::size_t>(channels));
    for (std::size_t c = 0; c < networks.size(); ++c)
    {
        auto& network = networks[c];
        network.init(kKernelRate, 512, 24000, nullptr);
        network.SetSeed(c + 1);
        network.couplingMode = vyr::HarmonicResonatorsFilter::FDN::RotCirc;
        network.dryGain = 0.0f;
        for (std::size_t j = 0; j < kKernelBands; ++j)
        {
            network.enabled[j] = true;
            network.coupling[j] = 0.05f;
            network.bands[j].lengthRamp.SetImmediate(kBandDelays[j]);
            network.bands[j].delay = kBandDelays[j];
            network.bands[j].modDepth = 5.0f * 0.0005776226504666211f;
            network.feedback[j] = kBandFeedback;
            network.inputGain[j] = std::sqrt(1.0f - kBandFeedback * kBandFeedback);
            network.outputGain[j] = 0.3f;
            network.toneFilters[j] = vyr::FirstOrderSection::DesignFromFrequency(kBandToneHz / kKernelRate);
        }
    }
    std::vector<std::vector<float>> bands(kKernelBands, std::vector<float>(block));
    std::array<float*, kKernelBands> bandPointers{};
    for (std::size_t j = 0; j < kKernelBands; ++j)
        bandPointers[j] = bands[j].data();
    std::vector<float> scratch(block);
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   for (std::size_t c = 0; c < networks.size(); ++c)
                       networks[c].Process(signals.pointers[c], bandPointers.data(), scratch.data(), block);
               });
}

void BM_JuceResonatorLines(benchmark::State& state, int channels)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    KernelSignals<float> signals(channels, block);
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    std::vector<Line> lines;
    std::vector<juce::dsp::FirstOrderTPTFilter<float>> tones(kKernelBands);
    for (std::size_t j = 0; j < kKernelBands; ++j)
    {
        lines.emplace_back(24000);
        lines[j].prepare({kKernelRate, block, static_cast<juce::uint32>(channels)});
        tones[j].prepare({kKernelRate, block, static_cast<juce::uint32>(channels)});
        tones[j].setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
        tones[j].setCutoffFrequency(kBandToneHz);
    }
    const float inputGain = std::sqrt(1.0f - kBandFeedback * kBandFeedback);
    TimeKernel(state, block, channels,
               [&]
               {
                   signals.Refill(block);
                   for (int c = 0; c < channels; ++c)
                   {
                       float* io = signals.pointers[static_cast<std::size_t>(c)];
                       for (std::uint32_t n = 0; n < block; ++n)
                       {
                           const float x = io[n];
                           float out = 0.0f;
                           for (std::size_t j = 0; j < kKernelBands; ++j)
                           {
                               float y =
                                   lines[j].popSample(c, kBandDelays[j]) * kBandFeedback + x * inputGain;
                               y = tones[j].processSample(c, y);
                               lines[j].pushSample(c, y);
                               out += y * 0.3f;
                           }
                           io[n] = out;
                       }
                   }
               });
}

// ---- Window maximum
// ----------------------------------------------------------------------------------------

void BM_WindowMaximum(benchmark::State& state, std::size_t window)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    vyr::WindowMaximum maximum;
    maximum.Prepare(960);
    maximum.SetLength(window);
    std::vector<float> levels = KernelNoise(48000, 5, 60.0f);
    std::vector<float> work(block);
    std::size_t at = 0;
    juce::ScopedNoDenormals denormalsOff;
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(
        state,
        [&]
        {
            at = (at + block) % (levels.size() - block);
            std::copy_n(levels.begin() + static_cast<std::ptrdiff_t>(at), block, work.begin());
            maximum.Process(work.data(), block);
            benchmark::DoNotOptimize(work.data());
        });
    if (clean)
        state.counters["value"] =
            benchmark::Counter(static_cast<double>(block),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Designs
// -----------------------------------------------------------------------------------------------

template <class Design> void TimeDesigns(benchmark::State& state, Design&& design)
{
    int i = 0;
    vyr::bench::TimeBlocksWithoutAllocation(state, [&] { design(++i & 63); });
}

void BM_DesignButterworth16(benchmark::State& state)
{
    vyr::BiquadSectionList sections;
    TimeDesigns(state,
                [&](int i)
                {
                    vyr::DesignButterworthSections(16, 0, sections, 1,
                                                   0.001f + 0.005f * static_cast<float>(i));
                    benchmark::DoNotOptimize(sections);
                });
}

void BM_DesignDigitalFilter(benchmark::State& state, int type, int order)
{
    vyr::DigitalFilter::SectionSet set;
    TimeDesigns(state,
                [&](int i)
                {
                    vyr::DigitalFilter::DesignSections(set, type, order, 0.001 + 0.005 * i, 6.0, 2.0, 1.0);
                    benchmark::DoNotOptimize(set);
                });
}

void BM_DesignBiQuadHelper(benchmark::State& state)
{
    vyr::BiQuadHelper<vyr::BiQuadType::LowPass> filter(2);
    filter.SetSampleRate(48000.0f);
    TimeDesigns(state,
                [&](int i)
                {
                    filter.SetFrequency(100.0f + 50.0f * static_cast<float>(i));
                    benchmark::DoNotOptimize(filter);
                });
}

void BM_IirDoubleInitState(benchmark::State& state)
{
    const std::vector<double> taps = CascadeTaps(4);
    mathOptim::IIRFilter<double> filter(2, taps.data(), 4);
    TimeDesigns(state,
                [&](int i)
                {
                    filter.InitState(i % 2 == 0 ? taps.data() : nullptr);
                    benchmark::DoNotOptimize(filter);
                });
}

/** range(0) sections, each over its own buffer, range(1) samples a call: the grain oscillator's band filters. */
void BM_BiquadLanes(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto block = static_cast<std::uint32_t>(state.range(1));
    std::vector<vyr::BiquadState> sections(count);
    std::vector<std::vector<float>> data(count, std::vector<float>(block));
    std::vector<vyr::BiquadState*> pointers;
    std::vector<float*> buffers;
    for (std::size_t k = 0; k < count; ++k)
    {
        sections[k].SetCoefficients(vyr::MakeBandPassCoefficients(0.01 + 0.02 * static_cast<double>(k), 2.0));
        for (std::uint32_t i = 0; i < block; ++i)
            data[k][i] = std::sin(0.05f * static_cast<float>(i + 7 * k));
        pointers.push_back(&sections[k]);
        buffers.push_back(data[k].data());
    }
    TimeKernel(state, block, static_cast<int>(count),
               [&] { vyr::BiquadState::ProcessLanes(pointers.data(), buffers.data(), count, block); });
}
} // namespace

BENCHMARK(BM_BiquadLanes)->ArgsProduct({{8, 16}, {32, 128}});

BENCHMARK_CAPTURE(BM_BiQuadHelper, MonoBlock, 1, false)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_BiQuadHelper, StereoBlock, 2, false)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_BiQuadHelper, MonoPerSample, 1, true)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_BiQuadHelper, StereoPerSample, 2, true)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirFloat, MonoBlock, 1, false)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirFloat, StereoBlock, 2, false)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirFloat, MonoPerSample, 1, true)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirFloat, StereoPerSample, 2, true)->Arg(32)->Arg(512);

BENCHMARK_CAPTURE(BM_IirDouble, Mono1Section, 1, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, Stereo1Section, 2, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, Mono2Sections, 1, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, Stereo2Sections, 2, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, Mono4Sections, 1, 4)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, Stereo4Sections, 2, 4)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, MonoDirectOrder4, 1, 0)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_IirDouble, StereoDirectOrder4, 2, 0)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Mono1Section, 1, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Stereo1Section, 2, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Mono2Sections, 1, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Stereo2Sections, 2, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Mono4Sections, 1, 4)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceIirDouble, Stereo4Sections, 2, 4)->Arg(32)->Arg(512);

BENCHMARK_CAPTURE(BM_ResonatorNetwork, Mono, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_ResonatorNetwork, Stereo, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceResonatorLines, Mono, 1)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_JuceResonatorLines, Stereo, 2)->Arg(32)->Arg(512);

BENCHMARK_CAPTURE(BM_WindowMaximum, Window2, 2)->Arg(32)->Arg(512);
BENCHMARK_CAPTURE(BM_WindowMaximum, Window960, 960)->Arg(32)->Arg(512);

BENCHMARK(BM_DesignButterworth16);
BENCHMARK_CAPTURE(BM_DesignDigitalFilter, LowPass2, 0, 2);
BENCHMARK_CAPTURE(BM_DesignDigitalFilter, LowPass16, 0, 16);
BENCHMARK_CAPTURE(BM_DesignDigitalFilter, Peak16, 6, 16);
BENCHMARK_CAPTURE(BM_DesignDigitalFilter, HighShelf3, 5, 3);
BENCHMARK(BM_DesignBiQuadHelper);
BENCHMARK(BM_IirDoubleInitState);
