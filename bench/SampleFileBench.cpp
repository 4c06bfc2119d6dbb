// Sample files as the product reads and writes them, on 60 s of stereo at 48 kHz held in memory (no disk in
// the timing):
// - BM_SampleFileLoad: a 16-bit FLAC loaded into a memory sample by the FLAC reader the factory chooses, and
// the
//   same bytes through the libsndfile reader it replaced, in the same run ("flac_decodes" counts the FLAC
//   reader's decoder seeks per load: a whole-file load decodes in sequence and seeks never).
// - BM_SampleFileWrite: a 24-bit sample written as WAV and as AIFF by the product's writers, and as AIFF by
//   libsndfile's sf_writef_float, the peer the AIFF writer must not be slower than; all three into memory.
// - BM_SampleFileCurve: the envelope curves of a 60 s mono file at 48 kHz (level at hops of 256, brightness
// at
//   1024, pitch in 40 ms blocks), beside their peers: loading the file alone (level and brightness stay
//   within 2x of it) and the vector layer doing the pitch analysis's multiply-adds (W^2 / 2 per block) as
//   plain products (pitch stays within 2x of it); and the brightness curve's 1,024-point transforms alone,
//   one per hop of the file, without which it cannot be.
// - BM_SampleFileStreamedVoice: what the streaming thread does for one streamed voice of that FLAC: a reader
//   opened at the voice's start, then 10 s of blocks read in sequence into the engine's data blocks (each
//   going on from the one before), by the FLAC reader and by the libsndfile reader on the same bytes.
//   "voices_per_core" is seconds of audio streamed per second of the thread's time; "flac_seeks" counts the
//   FLAC reader's decoder seeks per voice (one, at its start).
// - BM_SampleFileCountingPass: opening a reader on a 10-minute stereo 16-bit FLAC whose STREAMINFO states no
//   length (the reader counts the frames), as every streamed voice of it does, beside the same file with its
//   length stated.
// Run: ./vyr_bench --benchmark_filter=SampleFile
#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Samples/CurveAnalysis.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/FlacSampleReader.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Samples/Writers/SampleWriter.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include "support/FlacBytes.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kSampleFileRate = 48000;
constexpr int kFrames = 60 * kSampleFileRate;

std::vector<float> Music()
{
    std::vector<float> frames(2 * static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f)
    {
        const double t = static_cast<double>(f) / kSampleFileRate;
        frames[2 * f] =
            static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t));
        frames[2 * f + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 330 * t + 1.0));
    }
    return frames;
}

/** The bytes libsndfile writes for the frames in the format (through a temporary file). */
std::vector<uint8_t> SoundFileBytes(int format, const std::vector<float>& frames)
{
    const juce::TemporaryFile file;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kSampleFileRate;
    info.format = format;
    SNDFILE* handle = sf_open(file.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return {};
    sf_writef_float(handle, frames.data(), kFrames);
    sf_close(handle);
    juce::MemoryBlock block;
    file.getFile().loadFileAsData(block);
    const auto* begin = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(begin, begin + block.getSize());
}

const std::vector<uint8_t>& FlacBytes()
{
    static const std::vector<uint8_t> bytes = SoundFileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Music());
    return bytes;
}

vyr::InputStream* Over(const std::vector<uint8_t>& bytes)
{
    return new vyr::DefaultInputStream(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true);
}

/** A reader over the bytes: the one the factory chooses, or the libsndfile reader. */
std::unique_ptr<vyr::SampleReader> OpenReader(const std::vector<uint8_t>& bytes, bool flacReader)
{
    if (flacReader)
        return std::unique_ptr<vyr::SampleReader>(
            vyr::SampleReader::Create(vyr::Path("a.flac"), Over(bytes), 0, true));
    auto* general = new vyr::LibSndFileSampleReader(vyr::Path("a.flac"), Over(bytes), 0, true);
    general->Open();
    return std::unique_ptr<vyr::SampleReader>(general);
}

void BM_SampleFileLoad(benchmark::State& state, bool flacReader)
{
    const std::vector<uint8_t>& bytes = FlacBytes();
    uint64_t seeks = 0;
    for (auto _ : state)
    {
        const std::unique_ptr<vyr::SampleReader> reader = OpenReader(bytes, flacReader);
        std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
        benchmark::DoNotOptimize(sample->GetRawData());
        if (flacReader)
            seeks += static_cast<vyr::FlacSampleReader&>(*reader).GetDecoderSeeks();
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
    if (flacReader)
        state.counters["flac_decodes"] = static_cast<double>(seeks) / static_cast<double>(state.iterations());
}

void BM_SampleFileStreamedVoice(benchmark::State& state, bool flacReader)
{
    constexpr double kVoiceSeconds = 10.0;
    const std::vector<uint8_t>& bytes = FlacBytes();
    uint64_t seeks = 0;
    for (auto _ : state)
    {
        const std::unique_ptr<vyr::SampleReader> reader = OpenReader(bytes, flacReader);
        const vyr::SampleInfo description = reader->ReadInfo();
        const auto sample = std::make_shared<vyr::StreamedSample>(description, vyr::Path("a.flac"), true);
        const uint64_t blockFrames = sample->GetBlockFrames();
        const auto blocks = static_cast<uint64_t>(kVoiceSeconds * kSampleFileRate) / blockFrames;
        const bool is16Bit = description.bitsPerSample == 16;
        vyr::SampleDataBlock one(blockFrames, description.channels, is16Bit, true, nullptr);
        vyr::SampleDataBlock two(blockFrames, description.channels, is16Bit, true, nullptr);
        vyr::SampleDataBlock* previous = nullptr;
        for (uint64_t block = 0; block < blocks; ++block)
        {
            vyr::SampleDataBlock& next = block % 2 == 0 ? one : two;
            next.SetOwner(sample, block * blockFrames);
            next.Fill(*reader, previous);
            benchmark::DoNotOptimize(next.GetInterleavedData());
            previous = &next;
        }
        if (flacReader)
            seeks += static_cast<vyr::FlacSampleReader&>(*reader).GetDecoderSeeks();
    }
    state.counters["voices_per_core"] =
        benchmark::Counter(kVoiceSeconds, benchmark::Counter::kIsIterationInvariantRate);
    if (flacReader)
        state.counters["flac_seeks"] = static_cast<double>(seeks) / static_cast<double>(state.iterations());
}

/** Ten minutes of stereo 16-bit at 48 kHz as FLAC, with its length stated in STREAMINFO or not. */
const std::vector<uint8_t>& TenMinuteFlac(bool statedLength)
{
    static const std::vector<int32_t> values = []
    {
        std::vector<int32_t> made(2 * std::size_t{600} * kSampleFileRate);
        for (std::size_t f = 0; f < made.size() / 2; ++f)
        {
            const double t = static_cast<double>(f) / kSampleFileRate;
            made[2 * f] = static_cast<int32_t>(std::lround(12000.0 * std::sin(2 * M_PI * 220 * t)));
            made[2 * f + 1] = static_cast<int32_t>(std::lround(9000.0 * std::sin(2 * M_PI * 330 * t)));
        }
        return made;
    }();
    static const std::vector<uint8_t> stated = vyr::test::EncodeFlac(2, 16, kSampleFileRate, values, {}, true, 4096);
    static const std::vector<uint8_t> unstated = vyr::test::EncodeFlac(2, 16, kSampleFileRate, values, {}, false, 4096);
    return statedLength ? stated : unstated;
}

void BM_SampleFileCountingPass(benchmark::State& state, bool statedLength)
{
    const std::vector<uint8_t>& bytes = TenMinuteFlac(statedLength);
    for (auto _ : state)
    {
        const std::unique_ptr<vyr::SampleReader> reader = OpenReader(bytes, true);
        const vyr::SampleInfo description = reader->ReadInfo();
        if (description.frames != 600u * kSampleFileRate)
        {
            state.SkipWithError("the reader did not count the frames");
            break;
        }
    }
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}

enum class Writer
{
    Wav,
    Aiff,
    LibSndFileAiff
};

/** libsndfile writing into memory, as the product's writers do in this benchmark. */
struct VirtualFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO VirtualIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user)
    { return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* user)
    {
        auto& file = *static_cast<VirtualFile*>(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file.position
                                                     : static_cast<sf_count_t>(file.bytes.size());
        return file.position = base + offset;
    };
    io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.write = [](const void* from, sf_count_t count, void* user)
    {
        auto& file = *static_cast<VirtualFile*>(user);
        const auto end = static_cast<std::size_t>(file.position + count);
        if (file.bytes.size() < end)
            file.bytes.resize(end);
        std::memcpy(file.bytes.data() + file.position, from, static_cast<std::size_t>(count));
        file.position += count;
        return count;
    };
    io.tell = [](void* user) { return static_cast<VirtualFile*>(user)->position; };
    return io;
}

void BM_SampleFileWrite(benchmark::State& state, Writer kind)
{
    static const std::vector<float> frames = Music();
    vyr::SampleInfo info(vyr::SampleInfo::FormatWav, 2, kFrames, 24, static_cast<float>(kSampleFileRate));
    auto* data = static_cast<float*>(std::calloc(2 * (static_cast<std::size_t>(kFrames) + 3), sizeof(float)));
    std::copy(frames.begin(), frames.end(), data + 2);
    const vyr::MemorySampleImpl<float> sample(info, data);
    // Both sides write into memory grown once to the file's size: the timing is the writer's own work.
    juce::MemoryBlock block(static_cast<std::size_t>(kFrames) * 6 + 4096);
    VirtualFile virtualFile;
    virtualFile.bytes.reserve(block.getSize());
    SF_VIRTUAL_IO io = VirtualIo();
    for (auto _ : state)
    {
        if (kind == Writer::LibSndFileAiff)
        {
            virtualFile.position = 0;
            SF_INFO sfInfo{};
            sfInfo.channels = 2;
            sfInfo.samplerate = kSampleFileRate;
            sfInfo.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
            SNDFILE* handle = sf_open_virtual(&io, SFM_WRITE, &sfInfo, &virtualFile);
            sf_writef_float(handle, frames.data(), kFrames);
            sf_close(handle);
            benchmark::DoNotOptimize(virtualFile.bytes.data());
            continue;
        }
        juce::MemoryOutputStream out(block, false);
        vyr::DefaultOutputStream stream(&out, false);
        const std::unique_ptr<vyr::SampleWriter> writer(vyr::SampleWriter::Create(
            &stream, 0, kind == Writer::Wav ? vyr::SampleFileFormat::Wav : vyr::SampleFileFormat::Aiff));
        vyr::WriteSampleFile(*writer, sample);
        writer->Finish();
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
/** A 60 s mono float WAV at 48 kHz on disk (a tone with a vibrato and some noise), written once. */
const vyr::Path& CurveFile()
{
    static const juce::File file = []
    {
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        vyr::InstallVolumeSampleReaders();
        const juce::File made =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("vyr-curve-bench-" + juce::String(juce::Time::currentTimeMillis()) + ".wav");
        std::vector<float> frames(static_cast<std::size_t>(kFrames));
        double phase = 0.0;
        for (int f = 0; f < kFrames; ++f)
        {
            phase += 2 * M_PI * (220.0 + 20.0 * std::sin(2 * M_PI * 0.5 * f / kSampleFileRate)) / kSampleFileRate;
            frames[static_cast<std::size_t>(f)] = static_cast<float>(0.5 * std::sin(phase));
        }
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = kSampleFileRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* handle = sf_open(made.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        sf_writef_float(handle, frames.data(), kFrames);
        sf_close(handle);
        return made;
    }();
    static const vyr::Path path(file.getFullPathName().toStdString());
    return path;
}

enum class Curve
{
    Level,
    Brightness,
    Pitch,
    LoadAlone,
    PitchMultiplyAdds,
    BrightnessTransforms
};

void BM_SampleFileCurve(benchmark::State& state, Curve curve)
{
    const vyr::Path& file = CurveFile();
    const std::size_t block = static_cast<std::size_t>(std::floor(kSampleFileRate * 0.04 + 0.5));
    std::vector<float> a(block, 0.25f);
    std::vector<float> b(block, 0.5f);
    std::vector<float> sum(block, 0.0f);
    const std::unique_ptr<vyr::FftWorkBuffers> transform = vyr::MakeRealFft(10);
    vyr::AlignedFloats plane(1024);
    vyr::AlignedFloats spectrum(1026);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    for (auto _ : state)
    {
        float rate = 0.0f;
        switch (curve)
        {
        case Curve::Level:
            benchmark::DoNotOptimize(vyr::AnalyzeLevelCurve(file, 256, false, rate, 1.0f, 100.0f));
            break;
        case Curve::Brightness:
            benchmark::DoNotOptimize(vyr::AnalyzeBrightnessCurve(file, 1024));
            break;
        case Curve::Pitch:
            benchmark::DoNotOptimize(vyr::AnalyzePitchCurve(file));
            break;
        case Curve::LoadAlone:
        {
            std::unique_ptr<vyr::MemorySample> sample(file.CreateSampleReader()->LoadIntoMemory());
            benchmark::DoNotOptimize(sample->GetRawData());
            break;
        }
        case Curve::BrightnessTransforms:
            // What the brightness curve cannot do without: one 1,024-point transform per hop of the file.
            for (int hop = 0; hop < (kFrames + 1023) / 1024; ++hop)
                transform->Forward(plane.data(), spectrum.data());
            benchmark::DoNotOptimize(spectrum.data());
            break;
        case Curve::PitchMultiplyAdds:
            for (int blocks = 0; blocks < 60 * 25; ++blocks)
                for (std::size_t lag = 1; lag < block; ++lag)
                    vyr::VecAddProduct(block - lag, a.data(), b.data() + lag, sum.data());
            benchmark::DoNotOptimize(sum.data());
            break;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE(BM_SampleFileCurve, Level, Curve::Level)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCurve, Brightness, Curve::Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCurve, LoadAlone, Curve::LoadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCurve, BrightnessTransformsAlone, Curve::BrightnessTransforms)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCurve, Pitch, Curve::Pitch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCurve, PitchMultiplyAdds, Curve::PitchMultiplyAdds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileLoad, Flac, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileStreamedVoice, Flac, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileStreamedVoice, LibSndFileFlac, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCountingPass, TenMinutesUnstated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileCountingPass, TenMinutesStated, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileLoad, LibSndFileFlac, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, Wav24, Writer::Wav)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, Aiff24, Writer::Aiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, LibSndFileAiff24, Writer::LibSndFileAiff)
    ->Unit(benchmark::kMillisecond);
