/*
 * Reads the formats libsndfile knows and turns what the library reports into a SampleInfo. Open
 * comes first: it checks the chunk structure, gets a handle by path or through a window on the
 * stream, and keeps the format facts in members that the other methods rely on. ReadInfo tests
 * those facts against the stream's size, then lets several sources add to one description in turn.
 * Seek and ReadFrames pass through frames_, which holds the position. FindStoredFrames works out
 * where uncompressed frames lie in the file, using a second handle on the same stream.
 */
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"

#include "Vyr/FileSystem/BufferedFileInputStream.h"
#include "Vyr/Samples/Readers/ChunkMetadata.h"
#include "Vyr/Samples/Readers/ChunkStructure.h"
#include "Vyr/Samples/Readers/LibSndFileFrames.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleLimits.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/InputStream.h"

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace vyr
{
namespace
{
// Holds the pointer and not the text, so a string set for a test must outlive its use; null
// selects the library's own version.
std::atomic<const char*> versionForTesting{nullptr};

int32_t FormatCodeOf(int libraryFormat)
{
    switch (libraryFormat & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return SampleInfo::FormatWav;
    case SF_FORMAT_AIFF:
        return SampleInfo::FormatAiff;
    case SF_FORMAT_SD2:
        return SampleInfo::FormatSoundDesigner2;
    case SF_FORMAT_CAF:
        return SampleInfo::FormatCaf;
    case SF_FORMAT_FLAC:
        return SampleInfo::FormatFlac;
    default:
        return SampleInfo::FormatOther;
    }
}

// The result also picks the value type: ReadFrames gives 16-bit values for 16 and floats for the
// rest. Codings not listed, floating point and compressed ones among them, count as 32.
uint32_t BitsOf(int libraryFormat)
{
    switch (libraryFormat & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
        return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DPCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    default:
        return 32;
    }
}

/** Bytes per stored sample of uncompressed audio in a container that stores it as it is; 0 otherwise. */
uint32_t StoredBytesPerSample(int libraryFormat)
{
    // The container is tested first because the coding alone can mislead: a FLAC file also reports
    // a PCM coding, though its samples are not stored at that size.
    switch (libraryFormat & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
        break;
    default:
        return 0;
    }
    switch (libraryFormat & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

/** Codings whose frames lie in the file as the library's raw decoding reads them. */
bool IsStoredCoding(int libraryFormat)
{
    switch (libraryFormat & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

bool IsBufferedFile(InputStream* stream)
{
    auto* adaptor = dynamic_cast<DefaultInputStream*>(stream);
    return adaptor != nullptr &&
           dynamic_cast<BufferedFileInputStream*>(adaptor->GetWrappedStream()) != nullptr;
}

SNDFILE* OpenByPath(InputStream* stream, uint64_t startOffset, SF_INFO& info)
{
    // A plain file from its start: the library does its own file access.
    auto* adaptor = dynamic_cast<DefaultInputStream*>(stream);
    if (adaptor == nullptr || startOffset != 0)
        return nullptr;
    auto* file = dynamic_cast<juce::FileInputStream*>(adaptor->GetWrappedStream());
    if (file == nullptr)
        return nullptr;
    return sf_open(file->getFile().getFullPathName().toRawUTF8(), SFM_READ, &info);
}
} // namespace

LibSndFileSampleReader::LibSndFileSampleReader(const Path& path, InputStream* stream, uint64_t startOffset,
                                               bool ownsStream)
    : SampleReader(KindLibSndFile, path, stream, startOffset, ownsStream)
{
}

LibSndFileSampleReader::~LibSndFileSampleReader()
{
    // Closed here while decoded_ and the stream still exist, since a handle opened over the window
    // works through both.
    if (handle_ != nullptr)
        sf_close(handle_);
}

bool LibSndFileSampleReader::Open()
{
    // The library's header parsers trust chunk sizes and can spin for ever on ones that run past the file.
    uint64_t decodedEnd = 0;
    if (stream_ == nullptr || !ChunksLieWithinTheFile(*stream_, startOffset_, decodedEnd))
        return false;
    // The library sees the stream up to `decodedEnd`, which leaves out what follows a file's container when
    // that is no chunks (see ChunksLieWithinTheFile).
    decoded_ = LibSndFileWindow{stream_, 0, decodedEnd};
    // False when the window stops short of the stream's end; a handle opened by path would see the
    // bytes left out.
    const bool whole = static_cast<int64_t>(decodedEnd) == stream_->GetLength();
    stream_->Seek(startOffset_);
    SF_INFO info{};
    // The library opens a plain file itself only when it may see the whole of it, and, for a file read
    // through a block, only when it refuses the stream (a format whose parts it finds by the file's path):
    // through the stream its header walk reads the block in memory instead of asking the system for every
    // few bytes.
    const bool buffered = IsBufferedFile(stream_);
    handle_ = whole && !buffered ? OpenByPath(stream_, startOffset_, info) : nullptr;
    if (handle_ == nullptr)
    {
        // Each attempt starts with a cleared info and the stream back at the sample's start,
        // because a refused attempt may have changed both.
        info = SF_INFO{};
        stream_->Seek(startOffset_);
        handle_ = OpenLibSndFileWindow(decoded_, info);
    }
    if (handle_ == nullptr && whole && buffered)
    {
        info = SF_INFO{};
        stream_->Seek(startOffset_);
        handle_ = OpenByPath(stream_, startOffset_, info);
    }
    if (handle_ == nullptr)
        return false;
    fileFrames_ = info.frames;
    fileSampleRate_ = info.samplerate;
    fileChannels_ = info.channels;
    fileFormat_ = info.format;
    format_ = FormatCodeOf(info.format);
    bitsPerSample_ = BitsOf(info.format);
    // A new handle stands on frame 0, and frames_ must agree or it would skip a seek that is
    // needed.
    frames_.Restart();
    return true;
}

// Finds the layout by experiment: it opens a second handle over the same window, lets the library
// seek to two frames and looks at where the stream ends up. Returns false, with layout untouched,
// when the frames cannot be described as plain bytes.
bool LibSndFileSampleReader::FindStoredFrames(StoredFrames& layout)
{
    const int container = fileFormat_ & SF_FORMAT_TYPEMASK;
    const uint32_t sampleBytes = StoredBytesPerSample(fileFormat_);
    if (handle_ == nullptr || decoded_.stream == nullptr || sampleBytes == 0 ||
        !IsStoredCoding(fileFormat_) ||
        (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_AIFF) ||
        fileChannels_ <= 0 || static_cast<uint64_t>(fileChannels_) > SampleLimits::kMaxChannels ||
        fileFrames_ <= 0 || static_cast<uint64_t>(fileFrames_) > SampleLimits::kMaxFrames)
        return false;
    // handle_ may be reading through this same stream, so the position is put back after the probe
    // is closed.
    const int64_t kept = stream_->GetPosition();
    stream_->Seek(startOffset_);
    SF_INFO info{};
    SNDFILE* probe = OpenLibSndFileWindow(decoded_, info);
    // handle_ may have been opened by path, so the probe has to report the same facts before its
    // positions are used.
    bool found = probe != nullptr && info.format == fileFormat_ && info.channels == fileChannels_ &&
                 info.frames == fileFrames_ && info.samplerate == fileSampleRate_;
    // Stereo at 24 bits gives 3 x 2 = 6 bytes. With the first frame at byte 44, the second must
    // then be at 50.
    const uint64_t frameBytes = uint64_t{sampleBytes} * static_cast<uint64_t>(fileChannels_);
    uint64_t first = 0;
    if (found)
    {
        // The positions the library seeks to for the first two frames: where the frames start, and that
        // they lie one after the other as stored.
        found = sf_seek(probe, 1, SEEK_SET) == 1;
        const int64_t second = stream_->GetPosition();
        found = found && sf_seek(probe, 0, SEEK_SET) == 0;
        const int64_t at = stream_->GetPosition();
        first = static_cast<uint64_t>(std::max<int64_t>(at, 0));
        // The last test divides the room instead of multiplying the frame count, which cannot
        // overflow: with the end at 644, the start at 44 and 6-byte frames, up to 100 frames fit.
        // The inner minimum keeps the subtraction from wrapping.
        found =
            found && at >= static_cast<int64_t>(startOffset_) &&
            second - at == static_cast<int64_t>(frameBytes) &&
            static_cast<uint64_t>(fileFrames_) <= (decoded_.end - std::min(first, decoded_.end)) / frameBytes;
    }
    bool swapped = false;
    if (found)
        swapped = sf_command(probe, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    if (probe != nullptr)
        sf_close(probe);
    stream_->Seek(static_cast<uint64_t>(std::max<int64_t>(kept, 0)));
    if (!found)
        return false;
    // Swapping means that the file's order is the opposite of the machine's: a file that needs it
    // on a little-endian machine is big-endian.
    const int byteOrder = !swapped                         ? SF_ENDIAN_CPU
                          : juce::ByteOrder::isBigEndian() ? SF_ENDIAN_LITTLE
                                                           : SF_ENDIAN_BIG;
    layout.rawFormat = SF_FORMAT_RAW | (fileFormat_ & SF_FORMAT_SUBMASK) | byteOrder;
    layout.format = format_;
    // Counted from the stream's first byte, not from startOffset_, because the window begins at 0.
    layout.offset = first;
    layout.frames = static_cast<uint64_t>(fileFrames_);
    layout.channels = static_cast<uint32_t>(fileChannels_);
    layout.sampleRate = fileSampleRate_;
    layout.bitsPerSample = bitsPerSample_;
    layout.frameBytes = static_cast<uint32_t>(frameBytes);
    return true;
}

String LibSndFileSampleReader::GetLibraryVersion()
{
    if (const char* text = versionForTesting.load())
        return String(text);
    char buffer[128] = {};
    sf_command(nullptr, SFC_GET_LIB_VERSION, buffer, sizeof buffer);
    return String(buffer, sizeof buffer, true);
}

void LibSndFileSampleReader::SetLibraryVersionForTesting(const char* versionText)
{
    versionForTesting.store(versionText);
}

// Needs an open handle, which ReadInfo checks first. The channel and frame limits are tested
// before the product of the two is formed.
void LibSndFileSampleReader::CheckDataFitsStream() const
{
    if (fileChannels_ <= 0)
        throw SampleException("The sample has no channels");
    if (static_cast<uint64_t>(fileChannels_) > SampleLimits::kMaxChannels)
        throw SampleException(String("The sample has too many channels (%1)").Arg(fileChannels_));
    if (fileFrames_ < 0 || static_cast<uint64_t>(fileFrames_) > SampleLimits::kMaxFrames)
        throw SampleException("The sample has too many frames");
    const int64_t length = stream_->GetLength();
    if (length < 0)
        return;
    const uint64_t available =
        static_cast<uint64_t>(length) > startOffset_ ? static_cast<uint64_t>(length) - startOffset_ : 0;
    const uint64_t samples = static_cast<uint64_t>(fileFrames_) * static_cast<uint64_t>(fileChannels_);
    const uint32_t bytesPerSample = StoredBytesPerSample(fileFormat_);
    // 1000 stereo frames at 16 bits are 2000 samples and need 4000 bytes. The available bytes
    // include the file's headers, so this is an upper bound and not an exact fit. Codings without
    // a stored size use the limit per compressed byte.
    const bool fits = bytesPerSample != 0 ? samples * bytesPerSample <= available
                                          : samples <= available * SampleLimits::kMaxSamplesPerCompressedByte;
    if (!fits)
        throw SampleException("The sample's header claims more audio data than the file holds");
}

void LibSndFileSampleReader::AddLoopInfo(SampleInfo& description, const String& version) const
{
    SF_LOOP_INFO loopInfo{};
    if (sf_command(handle_, SFC_GET_LOOP_INFO, &loopInfo, sizeof loopInfo) != SF_TRUE)
        return;
    int32_t numerator = loopInfo.time_sig_num;
    int32_t denominator = loopInfo.time_sig_den;
    // Libraries before 1.0.28 report the time signature's two numbers swapped.
    if (version < "libsndfile-1.0.28")
        std::swap(numerator, denominator);
    // Ten beats at four to the bar become 2 bars and 2 beats. A numerator of 0 would divide by
    // zero, so such a file falls back to its tempo.
    if (loopInfo.num_beats > 0 && numerator > 0)
    {
        const auto beats = static_cast<uint32_t>(loopInfo.num_beats);
        const auto perBar = static_cast<uint32_t>(numerator);
        description.SetMusicalLength(beats / perBar, beats % perBar, perBar,
                                     static_cast<uint32_t>(denominator));
    }
    else
    {
        description.tempo = loopInfo.bpm;
        if (loopInfo.loop_mode == SF_LOOP_FORWARD)
        {
            description.playbackOptions.loop = SampleLoop(SampleLoop::Forward, 0, description.frames);
            description.playbackOptions.loopEnabled = true;
        }
    }
    // Values outside the MIDI range, such as -1 for no key, leave the root key as it was.
    if (loopInfo.root_key >= 0 && loopInfo.root_key <= 127)
        description.rootKey = static_cast<uint8_t>(loopInfo.root_key);
}

// Runs after AddLoopInfo, so its root key and loop win where a file has both. The result tells
// ReadRiffMetadata whether an instrument was found, whatever became of its loop.
bool LibSndFileSampleReader::AddInstrumentInfo(SampleInfo& description, const String& version) const
{
    SF_INSTRUMENT instrument{};
    if (sf_command(handle_, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE)
        return false;
    description.rootKey = static_cast<uint8_t>(instrument.basenote);
    description.fineTune = static_cast<signed char>(instrument.detune);
    description.lowVelocity = static_cast<uint8_t>(instrument.velocity_lo);
    description.highVelocity = static_cast<uint8_t>(instrument.velocity_hi);
    description.lowKey = static_cast<uint8_t>(instrument.key_lo);
    description.highKey = static_cast<uint8_t>(instrument.key_hi);
    if (instrument.loop_count >= 1 && instrument.loops[0].mode != SF_LOOP_NONE)
    {
        const SampleLoop::Type type =
            instrument.loops[0].mode == SF_LOOP_ALTERNATING ? SampleLoop::Alternate : SampleLoop::Forward;
        const uint64_t start = instrument.loops[0].start;
        // Held as the first frame after the loop: an inclusive end of 999 becomes 1000 below.
        uint64_t end = instrument.loops[0].end;
        // Libraries before 1.0.20 report a WAV loop's end inclusive.
        if (version < "libsndfile-1.0.20" && format_ == SampleInfo::FormatWav)
            end += 1;
        const auto frames = static_cast<uint64_t>(fileFrames_);
        // A loop needs at least three frames: from 100, an end of 102 is dropped and 103 is kept.
        // A loop that starts at or past the sample's end is dropped too.
        if (end > start + 2 && frames > start)
        {
            description.playbackOptions.loop =
                SampleLoop(type, static_cast<uint32_t>(start), static_cast<uint32_t>(std::min(end, frames)));
            description.playbackOptions.loopEnabled = true;
        }
    }
    return true;
}

SampleInfo LibSndFileSampleReader::ReadInfo()
{
    if (handle_ == nullptr)
        throw SampleException(String(sf_error_number(sf_error(nullptr))));
    CheckDataFitsStream();
    SampleInfo description(format_, static_cast<uint32_t>(fileChannels_), static_cast<uint32_t>(fileFrames_),
                           bitsPerSample_, static_cast<float>(fileSampleRate_));
    description.sourcePath = path_.ToString();
    if (const char* comment = sf_get_string(handle_, SF_STR_COMMENT))
        description.comment = String(comment);
    const String version = GetLibraryVersion();
    AddLoopInfo(description, version);
    const bool hadInstrument = AddInstrumentInfo(description, version);
    SF_BROADCAST_INFO broadcast{};
    if (sf_command(handle_, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE)
        description.comment = String(broadcast.description, sizeof broadcast.description, true);
    // Runs last, on a description that already holds what the library reported.
    if (format_ == SampleInfo::FormatWav || format_ == SampleInfo::FormatAiff)
        ReadRiffMetadata(*this, description, hadInstrument);
    else if (format_ == SampleInfo::FormatCaf)
        ReadCafMetadata(*this, description);
    return description;
}

void LibSndFileSampleReader::Seek(uint64_t frame)
{
    frames_.Seek(handle_, frame);
}

uint32_t LibSndFileSampleReader::ReadFrames(void* destination, uint32_t frameCount, int64_t)
{
    // The same depth goes into the description, so a caller can tell from bitsPerSample which
    // value type fills destination.
    return frames_.Read(handle_, bitsPerSample_ == 16, destination, frameCount);
}

uint32_t LibSndFileSampleReader::ReadFramesPlanar(void* const*, uint32_t, int64_t)
{
    // Frames come interleaved, through ReadFrames; a planar request gets no frames and leaves the
    // buffers untouched.
    return 0;
}
} // namespace vyr
