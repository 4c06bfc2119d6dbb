#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/** One logical file kept as a row of part files of a fixed size P: part 0 is the base file itself, part k
    the file beside it named after the base file with k appended ("Strings.vyf", "Strings.vyf1",
    "Strings.vyf2"). Part k holds the logical bytes k·P to (k+1)·P − 1, and every part but the last is
    exactly P bytes long. The parts are taken in order up to the first missing number; parts after a gap
    are neither read nor deleted.

    An object opened for reading has only input parts, one opened for writing only output parts; one
    logical position serves both sides, and reads and writes run across part boundaries. Writing creates
    the next part when the position reaches its first byte; a write further on (after a Seek past the
    written data) fails rather than leave a hole.

    Threads: one thread at a time; file I/O, never on the audio thread. */
class MultiFile : public OutputStream, public InputStream
{
  public:
    /** Reading (write false) or appending (write and append) opens the existing parts; writing afresh
        deletes them and starts an empty base file. A part size of 0 opens nothing. */
    MultiFile(const Path& base, uint64_t partSize, bool write, bool append);
    ~MultiFile() override;

    /** The file of part index: the base file for 0, else the base file's name with the index appended. */
    static Path PartPath(const Path& base, uint32_t index);

    /** Moves the logical position (not checked against the length); always true. */
    bool Seek(uint64_t position) override;
    int64_t GetPosition() override;

    // ---- Input side ------------------------------------------------------------------------------------

    /** True at or past the end, and where the part that holds the position could not be opened. */
    bool IsExhausted() override;
    /** Moves the position by count; false (position kept) when it would go below 0. */
    bool Skip(int64_t count) override;
    /** (input parts − 1)·P plus the last part's length; 0 without input parts. */
    int64_t GetLength() override;
    /** Reads across parts; stops at the end, at a part that could not be opened, or when a part delivers
        nothing. */
    int Read(void* destination, int size) override;

    // ---- Output side -----------------------------------------------------------------------------------

    /** Pushes the buffered bytes of every output part to disk. */
    void Flush() override;
    /** True when every byte was written; on failure the position has moved by the bytes written. */
    bool Write(const void* data, int size) override;

    size_t GetNumInputParts() const noexcept { return inputParts_.size(); }
    size_t GetNumOutputParts() const noexcept { return outputParts_.size(); }

  private:
    /** The output part for the position (made when the position has reached the first byte of the next
        part), with count cut so as not to run past its end; null when there is none. */
    std::shared_ptr<OutputStream> GetOutputPart(int& count);
    Path PartFile(uint32_t index) const;
    /** Whether the input part of that index is open, opening the parts made since (reading only). */
    bool ReachInputPart(uint64_t index);

    uint64_t partSize_;
    std::vector<std::shared_ptr<InputStream>> inputParts_;
    std::vector<std::shared_ptr<OutputStream>> outputParts_;
    uint64_t position_ = 0;
    bool reading_ = false;
    Path basePath_;
    // The absolute base file's folder and name, which every part is named after.
    Path folder_;
    String name_;
};
} // namespace vyr
