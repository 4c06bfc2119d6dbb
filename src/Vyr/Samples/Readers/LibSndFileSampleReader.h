#pragma once

#include "Vyr/Samples/Readers/StoredFramesReader.h"
#include "Vyr/Samples/SampleReader.h"

#include <cstdint>

struct sf_private_tag;

namespace vyr
{
/** The general reader: WAV, AIFF, CAF, Sound Designer II, FLAC and whatever else libsndfile opens, read
    through the engine's own streams so that files inside containers read like plain files. Adds the
    metadata libsndfile does not deliver with the chunk walks.

    Frames are 16-bit when the file's samples are 16-bit PCM, else floats scaled to -1..1.

    Threads: one thread at a time; the library's last-error text is process-wide. */
class LibSndFileSampleReader final : public SampleReader
{
  public:
    LibSndFileSampleReader(const Path& path, InputStream* stream, uint64_t startOffset, bool ownsStream);
    ~LibSndFileSampleReader() override;

    /** False when the library refuses the stream, and before the library sees it when the chunks of a WAV,
        AIFF or CAF file run past the file or their parents (ChunksLieWithinTheFile); bytes after a file's
        container that are no chunks are kept from the library. */
    bool Open();

    /** Throws SampleException without a library handle, and for uncompressed audio that claims more bytes
        than the stream holds. */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override;
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    /** Not supported: 0. */
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;

    /** Where the library finds the frames of uncompressed PCM or float audio in a WAV or AIFF file, learned
        from a second open of the stream through the library (the walk of the header in the stream's
        buffer); false for other codings and containers. The stream's position is left where it was. */
    bool FindStoredFrames(StoredFrames& layout);

    /** The library's version text, or the one a test installed. */
    static String GetLibraryVersion();
    /** Lets tests exercise the rules for older library versions ("libsndfile-1.0.18"); null restores the
        library's own text. Test set-up only, before readers run. */
    static void SetLibraryVersionForTesting(const char* versionText);

  private:
    void AddLoopInfo(SampleInfo& description, const String& version) const;
    /** True when the file had instrument information. */
    bool AddInstrumentInfo(SampleInfo& description, const String& version) const;
    void CheckDataFitsStream() const;

    LibSndFileWindow decoded_;
    sf_private_tag* handle_ = nullptr;
    int64_t fileFrames_ = 0;
    int32_t fileSampleRate_ = 0;
    int32_t fileChannels_ = 0;
    int32_t fileFormat_ = 0;
    int32_t format_ = 0;
    uint32_t bitsPerSample_ = 0;
    LibSndFileFrames frames_;
};
} // namespace vyr
