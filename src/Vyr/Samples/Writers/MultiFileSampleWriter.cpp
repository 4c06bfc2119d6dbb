/*
 * Splits interleaved sample data into one mono file per channel, each with its own writer and a
 * temporary file beside its target. The constructor opens them in turn and stops at the first it
 * cannot use; error_ is then set, so WriteFrames and Finish return at once. WriteHeader must come
 * before WriteFrames, because it sets the bit depth that tells which type the incoming values
 * have. Finish checks the files as a group before it moves the first one.
 */
#include "Vyr/Samples/Writers/MultiFileSampleWriter.h"

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
/** Values gathered per call of a part writer: the memory stays the same for any length. */
constexpr uint32_t kGatherValues = 32768;

juce::File NativeFile(const Path& path)
{
    Path plain = path;
    plain.StripDollarOnNativeVolume();
    const std::string text = plain.ToString().ToStdString();
    // Relative text gives an empty File, which the constructor refuses, because juce::File asserts
    // on a path that is not absolute.
    return juce::File::isAbsolutePath(text) ? juce::File(text) : juce::File();
}
} // namespace

/** One channel file: its target, the file written beside it, the stream on that and its writer. */
struct MultiFileSampleWriter::Part
{
    // Members are destroyed from the last up, so a part given up halfway through the constructor
    // lets go of its writer, stream and file before the TemporaryFile deletes what is on disk.
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> aside;
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<DefaultOutputStream> stream;
    std::unique_ptr<SampleWriter> writer;
};

// The base gets no stream, as each part's writer has its own and keeps its own data position.
// WriteFrames takes the number of files as the channel count, so it must match the interleaving of
// the data.
MultiFileSampleWriter::MultiFileSampleWriter(const std::vector<ChannelFile>& files)
    : SampleWriter(KindMultiFile, nullptr, 0)
{
    for (const ChannelFile& entry : files)
    {
        auto part = std::make_unique<Part>();
        part->target = NativeFile(entry.path);
        if (part->target == juce::File() || part->target.isDirectory() ||
            !part->target.getParentDirectory().isDirectory())
        {
            Refuse(String("Couldn't write the channel file '%1'").Arg(entry.path.ToString()));
            return;
        }
        part->aside = std::make_unique<juce::TemporaryFile>(part->target, juce::TemporaryFile::useHiddenFile);
        part->file = std::make_unique<juce::FileOutputStream>(part->aside->getFile());
        if (!part->file->openedOk() || !part->file->truncate().wasOk())
        {
            Refuse(String("Couldn't write the channel file '%1'").Arg(entry.path.ToString()));
            return;
        }
        part->stream = std::make_unique<DefaultOutputStream>(part->file.get(), false);
        part->writer.reset(SampleWriter::Create(part->stream.get(), 0, entry.format));
        if (part->writer == nullptr)
        {
            Refuse(String("The channel file '%1' has a format that cannot be written")
                       .Arg(entry.path.ToString()));
            return;
        }
        parts_.push_back(std::move(part));
    }
}

MultiFileSampleWriter::~MultiFileSampleWriter()
{
    // Writers first, then their streams; an aside file not moved over its target goes with its object.
    for (auto& part : parts_)
    {
        part->writer.reset();
        part->stream.reset();
        part->file.reset();
    }
}

void MultiFileSampleWriter::Refuse(const String& why)
{
    // Keeps the first reason and ignores later ones, while NoteResult makes IsGood() false for
    // good.
    if (error_.IsEmpty())
        error_ = why;
    NoteResult(false);
}

void MultiFileSampleWriter::WriteHeader(const SampleInfo& description)
{
    SampleInfo mono = description;
    mono.channels = 1;
    for (auto& part : parts_)
        part->writer->WriteHeader(mono);
    bitsPerSample_ = static_cast<int32_t>(mono.bitsPerSample);
}

void MultiFileSampleWriter::WriteFrames(const void* data, uint32_t count, uint32_t offset)
{
    const auto channels = static_cast<uint32_t>(parts_.size());
    if (channels == 0 || data == nullptr || !error_.IsEmpty())
        return;
    // Whole frames only: 7 values over 2 channels make 3 frames, and the last value is left out.
    const uint32_t frames = count / channels;
    const bool shorts = bitsPerSample_ == 16;
    // 8, 24 and 32 bits are held as floats (the float memory sample); 8 is gathered as the others are.
    if (!shorts && bitsPerSample_ != 8 && bitsPerSample_ != 24 && bitsPerSample_ != 32)
        return;
    std::vector<int16_t> gatheredShorts(shorts ? std::min(frames, kGatherValues) : 0);
    std::vector<float> gatheredFloats(shorts ? 0 : std::min(frames, kGatherValues));
    for (uint32_t c = 0; c < channels; ++c)
    {
        SampleWriter& writer = *parts_[c]->writer;
        // 70000 frames go out as pieces of 32768, 32768 and 4464, the last one starting at frame
        // 65536.
        for (uint32_t start = 0; start < frames; start += kGatherValues)
        {
            const uint32_t piece = std::min(kGatherValues, frames - start);
            if (shorts)
            {
                const auto* values = static_cast<const int16_t*>(data);
                // The index is widened before the multiplication, so that it does not wrap at 32
                // bits. With 2 channels, the second channel's first value in the piece at 32768 is
                // read from index 65537.
                for (uint32_t j = 0; j < piece; ++j)
                    gatheredShorts[j] = values[std::size_t{start + j} * channels + c];
                writer.WriteValues(gatheredShorts.data(), piece, offset + start);
            }
            else
            {
                const auto* values = static_cast<const float*>(data);
                for (uint32_t j = 0; j < piece; ++j)
                    gatheredFloats[j] = values[std::size_t{start + j} * channels + c];
                writer.WriteValues(gatheredFloats.data(), piece, offset + start);
            }
        }
    }
}

void MultiFileSampleWriter::Finish()
{
    if (!error_.IsEmpty())
        return;
    for (auto& part : parts_)
    {
        // The writer may still write here, so the flush follows it; only then are the status and
        // the size on disk worth reading.
        part->writer->Finish();
        part->file->flush();
        NoteResult(part->writer->IsGood() && !part->file->getStatus().failed());
    }
    // A short write to a full disk does not show in the stream's status: every file must hold every byte.
    for (auto& part : parts_)
        if (part->aside->getFile().getSize() != part->file->getPosition())
            Refuse(String("Couldn't write the channel file '%1'")
                       .Arg(part->target.getFullPathName().toStdString()));
    // The files stay open until here because the size check needs their positions, and are closed
    // before the moves because Windows does not move a file held open for writing.
    for (auto& part : parts_)
    {
        part->writer.reset();
        part->stream.reset();
        part->file.reset();
    }
    if (!IsGood())
    {
        if (error_.IsEmpty())
            error_ = "Couldn't write the channel files";
        return;
    }
    // One failed move does not stop the others, and the error names the first file that failed.
    for (auto& part : parts_)
        if (!part->aside->overwriteTargetFileWithTemporary())
            Refuse(String("Couldn't replace the channel file '%1'")
                       .Arg(part->target.getFullPathName().toStdString()));
}
} // namespace vyr
