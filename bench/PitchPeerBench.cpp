// The peers of the pitch effects, stereo noise at 48 kHz (the left channel, the right its inverse at half
// level, as the effect rows play it) in blocks of 32 and 512, on their own. "per_sample" is the time per
// stereo frame; compare with the BM_Effect/... rows of EffectBench less BM_Effect/None (the layer's own
// cost):
// - BM_EffectPeer/SoundTouch: soundtouch::SoundTouch at +7 semitones, its default sequence and overlap.
//   "Shifter" (20 ms grains) and "PitchShifterFX" (100 ms, two voices) are no slower; the "Harmonizer" with n
//   voices within n x the Shifter.
// - BM_EffectPeer/RubberBand: RubberBand::RubberBandStretcher's real-time engine at +7 semitones.
//   "PVShifterFX" (40 ms window) is no slower.
// - BM_EffectPeer/JuceIirFreqShift: twenty juce::dsp::IIR::Filter<double> sections plus a sine and a cosine
//   per sample and channel. "FreqShifter" within 1.5 x.
// The SoundTouch and Rubber Band rows are built where their Debian packages are installed
// (scripts/install-deps.sh).
#include "support/EffectKit/EffectRig.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#if VYR_BENCH_SOUNDTOUCH
#include <SoundTouch.h>
#endif
#if VYR_BENCH_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr std::size_t kLength = 48000;
constexpr double kSemitones = 7.0;

void SetPerSample(benchmark::State& state, double samples)
{
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_sample"] = benchmark::Counter(samples, perTime);
}

/** The next block of the looping noise into the two channels; moves the position on. */
void Fill(std::array<std::vector<float>, 2>& channels, const std::vector<float>& noise, std::size_t& position)
{
    const std::size_t block = channels[0].size();
    for (std::size_t n = 0; n < block; ++n)
    {
        channels[0][n] = noise[(position + n) % kLength];
        channels[1][n] = -0.5f * channels[0][n];
    }
    position = (position + block) % kLength;
}

#if VYR_BENCH_SOUNDTOUCH
void BM_EffectPeerSoundTouch(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    soundtouch::SoundTouch shifter;
    shifter.setSampleRate(48000);
    shifter.setChannels(2);
    shifter.setPitchSemiTones(kSemitones);
    const std::vector<float> noise = vyr::test::effects::Noise(kLength, 7, 0.5f);
    std::array<std::vector<float>, 2> channels{std::vector<float>(block), std::vector<float>(block)};
    std::vector<float> interleaved(2 * block);
    std::size_t position = 0;
    for (auto _ : state)
    {
        Fill(channels, noise, position);
        for (std::size_t n = 0; n < block; ++n)
        {
            interleaved[2 * n] = channels[0][n];
            interleaved[2 * n + 1] = channels[1][n];
        }
        shifter.putSamples(interleaved.data(), static_cast<unsigned>(block));
        shifter.receiveSamples(interleaved.data(), static_cast<unsigned>(block));
        benchmark::DoNotOptimize(interleaved.data());
    }
    SetPerSample(state, static_cast<double>(block));
}
BENCHMARK(BM_EffectPeerSoundTouch)->Name("BM_EffectPeer/SoundTouch")->Arg(32)->Arg(512);
#endif

#if VYR_BENCH_RUBBERBAND
void BM_EffectPeerRubberBand(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    RubberBand::RubberBandStretcher stretcher(48000, 2,
                                              RubberBand::RubberBandStretcher::OptionProcessRealTime);
    stretcher.setPitchScale(std::exp2(kSemitones / 12.0));
    stretcher.setMaxProcessSize(block);
    const std::vector<float> noise = vyr::test::effects::Noise(kLength, 7, 0.5f);
    std::array<std::vector<float>, 2> channels{std::vector<float>(block), std::vector<float>(block)};
    std::array<std::vector<float>, 2> out{std::vector<float>(block), std::vector<float>(block)};
    const float* in[] = {channels[0].data(), channels[1].data()};
    float* const received[] = {out[0].data(), out[1].data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        Fill(channels, noise, position);
        stretcher.process(in, block, false);
        const int available = stretcher.available();
        if (available > 0)
            stretcher.retrieve(received, std::min<std::size_t>(static_cast<std::size_t>(available), block));
        benchmark::DoNotOptimize(out[0].data());
    }
    SetPerSample(state, static_cast<double>(block));
}
BENCHMARK(BM_EffectPeerRubberBand)->Name("BM_EffectPeer/RubberBand")->Arg(32)->Arg(512);
#endif

void BM_EffectPeerJuceIirFreqShift(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kSections = 20;
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeAllPass(48000.0, 1000.0, 0.7);
    std::vector<juce::dsp::IIR::Filter<double>> filters;
    for (std::size_t k = 0; k < 2 * kSections; ++k)
        filters.emplace_back(coefficients);
    const std::vector<float> noise = vyr::test::effects::Noise(kLength, 7, 0.5f);
    std::array<std::vector<float>, 2> channels{std::vector<float>(block), std::vector<float>(block)};
    const double increment = 6.283185307179586 * 100.0 / 48000.0;
    double phase = 0.0;
    std::size_t position = 0;
    for (auto _ : state)
    {
        Fill(channels, noise, position);
        for (std::size_t c = 0; c < 2; ++c)
        {
            double p = phase;
            for (std::size_t n = 0; n < block; ++n)
            {
                double x = channels[c][n];
                for (std::size_t k = 0; k < kSections; ++k)
                    x = filters[c * kSections + k].processSample(x);
                channels[c][n] = static_cast<float>(x * std::cos(p) - x * std::sin(p));
                p += increment;
            }
        }
        phase = std::fmod(phase + increment * static_cast<double>(block), 6.283185307179586);
        benchmark::DoNotOptimize(channels[0].data());
        benchmark::DoNotOptimize(channels[1].data());
    }
    SetPerSample(state, static_cast<double>(block));
}
BENCHMARK(BM_EffectPeerJuceIirFreqShift)->Name("BM_EffectPeer/JuceIirFreqShift")->Arg(32)->Arg(512);
} // namespace
