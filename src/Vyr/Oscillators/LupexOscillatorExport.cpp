// The loop-slicing oscillator's exports, which the loop page drags out: the loop played once as a WAV file,
// and one MIDI note per slice.

#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/FileSystem/ExportFile.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Scoopex/LoopRenderer.h"
#include "Vyr/Samples/Writers/SampleWriter.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/MidiFileWriter.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vyr
{
namespace
{
/** A WAV file's sizes are 32 bits: a longer render could not be stored (nor counted by the writer). */
constexpr std::uint64_t kMaxExportDataBytes = 0xFFFF'0000u;
/** Frames the renderer plays per chunk; longer renders are split. */
constexpr std::uint32_t kExportChunkFrames = 4096;
/** The renderer's players start in this much pool memory and grow it as they need. */
constexpr std::size_t kExportPoolBytes = 256 * 1024;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kExportVelocity = 127;
constexpr std::int32_t kHighestNote = 127;
constexpr std::int32_t kPreferredBaseNote = 60;

std::uint32_t TruncatedExportRate(float rate) noexcept
{
    return rate >= 0.0f && rate < 4294967296.0f ? static_cast<std::uint32_t>(rate) : 0u;
}

/** The rendered channels as a memory sample in the source's format: 16-bit values for a 16-bit source,
    floats otherwise; null when the memory is refused. */
MemorySample* MakeExportSample(const SampleInfo& info, const std::vector<std::vector<float>>& channels,
                               std::uint32_t frames)
{
    const std::size_t k = channels.size();
    // One guard frame ahead of the data and two after it, all silent.
    const std::size_t values = k * (std::size_t{frames} + 3);
    if (info.bitsPerSample == 16)
    {
        auto* data = static_cast<short*>(std::calloc(values, sizeof(short)));
        if (data == nullptr)
            return nullptr;
        for (std::uint32_t n = 0; n < frames; ++n)
            for (std::size_t c = 0; c < k; ++c)
            {
                const float v = channels[c][n];
                data[(std::size_t{n} + 1) * k + c] =
                    static_cast<short>(v > 0.0f ? std::trunc(v * 32767.0f) : std::trunc(v * 32768.0f));
            }
        return new MemorySampleImpl<short>(info, data);
    }
    auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
    if (data == nullptr)
        return nullptr;
    for (std::uint32_t n = 0; n < frames; ++n)
        for (std::size_t c = 0; c < k; ++c)
            data[(std::size_t{n} + 1) * k + c] = channels[c][n];
    return new MemorySampleImpl<float>(info, data);
}
} // namespace

std::int32_t LupexOscillator::SliceMidiBaseNote(std::size_t sliceCount) noexcept
{
    if (sliceCount >= static_cast<std::size_t>(kHighestNote))
        return 0;
    return std::min(kPreferredBaseNote, kHighestNote - static_cast<std::int32_t>(sliceCount));
}

bool LupexOscillator::RenderLoopForExport(const Path& path)
{
    // The sample lock keeps the sample and the loop from being replaced or freed meanwhile; the audio thread
    // never takes it, and the voices go on with their own loop, whose render rate the copy leaves alone.
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    if (loop == nullptr || !IsSampleLoaded() || sample->GetMemorySample() == nullptr)
        return false;
    SampleInfo info = sample->GetInfo();
    const std::size_t k = info.channels;
    const float rate = info.sampleRate;
    if (k == 0 || !(rate > 0.0f))
        return false;
    const std::unique_ptr<Scoopex::Loop> copy = loop->CopyForRendering(rate);
    const std::uint32_t frames = copy->stretchedLength;
    const std::uint64_t bytesPerValue =
        std::max<std::uint64_t>((std::uint64_t{info.bitsPerSample} + 7) / 8, 1);
    if (frames == 0 || std::uint64_t{frames} * k * bytesPerValue > kMaxExportDataBytes)
        return false;

    const auto* prototype = static_cast<const LupexOscillatorState*>(GetPrototypeState());
    std::vector<std::vector<float>> channels;
    try
    {
        channels.assign(k, std::vector<float>(frames, 0.0f));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    {
        MemoryPool pool(kExportPoolBytes);
        Scoopex::LoopRenderer renderer(*copy, pool, kExportChunkFrames, static_cast<std::uint32_t>(k));
        if (!renderer.IsUsable())
            return false;
        renderer.SetSample(copy->GetSource());
        const std::uint32_t count = static_cast<std::uint32_t>(std::max<std::size_t>(copy->slices.size(), 1));
        const std::int32_t start = prototype->sliceStart % static_cast<std::int32_t>(count);
        renderer.StartSlice(
            static_cast<std::uint32_t>(start < 0 ? start + static_cast<std::int32_t>(count) : start));
        renderer.SyncToLoop();
        renderer.SetPitch(GetPitchOffset() + prototype->pitch);
        std::vector<float*> pointers(k);
        for (std::size_t c = 0; c < k; ++c)
            pointers[c] = channels[c].data();
        // Whatever rings past the loop's end is cut.
        renderer.Render(frames, pointers.data(), static_cast<std::uint32_t>(k));
    }
    for (std::vector<float>& channel : channels)
        VecClip(channel.size(), channel.data(), -1.0f, 1.0f);

    info.frames = frames;
    info.playbackOptions.start = 0;
    info.playbackOptions.stop = static_cast<std::int32_t>(std::min<std::uint32_t>(frames, INT32_MAX));
    info.playbackOptions.loopEnabled = false;
    info.SetMusicalLength(0, 0, 0, 0);
    info.tempo = 0.0f;
    const std::unique_ptr<MemorySample> rendered(MakeExportSample(info, channels, frames));
    if (rendered == nullptr)
        return false;
    return WriteExportFile(path,
                           [&rendered](OutputStream& stream)
                           {
                               const std::unique_ptr<SampleWriter> writer(
                                   SampleWriter::Create(&stream, 0, SampleFileFormat::Wav));
                               if (writer == nullptr)
                                   return false;
                               WriteSampleFile(*writer, *rendered);
                               writer->Finish();
                               return writer->IsGood();
                           });
}

bool LupexOscillator::WriteSliceMidiFile(const Path& path, std::int32_t baseNote)
{
    std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
    if (loop == nullptr || !IsSampleLoaded())
        return false;
    const Scoopex::LoopTiming timing = loop->timing;
    const auto rate = static_cast<float>(TruncatedExportRate(Scoopex::SampleRateOf(loop->GetSource())));
    const auto tempo = static_cast<float>(
        Scoopex::ComputeTempo(TruncatedExportRate(sample->GetInfo().sampleRate), loop->settings, timing));
    const std::vector<Scoopex::Slice>& slices = loop->slices;
    const auto count = static_cast<std::int64_t>(slices.size());

    MidiEventList events;
    if (count > 0)
    {
        const auto* prototype = static_cast<const LupexOscillatorState*>(GetPrototypeState());
        // "SliceStart" carries any number: it counts in slices, so it wraps to the slice count first.
        std::int64_t first = prototype->sliceStart % count;
        if (first < 0)
            first += count;
        events.reserve(static_cast<std::size_t>(count) * 2);
        std::int64_t time = 0;
        for (std::int64_t i = first; i < first + count; ++i)
        {
            const std::int64_t index = i % count;
            const Scoopex::Slice& slice = slices[static_cast<std::size_t>(index)];
            const std::int64_t note = std::int64_t{baseNote} + index;
            // A note beyond MIDI's seven bits would not read back: the slice keeps its time, silently.
            if (note >= 0 && note <= kHighestNote)
            {
                const auto key = static_cast<std::uint8_t>(note);
                events.emplace_back(time, kNoteOn, key, kExportVelocity);
                events.emplace_back(time + slice.length, kNoteOn, key, std::uint8_t{0});
            }
            time += slice.length;
        }
    }

    return WriteExportFile(path,
                           [&](OutputStream& stream)
                           {
                               MidiFileWriter writer(stream, static_cast<int>(timing.beatsPerBar),
                                                     static_cast<int>(timing.beatUnit), rate, tempo);
                               return writer.Write(events);
                           });
}
} // namespace vyr
