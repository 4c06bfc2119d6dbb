// Envelopes taken from a 60 s stereo 48 kHz WAV written by the bench: "RMS" and "Peak" against reading the
// file through the sample reader alone (the figure: within 2 times), "Brightness" against one plain pass of
// 1,024-point FFTs (JUCE's) over the same blocks (within 2 times).
// Run: ./vyr_bench --benchmark_filter=EnvelopeExtraction
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/EnvelopeEditor/ExtractAudioEnvelope.h"
#include "WavBytes.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kExtractionRate = 48000;
/** A stereo WAV of the given length, written when first asked for and removed when the run ends. */
struct ExtractionFile
{
    explicit ExtractionFile(int seconds)
    {
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        vyr::InstallVolumeSampleReaders();
        const int frames = seconds * kExtractionRate;
        std::vector<std::int16_t> samples;
        samples.reserve(static_cast<std::size_t>(frames) * 2);
        for (int n = 0; n < frames; ++n)
        {
            const double t = static_cast<double>(n) / kExtractionRate;
            const double level = 0.5 + 0.4 * std::sin(2.0 * M_PI * 0.5 * t);
            const double tone = std::sin(2.0 * M_PI * (220.0 + 50.0 * std::sin(t)) * t);
            samples.push_back(static_cast<std::int16_t>(20000.0 * level * tone));
            samples.push_back(static_cast<std::int16_t>(18000.0 * level * tone));
        }
        const std::string bytes = vyr::test::Pcm16WavBytes(kExtractionRate, 2, samples);
        file.getFile().replaceWithData(bytes.data(), bytes.size());
        path = vyr::Path(vyr::String(file.getFile().getFullPathName().toRawUTF8()));
    }

    juce::TemporaryFile file{".wav"};
    vyr::Path path;
};

const vyr::Path& ExtractionBenchFile()
{
    static const ExtractionFile minute(60);
    return minute.path;
}

/** "PitchMod" runs on the message thread, as the editor's dialog does; its cost on 10 s tells whether it
    may stay there. */
void BM_EnvelopeExtractionPitchMod10s(benchmark::State& state)
{
    static const ExtractionFile tenSeconds(10);
    for (auto _ : state)
    {
        auto curve = vyr::ComputeAudioEnvelope(tenSeconds.path, vyr::String("PitchMod"));
        benchmark::DoNotOptimize(curve);
    }
}

void BM_EnvelopeExtractionReadOnly(benchmark::State& state)
{
    const vyr::Path& path = ExtractionBenchFile();
    for (auto _ : state)
    {
        const std::shared_ptr<vyr::SampleReader> reader = path.CreateSampleReader();
        std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
        benchmark::DoNotOptimize(sample.get());
        state.counters["MB"] = sample != nullptr ? sample->GetMemorySizeMB() : 0.0f;
    }
}

void BM_EnvelopeExtraction(benchmark::State& state, const char* method)
{
    const vyr::Path& path = ExtractionBenchFile();
    std::size_t points = 0;
    for (auto _ : state)
    {
        auto curve = vyr::ComputeAudioEnvelope(path, vyr::String(method));
        points = curve ? curve->points.size() : 0;
        benchmark::DoNotOptimize(curve);
    }
    state.counters["points"] = static_cast<double>(points);
}

/** The peer of "Brightness": the file read, then one 1,024-point FFT per 1,024-frame block of the mix. */
void BM_EnvelopeExtractionFftPass(benchmark::State& state)
{
    const vyr::Path& path = ExtractionBenchFile();
    juce::dsp::FFT fft(10);
    std::vector<float> buffer(2048);
    for (auto _ : state)
    {
        const std::shared_ptr<vyr::SampleReader> reader = path.CreateSampleReader();
        // The bench's file is 16-bit: its reader delivers shorts.
        std::vector<std::int16_t> frames(2048);
        float sum = 0.0f;
        for (;;)
        {
            const std::uint32_t read = reader->ReadFrames(frames.data(), 1024, 0);
            if (read == 0)
                break;
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            for (std::uint32_t i = 0; i < read; ++i)
                buffer[i] = (static_cast<float>(frames[2 * i]) + frames[2 * i + 1]) * (0.5f / 32768.0f);
            fft.performFrequencyOnlyForwardTransform(buffer.data());
            sum += buffer[10];
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_EnvelopeExtractionReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnvelopeExtraction, RMS, "RMS")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnvelopeExtraction, Peak, "Peak")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EnvelopeExtraction, Brightness, "Brightness")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_EnvelopeExtractionFftPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnvelopeExtractionPitchMod10s)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnvelopeExtractionPitchMod10s)->Unit(benchmark::kMillisecond)->Iterations(1);
