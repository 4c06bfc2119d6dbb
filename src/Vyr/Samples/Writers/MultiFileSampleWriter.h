#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/Writers/SampleWriter.h"
#include "Vyr/Utils/String.h"

#include <memory>
#include <vector>

namespace juce
{
class TemporaryFile;
}

namespace vyr
{
class OutputStream;

/** Stores a multi-channel sample as one mono file per channel (a split sample, as MultiFileSampleReader reads
    it): one WAV or AIFF writer per file, each file describing a mono sample with the sample's own frames,
   rate, depth, loop, ranges and analysis data.

    Every file is written beside its target and all are moved over their targets only once every one is
    complete, so a save that cannot be finished keeps the old files. A channel file that cannot be opened
    refuses the whole save: IsGood() is false from construction on, GetError() says which file, and Finish
   moves nothing. Files are native files.

    Threads: one thread at a time; file I/O, never the audio thread. */
class MultiFileSampleWriter final : public SampleWriter
{
  public:
    struct ChannelFile
    {
        Path path;
        SampleFileFormat format = SampleFileFormat::Wav;
    };

    explicit MultiFileSampleWriter(const std::vector<ChannelFile>& files);
    ~MultiFileSampleWriter() override;

    /** Every file gets the description with one channel. */
    void WriteHeader(const SampleInfo& description) override;
    /** count interleaved values of every channel; offset counts frames of the channel files. Each channel
       goes to its file through one gathering buffer of 32768 values, whatever the length. */
    void WriteFrames(const void* data, uint32_t count, uint32_t offset) override;
    /** Finishes every file and, when all are complete, moves them over their targets. */
    void Finish() override;

    /** Why the files cannot be saved; empty while they can. */
    const String& GetError() const noexcept { return error_; }

  private:
    struct Part;

    void Refuse(const String& why);

    std::vector<std::unique_ptr<Part>> parts_;
    String error_;
};
} // namespace vyr
