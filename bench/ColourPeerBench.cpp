// The lo-fi and stereo colour effects on their own, beside their peers in the same run. Each effect is made
// by the element factory in a catalog setting and processed through its own entry (parameter apply step,
// sleeping, sub-blocks) on a stereo bus of looping noise, in blocks of 32, 128 and 512; "per_channel_sample"
// is the time per channel and sample. The layer's share of the plug-in's cost is in EffectBench's rows.
//
// Peers, per channel and sample of the same blocks:
// - BM_ColourPeer/ComplexExponentials24: the reducer's worst case by hand, 24 complex exponentials per
// channel
//   and sample (16 for the output filter around each new sample, 8 for the input filter's value there);
//   "Redux2AtRate" (a new sample every frame, anti-aliasing on) costs at most 1.25x of it.
// - BM_ColourPeer/JuceIIR (juce::dsp::IIR::Filter<float>): "Redux", "ReduxDecimate", "BitCrusher" and
//   "FormantCrusher" cost at most 2x of it.
// - BM_ColourPeer/JuceDelayAndTPT (juce::dsp::DelayLine<float, Linear> and
// juce::dsp::FirstOrderTPTFilter<float>):
//   "Widener" costs at most 2x of it.
// - BM_ColourPeer/JuceDelayRead (one interpolated juce::dsp::DelayLine read): the Granulizer's
//   "per_grain_sample" (its time over the grains sounding on each channel) is at most 2x of it.

#include "support/EffectKit/EffectCatalog.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::test::effects::EffectCase;

constexpr std::size_t kColourSignal = 48000;
constexpr std::uint16_t kColourMaxBlock = 512;

void SetChannelSampleCounter(benchmark::State& state, double channelSamples)
{
    state.counters["per_channel_sample"] = benchmark::Counter(
        channelSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** One factory-made effect on a stereo bus, as an owner connects an insert. */
class ColourDriver
{
  public:
    explicit ColourDriver(const EffectCase& effect)
        : rate(effect.options.sampleRate), noise(vyr::test::effects::Noise(kColourSignal, 3, 0.5f))
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterEffectElementTypes();
        made = vyr::test::effects::MakeEffect(effect.type, effect.options);
        element = static_cast<vyr::BasicProcessingElement*>(made.get());
        storage.assign(2, std::vector<float>(kColourMaxBlock, 0.0f));
        pointers = {storage[0].data(), storage[1].data()};
        bus = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, kColourMaxBlock, pointers.data());
        context.SetSampleRate(rate);
        element->Prepare(kColourMaxBlock, rate);
        element->SetOutputBus(0, bus.get());
    }
    ~ColourDriver() { element->SetOutputBus(0, nullptr); }

    void Block(std::uint32_t frames)
    {
        vyr::ScopedFlushToZero denormalsOff;
        context.BeginBlock();
        bus->Allocate(nullptr, static_cast<int>(frames));
        float* const* channels = bus->GetWritePointers();
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            channels[0][n] = noise[(position + n) % kColourSignal];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + frames) % kColourSignal;
        element->Process(context, frames);
        context.EndBlock(frames);
        benchmark::DoNotOptimize(channels[0]);
    }

    vyr::Element& Element() { return *made; }

  private:
    float rate;
    std::vector<float> noise;
    std::shared_ptr<vyr::Element> made;
    vyr::BasicProcessingElement* element = nullptr;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<vyr::Bus> bus;
    vyr::RenderContext context;
    std::size_t position = 0;
};

void RunColour(benchmark::State& state, const EffectCase* effect)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    ColourDriver driver(*effect);
    for (int warm = 0; warm < 200; ++warm)
        driver.Block(block);
    const bool grains = effect->type == "Granulizer";
    double sounding = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        driver.Block(block);
        if (grains)
        {
            auto* live = static_cast<vyr::GranulizerState*>(driver.Element().GetLiveState());
            sounding += live->engine.GetChannel(0).grainCount;
            ++blocks;
        }
    }
    SetChannelSampleCounter(state, 2.0 * block);
    if (grains && blocks > 0)
    {
        const double perChannel = sounding / static_cast<double>(blocks);
        state.counters["grains"] = perChannel;
        state.counters["per_grain_sample"] =
            benchmark::Counter(2.0 * block * perChannel,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

/** The reducer's worst case written out: per channel and sample, 24 complex exponentials of the modes. */
void RunComplexExponentials(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    std::complex<double> poles[8];
    std::complex<double> modes[2][8];
    for (int k = 0; k < 8; ++k)
        poles[k] = std::polar(0.5, M_PI / 2.0 + (2 * k + 1) * M_PI / 16.0);
    double offset = 0.25;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < block; ++n)
        {
            offset = offset > 0.9 ? 0.1 : offset + 0.013;
            for (auto& channel : modes)
                for (int pass = 0; pass < 3; ++pass)
                {
                    const double t = pass == 1 ? 1.0 - offset : offset;
                    for (int k = 0; k < 8; ++k)
                    {
                        const double magnitude = std::exp(poles[k].real() * t);
                        const double angle = poles[k].imag() * t;
                        channel[k] = (channel[k] + 0.1) * std::complex<double>(magnitude * std::cos(angle),
                                                                               magnitude * std::sin(angle));
                    }
                }
        }
        benchmark::DoNotOptimize(modes);
    }
    SetChannelSampleCounter(state, 2.0 * static_cast<double>(block));
}

/** Stereo noise refilled per block, for the JUCE peers. */
struct PeerBlock
{
    explicit PeerBlock(std::size_t frames)
        : noise(vyr::test::effects::Noise(kColourSignal, 7, 0.5f)), channels(2, std::vector<float>(frames))
    {
    }
    void Refill()
    {
        for (std::size_t n = 0; n < channels[0].size(); ++n)
        {
            channels[0][n] = noise[(position + n) % kColourSignal];
            channels[1][n] = -0.5f * channels[0][n];
        }
        position = (position + channels[0].size()) % kColourSignal;
    }
    std::vector<float> noise;
    std::vector<std::vector<float>> channels;
    std::size_t position = 0;
};

void RunJuceIir(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    PeerBlock signal(block);
    juce::dsp::IIR::Filter<float> filters[2];
    for (auto& filter : filters)
    {
        filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, 5000.0, 2.0);
        filter.reset();
    }
    for (auto _ : state)
    {
        signal.Refill();
        for (std::size_t c = 0; c < 2; ++c)
            for (float& x : signal.channels[c])
                x = filters[c].processSample(x);
        benchmark::DoNotOptimize(signal.channels[0].data());
    }
    SetChannelSampleCounter(state, 2.0 * static_cast<double>(block));
}

void RunJuceDelayAndTpt(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    PeerBlock signal(block);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delay(1024);
    juce::dsp::FirstOrderTPTFilter<float> shelf;
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(block), 2};
    delay.prepare(spec);
    delay.setDelay(192.5f);
    shelf.prepare(spec);
    shelf.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    shelf.setCutoffFrequency(10000.0f);
    for (auto _ : state)
    {
        signal.Refill();
        for (int c = 0; c < 2; ++c)
            for (float& x : signal.channels[static_cast<std::size_t>(c)])
            {
                delay.pushSample(c, x);
                x = shelf.processSample(c, delay.popSample(c));
            }
        benchmark::DoNotOptimize(signal.channels[0].data());
    }
    SetChannelSampleCounter(state, 2.0 * static_cast<double>(block));
}

void RunJuceDelayRead(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    PeerBlock signal(block);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line(48000);
    line.prepare({48000.0, static_cast<juce::uint32>(block), 2});
    for (int n = 0; n < 48000; ++n)
        for (int c = 0; c < 2; ++c)
            line.pushSample(c, signal.noise[static_cast<std::size_t>(n)]);
    float delay = 2000.25f;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (float& x : signal.channels[static_cast<std::size_t>(c)])
            {
                // A grain's read: the delay moves each sample, the line is read without being updated.
                delay = delay > 40000.0f ? 2000.25f : delay + 0.37f;
                x += line.popSample(c, delay, false);
            }
        benchmark::DoNotOptimize(signal.channels[0].data());
    }
    SetChannelSampleCounter(state, 2.0 * static_cast<double>(block));
}

const bool colourRegistered = []
{
    static const std::vector<EffectCase> catalog = vyr::test::effects::EffectCatalog();
    for (const EffectCase& effect : catalog)
    {
        if (effect.type != "Redux2" && effect.type != "Redux" && effect.type != "BitCrusher" &&
            effect.type != "FormantCrusher" && effect.type != "Widener" && effect.type != "Granulizer")
            continue;
        benchmark::RegisterBenchmark(("BM_ColourKernel/" + effect.label).c_str(), RunColour, &effect)
            ->Arg(32)
            ->Arg(128)
            ->Arg(512);
    }
    benchmark::RegisterBenchmark("BM_ColourPeer/ComplexExponentials24", RunComplexExponentials)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_ColourPeer/JuceIIR", RunJuceIir)->Arg(32)->Arg(128)->Arg(512);
    benchmark::RegisterBenchmark("BM_ColourPeer/JuceDelayAndTPT", RunJuceDelayAndTpt)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    benchmark::RegisterBenchmark("BM_ColourPeer/JuceDelayRead", RunJuceDelayRead)
        ->Arg(32)
        ->Arg(128)
        ->Arg(512);
    return true;
}();
} // namespace
