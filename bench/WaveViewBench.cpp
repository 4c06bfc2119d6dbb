// Cost of painting a wave view: a 1,000-pixel clip in the middle of a 10-minute stereo 44.1 kHz sample
// (16-bit, in memory), with the peaks rebuilt for every paint as after a scroll or an edit. At 1,000 and
// 10,000 frames per pixel each column is one look-up in the sample's 128-frame summary, so the two must cost
// about the same; at 16 frames per pixel every frame of the clip is read (16,000 frames).
// BM_WaveViewPaintCached repaints the same clip without rebuilding, the cost of drawing alone. Each run
// reports "per_paint" and the columns drawn. Run: ./vyr_bench --benchmark_filter=WaveView

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr uint32_t kWaveBenchFrames = 10u * 60u * 44100u;
constexpr int kWaveBenchClipWidth = 1000;
constexpr int kWaveBenchHeight = 200;

/** The sample, made once: a sine sweep on the left, noise-like ramps on the right. */
vyr::MemorySample& WaveBenchSample()
{
    static std::unique_ptr<vyr::MemorySampleImpl<short>> sample = []
    {
        const vyr::SampleInfo info(vyr::SampleInfo::FormatWav, 2, kWaveBenchFrames, 16, 44100.0f);
        auto* data =
            static_cast<short*>(std::malloc(sizeof(short) * 2 * (std::size_t{kWaveBenchFrames} + 3)));
        double phase = 0.0;
        for (uint32_t f = 0; f < kWaveBenchFrames; ++f)
        {
            phase += 0.001 + 0.2 * f / kWaveBenchFrames;
            data[2 * (std::size_t{f} + 1)] = static_cast<short>(20000.0 * std::sin(phase));
            data[2 * (std::size_t{f} + 1) + 1] = static_cast<short>((f * 7919u) % 30000u) - 15000;
        }
        auto made = std::make_unique<vyr::MemorySampleImpl<short>>(info, data);
        float maxima[2];
        float minima[2];
        made->GetPeaks(0, maxima, minima); // the summary is built once, before any timing
        return made;
    }();
    return *sample;
}

struct WaveBenchRig
{
    explicit WaveBenchRig(float framesPerPixel)
    {
        view.setLookAndFeel(&lookAndFeel);
        view.SetMemorySample(&WaveBenchSample());
        view.SetScale(framesPerPixel, 1.0f);
        const int width = static_cast<int>(std::min(kWaveBenchFrames / framesPerPixel, 1.0e9f));
        view.setSize(width, kWaveBenchHeight);
        clipX = width / 2 - kWaveBenchClipWidth / 2;
    }
    ~WaveBenchRig() { view.setLookAndFeel(nullptr); }

    void Paint()
    {
        juce::Graphics g(image);
        g.setOrigin(-clipX, 0);
        g.reduceClipRegion(clipX, 0, kWaveBenchClipWidth, kWaveBenchHeight);
        view.paint(g);
    }

    vyr::VyrLookAndFeel lookAndFeel;
    vyr::WaveView view{nullptr};
    juce::Image image{juce::Image::ARGB, kWaveBenchClipWidth, kWaveBenchHeight, true};
    int clipX = 0;
};

void WaveBenchReport(benchmark::State& state)
{
    state.counters["per_paint"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["columns"] = kWaveBenchClipWidth;
}

void BM_WaveViewPaint(benchmark::State& state)
{
    WaveBenchRig rig(static_cast<float>(state.range(0)));
    for (auto _ : state)
    {
        rig.view.InvalidatePeaks();
        rig.Paint();
        benchmark::ClobberMemory();
    }
    WaveBenchReport(state);
}
BENCHMARK(BM_WaveViewPaint)->Arg(1000)->Arg(10000)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_WaveViewPaintCached(benchmark::State& state)
{
    WaveBenchRig rig(static_cast<float>(state.range(0)));
    rig.Paint();
    for (auto _ : state)
    {
        rig.Paint();
        benchmark::ClobberMemory();
    }
    WaveBenchReport(state);
}
BENCHMARK(BM_WaveViewPaintCached)->Arg(1000)->Arg(16)->Unit(benchmark::kMicrosecond);
} // namespace
