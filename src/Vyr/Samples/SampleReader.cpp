/*
 * Chooses a decoder for a byte stream by probing its first bytes, and decodes a whole file into a
 * memory sample through the virtual calls of whichever reader was chosen. Loading reads the
 * description, checks it against the limits, and only then allocates and fills the buffer as
 * 16-bit or float values. Ownership of the stream passes to the reader that Create returns, if
 * ownsStream is set.
 */
#include "Vyr/Samples/SampleReader.h"

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Readers/CoreAudioSampleReader.h"
#include "Vyr/Samples/Readers/FlacSampleReader.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/Readers/RexLibrary.h"
#include "Vyr/Samples/Readers/RexReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleLimits.h"
#include "Vyr/Utils/InputStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vyr
{
namespace
{
struct FreeDeleter
{
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

bool TagIs(const uint8_t* bytes, const char* tag)
{
    return std::memcmp(bytes, tag, 4) == 0;
}

// Relies on CheckMemoryDescription having bounded the size. T must match what ReadFrames writes
// for this bit depth, since the destination is untyped. One guard frame lies before frame 0, so
// stereo data starts at value 2.
template <typename T> MemorySample* LoadValues(SampleReader& reader, const SampleInfo& description)
{
    const uint32_t channels = description.channels;
    const uint32_t frames = description.frames;
    const std::size_t values =
        static_cast<std::size_t>(uint64_t{channels} * (uint64_t{frames} + SampleLimits::kGuardFrames));
    std::unique_ptr<T, FreeDeleter> buffer(static_cast<T*>(std::malloc(values * sizeof(T))));
    if (buffer == nullptr)
        throw std::bad_alloc();
    reader.Seek(0);
    uint32_t delivered = reader.ReadFrames(buffer.get() + channels, frames, 0);
    // Without this clamp a larger count would make frames - delivered wrap and the memset run far
    // past the buffer.
    if (delivered > frames)
        delivered = frames;
    // A truncated file delivers fewer frames than its header promised: the rest plays as silence, not as
    // whatever the allocator left there.
    T* firstMissing = buffer.get() + std::size_t{channels} * (std::size_t{delivered} + 1);
    // For 1000 stereo frames of which 900 arrive, this clears 200 values from index 1802; the
    // extra frame in the offset is the leading guard.
    std::memset(firstMissing, 0, std::size_t{frames - delivered} * channels * sizeof(T));
    auto* sample = new MemorySampleImpl<T>(description, buffer.get());
    // Given up only after the constructor has returned: if that throws, the buffer is still freed
    // here.
    buffer.release();
    return sample;
}
} // namespace

SampleReader::SampleReader(const int32_t& kind, const Path& path, InputStream* stream, uint64_t startOffset,
                           bool ownsStream)
    : kind_(kind), path_(path), stream_(stream), ownsStream_(ownsStream), startOffset_(startOffset)
{
}

SampleReader::~SampleReader()
{
    if (ownsStream_)
        delete stream_;
}

SampleReader* SampleReader::Create(const Path& name, InputStream* stream, uint64_t startOffset,
                                   bool ownsStream)
{
    if (stream == nullptr)
        return nullptr;
    uint8_t head[4] = {};
    uint8_t form[4] = {};
    stream->Seek(startOffset);
    stream->Read(head, 4);
    stream->Skip(4);
    stream->Read(form, 4);
    // Readers receive the stream back at startOffset, not behind the 12 probed bytes.
    stream->Seek(startOffset);

    if (TagIs(head, "fLaC"))
        return new FlacSampleReader(name, stream, startOffset, ownsStream);
    // Ordinary AIFF files carry the same form tag, so the name has to decide. Without the REX
    // library such a file goes on to the general reader.
    const bool rexByName = TagIs(form, "AIFF") && name.ToString().EndsWith(".rex", false);
    if ((TagIs(form, "REX2") || rexByName) && RexLibrary::IsAvailable())
        return new RexReader(name, stream, startOffset, ownsStream);

    auto* general = new LibSndFileSampleReader(name, stream, startOffset, ownsStream);
    if (general->Open())
        return general;
    // The failed reader must not take the stream with it, because the Core Audio probe below still
    // reads from it.
    general->SetOwnsStream(false);
    delete general;

    if (CoreAudioSampleReader::CanOpen(stream, startOffset))
        return new CoreAudioSampleReader(name, stream, startOffset, ownsStream);
    if (ownsStream)
        delete stream;
    return nullptr;
}

void SampleReader::CheckMemoryDescription(const SampleInfo& description)
{
    if (description.channels == 0)
        throw SampleException("The sample has no channels");
    if (description.channels > SampleLimits::kMaxChannels)
        throw SampleException(String("The sample has too many channels (%1)").Arg(description.channels));
    if (description.frames > SampleLimits::kMaxFrames)
        throw SampleException("The sample has too many frames");
    // Mirrors the choice in LoadIntoMemory: shorts for exactly 16 bits, floats otherwise, so
    // 24-bit data counts 4 bytes a value. The two must change together or the limit would be
    // tested against the wrong size.
    const uint64_t valueBytes = description.bitsPerSample == 16 ? 2 : 4;
    const uint64_t bytes = uint64_t{description.channels} *
                           (uint64_t{description.frames} + SampleLimits::kGuardFrames) * valueBytes;
    if (bytes > SampleLimits::kMaxMemorySampleBytes)
        throw SampleException("The sample is too large to be held in memory");
}

MemorySample* SampleReader::LoadIntoMemory()
{
    const SampleInfo description = ReadInfo();
    CheckMemoryDescription(description);
    if (description.bitsPerSample == 16)
        return LoadValues<short>(*this, description);
    return LoadValues<float>(*this, description);
}
} // namespace vyr
