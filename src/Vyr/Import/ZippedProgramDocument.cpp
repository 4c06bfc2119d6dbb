#include "Vyr/Import/ZippedProgramDocument.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/Utils/InputStream.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>

namespace vyr
{
namespace
{
// Read in pieces, so that a stream ending early stops the read at what it held.
constexpr int kReadPiece = 1 << 16;

ZippedDocumentResult ReadFirstEntry(juce::ZipFile& archive, std::vector<char>& bytes, String& reason)
{
    bytes.clear();
    if (archive.getNumEntries() <= 0)
        return ZippedDocumentResult::NotAnArchive;
    const juce::ZipFile::ZipEntry* entry = archive.getEntry(0);
    if (entry == nullptr)
        return ZippedDocumentResult::NotAnArchive;
    const juce::int64 declared = entry->uncompressedSize;
    if (declared <= 0)
    {
        reason = "the archive's first entry is empty";
        return ZippedDocumentResult::Refused;
    }
    if (declared > kMaxZippedDocumentBytes)
    {
        reason = String("the archive's first entry declares %1 bytes, more than the %2 a program may have")
                     .Arg(juce::String(declared).toRawUTF8())
                     .Arg(juce::String(kMaxZippedDocumentBytes).toRawUTF8());
        return ZippedDocumentResult::Refused;
    }
    std::unique_ptr<juce::InputStream> stream(archive.createStreamForEntry(0));
    if (stream == nullptr)
    {
        reason = "the archive's first entry cannot be opened";
        return ZippedDocumentResult::Refused;
    }
    bytes.resize(static_cast<std::size_t>(declared));
    juce::int64 got = 0;
    while (got < declared)
    {
        const int piece = static_cast<int>(std::min<juce::int64>(kReadPiece, declared - got));
        const int read = stream->read(bytes.data() + got, piece);
        if (read <= 0)
            break;
        got += read;
    }
    // One byte more than declared would be a lying header too.
    char extra = 0;
    if (got != declared || stream->read(&extra, 1) > 0)
    {
        bytes.clear();
        bytes.shrink_to_fit();
        reason = String("the archive's first entry holds %1 bytes where it declares %2")
                     .Arg(juce::String(got).toRawUTF8())
                     .Arg(juce::String(declared).toRawUTF8());
        return ZippedDocumentResult::Refused;
    }
    return ZippedDocumentResult::Read;
}
} // namespace

ZippedDocumentResult ReadFirstZipEntry(const Path& file, std::vector<char>& bytes, String& reason)
{
    bytes.clear();
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return ZippedDocumentResult::NotAnArchive;
    // The archive owns the adaptor, which owns the stream.
    juce::ZipFile archive(new JuceInputStream(stream.release(), true), true);
    return ReadFirstEntry(archive, bytes, reason);
}

ZippedDocumentResult ReadFirstZipEntry(const void* data, std::size_t size, std::vector<char>& bytes,
                                       String& reason)
{
    bytes.clear();
    juce::MemoryInputStream input(data, size, false);
    juce::ZipFile archive(input);
    return ReadFirstEntry(archive, bytes, reason);
}
} // namespace vyr
