#pragma once

#include "Vyr/Samples/Readers/StoredFramesReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vyr
{
class Path;
class SampleReader;

/** What the streaming thread learned of a streamed sample's file when it first opened it: where its frames
    lie and how they are coded, and which file that was (its size, change time and identity on the disk).
    Voices of a sample reopen its file whenever it has no stream left; a reopen of the same file reads the
    frames straight from where they lie instead of walking the header again (and checking its chunks: the
    library never sees them). A file that changed since it was learned is opened the usual way again.

    Only plain files on the disk whose frames libsndfile reads uncompressed (WAV and AIFF) are learned; any
    other file opens the usual way every time.

    Threads: the thread that builds the sample (which may learn the file it described the sample from)
    before it shares the sample, then the streaming thread only. */
class StreamedFileLayout
{
  public:
    /** A reader over the learned frames when the file is still the one they were learned from; null
        otherwise (and what was learned is forgotten). */
    std::shared_ptr<SampleReader> Reopen();
    /** Opens the file the usual way and learns it when it can: null when it does not open. */
    std::shared_ptr<SampleReader> Open(const Path& path);
    /** Learns the file a reader just opened, when it can; false otherwise (nothing learned). */
    bool Learn(SampleReader& reader);
    bool IsLearned() const noexcept { return learned_; }

    /** A file as the disk tells it apart. */
    struct FileIdentity
    {
        uint64_t device = 0;
        uint64_t node = 0;
        int64_t size = -1;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        int64_t changedSeconds = 0;
        int64_t changedNanoseconds = 0;
        bool operator==(const FileIdentity&) const noexcept = default;
    };
    /** False when the file cannot be asked about. */
    static bool IdentityOf(const std::string& nativePath, FileIdentity& identity) noexcept;

  private:
    bool learned_ = false;
    std::string nativePath_;
    FileIdentity identity_;
    StoredFrames frames_;
};
} // namespace vyr
