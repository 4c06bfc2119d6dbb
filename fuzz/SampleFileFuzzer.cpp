// A sample file as a bank or a folder hands it to the engine (WAV, RF64, AIFF, CAF, FLAC and their chunks:
// loop points, instrument and sampler data, musical length, analysis chunks): the reader the first bytes
// choose describes it, seeks and reads frames in pieces and loads the whole sample into memory, or refuses it
// with a SampleException. Nothing may read outside the file, hang or allocate more than the file justifies.
// Every sample that loads is written back as AIFF (AIFF-C at 32 bits) by the product's writer, and must read
// back with its size, rate, keys, loop and values.
#include "support/FuzzTarget.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Writers/SampleWriter.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace SampleFileFuzzing
{
void ReadInPieces(vyr::SampleReader& reader, const vyr::SampleInfo& info)
{
    if (info.channels == 0 || info.channels > 64)
        return;
    constexpr std::uint32_t kPiece = 256;
    std::vector<float> interleaved(std::size_t{kPiece} * info.channels);
    reader.Seek(info.frames / 2);
    for (int piece = 0; piece < 4; ++piece)
        if (reader.ReadFrames(interleaved.data(), kPiece, 0) > kPiece)
            vyr::fuzz::Fail("a reader delivered more frames than asked for");
    std::vector<std::vector<float>> planes(info.channels, std::vector<float>(kPiece));
    std::vector<void*> channels;
    for (std::vector<float>& plane : planes)
        channels.push_back(plane.data());
    reader.Seek(0);
    if (reader.ReadFramesPlanar(channels.data(), kPiece, 0) > kPiece)
        vyr::fuzz::Fail("a reader delivered more planar frames than asked for");
}

/** The bytes the product's writer makes of the sample in the format. */
std::string Written(const vyr::MemorySample& sample, vyr::SampleFileFormat format)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out(bytes, false);
        vyr::DefaultOutputStream stream(&out, false);
        const std::unique_ptr<vyr::SampleWriter> writer(vyr::SampleWriter::Create(&stream, 0, format));
        vyr::WriteSampleFile(*writer, sample);
        writer->Finish();
    }
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

/** Within a value's rounding at the depth; values past full scale are clipped by the writer and not compared.
 */
bool SameValue(float original, float read, std::uint32_t bits)
{
    if (!(std::fabs(original) <= 1.0f))
        return true;
    const float step = bits == 8 ? 1.0f / 64.0f : bits == 16 ? 0.0f : bits == 24 ? 1.0f / 4194304.0f : 0.0f;
    return std::fabs(original - read) <= step;
}

void CheckAiffRoundTrip(const vyr::MemorySample& sample)
{
    const vyr::SampleInfo& info = sample.GetInfo();
    const std::uint32_t bits = info.bitsPerSample;
    // Depths the writer stores values of; a rate AIFF's extended value holds; a size the harness reads
    // quickly.
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || info.channels == 0 || info.channels > 8 ||
        std::uint64_t{info.frames} * info.channels > (1u << 18) || !(info.sampleRate >= 1.0f) ||
        !(info.sampleRate < 4.0e9f))
        return;
    const std::string bytes = Written(sample, vyr::SampleFileFormat::Aiff);
    std::unique_ptr<vyr::SampleReader> reader;
    std::unique_ptr<vyr::MemorySample> back;
    try
    {
        auto* stream =
            new vyr::DefaultInputStream(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true);
        reader.reset(vyr::SampleReader::Create(vyr::Path("fuzz.aif"), stream, 0, true));
        if (reader == nullptr)
            vyr::fuzz::Fail("no reader takes the AIFF the writer made");
        back.reset(reader->LoadIntoMemory());
    }
    catch (const vyr::SampleException& refusal)
    {
        vyr::fuzz::Fail("the AIFF the writer made is refused", refusal.message.CStr());
    }
    const vyr::SampleInfo& read = back->GetInfo();
    if (read.format != vyr::SampleInfo::FormatAiff || read.channels != info.channels ||
        read.frames != info.frames || read.bitsPerSample != bits)
        vyr::fuzz::Fail("the AIFF reads back with another size or depth");
    // libsndfile reads an AIFF rate above 800 MHz as 800 MHz; no sample is recorded near it.
    if (info.sampleRate < 8.0e8f && read.sampleRate != std::floor(info.sampleRate) &&
        read.sampleRate != info.sampleRate)
        vyr::fuzz::Fail("the AIFF reads back at another rate",
                        std::to_string(info.sampleRate) + " read " + std::to_string(read.sampleRate));
    if (info.rootKey <= 127 && read.rootKey != info.rootKey)
        vyr::fuzz::Fail("the AIFF reads back with another root key");
    if (info.lowKey <= info.highKey && info.highKey <= 127 &&
        (read.lowKey != info.lowKey || read.highKey != info.highKey))
        vyr::fuzz::Fail("the AIFF reads back with another key range");
    const vyr::SamplePlaybackOptions& loop = info.playbackOptions;
    // Loops that the readers keep: forward or alternating, of more than two frames.
    const bool kept = loop.loopEnabled && loop.loop.type != vyr::SampleLoop::OneShot &&
                      loop.loop.end > loop.loop.start + 2 && loop.loop.end <= info.frames;
    if (kept && (!read.playbackOptions.loopEnabled || read.playbackOptions.loop.start != loop.loop.start ||
                 read.playbackOptions.loop.end != loop.loop.end))
        vyr::fuzz::Fail("the AIFF reads back with another loop",
                        std::to_string(loop.loop.start) + "-" + std::to_string(loop.loop.end) + " type " +
                            std::to_string(static_cast<int>(loop.loop.type)) + " read " +
                            std::to_string(read.playbackOptions.loopEnabled) + " " +
                            std::to_string(read.playbackOptions.loop.start) + "-" +
                            std::to_string(read.playbackOptions.loop.end) + " of " +
                            std::to_string(info.frames));
    for (std::uint32_t frame = 0; frame < info.frames; ++frame)
        for (std::uint32_t channel = 0; channel < info.channels; ++channel)
        {
            float original = 0.0f;
            float value = 0.0f;
            sample.GetValue(frame, channel, original);
            back->GetValue(frame, channel, value);
            if (!SameValue(original, value, bits))
                vyr::fuzz::Fail("the AIFF reads back with other values");
        }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    auto* stream = new vyr::DefaultInputStream(new juce::MemoryInputStream(data, size, false), true);
    try
    {
        const std::unique_ptr<vyr::SampleReader> reader(
            vyr::SampleReader::Create(vyr::Path("fuzz.wav"), stream, 0, true));
        if (reader == nullptr)
            return;
        const vyr::SampleInfo info = reader->ReadInfo();
        const std::unique_ptr<vyr::MemorySample> sample(reader->LoadIntoMemory());
        if (sample->GetInfo().frames != info.frames || sample->GetInfo().channels != info.channels)
            vyr::fuzz::Fail("the memory sample differs from the reader's description");
        ReadInPieces(*reader, info);
        CheckAiffRoundTrip(*sample);
    }
    catch (const vyr::SampleException&)
    {
    }
}

/** The bytes of a WAV or AIFF file written by the product's writer: 8, 16, 24 or 32 bits, with a loop,
    instrument and sampler data, a musical length and the analysis chunks. */
std::string WrittenSample(std::uint32_t channels, std::uint32_t bits, vyr::SampleFileFormat format)
{
    constexpr std::uint32_t kFrames = 300;
    vyr::SampleInfo info(vyr::SampleInfo::FormatWav, channels, kFrames, bits, 44100.0f);
    info.playbackOptions.loopEnabled = true;
    info.playbackOptions.loop = vyr::SampleLoop(vyr::SampleLoop::Alternate, 40, 250);
    info.playbackOptions.loop.crossfadeEnabled = true;
    info.playbackOptions.loop.SetCrossfadeLength(16, true);
    info.rootKey = 57;
    info.lowKey = 40;
    info.highKey = 90;
    info.fineTune = -12;
    info.gain = 0.5f;
    info.SetMusicalLength(1, 0, 4, 4);
    info.markers = {0, 100, 200};
    info.zaviChunk = {1, 2, 3, 4, 5};
    info.lupexChunk = {'L', 'u', 'p', 'x', 0, 0, 0, 1};

    const std::size_t values = std::size_t{channels} * (kFrames + 4);
    vyr::MemorySample* sample = nullptr;
    if (bits == 16)
    {
        auto* shorts = static_cast<short*>(std::calloc(values, sizeof(short)));
        for (std::size_t i = channels; i < values; ++i)
            shorts[i] = static_cast<short>((i * 977) % 30000);
        sample = new vyr::MemorySampleImpl<short>(info, shorts);
    }
    else
    {
        auto* floats = static_cast<float*>(std::calloc(values, sizeof(float)));
        for (std::size_t i = channels; i < values; ++i)
            floats[i] = static_cast<float>((i * 977) % 2000) / 1000.0f - 1.0f;
        sample = new vyr::MemorySampleImpl<float>(info, floats);
    }
    const std::unique_ptr<vyr::MemorySample> owned(sample);
    return Written(*owned, format);
}

struct FuzzSoundFileBuffer
{
    std::string bytes;
    sf_count_t position = 0;
};

/** AIFF, FLAC, CAF and RF64, which the product reads through libsndfile and does not write, as libsndfile
    writes them (with a sustain loop in the instrument data). */
std::string WrittenBySoundFileLibrary(int format)
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user)
    { return static_cast<sf_count_t>(static_cast<FuzzSoundFileBuffer*>(user)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* user)
    {
        auto& buffer = *static_cast<FuzzSoundFileBuffer*>(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? buffer.position
                                                     : static_cast<sf_count_t>(buffer.bytes.size());
        buffer.position = base + offset;
        return buffer.position;
    };
    io.read = [](void* into, sf_count_t count, void* user)
    {
        auto& buffer = *static_cast<FuzzSoundFileBuffer*>(user);
        const auto size = static_cast<sf_count_t>(buffer.bytes.size());
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - buffer.position));
        std::memcpy(into, buffer.bytes.data() + buffer.position, static_cast<std::size_t>(n));
        buffer.position += n;
        return n;
    };
    io.write = [](const void* from, sf_count_t count, void* user)
    {
        auto& buffer = *static_cast<FuzzSoundFileBuffer*>(user);
        const auto end = static_cast<std::size_t>(buffer.position + count);
        if (buffer.bytes.size() < end)
            buffer.bytes.resize(end);
        std::memcpy(buffer.bytes.data() + buffer.position, from, static_cast<std::size_t>(count));
        buffer.position += count;
        return count;
    };
    io.tell = [](void* user) { return static_cast<FuzzSoundFileBuffer*>(user)->position; };

    FuzzSoundFileBuffer buffer;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    if (file == nullptr)
        return {};
    SF_INSTRUMENT instrument{};
    instrument.basenote = 48;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 100, 400, 0};
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    std::vector<float> frames(2 * 500);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>((i * 31) % 200) / 100.0f - 1.0f;
    sf_writef_float(file, frames.data(), 500);
    sf_close(file);
    return buffer.bytes;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const vyr::SampleFileFormat format : {vyr::SampleFileFormat::Wav, vyr::SampleFileFormat::Aiff})
        for (const std::uint32_t bits : {8u, 16u, 24u, 32u})
            seeds.push_back(WrittenSample(bits == 16 ? 2u : 1u, bits, format));
    for (const int format : {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_CAF | SF_FORMAT_PCM_16,
                             SF_FORMAT_RF64 | SF_FORMAT_PCM_16})
        seeds.push_back(WrittenBySoundFileLibrary(format));
    return seeds;
}
} // namespace SampleFileFuzzing

VYR_FUZZ_TARGET(SampleFile, SampleFileFuzzing::Run, SampleFileFuzzing::Seeds)
