// Sample files as the product reads and writes them, on 60 s of stereo at 48 kHz held in memory (no disk in
// the timing):
// - BM_SampleFileLoad: a 16-bit FLAC loaded into a memory sample by the FLAC reader the factory chooses, and
// the
//   same bytes through the libsndfile reader it replaced, in the same run ("flac_decodes" counts the FLAC
//   reader's decoder seeks per load: a whole-file load decodes in sequence and seeks never).
// - BM_SampleFileWrite: a 24-bit sample written as WAV and as AIFF by the product's writers, and as AIFF by
//   libsndfile's sf_writef_float, the peer the AIFF writer must not be slower than; all three into memory.
// Run: ./vyr_bench --benchmark_filter=SampleFile
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/FlacSampleReader.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Writers/SampleWriter.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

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
constexpr int kRate = 48000;
constexpr int kFrames = 60 * kRate;

std::vector<float> Music()
{
    std::vector<float> frames(2 * static_cast<std::size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f)
    {
        const double t = static_cast<double>(f) / kRate;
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
    info.samplerate = kRate;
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

void BM_SampleFileLoad(benchmark::State& state, bool flacReader)
{
    const std::vector<uint8_t>& bytes = FlacBytes();
    uint64_t seeks = 0;
    for (auto _ : state)
    {
        std::unique_ptr<vyr::SampleReader> reader;
        if (flacReader)
            reader.reset(vyr::SampleReader::Create(vyr::Path("a.flac"), Over(bytes), 0, true));
        else
        {
            auto* general = new vyr::LibSndFileSampleReader(vyr::Path("a.flac"), Over(bytes), 0, true);
            general->Open();
            reader.reset(general);
        }
        std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
        benchmark::DoNotOptimize(sample->GetRawData());
        if (flacReader)
            seeks += static_cast<vyr::FlacSampleReader&>(*reader).GetDecoderSeeks();
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
    if (flacReader)
        state.counters["flac_decodes"] = static_cast<double>(seeks) / static_cast<double>(state.iterations());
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
    vyr::SampleInfo info(vyr::SampleInfo::FormatWav, 2, kFrames, 24, static_cast<float>(kRate));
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
            sfInfo.samplerate = kRate;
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
} // namespace

BENCHMARK_CAPTURE(BM_SampleFileLoad, Flac, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileLoad, LibSndFileFlac, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, Wav24, Writer::Wav)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, Aiff24, Writer::Aiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleFileWrite, LibSndFileAiff24, Writer::LibSndFileAiff)
    ->Unit(benchmark::kMillisecond);
