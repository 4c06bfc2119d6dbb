#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The largest first entry of a zipped program read into memory: program documents are XML, far below
    it. An archive may declare any size for an entry; this keeps a crafted one from asking for gigabytes. */
constexpr std::int64_t kMaxZippedDocumentBytes = std::int64_t{64} << 20;

/** The largest archive handed to the ZIP reader: the entry at its limit, stored, with room for a few more. */
constexpr std::int64_t kMaxZippedArchiveBytes = 2 * kMaxZippedDocumentBytes;

enum class ZippedDocumentResult
{
    /** The file does not open, does not begin with a ZIP entry, or holds no entry. */
    NotAnArchive,
    /** The first entry's bytes, exactly as many as the archive declares. */
    Read,
    /** An archive too large for a zipped program, or whose first entry cannot be read whole: too large,
        truncated, or shorter or longer than declared. The reason says which. */
    Refused,
};

/** Reads the first entry (in the archive's directory order) of a ZIP archive, decompressed when stored
    compressed, through JUCE's ZIP reader over the path's stream. Threads: the loading thread. */
ZippedDocumentResult ReadFirstZipEntry(const Path& file, std::vector<char>& bytes, String& reason);

/** The same from bytes in memory (for the fuzzer and tests). */
ZippedDocumentResult ReadFirstZipEntry(const void* data, std::size_t size, std::vector<char>& bytes,
                                       String& reason);
} // namespace vyr
