// The shared DSP kernels on their own, at 48 kHz, mono (1) and stereo (2), in blocks of 32 and 512 samples, with
// JUCE's dsp module in the same run. "per_sample" is the time per channel-sample. Rows and peers:
//   - BM_Section/<kind>/<channels>/<block>: one first-order section, ramped section, one-pole low-pass and
//     high-pass, first- and second-order all-pass per channel; peer BM_JuceIirSection: one
//     juce::dsp::IIR::Filter<float> (a cookbook low-pass) per channel. Target: each at most the peer.
//   - BM_PhantomDelay/<type>/<channels>/<block>/<moving>: a line per channel written, read and advanced,
//     interpolation types 1 to 4, at a fixed fractional delay of 240.37 samples (moving 0) or one that sweeps by
//     up to 0.1 sample per block around it (moving 1, a slow chorus); peer BM_JuceDelayLagrange:
//     juce::dsp::DelayLine<float, Lagrange3rd>, pushed and popped per sample with the same delays (set per
//     sample only when moving). Target: types 2 to 4 at most 1.25 x the peer.
//   - BM_Ducker/<scale>/<channels>/<block>: DuckerDsp self-keyed, linear (0) and decibel (1) gain; peer
//     BM_JuceNoiseGate: juce::dsp::NoiseGate<float>. Target: at most 2 x the peer.
//   - BM_Design/<designer>: ns per design, as run when an input changes.
// Every timed block is checked for heap allocations (the row fails if any).

#include "TimedBlocks.h"

#include "Vyr/DSP/DuckerDsp.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <juce_dsp/juce_dsp.h>

#include "LoopingSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The sections and designers take frequencies in cycles per sample, so frequencies in Hz are
// divided by this rate: 1000 Hz becomes 1000 / 48000, about 0.0208.
constexpr double kKernelSampleRate = 48000.0;
/** The signal loops over this many samples of noise. */
constexpr std::size_t kKernelSignalLength = 4800;
constexpr double kDelayCentre = 240.0;

// Uniform noise in [-0.5, 0.5) from a linear congruential generator, so the same seed gives the
// same signal on each run and a kernel and its peer work on equal input.
std::vector<float> Noise(std::size_t n, std::uint32_t seed)
{
    std::vector<float> x(n);
    for (float& v : x)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed type
        // would overflow with undefined behaviour.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits convert to float exactly. With seed 11 the first state is 1032213998,
        // which shifts to 4032085, divides to about 0.4807 and ends as about -0.26.
        v = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

/** Per-channel work buffers refilled from a looping noise signal before each block, as an effect's bus is. */
struct Signals : vyr::bench::LoopingSignals<float>
{
    Signals(int channels, std::size_t block)
        : LoopingSignals(Noise(kKernelSignalLength, 11), static_cast<std::size_t>(channels), block)
    {
    }
    // The block length is read back from the first work buffer, so there must be at least one
    // channel. This hides the base method, hence the qualified call.
    void Refill() { LoopingSignals::Refill(work[0].size()); }
};

// Runs the body untimed first, then under the timer. The body is the same object in both phases,
// so filter state and block counters carry on from the warm-up. The inverted rate yields time per
// channel-sample: with 2 channels of 512 samples, an iteration of 2.048 us gives 2 ns. The counter
// is set only if the timed run succeeds.
template <class Body> void TimeBlocks(benchmark::State& state, double samplesPerIteration, Body&& body)
{
    // Stays in force for the warm-up and the timed loop, so decaying filter states cannot slow a
    // row down with denormal arithmetic.
    juce::ScopedNoDenormals denormalsOff;
    // Even at 32 samples this plays 2048 samples, more than the longest delay used here, so the
    // delay lines hold signal before timing starts. One-off work in a first call also falls
    // outside the measurement.
    for (int warm = 0; warm < 64; ++warm)
        body();
    if (vyr::bench::TimeBlocksWithoutAllocation(state, body))
        state.counters["per_sample"] = benchmark::Counter(
            samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The second argument is the channel count and the third the block size in each row that uses
// these two helpers. BM_Design registers a single argument and must not call them.
int Channels(const benchmark::State& state)
{
    return static_cast<int>(state.range(1));
}

std::size_t Block(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(2));
}

// Registers kinds x 2 x 2 rows. The order inside Args has to match the indices read by Channels
// and Block; a peer without kinds passes 1 and gets a placeholder 0 in front.
void SectionArguments(benchmark::internal::Benchmark* b, int kinds)
{
    for (int kind = 0; kind < kinds; ++kind)
        for (const int channels : {1, 2})
            for (const int block : {32, 512})
                b->Args({kind, channels, block});
}

// Sections ------------------------------------------------------------------------------------------------------

enum SectionKind
{
    // The values double as the first benchmark argument and as indices into kSectionNames, so they
    // must run from 0 without gaps, with kSectionKinds last as the count.
    kFirstOrder,
    kFirstOrderRamped,
    kOnePoleLowPass,
    kOnePoleHighPass,
    kFirstOrderAllpass,
    kSecondOrderAllpass,
    kSectionKinds
};

// Same order as SectionKind. The array takes its size from the list, so the compiler does not
// notice a kind added without a name, and the label lookup would read past the end.
const char* const kSectionNames[] = {"FirstOrder",        "FirstOrderRamped",  "OnePoleLowPass",
                                     "OnePoleHighPass",   "FirstOrderAllpass", "SecondOrderAllpass"};

void BM_Section(benchmark::State& state)
{
    const auto kind = static_cast<SectionKind>(state.range(0));
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    state.SetLabel(kSectionNames[kind]);
    Signals signals(channels, block);
    // Two different designs, so that the ramped kind has somewhere to move to; the plain
    // first-order kind uses the first one throughout.
    const vyr::FirstOrderSection shelves[] = {vyr::FirstOrderSection::DesignShelf(1000.0 / kKernelSampleRate, 2.0, 0.5),
                                              vyr::FirstOrderSection::DesignShelf(1200.0 / kKernelSampleRate, 1.5, 0.7)};
    std::vector<vyr::FirstOrderSection> firstOrder(static_cast<std::size_t>(channels), shelves[0]);
    std::vector<vyr::OnePoleFilter> onePoles(static_cast<std::size_t>(channels));
    for (auto& filter : onePoles)
        filter.c = static_cast<float>(vyr::OnePoleFilter::CoefficientFromFrequency(2000.0 / kKernelSampleRate));
    std::vector<vyr::FirstOrderAllpass> allpasses(static_cast<std::size_t>(channels));
    for (auto& filter : allpasses)
        filter.SetCoefficient(vyr::FirstOrderAllpass::CoefficientFromTan(
            static_cast<float>(std::tan(M_PI * 1000.0 / kKernelSampleRate))));
    std::vector<vyr::SecondOrderAllpass> resonators(static_cast<std::size_t>(channels));
    for (auto& filter : resonators)
        filter.SetCoefficients(vyr::SecondOrderAllpass::Design(static_cast<float>(1000.0 / kKernelSampleRate), 20.0f));
    // Counts blocks, not channels, so both channels ramp to the same target. It is raised before
    // use: the filters start as shelves[0], the first block aims at shelves[1], the second at
    // shelves[0], and so on.
    std::size_t flip = 0;
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   // The sections work in place, so without a refill each block would filter its
                   // own previous output.
                   signals.Refill();
                   ++flip;
                   for (std::size_t c = 0; c < signals.pointers.size(); ++c)
                   {
                       float* x = signals.pointers[c];
                       // The choice is made once per channel and block, outside the sample loops,
                       // so its cost is spread over at least 32 samples.
                       switch (kind)
                       {
                       case kFirstOrder:
                           firstOrder[c].Process(x, block);
                           break;
                       case kFirstOrderRamped:
                           firstOrder[c].ProcessRamped(x, shelves[flip % 2], block);
                           break;
                       case kOnePoleLowPass:
                           onePoles[c].ProcessLowPass(x, x, block);
                           break;
                       case kOnePoleHighPass:
                           onePoles[c].ProcessHighPass(x, x, block);
                           break;
                       case kFirstOrderAllpass:
                           allpasses[c].Process(x, block);
                           break;
                       // Stands for kSecondOrderAllpass; a new kind without its own case would be
                       // timed as this one.
                       default:
                           resonators[c].Process(x, block);
                           break;
                       }
                   }
               });
}
// Apply takes a function of the benchmark alone, so the lambda supplies the number of kinds: 6 x 2
// x 2 = 24 rows.
BENCHMARK(BM_Section)->Apply([](benchmark::internal::Benchmark* b) { SectionArguments(b, kSectionKinds); });

void BM_JuceIirSection(benchmark::State& state)
{
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    Signals signals(channels, block);
    // One reference-counted coefficient set serves all the filters, while each filter keeps its
    // own state. The section is a second-order low-pass.
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(kKernelSampleRate, 2000.0f, 0.7f);
    std::vector<juce::dsp::IIR::Filter<float>> filters(static_cast<std::size_t>(channels));
    for (auto& filter : filters)
    {
        // Assigned before prepare, which sizes the filter's state from the order of its
        // coefficients.
        filter.coefficients = coefficients;
        filter.prepare({kKernelSampleRate, static_cast<juce::uint32>(block), 1});
    }
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   signals.Refill();
                   for (std::size_t c = 0; c < filters.size(); ++c)
                   {
                       // A one-channel view onto this channel's buffer, because the JUCE filter is
                       // mono; nothing is copied.
                       juce::dsp::AudioBlock<float> audio(&signals.pointers[c], 1, block);
                       filters[c].process(juce::dsp::ProcessContextReplacing<float>(audio));
                   }
               });
}
BENCHMARK(BM_JuceIirSection)->Apply([](benchmark::internal::Benchmark* b) { SectionArguments(b, 1); });

// Delay reads ---------------------------------------------------------------------------------------------------

/** The delay at the start of block k: fixed, or sweeping by up to 0.1 sample per block. */
double DelayAt(std::size_t k, bool moving)
{
    // One sweep takes 512 blocks whatever the block size, and the modulo joins its end to its
    // start. Block 128 gives 248.37 and block 384 gives 232.37; the steepest step is 8 x 2 pi /
    // 512, about 0.098 sample per block.
    return kDelayCentre + 0.37 + (moving ? 8.0 * std::sin(static_cast<double>(k % 512) * (2.0 * M_PI / 512.0)) : 0.0);
}

// Adds a fourth argument, moving, to the layout of SectionArguments. Types 1 to 4 make 32 rows;
// the peer passes 0 to 0 for 8 rows and ignores the type.
void DelayArguments(benchmark::internal::Benchmark* b, int firstType, int lastType)
{
    for (int type = firstType; type <= lastType; ++type)
        for (const int channels : {1, 2})
            for (const int block : {32, 512})
                for (const int moving : {0, 1})
                    b->Args({type, channels, block, moving});
}

void BM_PhantomDelay(benchmark::State& state)
{
    const auto type = static_cast<std::int32_t>(state.range(0));
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    const bool moving = state.range(3) != 0;
    state.SetLabel("type " + std::to_string(type) + (moving ? " moving" : " fixed"));
    Signals signals(channels, block);
    std::vector<vyr::dsp::PhantomDelay> lines(static_cast<std::size_t>(channels));
    for (auto& line : lines)
    {
        line.interpolation = type;
        line.Resize(block, 512);
    }
    std::size_t k = 0;
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   signals.Refill();
                   const double from = DelayAt(k, moving);
                   // Advances the block counter, so this block's end delay is the next block's
                   // start and the sweep has no jumps. From k = 0 a moving row goes from 240.37 to
                   // about 240.47; a fixed row has equal ends.
                   const double to = DelayAt(++k, moving);
                   for (std::size_t c = 0; c < lines.size(); ++c)
                   {
                       // Write has to come first: Read puts its output into the same buffer, and
                       // at 512 samples a delay near 240 reaches back into the block just written.
                       // Advance closes the block once the read is done.
                       lines[c].Write(signals.pointers[c], block);
                       lines[c].Read(signals.pointers[c], block, from, to);
                       lines[c].Advance(block);
                   }
               });
}
BENCHMARK(BM_PhantomDelay)->Apply([](benchmark::internal::Benchmark* b) { DelayArguments(b, 1, 4); });

void BM_JuceDelayLagrange(benchmark::State& state)
{
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    Signals signals(channels, block);
    // The maximum delay lies well above the 248.37 samples that the sweep reaches.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line(512 + block);
    line.prepare({kKernelSampleRate, static_cast<juce::uint32>(block), static_cast<juce::uint32>(channels)});
    const bool moving = state.range(3) != 0;
    state.SetLabel(moving ? "moving" : "fixed");
    // Used by the fixed rows, whose popSample call passes no delay; the moving rows override it
    // with each sample.
    line.setDelay(static_cast<float>(DelayAt(0, false)));
    std::size_t k = 0;
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   signals.Refill();
                   const double from = DelayAt(k, moving);
                   // The delay glides linearly over the block and stops one step short of the end
                   // value, where the next block begins. At 32 samples the steepest step is about
                   // 0.098 / 32 = 0.003 sample.
                   const double step = (DelayAt(++k, moving) - from) / static_cast<double>(block);
                   for (int c = 0; c < channels; ++c)
                   {
                       float* x = signals.pointers[static_cast<std::size_t>(c)];
                       for (std::size_t i = 0; i < block; ++i)
                       {
                           // Pushed before the pop, since x[i] is overwritten by the output. One
                           // pop for each push keeps the channel's read and write positions in
                           // step.
                           line.pushSample(c, x[i]);
                           x[i] = moving ? line.popSample(c, static_cast<float>(from + step * static_cast<double>(i)))
                                         : line.popSample(c);
                       }
                   }
               });
}
BENCHMARK(BM_JuceDelayLagrange)->Apply([](benchmark::internal::Benchmark* b) { DelayArguments(b, 0, 0); });

// Ducker --------------------------------------------------------------------------------------------------------

void BM_Ducker(benchmark::State& state)
{
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    state.SetLabel(state.range(0) == 0 ? "Linear" : "dB");
    Signals signals(channels, block);
    vyr::DuckerDsp ducker;
    ducker.Prepare(block, static_cast<std::size_t>(channels), static_cast<float>(kKernelSampleRate));
    // The first argument goes straight in as the gain scale, so the label above must agree with
    // it: 0 is linear, 1 is decibel.
    ducker.SetGainScale(static_cast<std::int32_t>(state.range(0)));
    // The noise peaks near -6 dB and has an RMS level of about -10.8 dB, so it lies close to this
    // threshold. The noise gate peer uses the same value.
    ducker.SetThresholdDb(-12.0f);
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   signals.Refill();
                   ducker.Process(block, signals.pointers.data(), signals.pointers.size(), signals.pointers.data(),
                                  signals.pointers.size());
               });
}
BENCHMARK(BM_Ducker)->Apply([](benchmark::internal::Benchmark* b) { SectionArguments(b, 2); });

void BM_JuceNoiseGate(benchmark::State& state)
{
    const int channels = Channels(state);
    const std::size_t block = Block(state);
    Signals signals(channels, block);
    juce::dsp::NoiseGate<float> gate;
    gate.setThreshold(-12.0f);
    gate.setRatio(10.0f);
    gate.setAttack(1.0f);
    gate.setRelease(200.0f);
    gate.prepare({kKernelSampleRate, static_cast<juce::uint32>(block), static_cast<juce::uint32>(channels)});
    TimeBlocks(state, static_cast<double>(block) * channels,
               [&]
               {
                   signals.Refill();
                   // A view of all the channels at once: unlike the IIR peer, a single gate
                   // handles the whole bus in place.
                   juce::dsp::AudioBlock<float> audio(signals.pointers.data(), signals.pointers.size(), block);
                   gate.process(juce::dsp::ProcessContextReplacing<float>(audio));
               });
}
BENCHMARK(BM_JuceNoiseGate)->Apply([](benchmark::internal::Benchmark* b) { SectionArguments(b, 1); });

// Designs -------------------------------------------------------------------------------------------------------

enum Designer
{
    // First argument of BM_Design and index into kDesignerNames, so the two lists must keep the
    // same order; kDesigners is the count.
    kShelf,
    kShelfPair,
    kAttenuationPole,
    kAllpassPhaseDelay,
    kResonator,
    kPeaking,
    kDesigners
};

const char* const kDesignerNames[] = {"DesignShelf", "DesignShelfPair", "CoefficientForAttenuation",
                                      "PhaseDelay",  "SecondOrderAllpass::Design", "DesignPeakingSection"};

// Uses the plain benchmark loop, with one design per iteration, so the row's own time is already
// the time per design and no per_sample counter is needed.
void BM_Design(benchmark::State& state)
{
    const auto designer = static_cast<Designer>(state.range(0));
    state.SetLabel(kDesignerNames[designer]);
    // A frequency that moves each design, as a modulated input does.
    double f = 0.01;
    // Output of the two designers that write through a reference; the others return their result.
    vyr::BiquadCoefficients biquad;
    for (auto _ : state)
    {
        // Grows by 0.1 % per iteration and restarts at 0.01 after about 3700 iterations. The test
        // comes before the step, so the largest value is about 0.4004, still below the Nyquist
        // limit of 0.5.
        f = f > 0.4 ? 0.01 : f * 1.001;
        switch (designer)
        {
        case kShelf:
            benchmark::DoNotOptimize(vyr::FirstOrderSection::DesignShelf(f, 2.0, 0.5));
            break;
        case kShelfPair:
            vyr::DesignShelfPair(biquad, 6.0, -3.0, 4.0, f * 0.1, f);
            break;
        case kAttenuationPole:
            benchmark::DoNotOptimize(vyr::OnePoleFilter::CoefficientForAttenuation(-3.0, f));
            break;
        case kAllpassPhaseDelay:
            // Converts cycles per sample to radians per sample: 0.01 becomes about 0.063.
            benchmark::DoNotOptimize(vyr::FirstOrderAllpass::PhaseDelay(0.3f, static_cast<float>(f * 2.0 * M_PI)));
            break;
        case kResonator:
            benchmark::DoNotOptimize(vyr::SecondOrderAllpass::Design(static_cast<float>(f), 20.0f));
            break;
        default:
            vyr::DesignPeakingSection(biquad, 2, 2.0, f, 1.5);
            break;
        }
        // Keeps the compiler from dropping the writes to biquad, which nothing else reads.
        benchmark::DoNotOptimize(biquad);
    }
}
// DenseRange includes both ends, hence the count less one.
BENCHMARK(BM_Design)->DenseRange(0, kDesigners - 1);
} // namespace
