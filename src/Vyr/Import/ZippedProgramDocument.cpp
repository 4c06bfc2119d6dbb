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

/** Whether the stream may be handed to the ZIP reader: it begins with an entry's header, and it is no larger
    than an archive of one program could be. JUCE's reader loads the whole central directory, from wherever
    the archive's last record says it begins: without these checks any large file (a sample offered as a
    program) would be scanned, and a crafted one could have its whole length read into memory. */
ZippedDocumentResult CheckArchive(juce::InputStream& input, String& reason)
{
    char head[4] = {};
    if (input.read(head, 4) != 4 || head[0] != 'P' || head[1] != 'K' || head[2] != 3 || head[3] != 4)
        return ZippedDocumentResult::NotAnArchive;
    if (input.getTotalLength() > kMaxZippedArchiveBytes)
    {
        reason = "the archive is larger than a zipped program can be";
        return ZippedDocumentResult::Refused;
    }
    input.setPosition(0);
    return ZippedDocumentResult::Read;
}
} // namespace

ZippedDocumentResult ReadFirstZipEntry(const Path& file, std::vector<char>& bytes, String& reason)
{
    bytes.clear();
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return ZippedDocumentResult::NotAnArchive;
    auto input = std::make_unique<JuceInputStream>(stream.release(), true);
    const ZippedDocumentResult checked = CheckArchive(*input, reason);
    if (checked != ZippedDocumentResult::Read)
        return checked;
    // The archive owns the adaptor, which owns the stream.
    juce::ZipFile archive(input.release(), true);
    return ReadFirstEntry(archive, bytes, reason);
}

ZippedDocumentResult ReadFirstZipEntry(const void* data, std::size_t size, std::vector<char>& bytes,
                                       String& reason)
{
    bytes.clear();
    juce::MemoryInputStream input(data, size, false);
    const ZippedDocumentResult checked = CheckArchive(input, reason);
    if (checked != ZippedDocumentResult::Read)
        return checked;
    juce::ZipFile archive(input);
    return ReadFirstEntry(archive, bytes, reason);
}
} // namespace vyr
